// The note beside the status line when the Levels filter left out events whose level has no
// name: its text, and how it reaches the window and goes with the next search.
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
        QTest::newRow("one") << qint64{1}
                             << QStringLiteral(
                                    "1 event left out: its level has no name. Uncheck "
                                    "all five Levels to show it.");
        QTest::newRow("several") << qint64{12}
                                 << QStringLiteral(
                                        "12 events left out: their level has no name. "
                                        "Uncheck all five Levels to show them.");
        QTest::newRow("thousands grouped")
            << qint64{1234567}
            << QStringLiteral(
                   "1,234,567 events left out: their level has no name. Uncheck all "
                   "five Levels to show them.");
    }
    void text() {
        QFETCH(qint64, left_out);
        QFETCH(QString, note);
        QCOMPARE(unnamed_levels_note(left_out), note);
    }

    // Rows cut short at Max Records: how many are shown, grouped as the status line counts.
    void moreMatchText() {
        QCOMPARE(more_match_note(100), QStringLiteral("100 shown, more match: raise Max Records"));
        QCOMPARE(more_match_note(1), QStringLiteral("1 shown, more match: raise Max Records"));
        QCOMPARE(more_match_note(12345),
                 QStringLiteral("12,345 shown, more match: raise Max Records"));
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
        QTRY_COMPARE(window->status_note->text(), note);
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
