// What each entry of the Range list sets From and To to, "Whole span" among them, on a clock in
// Europe/Berlin (fixed before the toolkit starts) so that the span's instants are read as local
// times.
#include <QCoreApplication>
#include <QtTest>

#include "search/range_presets.h"
#include "support/time_zone.h"

using namespace ravelstone;

Q_DECLARE_METATYPE(std::optional<ravelstone::EventSpan>)

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// 2024-03-01 09:15:30.250 UTC (10:15 in Berlin) and 2024-03-05 13:07:09.500 UTC (14:07).
constexpr std::int64_t kOldestMs = 1709284530250;
constexpr std::int64_t kNewestMs = 1709644029500;

}  // namespace

class RangeEntriesTest final : public QObject {
    Q_OBJECT
private slots:
    void ends_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<std::optional<EventSpan>>("span");
        QTest::addColumn<QDateTime>("from");  // invalid: the entry sets nothing
        QTest::addColumn<QDateTime>("to");

        const QDateTime newest = local(2024, 3, 5, 14, 7, 9, 500);
        const std::optional<EventSpan> span = EventSpan{kOldestMs, kNewestMs};
        const std::optional<EventSpan> none;
        const QDateTime machine = local(2024, 6, 15, 14, 7, 9, 250);

        // The presets as they always were, whatever the span.
        QTest::newRow("Last 1h") << "Last 1h" << newest << span << newest.addSecs(-3600) << newest;
        QTest::newRow("Last 7d") << "Last 7d" << newest << span << local(2024, 2, 27, 14, 7, 9, 500)
                                 << newest;
        QTest::newRow("Custom") << "Custom" << newest << span << QDateTime() << QDateTime();
        QTest::newRow("unknown text")
            << "Whole Span" << newest << span << QDateTime() << QDateTime();

        // Collected logs on their own clock: from their oldest event (its whole second, as
        // classic rows tell it) to their newest.
        QTest::newRow("whole span of collected logs")
            << "Whole span" << newest << span << local(2024, 3, 1, 10, 15, 30) << newest;
        // The machine's logs go on being written: up to now.
        QTest::newRow("whole span up to the machine's clock")
            << "Whole span" << machine << span << local(2024, 3, 1, 10, 15, 30) << machine;
        // One event: a range that ends after it starts, and holds it.
        QTest::newRow("a span of one event")
            << "Whole span" << newest << std::optional<EventSpan>(EventSpan{kNewestMs, kNewestMs})
            << local(2024, 3, 5, 14, 7, 9) << newest;
        QTest::newRow("a span of one event on a whole second")
            << "Whole span" << local(2024, 3, 5, 14, 7, 9)
            << std::optional<EventSpan>(EventSpan{kNewestMs - 500, kNewestMs - 500})
            << local(2024, 3, 5, 14, 7, 9) << local(2024, 3, 5, 14, 7, 9, 1);
        // Not known yet (or the live logs of a machine, which tell none): everything up to now,
        // from the classic records' epoch (1970-01-01 00:00 UTC, 01:00 in Berlin).
        QTest::newRow("span not known")
            << "Whole span" << machine << none << local(1970, 1, 1, 1, 0) << machine;
    }
    void ends() {
        QFETCH(QString, entry);
        QFETCH(QDateTime, now);
        QFETCH(std::optional<EventSpan>, span);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        const std::optional<RangeEnds> ends = entry_range(entry, now, span);
        QCOMPARE(ends.has_value(), from.isValid());
        if (ends) {
            QCOMPARE(ends->from, from);
            QCOMPARE(ends->to, to);
            QVERIFY(ends->from < ends->to);
        }
    }

    void entryStandsAfterThePresets() {
        QCOMPARE(whole_span_entry(), QStringLiteral("Whole span"));
        QVERIFY(!range_presets().contains(whole_span_entry()));
    }
};

int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone("Europe/Berlin");
    QCoreApplication app(argc, argv);
    RangeEntriesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_range_entries.moc"
