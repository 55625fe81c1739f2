/*
 * Checks the labels, counts and colours of chart bars built from event rows, per channel and per
 * level, along with the scale maximum and the thousands separators. Most tests are Qt data-driven
 * pairs: the _data slot fills a table, and the slot of the same name runs once per table row.
 * Columns are fetched by name, so names and types must agree in both slots. The channel and level
 * tables count over one shared nine-row sample, so a row added there shifts expected values in
 * several of them.
 */
#include <QtTest>

#include "app/palette.h"
#include "results/chart_bars.h"
#include "support/results_fixtures.h"

using namespace ravelstone;
using ravelstone::test::make_row;

namespace {

// Turns channel and level pairs into rows in the given order. Time and last argument are the same
// in every row, so only channel and level can make two rows count differently.
EventRows rows_of(const QList<std::pair<QString, QString>>& channel_level) {
    EventRows rows;
    for (const auto& [channel, level] : channel_level) {
        rows.append(make_row(QStringLiteral("2024-03-05 14:07:09"), channel, level, 1));
    }
    return rows;
}

// A mixed sample: 3 Application, 2 System, 1 Security, 2 of an advanced channel, 1 "application".
EventRows sample_rows() {
    return rows_of({{"Application", "Error"},
                    {"Application", "Information"},
                    {"Application", "0"},
                    {"System", "Warning"},
                    {"System", "Critical"},
                    {"Security", "Information"},
                    {"Microsoft-Windows-PowerShell/Operational", "Verbose"},
                    {"Microsoft-Windows-PowerShell/Operational", "Information"},
                    {"application", "error"}});
}

}  // namespace

// QFETCH and addColumn carry ChartBars through QVariant, which needs the type declared to the
// meta-type system. The macro specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(ravelstone::ChartBars)

class ChartBarsTest final : public QObject {
    Q_OBJECT
private slots:
    void channelBars_data() {
        QTest::addColumn<EventRows>("rows");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ChartBars>("expected");

        const QString adv = QStringLiteral("Advanced: Microsoft-Windows-PowerShell/Operational");
        QTest::newRow("all: three classic logs, exact case")
            << sample_rows() << QStringLiteral("All")
            << ChartBars{{"Application", 3, Palette::Info},
                         {"System", 2, Palette::Warning},
                         {"Security", 1, Palette::Error}};
        // With no rows the three classic bars still appear, each with the value 0, so the chart
        // keeps its shape.
        QTest::newRow("all with no rows") << EventRows{} << QStringLiteral("All")
                                          << ChartBars{{"Application", 0, Palette::Info},
                                                       {"System", 0, Palette::Warning},
                                                       {"Security", 0, Palette::Error}};
        QTest::newRow("system only") << sample_rows() << QStringLiteral("System")
                                     << ChartBars{{"System", 2, Palette::Warning}};
        QTest::newRow("security only") << sample_rows() << QStringLiteral("Security")
                                       << ChartBars{{"Security", 1, Palette::Error}};
        QTest::newRow("application only") << sample_rows() << QStringLiteral("Application")
                                          << ChartBars{{"Application", 3, Palette::Info}};
        QTest::newRow("advanced: labelled with the whole text")
            << sample_rows() << adv << ChartBars{{adv, 2, Palette::Info}};
        QTest::newRow("advanced: every prefix occurrence removed")
            << rows_of({{"Foo", "Error"}, {"Advanced: Foo", "Error"}})
            << QStringLiteral("Advanced: Advanced: Foo")
            << ChartBars{{"Advanced: Advanced: Foo", 1, Palette::Info}};
        // This text carries no channel name and equals no row's channel, so the result is one bar
        // of 0, not an empty list.
        QTest::newRow("the advanced entry while its dialog is open")
            << sample_rows() << QStringLiteral("Advanced…")
            << ChartBars{{"Advanced…", 0, Palette::Info}};
        // Matching is by exact case: only the single lower-case row counts, not the three of
        // "Application", and the colour is Info.
        QTest::newRow("any other text") << sample_rows() << QStringLiteral("application")
                                        << ChartBars{{"application", 1, Palette::Info}};
    }
    void channelBars() {
        QFETCH(EventRows, rows);
        QFETCH(QString, text);
        QFETCH(ChartBars, expected);
        compare_bars(channel_bars(rows, text), expected);
    }

    // An entry searching several channels, or every one: a bar per channel, whatever its text.
    // The classic logs keep their colours; every other channel gets one of its own, in the
    // order of the bars.
    void severalChannels_data() {
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<ChartBars>("expected");
        const QString ps = QStringLiteral("Microsoft-Windows-PowerShell/Operational");
        // The index into timeline_colour advances only on channels that are not classic logs:
        // System sits between the other two without using one up, so they get 0 and 1. A channel
        // with no rows keeps its bar and its colour.
        QTest::newRow("the ones named, in their order, none left out")
            << QStringList{ps, "System", "Microsoft-Windows-Sysmon/Operational"}
            << ChartBars{{ps, 2, timeline_colour(0)},
                         {"System", 2, Palette::Warning},
                         {"Microsoft-Windows-Sysmon/Operational", 0, timeline_colour(1)}};
        // Name order is case-sensitive: "application" comes after "System" because lower-case
        // letters sort behind upper-case ones. The counts 3+2+1+2+1 add up to all nine sample
        // rows.
        QTest::newRow("every channel among the rows, in name order")
            << QStringList{"*"}
            << ChartBars{{"Application", 3, Palette::Info},
                         {ps, 2, timeline_colour(0)},
                         {"Security", 1, Palette::Error},
                         {"System", 2, Palette::Warning},
                         {"application", 1, timeline_colour(1)}};
    }

    // Forty channels of a collection side by side: no two bars alike, none like a classic log's.
    void timelineColoursAreDistinct() {
        EventRows rows;
        QStringList channels;
        for (int i = 0; i < 40; ++i) {
            channels.append(QStringLiteral("Channel-%1/Operational").arg(i, 2, 10, QChar(u'0')));
            rows += rows_of({{channels.last(), "Information"}});
        }
        // A classic log in the middle of the list, with no row of its own, so 41 bars are expected
        // from 40 rows.
        channels.insert(7, QStringLiteral("Security"));
        const ChartBars bars =
            channel_bars(rows, QStringLiteral("Advanced: every channel"), channels);
        QCOMPARE(bars.size(), 41);
        QCOMPARE(bars.at(7).colour, QColor(Palette::Error));
        // Two colours are apart when their red, green and blue differences add up to at least 24:
        // (10, 20, 30) and (20, 28, 36) just pass with 10+8+6.
        const auto apart = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) >=
                   24;
        };
        for (qsizetype i = 0; i < bars.size(); ++i) {
            QVERIFY(bars.at(i).colour.isValid());
            // Bar 7 is Security and has the classic Error colour by design, so its distance to
            // that colour is 0 and the check below would fail.
            if (i == 7) {
                continue;
            }
            for (const QColor classic : {Palette::Info, Palette::Warning, Palette::Error}) {
                QVERIFY2(apart(bars.at(i).colour, classic), qPrintable(bars.at(i).label));
            }
            // Looking only at earlier bars tests each pair once.
            for (qsizetype j = 0; j < i; ++j) {
                QVERIFY2(apart(bars.at(i).colour, bars.at(j).colour),
                         qPrintable(bars.at(i).label + " ~ " + bars.at(j).label));
            }
        }
    }
    void severalChannels() {
        QFETCH(QStringList, channels);
        QFETCH(ChartBars, expected);
        // The text names no sample channel, so the expected counts can come only from the list of
        // channels.
        compare_bars(channel_bars(sample_rows(), QStringLiteral("Advanced: x + 2 more"), channels),
                     expected);
    }

    void advancedModeCountsOnlyItsChannel() {
        EventRows rows;
        for (int i = 0; i < 42; ++i) {
            rows.append(make_row(QStringLiteral("2024-03-05 14:07:09"),
                                 QStringLiteral("Microsoft-Windows-PowerShell/Operational"),
                                 QStringLiteral("Information"), 4104));
        }
        // One row of another channel: counting every row would give 43.
        rows.append(make_row(QStringLiteral("2024-03-05 14:07:09"), QStringLiteral("Application"),
                             QStringLiteral("Information"), 1));
        const ChartBars bars = channel_bars(
            rows, QStringLiteral("Advanced: Microsoft-Windows-PowerShell/Operational"));
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.at(0).value, 42);
    }

    void levelBars_data() {
        QTest::addColumn<EventRows>("rows");
        QTest::addColumn<QList<qint64>>("values");
        // Values run Critical, Error, Warning, Information, Verbose. They add up to 7 of the nine
        // rows, since the levels "0" and "error" match no label.
        QTest::newRow("sample; 0 and lower-case error count nowhere")
            << sample_rows() << QList<qint64>{1, 1, 1, 3, 1};
        QTest::newRow("no rows") << EventRows{} << QList<qint64>{0, 0, 0, 0, 0};
    }
    void levelBars() {
        QFETCH(EventRows, rows);
        QFETCH(QList<qint64>, values);
        const ChartBars bars = level_bars(rows);
        const QStringList labels{"Critical", "Error", "Warning", "Information", "Verbose"};
        const QList<QColor> colours{Palette::Critical, Palette::Error, Palette::Warning,
                                    Palette::Info, Palette::Verbose};
        // A failed QCOMPARE returns from the slot, so the indexing below never runs past a shorter
        // list.
        QCOMPARE(bars.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(bars.at(i).label, labels.at(i));
            QCOMPARE(bars.at(i).value, values.at(i));
            QCOMPARE(bars.at(i).colour, colours.at(i));
        }
    }

    void yMax_data() {
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<double>("expected");
        // The highest value is taken as at least 1 and then multiplied by 1.08, so zero or missing
        // bars still give a scale above 0.
        QTest::newRow("all zero") << QList<qint64>{0, 0, 0} << 1.08;
        QTest::newRow("no bars") << QList<qint64>{} << 1.08;
        QTest::newRow("highest 1") << QList<qint64>{1, 0} << 1.08;
        QTest::newRow("highest 100") << QList<qint64>{3, 100, 50} << 108.0;
        // The highest value comes last, so a scan that stopped early would give a smaller result.
        QTest::newRow("highest last") << QList<qint64>{3, 7, 12345} << 12345 * 1.08;
    }
    void yMax() {
        QFETCH(QList<qint64>, values);
        QFETCH(double, expected);
        ChartBars bars;
        for (const qint64 value : values) {
            bars.append({QStringLiteral("x"), value, Palette::Info});
        }
        QCOMPARE(y_max(bars), expected);
    }

    void groupThousands_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        // The braces matter: QtTest checks each value against the column's type, and a plain int
        // would not match qint64.
        QTest::newRow("0") << qint64{0} << "0";
        QTest::newRow("999") << qint64{999} << "999";
        QTest::newRow("1000") << qint64{1000} << "1,000";
        QTest::newRow("12345") << qint64{12345} << "12,345";
        QTest::newRow("100000") << qint64{100000} << "100,000";
        QTest::newRow("1234567") << qint64{1234567} << "1,234,567";
        QTest::newRow("-1234") << qint64{-1234} << "-1,234";
        // The minus sign is no digit: three digits get no comma, though the text is four
        // characters long.
        QTest::newRow("-123") << qint64{-123} << "-123";
    }
    void groupThousands() {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(group_thousands(value), text);
    }

private:
    // Not a slot, so QtTest does not run it as a test. A failed QCOMPARE leaves only this helper,
    // and the caller carries on; it is therefore the last statement in both callers. The size
    // check comes first because the loop indexes both lists by the length of one.
    static void compare_bars(const ChartBars& actual, const ChartBars& expected) {
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            QCOMPARE(actual.at(i).label, expected.at(i).label);
            QCOMPARE(actual.at(i).value, expected.at(i).value);
            QCOMPARE(actual.at(i).colour, expected.at(i).colour);
        }
    }
};

QTEST_GUILESS_MAIN(ChartBarsTest)
#include "test_chart_bars.moc"
