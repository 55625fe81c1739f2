// A credential store that cannot be reached (no session bus): it holds no key, writes fail, and
// the window starts and saves all the same. The bus address is spoilt before anything connects.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/event_log_viewer.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"

using namespace ravelstone;

namespace {

// Opens the settings dialog, types `key` and presses Save; true when the window said so.
bool save_key(EventLogViewer& window, const QString& key) {
    bool saved = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dlg == nullptr) {
            return;
        }
        window.txtApiKey->setText(key);
        dlg->findChild<QPushButton*>()->click();
        saved = window.status_label->text() == QStringLiteral("Settings saved.");
        if (dlg->isVisible()) {
            dlg->reject();
        }
    });
    window.show_settings_dialog();
    return saved;
}

}  // namespace

class UnreachableStoreTest final : public QObject {
    Q_OBJECT
private slots:
    void storeHoldsNothing();
    void windowStartsAndSaves();
    void legacyKeyStaysUntilTheStoreHoldsIt();
};

void UnreachableStoreTest::storeHoldsNothing() {
    const CredentialStore store(QStringLiteral("Ravelstone tests"),
                                QStringLiteral("Ravelstone tests/unreachable"));
    QVERIFY(!store.read().has_value());
    QCOMPARE(store.lookup().outcome, CredentialRead::Outcome::NoAnswer);
    QVERIFY(!store.write(QStringLiteral("sk-nowhere")));
    QVERIFY(!store.remove());
}

void UnreachableStoreTest::windowStartsAndSaves() {
    QTemporaryDir dir;
    ViewerEnvironment env;
    env.settings_file = dir.filePath(QStringLiteral("settings.json"));
    env.env_api_key = QStringLiteral("sk-env");
    env.credential_service = QStringLiteral("Ravelstone tests");
    env.credential_key = QStringLiteral("Ravelstone tests/unreachable");
    {
        QFile file(env.settings_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"api_key\": \"sk-legacy\", \"level_colors\": {\"Error\": \"red\"}}");
    }
    EventLogViewer window(env);
    QCOMPARE(window.OPENAI_API_KEY, QStringLiteral("sk-legacy"));
    QCOMPARE(window.level_colors.value("Error"), QStringLiteral("red"));

    bool saved = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dlg != nullptr);
        window.txtApiKey->setText(QStringLiteral("sk-typed"));
        dlg->findChild<QPushButton*>()->click();
        saved = window.status_label->text() == QStringLiteral("Settings saved.");
        if (dlg->isVisible()) {
            dlg->reject();
        }
    });
    window.show_settings_dialog();
    QVERIFY(saved);
    QCOMPARE(window.OPENAI_API_KEY, QStringLiteral("sk-typed"));
    QCOMPARE(level_colors_from(load_settings(env.settings_file)).value("Error"),
             QStringLiteral("red"));
}

// The key a settings file held before the credential store existed stays in the file while the
// store cannot take it, so the next start still has it; a typed key is never written there, and
// clearing the key field removes the file's key too.
void UnreachableStoreTest::legacyKeyStaysUntilTheStoreHoldsIt() {
    QTemporaryDir dir;
    ViewerEnvironment env;
    env.settings_file = dir.filePath(QStringLiteral("settings.json"));
    env.env_api_key = QStringLiteral("sk-env");
    env.credential_service = QStringLiteral("Ravelstone tests");
    env.credential_key = QStringLiteral("Ravelstone tests/unreachable");
    {
        QFile file(env.settings_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"api_key\": \"sk-legacy\", \"level_colors\": {\"Error\": \"red\"}}");
    }
    {
        EventLogViewer window(env);
        QVERIFY(save_key(window, QStringLiteral("sk-typed")));
        QCOMPARE(window.OPENAI_API_KEY, QStringLiteral("sk-typed"));
        const QJsonObject file = load_settings(env.settings_file);
        QCOMPARE(file.keys(), QStringList({"api_key", "level_colors"}));
        QCOMPARE(file.value("api_key").toString(), QStringLiteral("sk-legacy"));
        QVERIFY(save_key(window, QStringLiteral("sk-typed again")));
        QCOMPARE(load_settings(env.settings_file).value("api_key").toString(),
                 QStringLiteral("sk-legacy"));
    }
    EventLogViewer next(env);
    QCOMPARE(next.OPENAI_API_KEY, QStringLiteral("sk-legacy"));
    QVERIFY(save_key(next, QString()));
    QCOMPARE(next.OPENAI_API_KEY, QStringLiteral("sk-env"));
    QCOMPARE(load_settings(env.settings_file).keys(), QStringList{QStringLiteral("level_colors")});
}

int main(int argc, char* argv[]) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ravelstone-tests-bus");
    qunsetenv("DISPLAY");
    QApplication app(argc, argv);
    UnreachableStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_unreachable_store.moc"
