// The settings dialog and the start-up step against the real credential store (the test command
// runs this inside a private D-Bus session with gnome-keyring) and real files under a temporary
// APPDATA. Every case uses its own credential entry, removed afterwards, so no real key is
// touched.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

#include "app/event_log_viewer.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"

using namespace ravelstone;

namespace {

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any earlier content, and gives true only when the file opened and took every byte. The
// folder must exist already.
bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs `action` on the settings dialog once it is up and modal, from inside its event loop.
void when_dialog_open(std::function<void(QDialog*)> action, int tries = 500) {
    // Looks every 10 ms and hands the action on to a new timer while no dialog is up. With 500
    // tries that is 501 looks, about five seconds, after which the action is dropped without
    // running. The lambda is mutable because it moves the captured action out.
    QTimer::singleShot(10, [action = std::move(action), tries]() mutable {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dlg != nullptr && dlg->isVisible()) {
            action(dlg);
        } else if (tries > 0) {
            when_dialog_open(std::move(action), tries - 1);
        }
    });
}

// QMap iterates in key order, so the pairs come out alphabetically and expected lists must be
// written as Critical, Error, Information, Verbose, Warning, whatever order the dialog or the file
// uses.
QStringList colors_of(const QMap<QString, QString>& map) {
    QStringList pairs;
    for (auto it = map.begin(); it != map.end(); ++it) {
        pairs << it.key() + QLatin1Char('=') + it.value();
    }
    return pairs;
}

}  // namespace

// Each run of a case gets a fresh temporary folder, settings path and credential entry from
// init(). Windows made within one run share all three, so a second make_window() stands for the
// next start of the program and shows what was really kept.
class SettingsDialogTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStart();
    void dialogLayout();
    void legacyFileKeyMovesToStore();
    void storedKeyWinsOverFile();
    void savedKeyThenEmptyKey();
    void unansweredReadKeepsTheEntry();
    void savedFileBytes();
    void enterSaves();
    void dismissChangesNothing_data();
    void dismissChangesNothing();
    void unusableFileStartsEmpty_data();
    void unusableFileStartsEmpty();
    void wrongTypedMembersAreIgnored();
    void unknownMembersDroppedOnSave();
    void maxRecordsAtStart();
    void unwritableFolderStillSaves_data();
    void unwritableFolderStillSaves();

private:
    std::unique_ptr<EventLogViewer> make_window(
        const QString& env_key = QString(),
        std::chrono::milliseconds credential_timeout = CredentialStore::kDefaultTimeout);
    // A new handle with the default timeout, separate from the one the window uses, so a case sees
    // what the store itself holds rather than what the window believes.
    CredentialStore store() const { return CredentialStore(service_, key_); }
    // Opens the dialog, lets `fill` act on it, and returns once the dialog has closed.
    void run_dialog(EventLogViewer& window, const std::function<void(QDialog*)>& fill);
    // Opens the dialog, types a key and colours, presses Save.
    void save_through_dialog(EventLogViewer& window, const QString& key,
                             const QMap<QString, QString>& colors);

    // Held by pointer so that cleanup() can delete the folder after each case and init() can make
    // a new one.
    std::unique_ptr<QTemporaryDir> appdata_;
    QString settings_file_;
    QString service_;
    QString key_;
    // Counts runs, not functions: each row of a data table calls init() again under the same
    // function name, and this number keeps their credential entries apart.
    int case_ = 0;
};

void SettingsDialogTest::initTestCase() {
    // Probe the store once: without a reachable, unlocked Secret Service nothing here means much.
    const CredentialStore probe(
        QStringLiteral("Ravelstone tests probe"),
        QStringLiteral("Ravelstone tests probe/%1").arg(QCoreApplication::applicationPid()));
    // Writes, reads back and removes, stopping at the first step that fails. A failure in
    // initTestCase() makes QTest skip the other cases, so one clear message replaces a long row of
    // failures.
    QVERIFY2(probe.write(QStringLiteral("probe")) && probe.read() == QStringLiteral("probe") &&
                 probe.remove(),
             "no writable credential store: run inside `dbus-run-session -- bash "
             "tools/in_test_session.sh build`");
}

void SettingsDialogTest::init() {
    appdata_ = std::make_unique<QTemporaryDir>();
    QVERIFY(appdata_->isValid());
    // Must come before get_settings_path(), which looks at APPDATA and creates the folder. Roaming
    // does not exist at this point, so its parents have to be made as well.
    qputenv("APPDATA", appdata_->filePath(QStringLiteral("Roaming")).toUtf8());
    settings_file_ = get_settings_path();
    service_ = QStringLiteral("Ravelstone tests %1").arg(QCoreApplication::applicationPid());
    key_ = QStringLiteral("Ravelstone tests %1/%2/%3")
               .arg(QCoreApplication::applicationPid())
               .arg(QString::fromLatin1(QTest::currentTestFunction()))
               .arg(++case_);
    // A leftover entry would win over the file and environment keys the cases set up, so the run
    // stops here if one is found.
    QVERIFY(!store().read().has_value());
}

void SettingsDialogTest::cleanup() {
    // Also runs after cases that stored nothing or deleted their entry, so removing an absent
    // entry has to count as success.
    QVERIFY(store().remove());
    appdata_.reset();
}

// Builds a window on the current case's file and credential entry, with the environment key passed
// in directly instead of read from the process. A case that wants a slow store passes a short
// timeout.
std::unique_ptr<EventLogViewer> SettingsDialogTest::make_window(
    const QString& env_key, std::chrono::milliseconds credential_timeout) {
    ViewerEnvironment env;
    env.credential_timeout = credential_timeout;
    env.settings_file = settings_file_;
    env.env_api_key = env_key;
    env.credential_service = service_;
    env.credential_key = key_;
    auto window = std::make_unique<EventLogViewer>(env);
    // Let the start-up's two searches end first, so that their status lines cannot land while
    // a test looks at the status text.
    QTest::qWait(300);
    // Running out of the five seconds gives only a warning, since many cases never look at the
    // status text.
    if (!QTest::qWaitFor([&] { return window->status_prog->isHidden(); }, 5000)) {
        qWarning("start-up searches still running");
    }
    return window;
}

// Everything a case does with the open dialog has to be inside `fill`. The action is queued before
// show_settings_dialog() because that call does not return until the dialog has closed; queued
// afterwards, it would never meet an open dialog.
void SettingsDialogTest::run_dialog(EventLogViewer& window,
                                    const std::function<void(QDialog*)>& fill) {
    bool acted = false;
    when_dialog_open([&](QDialog* dlg) {
        acted = true;
        fill(dlg);
        if (dlg->isVisible()) {  // the case left it open: close it, as a user would
            dlg->reject();
        }
    });
    window.show_settings_dialog();
    // Without this, a dialog that never came up would let the case pass with none of its inner
    // checks run.
    QVERIFY(acted);
    // The window must let go of its dialog fields once the dialog has closed, so cases may use
    // txtApiKey and colorEdits only within `fill`.
    QVERIFY(window.txtApiKey == nullptr);
    QVERIFY(window.colorEdits.isEmpty());
}

// Always overwrites the key field, so an empty `key` means saving with that field cleared. Colours
// not named in `colors` keep the text they were loaded with, and Max Records is left alone.
void SettingsDialogTest::save_through_dialog(EventLogViewer& window, const QString& key,
                                             const QMap<QString, QString>& colors) {
    run_dialog(window, [&](QDialog* dlg) {
        window.txtApiKey->setText(key);
        for (auto it = colors.begin(); it != colors.end(); ++it) {
            // The names must be among the dialog's five levels: value() gives a null pointer for
            // any other.
            window.colorEdits.value(it.key())->setText(it.value());
        }
        // Taking the first button found is enough because the dialog has just one, which
        // dialogLayout() checks.
        auto* save = dlg->findChild<QPushButton*>();
        QVERIFY(save != nullptr);
        save->click();
        // Checked here, before anything else the window runs can touch the status line.
        QCOMPARE(window.status_label->text(), QStringLiteral("Settings saved."));
        // click() runs the save before it returns, so the result and the closed state can be
        // checked straight away. The cast gives QCOMPARE two values of the same type.
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(!dlg->isVisible());
    });
}

void SettingsDialogTest::firstStart() {
    // Asking for the path in init() has made the folder but not the file.
    QVERIFY(QFileInfo(QFileInfo(settings_file_).path()).isDir());
    QCOMPARE(settings_file_,
             appdata_->filePath(QStringLiteral("Roaming/Ravelstone/settings.json")));
    QVERIFY(!QFileInfo::exists(settings_file_));

    // Blanks around the environment key are trimmed for use, but the key is not taken into the
    // settings: stored_key stays empty and the dialog shows an empty field, so a later save cannot
    // store it by accident.
    auto window = make_window(QStringLiteral("  sk-from-env \t"));
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-from-env"));
    QVERIFY(window->settings.stored_key.isEmpty());
    QVERIFY(window->settings.level_colors.isEmpty());
    QVERIFY(window->level_colors.isEmpty());
    run_dialog(*window, [&](QDialog*) {
        QVERIFY(window->txtApiKey->text().isEmpty());
        for (QLineEdit* edit : window->colorEdits) {
            QVERIFY(edit->text().isEmpty());
        }
    });
    // run_dialog() dismissed the dialog, and that must not create a file.
    QVERIFY(!QFileInfo::exists(settings_file_));
}

void SettingsDialogTest::dialogLayout() {
    // Two of the five levels have a colour, so both filled and empty fields can be checked below.
    QVERIFY(write_file(settings_file_,
                       "{\"level_colors\": {\"Error\": \"#B22222\", \"Verbose\": \"gray\"}}"));
    QVERIFY(store().write(QStringLiteral("sk-shown-masked")));
    auto window = make_window();
    run_dialog(*window, [&](QDialog* dlg) {
        QCOMPARE(dlg->parentWidget(), window.get());
        QVERIFY(dlg->isModal());
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(dlg->size(), QSize(420, 300));
        auto* layout = qobject_cast<QVBoxLayout*>(dlg->layout());
        QVERIFY(layout != nullptr);
        // From the top: 0 key label, 1 key field, 2 colours label, 3 colours row, 4 Max Records
        // row, 5 zone row, 6 Save. The fixed indexes below depend on this order, so a new row
        // shifts those after it.
        QCOMPARE(layout->count(), 7);  // the Max Records row, then the zone row, before Save

        auto* key_label = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
        QVERIFY(key_label != nullptr);
        QCOMPARE(key_label->text(), QStringLiteral("OpenAI API Key:"));
        QCOMPARE(layout->itemAt(1)->widget(), window->txtApiKey);
        QCOMPARE(window->txtApiKey->echoMode(), QLineEdit::Password);
        QCOMPARE(window->txtApiKey->text(), QStringLiteral("sk-shown-masked"));
        // text() returns the real key even in password mode; displayText() is what appears on
        // screen and has to differ from it.
        QVERIFY(window->txtApiKey->displayText() != window->txtApiKey->text());
        auto* colors_label = qobject_cast<QLabel*>(layout->itemAt(2)->widget());
        QVERIFY(colors_label != nullptr);
        QCOMPARE(colors_label->text(), QStringLiteral("Event Level Colors:"));

        auto* row = qobject_cast<QHBoxLayout*>(layout->itemAt(3)->layout());
        QVERIFY(row != nullptr);
        // The columns run by severity, not alphabetically, and `texts` lines up with them by
        // index: "#B22222" belongs to Error and "gray" to Verbose.
        const QStringList levels{"Critical", "Error", "Warning", "Information", "Verbose"};
        const QStringList texts{"", "#B22222", "", "", "gray"};
        QCOMPARE(row->count(), levels.size());
        QCOMPARE(window->colorEdits.size(), levels.size());
        for (int i = 0; i < levels.size(); ++i) {
            auto* column = qobject_cast<QVBoxLayout*>(row->itemAt(i)->layout());
            QVERIFY(column != nullptr);
            QCOMPARE(column->count(), 2);
            auto* label = qobject_cast<QLabel*>(column->itemAt(0)->widget());
            auto* edit = qobject_cast<QLineEdit*>(column->itemAt(1)->widget());
            QVERIFY(label != nullptr && edit != nullptr);
            QCOMPARE(label->text(), levels[i]);
            // The field on screen and the one the window looks up by level must be the same
            // object, or a save would read another field than the one typed in.
            QCOMPARE(window->colorEdits.value(levels[i]), edit);
            QCOMPARE(edit->placeholderText(), QStringLiteral("e.g. #B22222"));
            QCOMPARE(edit->echoMode(), QLineEdit::Normal);
            QCOMPARE(edit->text(), texts[i]);
        }

        auto* records = qobject_cast<QHBoxLayout*>(layout->itemAt(4)->layout());
        QVERIFY(records != nullptr);
        auto* records_label = qobject_cast<QLabel*>(records->itemAt(0)->widget());
        QVERIFY(records_label != nullptr);
        QCOMPARE(records_label->text(), QStringLiteral("Max Records at start:"));
        QCOMPARE(records->itemAt(1)->widget(), window->spnMaxRecords);
        // The file names no max_records, so the built-in 100 is shown. The minimum of 10 is also
        // the lowest value accepted when the file is read.
        QCOMPARE(window->spnMaxRecords->value(), 100);
        QCOMPARE(window->spnMaxRecords->minimum(), 10);

        auto* save = qobject_cast<QPushButton*>(layout->itemAt(6)->widget());
        QVERIFY(save != nullptr);
        QCOMPARE(save->text(), QStringLiteral("Save"));
        // Being the default button is what makes Enter in a text field save.
        QVERIFY(save->isDefault());
        QCOMPARE(save->font(), window->font_button_bold);
        QCOMPARE(dlg->findChildren<QPushButton*>().size(), 1);  // no cancel button
    });
}

void SettingsDialogTest::legacyFileKeyMovesToStore() {
    QVERIFY(write_file(settings_file_,
                       "{\"api_key\": \" sk-legacy \", \"level_colors\": {\"Error\": \"red\"}}"));
    auto window = make_window(QStringLiteral("sk-env"));
    // The raw key from the file keeps its blanks in stored_key and in the field, while the key in
    // use is trimmed.
    QCOMPARE(window->settings.stored_key, QStringLiteral(" sk-legacy "));
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-legacy"));
    QCOMPARE(colors_of(window->level_colors), QStringList{"Error=red"});

    run_dialog(*window, [&](QDialog* dlg) {
        QCOMPARE(window->txtApiKey->echoMode(), QLineEdit::Password);
        QCOMPARE(window->txtApiKey->text(), QStringLiteral(" sk-legacy "));
        dlg->findChild<QPushButton*>()->click();
    });
    // Saving without touching a field is enough to move the key: it is trimmed, written to the
    // store and left out of the new file.
    QCOMPARE(store().read(), QStringLiteral("sk-legacy"));
    const QJsonObject file = load_settings(settings_file_);
    QCOMPARE(file.keys(), QStringList{QStringLiteral("level_colors")});
    QVERIFY(!read_file(settings_file_).contains("sk-legacy"));
    // The file held only Error, but a save writes all five levels, with empty text for those
    // without a colour.
    QCOMPARE(colors_of(level_colors_from(file)),
             (QStringList{"Critical=", "Error=red", "Information=", "Verbose=", "Warning="}));
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-legacy"));

    // The next start finds the key in the store alone.
    auto next = make_window(QStringLiteral("sk-env"));
    QCOMPARE(next->settings.stored_key, QStringLiteral("sk-legacy"));
    QCOMPARE(next->OPENAI_API_KEY, QStringLiteral("sk-legacy"));
}

void SettingsDialogTest::storedKeyWinsOverFile() {
    // Three places hold three different keys, so the value in use tells which was chosen. The
    // order is the store, then the file, then the environment.
    QVERIFY(write_file(settings_file_, "{\"api_key\": \"sk-file\"}"));
    QVERIFY(store().write(QStringLiteral("sk-store")));
    auto window = make_window(QStringLiteral("sk-env"));
    QCOMPARE(window->settings.stored_key, QStringLiteral("sk-store"));
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-store"));
}

void SettingsDialogTest::savedKeyThenEmptyKey() {
    auto window = make_window(QStringLiteral(" sk-env "));
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-env"));

    // Trimming comes before both uses, so the store and the running window get the same
    // "sk-typed".
    save_through_dialog(*window, QStringLiteral("  sk-typed\t"), {});
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-typed"));
    QCOMPARE(window->settings.stored_key, QStringLiteral("sk-typed"));
    QCOMPARE(store().read(), QStringLiteral("sk-typed"));
    QVERIFY(!read_file(settings_file_).contains("sk-typed"));

    run_dialog(*window,
               [&](QDialog*) { QCOMPARE(window->txtApiKey->text(), QStringLiteral("sk-typed")); });

    // Three blanks trim to nothing. That deletes the stored entry and sends the window back to the
    // environment key at once, without a restart.
    save_through_dialog(*window, QStringLiteral("   "), {});
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-env"));
    QVERIFY(window->settings.stored_key.isEmpty());
    QVERIFY(!store().read().has_value());

    // A different environment value shows that the next start reads it afresh and that no earlier
    // key was kept.
    auto next = make_window(QStringLiteral("sk-env-2"));
    QCOMPARE(next->OPENAI_API_KEY, QStringLiteral("sk-env-2"));
}

// A store that does not answer the start-up read in time (an unlock prompt, say) may still hold
// a key: saving the colours with the key field left empty must not delete it. A key typed in
// is still stored.
void SettingsDialogTest::unansweredReadKeepsTheEntry() {
    // Written through the test's own handle, which waits for the store, so the entry surely exists
    // before the window gives up on its read.
    QVERIFY(store().write(QStringLiteral("sk-stored")));
    // No wait at all: the read is abandoned before the store can answer, as is every later call
    // of this window, though the store still carries out what it was asked.
    auto window = make_window(QStringLiteral("sk-env"), std::chrono::milliseconds(0));
    // An unanswered read looks the same as no key here, and the environment key is used. The
    // window still has to remember the difference, as the saves below depend on it.
    QVERIFY(window->settings.stored_key.isEmpty());
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-env"));

    // Saved twice because the first save must not make the window believe the entry is known to be
    // empty. The second also has blanks in the key field, which count as empty.
    save_through_dialog(*window, QString(), {{"Error", "red"}});
    save_through_dialog(*window, QStringLiteral("  "), {{"Error", "blue"}});
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-env"));
    QCOMPARE(load_settings(settings_file_).value("level_colors").toObject().value("Error"),
             QJsonValue(QStringLiteral("blue")));
    QTest::qWait(500);  // time for any request the window abandoned to reach the store
    QCOMPARE(store().read(), QStringLiteral("sk-stored"));

    save_through_dialog(*window, QStringLiteral("sk-typed"), {});
    // The typed key is in use at once, although this window does not wait for the store's answer.
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-typed"));
    // The window gave up on its write as well, so the store may finish it later; polling for up to
    // five seconds allows for that.
    QVERIFY(QTest::qWaitFor([&] { return store().read() == QStringLiteral("sk-typed"); }, 5000));
}

void SettingsDialogTest::savedFileBytes() {
    auto window = make_window();
    // Each level tests one writing rule: blanks trimmed, a letter outside ASCII, a character
    // beyond 16 bits, a quote with a backslash, and no text at all.
    save_through_dialog(*window, QString(),
                        {{"Critical", " #B22222 "},
                         {"Error", QStringLiteral("r\u00f6tlich")},
                         {"Warning", QStringLiteral("\U0001F600")},
                         {"Information", QStringLiteral("say \"hi\"\\")},
                         {"Verbose", QString()}});
    const QByteArray expected =
        "{\r\n"
        "  \"level_colors\": {\r\n"
        "    \"Critical\": \"#B22222\",\r\n"
        "    \"Error\": \"r\\u00f6tlich\",\r\n"
        "    \"Warning\": \"\\ud83d\\ude00\",\r\n"
        "    \"Information\": \"say \\\"hi\\\"\\\\\",\r\n"
        "    \"Verbose\": \"\"\r\n"
        "  }\r\n"
        "}";
    QCOMPARE(read_file(settings_file_), expected);
    // The running window takes the trimmed text too, so it agrees with the file it has just
    // written.
    QCOMPARE(window->level_colors.value("Critical"), QStringLiteral("#B22222"));
    QCOMPARE(window->level_colors.value("Warning"), QStringLiteral("\U0001F600"));
    // A cleared colour stays in the map with empty text instead of being removed, which is also
    // how it reads back from the file.
    QVERIFY(window->level_colors.contains("Verbose"));

    // What was written is what the next start shows.
    auto next = make_window();
    QCOMPARE(next->level_colors, window->level_colors);
}

// Return is pressed in a colour field after the key field was changed too, so the whole dialog has
// to be saved and not just the field with the focus.
void SettingsDialogTest::enterSaves() {
    auto window = make_window();
    run_dialog(*window, [&](QDialog* dlg) {
        window->txtApiKey->setText(QStringLiteral("sk-enter"));
        QLineEdit* error = window->colorEdits.value("Error");
        error->setText(QStringLiteral("#B22222"));
        error->setFocus();
        QTest::keyClick(error, Qt::Key_Return);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    });
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-enter"));
    QCOMPARE(window->level_colors.value("Error"), QStringLiteral("#B22222"));
    QCOMPARE(store().read(), QStringLiteral("sk-enter"));
}

void SettingsDialogTest::dismissChangesNothing_data() {
    // Both ways out have to end as Rejected; a save button would end as Accepted.
    QTest::addColumn<bool>("escape");  // else the window's close control
    QTest::newRow("Escape") << true;
    QTest::newRow("close") << false;
}

void SettingsDialogTest::dismissChangesNothing() {
    QFETCH(bool, escape);
    // Saving would drop "theme" and change the line endings, so comparing these bytes at the end
    // reveals any rewrite, even one that kept the colour.
    const QByteArray old = "{\"level_colors\": {\"Error\": \"red\"}, \"theme\": \"dark\"}";
    QVERIFY(write_file(settings_file_, old));
    QVERIFY(store().write(QStringLiteral("sk-kept")));
    auto window = make_window(QStringLiteral("sk-env"));
    // Puts a known text in place, so that a status message from the dismissed dialog would show.
    window->status_label->setText(QStringLiteral("Ready"));
    run_dialog(*window, [&](QDialog* dlg) {
        // An emptied key field would delete the entry if it were saved, so this is the edit that
        // would do most harm if it slipped through.
        window->txtApiKey->setText(QString());
        window->colorEdits.value("Error")->setText(QStringLiteral("blue"));
        window->colorEdits.value("Critical")->setText(QStringLiteral("black"));
        if (escape) {
            // The key press goes to a text field, as it would for a user, and has to reach the
            // dialog from there.
            QTest::keyClick(window->colorEdits.value("Critical"), Qt::Key_Escape);
        } else {
            dlg->close();
        }
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
    });
    QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-kept"));
    QCOMPARE(window->settings.stored_key, QStringLiteral("sk-kept"));
    QCOMPARE(colors_of(window->settings.level_colors), QStringList{"Error=red"});
    QCOMPARE(colors_of(window->level_colors), QStringList{"Error=red"});
    QCOMPARE(store().read(), QStringLiteral("sk-kept"));
    QCOMPARE(read_file(settings_file_), old);
    // Opened again, the dialog must show the settings in force and none of the edits thrown away
    // before.
    run_dialog(*window, [&](QDialog*) {
        QCOMPARE(window->txtApiKey->text(), QStringLiteral("sk-kept"));
        QCOMPARE(window->colorEdits.value("Error")->text(), QStringLiteral("red"));
        QVERIFY(window->colorEdits.value("Critical")->text().isEmpty());
    });
}

void SettingsDialogTest::unusableFileStartsEmpty_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Every row but "not JSON" wraps or cuts this usable object, so a reader that was too lenient
    // would show up as "sk-file" or a red Error.
    const QByteArray good = "{\"api_key\": \"sk-file\", \"level_colors\": {\"Error\": \"red\"}}";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + good;
    QTest::newRow("array") << "[" + good + "]";
    QTest::newRow("not JSON") << QByteArray("api_key=sk-file");
    // Only the last brace is missing: the members before it are complete, yet none of them may be
    // used.
    QTest::newRow("cut off") << good.left(good.size() - 1);
}

void SettingsDialogTest::unusableFileStartsEmpty() {
    QFETCH(QByteArray, bytes);
    QVERIFY(write_file(settings_file_, bytes));
    auto window = make_window(QStringLiteral("sk-env"));
    QVERIFY(window->settings.stored_key.isEmpty());
    QVERIFY(window->level_colors.isEmpty());
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-env"));
    // Opening and dismissing the dialog must not touch the unusable file either, which the
    // comparison below confirms.
    run_dialog(*window, [&](QDialog*) {
        QVERIFY(window->txtApiKey->text().isEmpty());
        QVERIFY(window->colorEdits.value("Error")->text().isEmpty());
    });
    // The unusable file is left alone until a save replaces it.
    QCOMPARE(read_file(settings_file_), bytes);
}

void SettingsDialogTest::wrongTypedMembersAreIgnored() {
    // Members are judged one by one: null, 5 and the list are left out, and Warning is still used
    // because it is text.
    QVERIFY(write_file(settings_file_,
                       "{\"api_key\": 42, \"level_colors\": {\"Critical\": null, \"Error\": 5, "
                       "\"Warning\": \"#00ff00\", \"Information\": [\"x\"]}}"));
    auto window = make_window(QStringLiteral("sk-env"));
    QVERIFY(window->settings.stored_key.isEmpty());
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-env"));
    QCOMPARE(colors_of(window->level_colors), QStringList{"Warning=#00ff00"});
    run_dialog(*window, [&](QDialog*) {
        QVERIFY(window->colorEdits.value("Error")->text().isEmpty());
        QCOMPARE(window->colorEdits.value("Warning")->text(), QStringLiteral("#00ff00"));
    });

    // Here level_colors itself has the wrong type, so there are no colours at all. The save
    // afterwards must replace the text with a proper object.
    QVERIFY(write_file(settings_file_, "{\"level_colors\": \"red\"}"));
    auto second = make_window();
    QVERIFY(second->level_colors.isEmpty());
    save_through_dialog(*second, QString(), {{"Error", "red"}});
    QCOMPARE(colors_of(level_colors_from(load_settings(settings_file_))),
             (QStringList{"Critical=", "Error=red", "Information=", "Verbose=", "Warning="}));
}

void SettingsDialogTest::unknownMembersDroppedOnSave() {
    QVERIFY(write_file(settings_file_,
                       "{\"theme\": \"dark\", \"level_colors\": {\"Error\": \"red\", \"Debug\": "
                       "\"pink\"}, \"window\": {\"w\": 800}}"));
    auto window = make_window();
    // Debug has no field in the dialog but is still loaded into the window's colours, so it stays
    // in force until a save.
    QCOMPARE(colors_of(window->level_colors), (QStringList{"Debug=pink", "Error=red"}));
    run_dialog(*window, [&](QDialog* dlg) { dlg->findChild<QPushButton*>()->click(); });
    const QJsonObject file = load_settings(settings_file_);
    QCOMPARE(file.keys(), QStringList{QStringLiteral("level_colors")});
    QCOMPARE(file.value("level_colors").toObject().keys(),
             (QStringList{"Critical", "Error", "Information", "Verbose", "Warning"}));
    // After the save the window's colours are exactly the five dialog fields, so Debug is gone
    // from memory as well as from the file.
    QCOMPARE(colors_of(window->level_colors),
             (QStringList{"Critical=", "Error=red", "Information=", "Verbose=", "Warning="}));
}

// The dialog keeps the Max Records the window starts with: saved, it takes effect at the next
// start (the value in use stays, and Reset still goes back to 100); a value that cannot be
// used falls back to 100; saving 100 leaves the file as it always was.
void SettingsDialogTest::maxRecordsAtStart() {
    auto window = make_window();
    run_dialog(*window, [&](QDialog* dlg) {
        QCOMPARE(window->spnMaxRecords->value(), 100);
        window->spnMaxRecords->setValue(2500);
        dlg->findChild<QPushButton*>()->click();
    });
    QVERIFY(window->spnMaxRecords == nullptr);
    // 2500 went to the file only; the window goes on with the 100 it started with.
    QCOMPARE(window->max_records, 100);
    QCOMPARE(load_settings(settings_file_).value("max_records"), QJsonValue(2500));

    auto next = make_window();
    QCOMPARE(next->max_records, 2500);
    QCOMPARE(next->lblMaxRecords->text(), QStringLiteral("2500"));
    run_dialog(*next, [&](QDialog*) { QCOMPARE(next->spnMaxRecords->value(), 2500); });
    // Reset returns to the built-in 100, not to the 2500 this window started with.
    next->reset_view();
    QCOMPARE(next->max_records, 100);

    // Back to 100: the member goes, the file reads as before.
    save_through_dialog(*next, QString(), {});
    // The save above left Max Records alone. The field had opened with the saved 2500 and not with
    // the 100 now in use, so the member has to survive.
    QCOMPARE(load_settings(settings_file_).value("max_records"), QJsonValue(2500));
    run_dialog(*next, [&](QDialog* dlg) {
        next->spnMaxRecords->setValue(100);
        dlg->findChild<QPushButton*>()->click();
    });
    QCOMPARE(load_settings(settings_file_).keys(), QStringList{QStringLiteral("level_colors")});

    // Text is no usable number, so both the value and its label start at 100.
    QVERIFY(write_file(settings_file_, "{\"max_records\": \"lots\"}"));
    auto fallback = make_window();
    QCOMPARE(fallback->max_records, 100);
    QCOMPARE(fallback->lblMaxRecords->text(), QStringLiteral("100"));
}

void SettingsDialogTest::unwritableFolderStillSaves_data() {
    QTest::addColumn<bool>("folder_is_file");  // else the folder was removed after start-up
    QTest::newRow("folder replaced by a file") << true;
    QTest::newRow("folder gone") << false;
}

void SettingsDialogTest::unwritableFolderStillSaves() {
    QFETCH(bool, folder_is_file);
    auto window = make_window(QStringLiteral("sk-env"));
    const QString folder = QFileInfo(settings_file_).path();
    // Removed only after the window is up. make_window() uses the path from init() and does not
    // ask for it again, so nothing brings the folder back before the save.
    QVERIFY(QDir(folder).removeRecursively());
    if (folder_is_file) {
        // A file with the folder's own name means the folder cannot be made again, unlike in the
        // other row, where it is only missing.
        QVERIFY(write_file(folder, "in the way"));
    }
    // The failed file write stays unseen: save_through_dialog() still expects "Settings saved."
    // and an accepted dialog, and the key and colours take effect in this window.
    save_through_dialog(*window, QStringLiteral("sk-new"), {{"Error", "#B22222"}});
    QCOMPARE(window->OPENAI_API_KEY, QStringLiteral("sk-new"));
    QCOMPARE(window->level_colors.value("Error"), QStringLiteral("#B22222"));
    QVERIFY(!QFileInfo(settings_file_).isFile());

    // The next start reads no file; the key went to the store all the same.
    auto next = make_window(QStringLiteral("sk-env"));
    // The colours lived only in the file and are lost to the next start, while the key was kept in
    // the store.
    QVERIFY(next->level_colors.isEmpty());
    QCOMPARE(next->OPENAI_API_KEY, QStringLiteral("sk-new"));
}

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(SettingsDialogTest)
#include "test_settings_dialog.moc"
