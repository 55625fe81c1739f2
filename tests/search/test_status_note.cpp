// The note beside the status line when the Levels filter left out events whose level has no
// name: its text, and how it reaches the window and goes with the next search.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include <memory>

#include "app/event_log_viewer.h"
#include "search/search_relay.h"
#include "search/status_note.h"
#include "search/worker_posts.h"
#include "support/window_fixture.h"

using namespace ravelstone;

class StatusNoteTest final : public QObject {
    Q_OBJECT
private slots:
    void text_data() {
        QTest::addColumn<qint64>("left_out");
        QTest::addColumn<QString>("note");
        QTest::newRow("none") << qint64{0} << QString();
        QTest::newRow("not a count") << qint64{-3} << QString();
        QTest::newRow("one")
            << qint64{1}
            << QStringLiteral(
                   "1 event left out: its level has no name. Check Every level to show it.");
        QTest::newRow("several") << qint64{12}
                                 << QStringLiteral(
                                        "12 events left out: their level has no name. "
                                        "Check Every level to show them.");
        QTest::newRow("thousands grouped") << qint64{1234567}
                                           << QStringLiteral(
                                                  "1,234,567 events left out: their level has no "
                                                  "name. Check Every level to show them.");
    }
    void text() {
        QFETCH(qint64, left_out);
        QFETCH(QString, note);
        QCOMPARE(unnamed_levels_note(left_out), note);
    }

    // The label shows rich text: the notes' texts (file names among them) are escaped, and
    // only the unnamed-levels note's offer is a link.
    void markup_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("markup");
        QTest::newRow("nothing") << QString() << QString();
        QTest::newRow("a file name that looks like markup")
            << read_warnings_note({"a/<b>&x\".evtx: truncated"})
            << QStringLiteral("Log file stopped: a/&lt;b&gt;&amp;x&quot;.evtx: truncated");
        QTest::newRow("the offer links Every level")
            << unnamed_levels_note(3)
            << QStringLiteral(
                   "3 events left out: their level has no name. Check <a "
                   "href=\"every-level\">Every level</a> to show them.");
        QTest::newRow("notes joined keep their gap")
            << read_warnings_note({"x.evtx: cut"}) + "  " + unnamed_levels_note(1)
            << QStringLiteral(
                   "Log file stopped: x.evtx: cut&nbsp; 1 event left out: its level "
                   "has no name. Check <a href=\"every-level\">Every level</a> to "
                   "show it.");
    }
    void markup() {
        QFETCH(QString, note);
        QFETCH(QString, markup);
        QCOMPARE(status_note_markup(note), markup);
    }

    // The link turns Every level on, which searches with no level filter at all; the Levels
    // list keeps its checks and is greyed meanwhile. Reset turns it off.
    void linkTurnsEveryLevelOn() {
        testing::ScriptedSource source;
        testing::WindowFactory factory;
        factory.source = source.function();
        auto window = factory.make();
        QVERIFY(testing::settle(*window, source, 2));
        QVERIFY(!window->chkEveryLevel->isChecked());
        QCOMPARE(window->chkEveryLevel->text(), QStringLiteral("Every level"));
        QCOMPARE(window->status_note->textFormat(), Qt::RichText);

        window->_toggle_level_check(window->cboLevels->model()->index(4, 0));  // Verbose off
        emit window->status_note->linkActivated(QStringLiteral("elsewhere"));
        QVERIFY(!window->chkEveryLevel->isChecked());
        emit window->status_note->linkActivated(QString(every_level_link));
        QVERIFY(window->chkEveryLevel->isChecked());
        QVERIFY(!window->cboLevels->isEnabled());
        QVERIFY(testing::settle(*window, source, 3));
        QVERIFY(source.requests().back().enabled_levels.isEmpty());
        QCOMPARE(window->_get_enabled_levels().size(), 4);  // the list's checks stay

        window->chkEveryLevel->setChecked(false);
        QVERIFY(window->cboLevels->isEnabled());
        QVERIFY(testing::settle(*window, source, 4));
        QCOMPARE(source.requests().back().enabled_levels.size(), 4);

        window->chkEveryLevel->setChecked(true);
        window->reset_view();
        QVERIFY(!window->chkEveryLevel->isChecked());
        QVERIFY(window->cboLevels->isEnabled());
        QVERIFY(testing::settle(*window, source, 5));
        QCOMPARE(source.requests().back().enabled_levels.size(), 5);
    }

    // A worker's note shows beside the status line, which keeps its own text; the next search
    // takes it away at once.
    void windowShowsThenClears() {
        testing::ScriptedSource source;
        testing::WindowFactory factory;
        factory.source = source.function();
        auto window = factory.make();
        QVERIFY(testing::settle(*window, source, 2));
        QVERIFY(window->status_note != nullptr);
        QVERIFY(window->status_note->isHidden());
        QVERIFY(window->status->isAncestorOf(window->status_note));
        QCOMPARE(window->status_note->font(), window->status_label->font());
        const QString line = window->status_label->text();

        // A relay of its own over the same window: the posts take the window's road.
        auto relay = std::make_shared<SearchRelay>(window.get());
        const QString note = unnamed_levels_note(12);
        relay->posts_for(relay->begin_search())->note(note);
        QTRY_COMPARE(window->status_note->text(), status_note_markup(note));
        QVERIFY(!window->status_note->isHidden());
        QCOMPARE(window->status_label->text(), line);

        window->run_search();
        QVERIFY(window->status_note->isHidden());
        QVERIFY(window->status_note->text().isEmpty());
        QVERIFY(testing::settle(*window, source, 3));
        QVERIFY(window->status_note->isHidden());  // the scripted source leaves nothing out
    }
};

QTEST_MAIN(StatusNoteTest)
#include "test_status_note.moc"
