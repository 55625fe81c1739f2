// The view state file beside the settings file: what it keeps, and that a damaged one gives
// the default views.

#include <QtTest>

#include "settings/settings_record.h"
#include "settings/settings_store.h"
#include "settings/view_state.h"
#include "support/results_fixtures.h"

using namespace ravelstone;

Q_DECLARE_METATYPE(ravelstone::ViewState)

class ViewStateTest final : public QObject {
    Q_OBJECT
private slots:
    void besideTheSettingsFile() {
        QCOMPARE(view_state_path(QStringLiteral("/home/u/Ravelstone/settings.json")),
                 QStringLiteral("/home/u/Ravelstone/view.json"));
    }

    void roundTrip_data() {
        QTest::addColumn<ViewState>("state");
        QTest::newRow("default") << ViewState{};
        QTest::newRow("collapsed pane") << ViewState{0, {}};
        QTest::newRow("pane and columns") << ViewState{412, {"RecordID", "EventData"}};
    }
    void roundTrip() {
        QFETCH(ViewState, state);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("view.json"));
        save_view_state(path, state);
        QCOMPARE(load_view_state(path), state);
    }

    void unusableContent_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ViewState>("state");
        QTest::newRow("not JSON") << QByteArray("{pane") << ViewState{};
        QTest::newRow("array") << QByteArray("[1]") << ViewState{};
        QTest::newRow("wrong types")
            << QByteArray(R"({"pane_size":"9","columns":"Task"})") << ViewState{};
        QTest::newRow("negative size") << QByteArray(R"({"pane_size":-5})") << ViewState{};
        QTest::newRow("non-text keys and repeats skipped")
            << QByteArray(R"({"pane_size":120,"columns":[1,"Task",null,"Task"],"x":1})")
            << ViewState{120, {"Task"}};
    }
    void unusableContent() {
        QFETCH(QByteArray, bytes);
        QTEST(view_state_from_bytes(bytes), "state");
    }

    // Outside input is bounded: a file larger than any this program writes is not read at all,
    // and only as many column keys are kept as a table could ever show.
    void bounds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ViewState>("state");
        const QByteArray head = R"({"pane_size":120,"columns":["Task"]})";
        QTest::newRow("padded to the bound")
            << head + QByteArray(kMaxViewStateBytes - head.size(), ' ') << ViewState{120, {"Task"}};
        QTest::newRow("one byte beyond the bound")
            << head + QByteArray(kMaxViewStateBytes - head.size() + 1, ' ') << ViewState{};
        QStringList many;
        QByteArray keys;
        for (int i = 0; i < kMaxViewStateColumns + 6; ++i) {
            many.append(QStringLiteral("K%1").arg(i));
            keys += (i > 0 ? ",\"K" : "\"K") + QByteArray::number(i) + "\",\"K0\"";
        }
        QTest::newRow("distinct keys beyond the bound dropped")
            << R"({"columns":[)" + keys + "]}"
            << ViewState{std::nullopt, many.mid(0, kMaxViewStateColumns)};
    }
    void bounds() {
        QFETCH(QByteArray, bytes);
        QFETCH(ViewState, state);
        QCOMPARE(view_state_from_bytes(bytes), state);
        // The same through the file, which is read no further than one byte past the bound.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("view.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        QCOMPARE(load_view_state(path), state);
    }

    // A file that is no JSON object, or too large, says why it gives the defaults; members of
    // the wrong type in an object are left at their defaults without a word.
    void problemNamed_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QTest::newRow("not JSON") << QByteArray("{pane") << "not JSON";
        QTest::newRow("empty") << QByteArray() << "not JSON";
        QTest::newRow("array") << QByteArray("[1]") << "not a JSON object";
        QTest::newRow("too large")
            << QByteArray(kMaxViewStateBytes + 1, ' ') << "larger than 65536 bytes";
        QTest::newRow("wrong types") << QByteArray(R"({"pane_size":"9"})") << "";
        QTest::newRow("usable") << QByteArray(R"({"pane_size":9})") << "";
    }
    void problemNamed() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QString said;
        view_state_from_bytes(bytes, &said);
        QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.startsWith(problem), qPrintable(said));
    }

    void missingFileAndFolder() {
        QTemporaryDir dir;
        QCOMPARE(load_view_state(dir.filePath(QStringLiteral("none.json"))), ViewState{});
        // A missing folder is made; one that cannot be (a file is in the way) writes nothing.
        const QString made = dir.filePath(QStringLiteral("missing/folder/view.json"));
        save_view_state(made, ViewState{10, {}});
        QCOMPARE(load_view_state(made), (ViewState{10, {}}));
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString blocked = dir.filePath(QStringLiteral("file/view.json"));
        save_view_state(blocked, ViewState{10, {}});  // silently nothing
        QVERIFY(!QFile::exists(blocked));
    }

    // The settings file is rewritten with its own members only; the view state never enters it.
    void settingsFileUntouched() {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("settings.json"));
        SettingsRecord record;
        save_settings(settings, record);
        const QByteArray before = test::file_bytes(settings);
        save_view_state(view_state_path(settings), ViewState{300, {"Computer"}});
        QCOMPARE(test::file_bytes(settings), before);
        QCOMPARE(load_view_state(view_state_path(settings)), (ViewState{300, {"Computer"}}));
    }
};

QTEST_MAIN(ViewStateTest)
#include "test_view_state.moc"
