#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/event_platform.h"
#include "settings/settings_store.h"
#include "support/window_fixture.h"

using namespace ravelstone;

namespace {

std::vector<std::string> g_factory_dirs;
std::vector<std::string> g_chosen_dirs;

std::shared_ptr<platform::EventPlatform> empty_factory(const std::string& dir,
                                                       const std::string& chosen) {
    g_factory_dirs.push_back(dir);
    g_chosen_dirs.push_back(chosen);
    return std::make_shared<testing::EmptyPlatform>();
}

std::shared_ptr<platform::EventPlatform> no_platform(const std::string& dir,
                                                     const std::string& chosen) {
    g_factory_dirs.push_back(dir);
    g_chosen_dirs.push_back(chosen);
    return nullptr;
}

}  // namespace

class ProgramStartTest final : public QObject {
    Q_OBJECT
private slots:
    void storeFolderIsBesideTheExecutable();
    void storeFolderFromTheFirstArgument_data();
    void storeFolderFromTheFirstArgument();
    void registrationsInOrder();
    void registrationStopsAtFirstFailure_data();
    void registrationStopsAtFirstFailure();
    void preparesTheEnvironment();
    void refusesWithoutPlatform();
};

void ProgramStartTest::storeFolderIsBesideTheExecutable() {
    const QString expected =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("demo-logs"));
    QCOMPARE(QString::fromStdString(default_store_dir(nullptr)), expected);
    QCOMPARE(QString::fromStdString(default_store_dir("elsewhere/bin/x")), expected);
}

void ProgramStartTest::storeFolderFromTheFirstArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("store");
    QTest::newRow("none") << QStringList{"ravelstone"} << QString();
    QTest::newRow("folder") << QStringList{"ravelstone", "/cases/host1/Logs"}
                            << QStringLiteral("/cases/host1/Logs");
    QTest::newRow("folder then toolkit options")
        << QStringList{"ravelstone", "Logs", "-platform", "offscreen"} << QStringLiteral("Logs");
    QTest::newRow("toolkit option first")
        << QStringList{"ravelstone", "-platform", "offscreen"} << QString();
    QTest::newRow("empty") << QStringList{"ravelstone", ""} << QString();
}

void ProgramStartTest::storeFolderFromTheFirstArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, store);
    std::vector<QByteArray> bytes;
    std::vector<char*> argv;
    for (const QString& argument : arguments) {
        bytes.push_back(argument.toLocal8Bit());
    }
    for (QByteArray& b : bytes) {
        argv.push_back(b.data());
    }
    QCOMPARE(QString::fromStdString(store_dir_argument(int(argv.size()), argv.data())), store);
}

void ProgramStartTest::registrationsInOrder() {
    const auto steps = startup_registrations();
    QCOMPARE(steps.size(), std::size_t{3});
    QCOMPARE(steps[0].name, QStringLiteral("QVector<int>"));
    QCOMPARE(steps[1].name, QStringLiteral("QList<QPersistentModelIndex>"));
    QCOMPARE(steps[2].name, QStringLiteral("Qt::SortOrder"));
    QCOMPARE(run_registrations(steps), std::nullopt);
    QVERIFY(QMetaType::fromName("QList<QPersistentModelIndex>").isValid());
    QVERIFY(QMetaType::fromName("Qt::SortOrder").isValid());
}

void ProgramStartTest::registrationStopsAtFirstFailure_data() {
    QTest::addColumn<int>("failing");  // index of the failing step, -1 for none
    QTest::addColumn<bool>("throws");
    QTest::addColumn<int>("ran");
    QTest::addColumn<QString>("description");
    QTest::newRow("all succeed") << -1 << false << 3 << QString();
    QTest::newRow("first refused")
        << 0 << false << 1 << QStringLiteral("the type A could not be registered");
    QTest::newRow("second throws") << 1 << true << 2 << QStringLiteral("boom");
    QTest::newRow("last refused") << 2 << false << 3
                                  << QStringLiteral("the type C could not be registered");
}

void ProgramStartTest::registrationStopsAtFirstFailure() {
    QFETCH(int, failing);
    QFETCH(bool, throws);
    QFETCH(int, ran);
    QFETCH(QString, description);
    int count = 0;
    std::vector<MetaTypeRegistration> steps;
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (int i = 0; i < 3; ++i) {
        steps.push_back({names[i], [&count, i, failing, throws]() -> int {
                             ++count;
                             if (i != failing) {
                                 return 1000 + i;
                             }
                             if (throws) {
                                 throw std::runtime_error("boom");
                             }
                             return 0;
                         }});
    }
    const auto failure = run_registrations(steps);
    QCOMPARE(count, ran);
    QCOMPARE(failure.has_value(), failing >= 0);
    if (failure) {
        QCOMPARE(*failure, description);
    }
}

void ProgramStartTest::preparesTheEnvironment() {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("APPDATA", home.path().toLocal8Bit());
    qputenv("OPENAI_API_KEY", " \t sk-abc \n");
    g_factory_dirs.clear();
    g_chosen_dirs.clear();

    const auto environment = prepare_program("ignored", &empty_factory, "/cases/host1");
    QVERIFY(environment.has_value());
    QVERIFY(environment->platform != nullptr);
    QCOMPARE(environment->env_api_key, QStringLiteral("sk-abc"));
    QCOMPARE(environment->settings_file, get_settings_path());
    QCOMPARE(g_factory_dirs.size(), std::size_t{1});
    QCOMPARE(g_factory_dirs.front(), default_store_dir(nullptr));
    QCOMPARE(g_chosen_dirs.front(), std::string("/cases/host1"));
    QVERIFY(QMetaType::fromName("QVector<int>").isValid());
}

void ProgramStartTest::refusesWithoutPlatform() {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("APPDATA", home.path().toLocal8Bit());
    g_factory_dirs.clear();
    QVERIFY(!prepare_program("ignored", &no_platform).has_value());
    // The check comes first: nothing after it ran, so the settings folder was not made.
    QCOMPARE(g_factory_dirs.size(), std::size_t{1});
    QVERIFY(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

QTEST_GUILESS_MAIN(ProgramStartTest)
#include "test_program_start.moc"
