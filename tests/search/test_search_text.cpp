/*
 * Checks the helpers that turn search input into values and results into text, mostly by direct
 * calls on literal inputs, with no window built. Qt Test runs a slot ending in _data first and
 * then its partner once per row; the partner fetches columns by name, so names and types must
 * agree in both. The class holds no state, so the slots depend on neither each other nor their
 * order. Expected times are built by one small helper from plain clock fields.
 */
#include <QtTest>

#include <limits>

#include "app/event_log_viewer.h"
#include "search/range_presets.h"
#include "search/search_text.h"
#include "support/window_fixture.h"

using namespace ravelstone;

using OptionalId = std::optional<qint64>;
// Lets the optional travel through the test table, whose columns and fetches need a registered
// meta type.
Q_DECLARE_METATYPE(OptionalId)

namespace {

// Seconds and milliseconds default to zero, so a call with five arguments names the start of a
// minute.
QDateTime naive(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return naive_datetime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

}  // namespace

class SearchTextTest final : public QObject {
    Q_OBJECT
private slots:
    void eventIdParse_data();
    void eventIdParse();
    void queryTrimming_data();
    void queryTrimming();
    void thousandsGroups_data();
    void thousandsGroups();
    void statusLine_data();
    void statusLine();
    void orderingNewestFirstAndStable();
    void zoneLessCopy();
    void rangeValidation_data();
    void rangeValidation();
    void presetsOutsideDaylightChanges();
};

// Three outcomes are told apart: a value, nothing entered, and refused text. The last two both
// carry an empty optional, which is why a separate refused column is needed.
void SearchTextTest::eventIdParse_data() {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalId>("expected");
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty") << "" << OptionalId() << false;
    QTest::newRow("blanks only") << "   \t" << OptionalId() << false;
    QTest::newRow("plain") << "4625" << OptionalId(4625) << false;
    QTest::newRow("blanks around") << "  4625  " << OptionalId(4625) << false;
    // Trimming has to cover Unicode spaces as well: an ideographic space, a no-break space and an
    // em space surround the digits here.
    QTest::newRow("unicode spaces around") << "\u3000\u00a04625\u2003\n"
                                           << OptionalId(4625) << false;
    QTest::newRow("plus") << "+7" << OptionalId(7) << false;
    QTest::newRow("minus") << "-1" << OptionalId(-1) << false;
    QTest::newRow("leading zeros") << "0007" << OptionalId(7) << false;
    QTest::newRow("zero") << "0" << OptionalId(0) << false;
    QTest::newRow("minus zero") << "-0" << OptionalId(0) << false;
    QTest::newRow("largest") << "9223372036854775807" << OptionalId(kMax) << false;
    // One above the 64-bit maximum gives the maximum itself and no error; being out of range is
    // not a reason to refuse.
    QTest::newRow("beyond the range saturates")
        << "9223372036854775808" << OptionalId(kMax) << false;
    QTest::newRow("many digits") << QString(60, QLatin1Char('9')) << OptionalId(kMax) << false;
    QTest::newRow("lowest") << "-9223372036854775808" << OptionalId(kMin) << false;
    QTest::newRow("below the range saturates")
        << "-99999999999999999999999" << OptionalId(kMin) << false;
    // Arabic-Indic digits for 4, 6, 2 and 5, read with the same value as the ASCII ones.
    QTest::newRow("other decimal digits")
        << "\u0664\u0666\u0662\u0665" << OptionalId(4625) << false;
    QTest::newRow("letters") << "46x" << OptionalId() << true;
    QTest::newRow("sign alone") << "-" << OptionalId() << true;
    QTest::newRow("two signs") << "+-5" << OptionalId() << true;
    QTest::newRow("inner blank") << "46 25" << OptionalId() << true;
    QTest::newRow("blank after sign") << "- 5" << OptionalId() << true;
    QTest::newRow("decimal point") << "4.0" << OptionalId() << true;
    QTest::newRow("hex") << "0x10" << OptionalId() << true;
    QTest::newRow("underscore") << "1_000" << OptionalId() << true;
    QTest::newRow("comma") << "1,000" << OptionalId() << true;
    // Unicode gives this character the digit value 2, yet it is not in the decimal digit class, so
    // testing for a digit value alone would not be enough.
    QTest::newRow("superscript is no decimal digit") << "\u00b2" << OptionalId() << true;
}

void SearchTextTest::eventIdParse() {
    QFETCH(QString, text);
    QFETCH(OptionalId, expected);
    QFETCH(bool, refused);
    const EventIdParse parsed = parse_event_id(text);
    QCOMPARE(parsed.value, expected);
    // An empty error text is what marks acceptance, so blank input must leave both the value and
    // the error empty.
    QCOMPARE(!parsed.error.isEmpty(), refused);
    if (refused) {
        // The message has to quote what was typed, without the outer blanks.
        QVERIFY(parsed.error.contains(text.trimmed()));
    }
}

void SearchTextTest::queryTrimming_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // null: absent
    // A null QString stands for an absent result. Writing "" here instead would be non-null and so
    // demand a present, empty value.
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("blanks only") << "    " << QString();
    QTest::newRow("unicode blanks only") << "\u2003\u3000\u00a0\u2029" << QString();
    QTest::newRow("trimmed both ends") << "  logon failed \t"
                                       << "logon failed";
    QTest::newRow("inner blanks kept") << "a  b"
                                       << "a  b";
}

void SearchTextTest::queryTrimming() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto trimmed = trimmed_or_absent(text);
    QCOMPARE(trimmed.has_value(), !expected.isNull());
    if (trimmed) {
        QCOMPARE(*trimmed, expected);
    }
}

void SearchTextTest::thousandsGroups_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("1") << qint64(1) << "1";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1,000";
    QTest::newRow("12345") << qint64(12345) << "12,345";
    QTest::newRow("123456") << qint64(123456) << "123,456";
    QTest::newRow("1000000") << qint64(1000000) << "1,000,000";
    QTest::newRow("1234567") << qint64(1234567) << "1,234,567";
    QTest::newRow("negative") << qint64(-1234) << "-1,234";
    // The lowest qint64 has no positive counterpart in the type, so grouping cannot simply negate
    // the value first.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << "-9,223,372,036,854,775,808";
}

void SearchTextTest::thousandsGroups() {
    QFETCH(qint64, value);
    // QTEST compares with the named column of the current row, and the result type must be the
    // column's type.
    QTEST(group_thousands(value), "text");
}

void SearchTextTest::statusLine_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<QString>("line");
    const QString tail =
        QStringLiteral(" events \u2022 2024-03-05 13:07 \u2192 2024-03-05 14:07 \u2022 ");
    QTest::newRow("none") << qint64(0) << qint64(0) << QStringLiteral("0") + tail + "0 ms";
    QTest::newRow("one") << qint64(1) << qint64(5) << QStringLiteral("1") + tail + "5 ms";
    QTest::newRow("999") << qint64(999) << qint64(12) << QStringLiteral("999") + tail + "12 ms";
    QTest::newRow("1,000") << qint64(1000) << qint64(532)
                           << QStringLiteral("1,000") + tail + "532 ms";
    // Only the count gets separators: 12345 events read "12,345" while 1234 ms stays "1234 ms".
    QTest::newRow("12,345") << qint64(12345) << qint64(1234)
                            << QStringLiteral("12,345") + tail + "1234 ms";
    QTest::newRow("1,000,000") << qint64(1000000) << qint64(99999)
                               << QStringLiteral("1,000,000") + tail + "99999 ms";
}

// The range starts at 13:07:59.999 and is expected as 13:07, so the minute is cut off and not
// rounded up to 13:08.
void SearchTextTest::statusLine() {
    QFETCH(qint64, count);
    QFETCH(qint64, elapsed);
    // Seconds and milliseconds are not shown.
    QTEST(search_status_line(count, naive(2024, 3, 5, 13, 7, 59, 999), naive(2024, 3, 5, 14, 7, 1),
                             elapsed),
          "line");
}

// Later times come first, then higher ids within the same time, and rows equal in both keep their
// insertion order.
void SearchTextTest::orderingNewestFirstAndStable() {
    const QDateTime t1 = naive(2024, 3, 5, 10, 0);
    const QDateTime t2 = naive(2024, 3, 5, 11, 0);
    EventRows rows;
    // The tag goes into Message so the final order can be read back even for rows with the same
    // time and id.
    auto add = [&rows](const QDateTime& t, qint64 id, const QString& tag) {
        EventRow row = testing::make_row(t, id);
        row.Message = tag;
        rows.push_back(row);
    };
    add(t1, 5, QStringLiteral("a"));
    add(t2, 1, QStringLiteral("b"));
    add(t1, 9, QStringLiteral("c"));
    add(t1, 5, QStringLiteral("d"));  // equal to "a" in both keys: stays after it
    add(t2, 4625, QStringLiteral("e"));
    add(t1, 5, QStringLiteral("f"));
    add(QDateTime(), 100, QStringLiteral("g"));  // no time at all: oldest

    order_newest_first(rows);
    QStringList order;
    for (const EventRow& row : rows) {
        order << row.Message;
    }
    // At 11:00 id 4625 (e) precedes id 1 (b); at 10:00 id 9 (c) precedes the three rows with id 5,
    // left as a, d, f. The row without a time is last although its id is 100.
    QCOMPARE(order, QStringList({"e", "b", "c", "a", "d", "f", "g"}));
}

void SearchTextTest::zoneLessCopy() {
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime);
    const auto copied = qdatetime_to_datetime(local);
    QVERIFY(copied.has_value());
    QCOMPARE(copied->date(), QDate(2024, 3, 5));
    QCOMPARE(copied->time(), QTime(14, 7, 9, 123));
    // Checked separately because comparing two QDateTime values compares instants and would not
    // reveal a different time spec.
    QCOMPARE(copied->timeSpec(), Qt::UTC);
    QCOMPARE(*copied, naive(2024, 3, 5, 14, 7, 9, 123));

    // Fields, not the instant: a value in another zone keeps its own clock reading.
    const QDateTime offset(QDate(2024, 3, 5), QTime(23, 30), Qt::OffsetFromUTC, -5 * 3600);
    // At five hours behind UTC this instant is 04:30 on 6 March in UTC, so a conversion would
    // change both date and time.
    QCOMPARE(*qdatetime_to_datetime(offset), naive(2024, 3, 5, 23, 30));

    // An invalid date-time yields no value.
    QVERIFY(!qdatetime_to_datetime(QDateTime()).has_value());
}

// A range is valid when both ends are set and From is strictly before To; equal ends are refused.
void SearchTextTest::rangeValidation_data() {
    QTest::addColumn<bool>("has_from");
    QTest::addColumn<bool>("has_to");
    QTest::addColumn<int>("from_offset_ms");  // From relative to To
    QTest::addColumn<bool>("valid");
    QTest::newRow("earlier") << true << true << -3600000 << true;
    QTest::newRow("one millisecond earlier") << true << true << -1 << true;
    QTest::newRow("equal") << true << true << 0 << false;
    QTest::newRow("later") << true << true << 60000 << false;
    // The offset of -1 would be valid with both ends present, so these rows can fail only because
    // an end is missing.
    QTest::newRow("no from") << false << true << -1 << false;
    QTest::newRow("no to") << true << false << -1 << false;
    QTest::newRow("neither") << false << false << -1 << false;
}

void SearchTextTest::rangeValidation() {
    QFETCH(bool, has_from);
    QFETCH(bool, has_to);
    QFETCH(int, from_offset_ms);
    const QDateTime to = naive(2024, 3, 5, 14, 7, 9, 500);
    SearchRequest request;
    if (has_from) {
        request.frm = to.addMSecs(from_offset_ms);
    }
    if (has_to) {
        request.to = to;
    }
    QTEST(EventLogViewer::_validate_range(request), "valid");
}

// The local zone is whatever the machine uses. A clock change between start and now would make
// whole days differ from multiples of 24 hours, hence the mid-June date.
void SearchTextTest::presetsOutsideDaylightChanges() {
    const QDateTime now(QDate(2024, 6, 15), QTime(14, 7, 9, 250), Qt::LocalTime);
    QCOMPARE(range_presets(),
             QStringList({"Last 1h", "Last 24h", "Last 7d", "Last 30d", "Custom"}));
    QCOMPARE(*preset_start(QStringLiteral("Last 1h"), now), now.addSecs(-3600));
    QCOMPARE(preset_start(QStringLiteral("Last 24h"), now)->date(), QDate(2024, 6, 14));
    QCOMPARE(preset_start(QStringLiteral("Last 7d"), now)->date(), QDate(2024, 6, 8));
    // Thirty days back from 15 June: 15 days reach 31 May, 15 more reach 16 May.
    QCOMPARE(preset_start(QStringLiteral("Last 30d"), now)->date(), QDate(2024, 5, 16));
    for (const char* preset : {"Last 24h", "Last 7d", "Last 30d"}) {
        QCOMPARE(preset_start(QString::fromLatin1(preset), now)->time(), QTime(14, 7, 9, 250));
    }
    // No start comes back for Custom, nor for a name outside the list.
    QVERIFY(!preset_start(QStringLiteral("Custom"), now).has_value());
    QVERIFY(!preset_start(QStringLiteral("Last 2h"), now).has_value());
}

// Runs on a QCoreApplication and needs no display, so a slot added here must not create widgets.
QTEST_GUILESS_MAIN(SearchTextTest)
#include "test_search_text.moc"
