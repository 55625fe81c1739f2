// A row's time as the exports write it: on the chosen clock to the millisecond with that clock's
// offset (JSON lines), and in UTC as an event's SystemTime (the XML built for classic records).
// The machine's clock is Europe/Berlin here.
#include <QtTest>

#include "results/row_export.h"
#include "results/row_time.h"
#include "sources/display_zone.h"
#include "support/results_fixtures.h"
#include "support/time_zone.h"

#include <nlohmann/json.hpp>

using namespace ravelstone;
using sources::DisplayZone;

Q_DECLARE_METATYPE(ravelstone::sources::DisplayZone)

namespace {

DisplayZone zone(const char* name) {
    return DisplayZone::from_text(QString::fromLatin1(name)).value();
}

// A row as a reader gives it: its instant, and Time on `clock`.
EventRow read_row(const QDateTime& instant, const DisplayZone& clock) {
    EventRow row = test::make_row(QStringLiteral("2000-01-01 00:00:00"), QStringLiteral("System"),
                                  QStringLiteral("Information"), 7036);
    const QDateTime shown = clock.reading(instant);
    row.Time = naive_datetime(shown.date(), shown.time().addMSecs(-shown.time().msec()));
    row.Instant = instant;
    return row;
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

}  // namespace

class RowTimeTest final : public QObject {
    Q_OBJECT
private slots:
    void timeOnTheChosenClock_data();
    void timeOnTheChosenClock();
    void localMeanTimeKeepsItsSeconds();
    void builtXmlWritesUtc();
};

void RowTimeTest::timeOnTheChosenClock_data() {
    QTest::addColumn<EventRow>("row");
    QTest::addColumn<DisplayZone>("clock");
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("system_time");
    const QDateTime may = utc(2022, 5, 1, 4, 42, 11, 69);
    QTest::newRow("UTC") << read_row(may, DisplayZone::utc()) << DisplayZone::utc()
                         << "2022-05-01T04:42:11.069+00:00"
                         << "2022-05-01T04:42:11.0690000Z";
    QTest::newRow("local, summer")
        << read_row(may, DisplayZone()) << DisplayZone() << "2022-05-01T06:42:11.069+02:00"
        << "2022-05-01T04:42:11.0690000Z";
    QTest::newRow("west of UTC") << read_row(may, zone("America/New_York"))
                                 << zone("America/New_York") << "2022-05-01T00:42:11.069-04:00"
                                 << "2022-05-01T04:42:11.0690000Z";
    QTest::newRow("half-hour offset") << read_row(may, zone("Asia/Kolkata")) << zone("Asia/Kolkata")
                                      << "2022-05-01T10:12:11.069+05:30"
                                      << "2022-05-01T04:42:11.0690000Z";
    // The hour the clock shows twice: one reading, two offsets, two instants.
    const QDateTime first = utc(2024, 10, 27, 0, 30, 0, 125);
    const QDateTime second = utc(2024, 10, 27, 1, 30, 0, 500);
    QTest::newRow("repeated hour, first pass")
        << read_row(first, DisplayZone()) << DisplayZone() << "2024-10-27T02:30:00.125+02:00"
        << "2024-10-27T00:30:00.1250000Z";
    QTest::newRow("repeated hour, second pass")
        << read_row(second, DisplayZone()) << DisplayZone() << "2024-10-27T02:30:00.500+01:00"
        << "2024-10-27T01:30:00.5000000Z";
    QTest::newRow("repeated hour on a named clock")
        << read_row(second, zone("Europe/Berlin")) << zone("Europe/Berlin")
        << "2024-10-27T02:30:00.500+01:00"
        << "2024-10-27T01:30:00.5000000Z";
    // The fraction is cut, so that the second stays the table's.
    QTest::newRow("last millisecond of a year")
        << read_row(utc(2024, 12, 31, 22, 59, 59, 999), DisplayZone()) << DisplayZone()
        << "2024-12-31T23:59:59.999+01:00"
        << "2024-12-31T22:59:59.9990000Z";
    // Rows made without a reader say only their Time: read on the clock, its earlier pass.
    const EventRow bare =
        test::make_row(QStringLiteral("2024-10-27 02:30:00"), QStringLiteral("System"),
                       QStringLiteral("Information"), 1);
    QTest::newRow("no instant, local") << bare << DisplayZone() << "2024-10-27T02:30:00.000+02:00"
                                       << "2024-10-27T00:30:00.0000000Z";
    QTest::newRow("no instant, UTC")
        << bare << DisplayZone::utc() << "2024-10-27T02:30:00.000+00:00"
        << "2024-10-27T02:30:00.0000000Z";
    QTest::newRow("no time at all") << EventRow() << DisplayZone() << ""
                                    << "";
}

void RowTimeTest::timeOnTheChosenClock() {
    QFETCH(EventRow, row);
    QFETCH(DisplayZone, clock);
    QFETCH(QString, iso);
    QFETCH(QString, system_time);
    QCOMPARE(iso_time_with_offset(row, clock), iso);
    QCOMPARE(system_time_text(row, clock), system_time);
    // JSON lines carry that text as Time, which names the instant itself.
    const nlohmann::json line =
        nlohmann::json::parse(row_line(row, RowFormat::Jsonl, {}, clock).toStdString());
    QCOMPARE(QString::fromStdString(line["Time"].get<std::string>()), iso);
    if (!iso.isEmpty()) {
        QCOMPARE(QDateTime::fromString(iso, Qt::ISODateWithMs).toUTC(), row_instant(row, clock));
        // The table's second is the text's.
        QCOMPARE(iso.left(19), row.Time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    }
}

void RowTimeTest::localMeanTimeKeepsItsSeconds() {
    // Before 1893 Berlin kept its mean solar time, 53 minutes 28 seconds ahead of UTC.
    const DisplayZone berlin = zone("Europe/Berlin");
    const QDateTime instant = utc(1890, 6, 1, 12, 0, 0, 0);
    if (berlin.offset_at(instant.toSecsSinceEpoch()) != 53 * 60 + 28) {
        QSKIP("this system's zone data has no local mean time for Berlin");
    }
    const QString text = iso_time_with_offset(read_row(instant, berlin), berlin);
    QCOMPARE(text, QStringLiteral("1890-06-01T12:53:28.000+00:53:28"));
}

void RowTimeTest::builtXmlWritesUtc() {
    // A classic record has no XML of its own; the one built for it gives its time as the event
    // log does, in UTC, whatever clock the rows are shown on.
    const EventRow row = read_row(utc(2024, 3, 5, 13, 7, 9, 0), zone("America/New_York"));
    const QByteArray xml = row_line(row, RowFormat::Xml, {}, zone("America/New_York"));
    QVERIFY2(xml.contains("SystemTime=\"2024-03-05T13:07:09.0000000Z\""), xml.constData());
}

int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone("Europe/Berlin");
    QCoreApplication app(argc, argv);
    RowTimeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_row_time.moc"
