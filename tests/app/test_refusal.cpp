#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

// The build without an event-log platform must refuse at once: a message, status 1, no window
// and no file anywhere it could write one.
class RefusalTest final : public QObject {
    Q_OBJECT
private slots:
    void refusesWithoutPlatform();
};

void RefusalTest::refusesWithoutPlatform() {
    const QString binary_dir = qEnvironmentVariable("RAVELSTONE_BINARY_DIR");
    if (binary_dir.isEmpty()) {
        QSKIP("RAVELSTONE_BINARY_DIR is not set (run through ctest)");
    }
    const QString program = binary_dir + QStringLiteral("/ravelstone-without-platform");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("APPDATA"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("OPENAI_API_KEY"), QStringLiteral("  sk-test  "));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home.path());
    process.start(program, {});
    QVERIFY(process.waitForFinished(60000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(), QByteArray("This app requires Windows (win32).\n"));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QDirIterator it(home.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
}

QTEST_GUILESS_MAIN(RefusalTest)
#include "test_refusal.moc"
