/*
 * Tests the reading of events from a channel: building the query, parsing each rendered event,
 * filtering it, and ending the read. Events are made as XML by event_xml(), put in batches on a
 * FakePlatform, and read through fetch_events_modern() or, for the tests of channel selection and
 * cancellation, through fetch_events(). The rows are compared together with what the fake
 * recorded, such as queries, fetches, renders and open handles. An event that cannot be parsed is
 * skipped silently, while a failed fetch or render ends the read but keeps the rows taken so far.
 * The expected times hold only in UTC, which main() sets before any test runs.
 */
#include <QtTest>

#include <atomic>
#include <ctime>

#include "app/trace.h"
#include "sources/channel_reader.h"
#include "sources/classic_reader.h"
#include "sources/event_xml.h"
#include "sources/level_names.h"
#include "support/fake_platform.h"
#include "support/stdout_capture.h"
#include "support/time_zone.h"

using ravelstone::EventRow;
using ravelstone::EventRows;
using ravelstone::naive_datetime;
using ravelstone::test_support::FakeChannel;
using ravelstone::test_support::FakeClassicLog;
using ravelstone::test_support::FakePlatform;
using ravelstone::test_support::StdoutCapture;
namespace sources = ravelstone::sources;

// Needed before this type can be a column of test data, as it is in queryText_data().
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

// This executable runs with the local zone set to UTC (see main), where local and UTC wall
// clocks agree; conversions across a real zone are tested in test_local_time.

namespace {

// The reader accepts event elements only in this namespace; several cases below move an element
// out of it to show that it then counts as missing.
const QString ns = QStringLiteral("http://schemas.microsoft.com/win/2004/08/events/event");

// The defaults describe a complete event inside the frm to to range, so a test changes just the
// field it is about. Values go into the XML unescaped: a message with & or < has to be written as
// markup.
struct EventFields {
    QString system_time = QStringLiteral("2024-03-05T13:07:09.1234567Z");
    QString event_id = QStringLiteral("4625");
    QString level = QStringLiteral("4");
    QString provider = QStringLiteral("Microsoft-Windows-Security-Auditing");
    QString message = QStringLiteral("An account failed to log on.");
};

// A rendered event as the event service writes one, RenderingInfo included.
std::string event_xml(const EventFields& e = {}) {
    // There are two Level elements. The number in System varies, while the text in RenderingInfo
    // is always Information, so a row with another level shows that the number was used. Passing
    // all the strings to one arg() call keeps a percent sign in a value from being taken as a
    // placeholder.
    return QStringLiteral(
               "<Event xmlns='%1'><System><Provider Name='%2' "
               "Guid='{54849625-5478-4994-a5ba-3e3b0328c30d}'/><EventID>%3</EventID>"
               "<Version>0</Version><Level>%4</Level><Task>12544</Task>"
               "<TimeCreated SystemTime='%5'/><EventRecordID>42</EventRecordID>"
               "<Channel>Security</Channel><Computer>host</Computer></System>"
               "<EventData><Data Name='TargetUserName'>bob</Data></EventData>"
               "<RenderingInfo Culture='en-US'><Message>%6</Message><Level>Information</Level>"
               "</RenderingInfo></Event>")
        .arg(ns, e.provider, e.event_id, e.level, e.system_time, e.message)
        .toStdString();
}

// Changes the first occurrence only. Text that is not found aborts the run, because the test would
// otherwise go on with an unchanged event and prove nothing.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) {
        qFatal("fixture text not found: %s", from.c_str());
    }
    return text.replace(at, from.size(), to);
}

const QDateTime frm = naive_datetime(QDate(2024, 3, 5), QTime(12, 0));
const QDateTime to = naive_datetime(QDate(2024, 3, 5), QTime(14, 0));

// Calls the channel reader directly, past the choice of reader by name and the cancel flag. The
// time range is fixed.
EventRows read_channel(FakePlatform& platform, const QString& path, int max_rows,
                       const QSet<QString>& levels = {},
                       const std::optional<QString>& query = std::nullopt,
                       std::optional<qint64> event_id = std::nullopt) {
    return sources::fetch_events_modern(platform, frm, to, path, query, max_rows, levels, event_id);
}

// `count` events numbered from 0, newest first, with messages "event <n>".
FakeChannel numbered_channel(int count, int per_batch) {
    FakeChannel channel;
    for (int i = 0; i < count; ++i) {
        // Starts a new batch every per_batch events; 25 events at 10 per batch give batches of 10,
        // 10 and 5.
        if (i % per_batch == 0) {
            channel.batches.emplace_back();
        }
        EventFields e;
        e.message = QStringLiteral("event %1").arg(i);
        // One second earlier per event: event 0 is at 13:59:00 and event 24 at 13:58:36. Three
        // digits of milliseconds and the literal 0000 make the seven fraction digits of the
        // default SystemTime.
        e.system_time = QDateTime(QDate(2024, 3, 5), QTime(13, 59), Qt::UTC)
                            .addSecs(-i)
                            .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'0000Z'"));
        channel.batches.back().push_back(event_xml(e));
    }
    return channel;
}

QStringList messages(const EventRows& rows) {
    QStringList out;
    for (const EventRow& row : rows) {
        out << row.Message;
    }
    return out;
}

}  // namespace

// Qt Test runs each slot once per row of the table filled by the slot of the same name ending in
// _data. Every test builds its own platform, so no state passes between them.
class ChannelReaderTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void levelNames_data();
    void levelNames();
    void queryText_data();
    void queryText();
    void queryGoesToThePlatformWithThePath();

    void renderedEvent_data();
    void renderedEvent();
    void oversizedEventIsSkipped();
    void skippedEventDoesNotEndTheRead();

    void levelFilter_data();
    void levelFilter();
    void textFilter_data();
    void textFilter();

    void stopsRenderingOnceMaxRowsTaken_data();
    void stopsRenderingOnceMaxRowsTaken();
    void failureEndsTheReadKeepingRows_data();
    void failureEndsTheReadKeepingRows();
    void missingChannelGivesNoRows();

    void advancedPrefixSelectsTheChannelReader_data();
    void advancedPrefixSelectsTheChannelReader();
    void cancellationIsIgnored();
};

// Runs before the other tests and stops them if main() failed to set the zone. A date in July also
// catches a zone that matches UTC only in winter.
void ChannelReaderTest::initTestCase() {
    QCOMPARE(QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), 0);
}

// Only 1 to 5 have names. Any other value, 0 and negative ones included, comes back as its decimal
// text, so no event is left without a level.
void ChannelReaderTest::levelNames_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("level");
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("1") << qint64(1) << "Critical";
    QTest::newRow("2") << qint64(2) << "Error";
    QTest::newRow("3") << qint64(3) << "Warning";
    QTest::newRow("4") << qint64(4) << "Information";
    QTest::newRow("5") << qint64(5) << "Verbose";
    QTest::newRow("6") << qint64(6) << "6";
    QTest::newRow("-1") << qint64(-1) << "-1";
    QTest::newRow("255") << qint64(255) << "255";
}

void ChannelReaderTest::levelNames() {
    QFETCH(qint64, value);
    QFETCH(QString, level);
    QCOMPARE(sources::map_event_type(value), level);
}

void ChannelReaderTest::queryText_data() {
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<std::optional<qint64>>("event_id");
    QTest::addColumn<QString>("text");
    // The 250 milliseconds must not reach the query: both bounds are written in whole seconds.
    const QDateTime a = naive_datetime(QDate(2024, 3, 5), QTime(13, 7, 9, 250));
    const QDateTime b = naive_datetime(QDate(2024, 3, 5), QTime(14, 7, 9, 250));
    const QString range = QStringLiteral(
        "TimeCreated[@SystemTime>='2024-03-05T13:07:09'] and "
        "TimeCreated[@SystemTime<='2024-03-05T14:07:09']");
    QTest::newRow("with identifier")
        << a << b << std::optional<qint64>(4625) << "*[System[EventID=4625 and " + range + "]]";
    QTest::newRow("absent identifier")
        << a << b << std::optional<qint64>() << "*[System[" + range + "]]";
    // An identifier of 0 is treated like an absent one. The negative case below shows that the
    // test is for zero, not for a positive number.
    QTest::newRow("identifier 0 adds no clause")
        << a << b << std::optional<qint64>(0) << "*[System[" + range + "]]";
    QTest::newRow("negative identifier")
        << a << b << std::optional<qint64>(-5) << "*[System[EventID=-5 and " + range + "]]";
    // Rounding would move 23:59:59.999 into the next year. Cutting the fraction keeps the lower
    // bound at 23:59:59 and turns 00:00:00.001 into 00:00:00.
    QTest::newRow("fraction dropped, not rounded")
        << naive_datetime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))
        << naive_datetime(QDate(2025, 1, 1), QTime(0, 0, 0, 1)) << std::optional<qint64>()
        << "*[System[TimeCreated[@SystemTime>='2024-12-31T23:59:59'] and "
           "TimeCreated[@SystemTime<='2025-01-01T00:00:00']]]";
}

void ChannelReaderTest::queryText() {
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, until);
    QFETCH(std::optional<qint64>, event_id);
    QFETCH(QString, text);
    QCOMPARE(sources::channel_query_text(from, until, event_id), text);
}

// The fake has no such channel, so no rows come back, but it still records the path and the query
// text it was asked for.
void ChannelReaderTest::queryGoesToThePlatformWithThePath() {
    FakePlatform platform;
    const EventRows rows = read_channel(
        platform, QStringLiteral("Microsoft-Windows-Sysmon/Operational"), 10, {}, std::nullopt, 1);
    QVERIFY(rows.isEmpty());
    const auto queries = platform.channel_queries();
    QCOMPARE(queries.size(), std::size_t{1});
    QCOMPARE(queries[0].first, std::string("Microsoft-Windows-Sysmon/Operational"));
    QCOMPARE(QString::fromStdString(queries[0].second), sources::channel_query_text(frm, to, 1));
}

void ChannelReaderTest::renderedEvent_data() {
    // Bytes rather than QString, since one case holds invalid UTF-8 that a conversion to QString
    // would replace before the reader saw it.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<qint64>("event_id");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("message");

    const std::string full = event_xml();
    // The event says 13:07:09.1234567; the row keeps whole seconds.
    const QDateTime t = naive_datetime(QDate(2024, 3, 5), QTime(13, 7, 9));
    const QString provider = QStringLiteral("Microsoft-Windows-Security-Auditing");
    const QString message = QStringLiteral("An account failed to log on.");
    // Adds an event that must give a row. Identifier and level default to those of EventFields,
    // while provider and message default to empty, so a case that expects them has to name them.
    const auto taken = [&](const char* name, const std::string& xml, qint64 id = 4625,
                           const QString& level = "Information", const QString& prov = {},
                           const QString& msg = {}) {
        QTest::newRow(name) << QByteArray::fromStdString(xml) << true << t << id << level << prov
                            << msg;
    };
    // Adds an event that must give no row. The remaining columns are filled because Qt Test needs
    // a value for each; they are not compared.
    const auto skipped = [&](const char* name, const std::string& xml) {
        QTest::newRow(name) << QByteArray::fromStdString(xml) << false << QDateTime() << qint64(0)
                            << QString() << QString() << QString();
    };
    // Has to match the text written by event_xml() character for character, or replaced() aborts.
    const std::string rendering = "<RenderingInfo Culture='en-US'><Message>" +
                                  message.toStdString() +
                                  "</Message><Level>Information</Level></RenderingInfo>";

    taken("complete event", full, 4625, "Information", provider, message);
    // The rendering part is optional: without it, or without a Message in it, the event is still
    // taken and its message is empty.
    taken("no RenderingInfo", replaced(full, rendering, ""), 4625, "Information", provider);
    taken("RenderingInfo without Message",
          replaced(full, "<Message>" + message.toStdString() + "</Message>", ""), 4625,
          "Information", provider);
    taken("empty Message",
          replaced(full, "<Message>" + message.toStdString() + "</Message>", "<Message/>"), 4625,
          "Information", provider);
    taken("Provider without Name",
          replaced(full, "Name='Microsoft-Windows-Security-Auditing' ", ""), 4625, "Information",
          {}, message);
    // The attribute is called Name but belongs to the namespace urn:x, so the provider stays empty
    // as if the attribute were absent.
    taken("Name attribute in a namespace does not count",
          replaced(full, "Name='Microsoft-Windows-Security-Auditing'",
                   "xmlns:x='urn:x' x:Name='Namespaced'"),
          4625, "Information", {}, message);
    // The first replacement puts the prefix after every opening bracket, which turns "</Level>"
    // into "<e:/Level>"; the second repairs that to "</e:Level>". The same event must be read, as
    // the namespace counts and not the prefix.
    taken(
        "event namespace under a prefix",
        replaced(
            QString::fromStdString(full).replace("<", "<e:").replace("<e:/", "</e:").toStdString(),
            "xmlns=", "xmlns:e="),
        4625, "Information", provider, message);
    taken("Message in another namespace is missing",
          replaced(full, "<Message>", "<Message xmlns='urn:other'>"), 4625, "Information",
          provider);
    taken("SystemTime without fraction", replaced(full, "13:07:09.1234567Z", "13:07:09Z"), 4625,
          "Information", provider, message);
    // "2024-03-05T13:07:09" has 19 characters, the least that is accepted. The case with 13:07
    // further down has 16 and is skipped.
    taken("SystemTime exactly 19 characters", replaced(full, "13:07:09.1234567Z", "13:07:09"), 4625,
          "Information", provider, message);
    // White space around the number is ignored, the line break included, and the Qualifiers
    // attribute does not change the identifier.
    taken(
        "EventID with blanks and qualifiers",
        replaced(full, "<EventID>4625</EventID>", "<EventID Qualifiers='16384'> 4625\n</EventID>"),
        4625, "Information", provider, message);
    taken("EventID with plus sign", replaced(full, "<EventID>4625", "<EventID>+4625"), 4625,
          "Information", provider, message);
    taken("negative EventID", replaced(full, "<EventID>4625", "<EventID>-7"), -7, "Information",
          provider, message);
    // The row says "0" although RenderingInfo says Information.
    taken("Level 0 named by its value", replaced(full, "<Level>4</Level>", "<Level>0</Level>"),
          4625, "0", provider, message);
    // The message is put together from plain text, an entity and a CDATA section, in document
    // order.
    taken("predefined entity and CDATA",
          replaced(full, message.toStdString(), "a &amp; b <![CDATA[<c>]]>"), 4625, "Information",
          provider, "a & b <c>");
    // If the second System element counted, the row would have identifier 1 and level Critical.
    taken("first System element counts",
          replaced(full, "</System>",
                   "</System><System><EventID>1</EventID><Level>1</Level></System>"),
          4625, "Information", provider, message);
    taken("first EventID element counts",
          replaced(full, "<Version>", "<EventID>99</EventID><Version>"), 4625, "Information",
          provider, message);
    taken("comments and instructions ignored",
          "<?xml version='1.0' encoding='utf-8'?><!-- c -->" + full + "<?pi x?>", 4625,
          "Information", provider, message);

    skipped("not XML", "this is not xml");
    skipped("empty text", "");
    // The fields the row needs are all present, but the text must be well formed to its end. This
    // case and the next break it only after the last field.
    skipped("unclosed element", replaced(full, "</Event>", ""));
    skipped("content after the root", full + "<Event/>");
    skipped("missing System", "<Event xmlns='" + ns.toStdString() + "'>" + rendering + "</Event>");
    // A missing Provider element drops the event, whereas a Provider without a Name only leaves
    // the provider empty.
    skipped("missing Provider", replaced(full,
                                         "<Provider Name='Microsoft-Windows-Security-Auditing' "
                                         "Guid='{54849625-5478-4994-a5ba-3e3b0328c30d}'/>",
                                         ""));
    skipped("missing TimeCreated",
            replaced(full, "<TimeCreated SystemTime='2024-03-05T13:07:09.1234567Z'/>", ""));
    skipped("missing SystemTime", replaced(full, "SystemTime=", "CreatedAt="));
    skipped("missing EventID", replaced(full, "<EventID>4625</EventID>", ""));
    skipped("missing Level", replaced(full, "<Level>4</Level>", ""));
    // The text has the right length and shape, so the date itself must be checked as well: there
    // is no month 13.
    skipped("bad month in SystemTime", replaced(full, "2024-03-05T", "2024-13-05T"));
    skipped("short SystemTime", replaced(full, "13:07:09.1234567Z", "13:07"));
    skipped("SystemTime with blank separator", replaced(full, "2024-03-05T", "2024-03-05 "));
    skipped("SystemTime not a date", replaced(full, "2024-03-05T13:07:09.1234567Z", "yesterday"));
    skipped("non-numeric EventID", replaced(full, "<EventID>4625", "<EventID>4625a"));
    skipped("empty EventID", replaced(full, "<EventID>4625</EventID>", "<EventID/>"));
    // Twenty digits, while the largest signed 64-bit value has nineteen. The event is dropped
    // rather than given a clipped or wrapped identifier.
    skipped("EventID beyond 64 bits",
            replaced(full, "<EventID>4625", "<EventID>99999999999999999999"));
    skipped("non-numeric Level", replaced(full, "<Level>4</Level>", "<Level>four</Level>"));
    skipped("fractional Level", replaced(full, "<Level>4</Level>", "<Level>4.0</Level>"));
    // The children inherit the foreign namespace too, so the event has no System element the
    // reader recognises.
    skipped("System in another namespace", replaced(full, "<System>", "<System xmlns='urn:x'>"));
    skipped("no namespace at all", replaced(full, " xmlns='" + ns.toStdString() + "'", ""));
    skipped("undeclared prefix", replaced(full, "<Version>0</Version>", "<q:Version/>"));
    skipped("undeclared entity", replaced(full, message.toStdString(), "&boom;"));
    // Dropped even though the entity is declared and would expand to harmless text. The next case
    // shows that a document type alone is enough to drop an event.
    skipped("DTD declaring an entity", "<!DOCTYPE Event [<!ENTITY boom 'expanded'>]>" +
                                           replaced(full, message.toStdString(), "&boom;"));
    skipped("DTD without entities", "<!DOCTYPE Event>" + full);
    // The byte 0xFF never occurs in UTF-8.
    skipped("invalid UTF-8 in EventID", replaced(full, "<EventID>4625", "<EventID>\xff"));
}

void ChannelReaderTest::renderedEvent() {
    QFETCH(QByteArray, xml);
    QFETCH(bool, taken);
    QFETCH(QDateTime, time);
    QFETCH(qint64, event_id);
    QFETCH(QString, level);
    QFETCH(QString, provider);
    QFETCH(QString, message);

    FakePlatform platform;
    FakeChannel channel;
    // One batch holding one event, so the number of rows is either 0 or 1.
    channel.batches = {{xml.toStdString()}};
    platform.set_channel("Security", channel);
    const EventRows rows = read_channel(platform, QStringLiteral("Security"), 10);
    QCOMPARE(rows.size(), taken ? 1 : 0);
    if (taken) {
        const EventRow& row = rows.front();
        QCOMPARE(row.Time, time);
        QCOMPARE(row.Channel, QStringLiteral("Security"));
        QCOMPARE(row.EventID, event_id);
        QCOMPARE(row.Level, level);
        QCOMPARE(row.Provider, provider);
        QCOMPARE(row.Message, message);
        QCOMPARE(row.User, QString());
    }
}

// The first message alone fills the limit, so its markup takes the event over it. The second
// leaves 2000 bytes for the markup and must be parsed with no character lost. Both use one-byte
// characters, so lengths and bytes agree.
void ChannelReaderTest::oversizedEventIsSkipped() {
    EventFields big;
    big.message = QString(int(sources::max_event_xml_bytes), QLatin1Char('x'));
    EventFields fits;
    fits.message = QString(int(sources::max_event_xml_bytes) - 2000, QLatin1Char('y'));
    QVERIFY(!sources::parse_event_xml(event_xml(big)));
    const auto parsed = sources::parse_event_xml(event_xml(fits));
    QVERIFY(parsed);
    QCOMPARE(parsed->message.size(), fits.message.size());
}

void ChannelReaderTest::skippedEventDoesNotEndTheRead() {
    FakePlatform platform;
    FakeChannel channel;
    EventFields second;
    second.message = QStringLiteral("second");
    // The good event follows a broken one in the same batch, and a further batch holds an event
    // dropped for its document type. Only "second" may come back.
    channel.batches = {{"<broken", event_xml(second)}, {"<!DOCTYPE x>" + event_xml()}};
    platform.set_channel("C", channel);
    StdoutCapture capture;
    const EventRows rows = read_channel(platform, QStringLiteral("C"), 10);
    QCOMPARE(messages(rows), QStringList({"second"}));
    // Skipping an event is silent, trace switch or not.
    QCOMPARE(capture.finish(), QByteArray());
}

void ChannelReaderTest::levelFilter_data() {
    QTest::addColumn<QString>("level_value");
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<bool>("taken");
    const QStringList all_five{"Critical", "Error", "Warning", "Information", "Verbose"};
    QTest::newRow("0 kept with empty set") << "0" << QStringList() << true;
    // Level 0 is named "0", which is not among the five names. An empty set means no level filter,
    // so there the same event is kept.
    QTest::newRow("0 dropped with all five") << "0" << all_five << false;
    QTest::newRow("0 kept when its text is enabled") << "0" << QStringList({"0"}) << true;
    QTest::newRow("5 is Verbose") << "5" << QStringList({"Verbose"}) << true;
    QTest::newRow("1 is not Error") << "1" << QStringList({"Error"}) << false;
    QTest::newRow("2 is Error") << "2" << QStringList({"Error"}) << true;
}

void ChannelReaderTest::levelFilter() {
    QFETCH(QString, level_value);
    QFETCH(QStringList, levels);
    QFETCH(bool, taken);
    EventFields e;
    e.level = level_value;
    FakePlatform platform;
    FakeChannel channel;
    channel.batches = {{event_xml(e)}};
    platform.set_channel("C", channel);
    const EventRows rows = read_channel(platform, QStringLiteral("C"), 10,
                                        QSet<QString>(levels.begin(), levels.end()));
    QCOMPARE(rows.size(), taken ? 1 : 0);
}

// The text searched is the message, a space and the provider, with case ignored on both sides.
// "create microsoft" therefore matches across the joint of "Process Create" and
// "Microsoft-Windows-Security-Auditing".
void ChannelReaderTest::textFilter_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("taken");
    QTest::newRow("in message") << "Process Create"
                                << "process" << true;
    QTest::newRow("in provider") << "Process Create"
                                 << "security-AUDITING" << true;
    QTest::newRow("across the space") << "Process Create"
                                      << "create microsoft" << true;
    QTest::newRow("empty message, provider only") << ""
                                                  << "microsoft-windows" << true;
    // The joining space is there even when the message is empty, so a query that starts with a
    // blank still matches.
    QTest::newRow("empty message, leading space") << ""
                                                  << " microsoft" << true;
    QTest::newRow("identifier is not text") << "Process Create"
                                            << "4625" << false;
    // The channel is Security/Operational, but the provider has a hyphen after "Security", so the
    // slash could match only if the channel were searched.
    QTest::newRow("channel is not text") << "Process Create"
                                         << "security/" << false;
    QTest::newRow("unicode lower case") << "GRÜN"
                                        << "grün" << true;
}

void ChannelReaderTest::textFilter() {
    QFETCH(QString, message);
    QFETCH(QString, query);
    QFETCH(bool, taken);
    EventFields e;
    e.message = message;
    FakePlatform platform;
    FakeChannel channel;
    channel.batches = {{event_xml(e)}};
    platform.set_channel("Security/Operational", channel);
    const EventRows rows =
        read_channel(platform, QStringLiteral("Security/Operational"), 10, {}, query);
    QCOMPARE(rows.size(), taken ? 1 : 0);
}

void ChannelReaderTest::stopsRenderingOnceMaxRowsTaken_data() {
    QTest::addColumn<int>("max_rows");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<int>("rows");
    // Two fetches deliver 20 events, of which 13 are rendered; the other 7 are released unread.
    QTest::newRow("mid-batch") << 13 << 2 << 13;
    // The tenth row ends both the batch and the read, so there is no second fetch to find that
    // out.
    QTest::newRow("on a batch boundary") << 10 << 1 << 10;
    // Batches of 10, 10 and 5 hold the events, and a fourth fetch finds that there are no more.
    QTest::newRow("more than the channel holds") << 100 << 4 << 25;
}

void ChannelReaderTest::stopsRenderingOnceMaxRowsTaken() {
    QFETCH(int, max_rows);
    QFETCH(int, fetches);
    QFETCH(int, rows);
    FakePlatform platform;
    platform.set_channel("C", numbered_channel(25, 10));
    const EventRows got = read_channel(platform, QStringLiteral("C"), max_rows);
    QCOMPARE(got.size(), rows);
    QCOMPARE(got.front().Message, QStringLiteral("event 0"));
    QCOMPARE(got.back().Message, QStringLiteral("event %1").arg(rows - 1));
    // Rendering stops with the last row taken. No event is dropped by a filter here, so renders
    // and rows are equal.
    QCOMPARE(platform.renders(), std::size_t(rows));
    // Each fetch asks for 10 events, even when fewer rows are still wanted.
    QCOMPARE(platform.fetch_sizes(), std::vector<std::size_t>(std::size_t(fetches), 10));
    // Every delivered event was released, rendered or not, and so was the result set.
    QCOMPARE(platform.open_handles(), 0);
}

void ChannelReaderTest::failureEndsTheReadKeepingRows_data() {
    // Both positions count from 0, and -1 means that this kind of failure does not happen.
    QTest::addColumn<int>("fail_at_next");
    QTest::addColumn<int>("fail_at_render");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("renders");
    QTest::addColumn<QByteArray>("trace");
    QTest::newRow("second fetch fails")
        << 1 << -1 << 10 << 10 << QByteArray("The RPC server is unavailable.");
    QTest::newRow("first fetch fails")
        << 0 << -1 << 0 << 0 << QByteArray("The RPC server is unavailable.");
    // Position 12 is the thirteenth render. It is attempted and counted, but gives no row: 13
    // renders, 12 rows.
    QTest::newRow("render 13 fails") << -1 << 12 << 12 << 13
                                     << QByteArray(
                                            "The data area passed to a system call is "
                                            "too small.");
}

void ChannelReaderTest::failureEndsTheReadKeepingRows() {
    QFETCH(int, fail_at_next);
    QFETCH(int, fail_at_render);
    QFETCH(int, rows);
    QFETCH(int, renders);
    QFETCH(QByteArray, trace);
    FakePlatform platform;
    FakeChannel channel = numbered_channel(30, 10);
    if (fail_at_next >= 0) {
        channel.fail_at_next = std::size_t(fail_at_next);
    }
    if (fail_at_render >= 0) {
        channel.fail_at_render = std::size_t(fail_at_render);
    }
    platform.set_channel("C", channel);
    StdoutCapture capture;
    // Asks for more rows than the channel's 30, so only the failure can end the read early.
    const EventRows got = read_channel(platform, QStringLiteral("C"), 100);
    const QByteArray written = capture.finish();
    QCOMPARE(got.size(), rows);
    QCOMPARE(platform.renders(), std::size_t(renders));
    QCOMPARE(platform.open_handles(), 0);
    // The failure is written only when the DEBUG switch is on, so the test follows the switch and
    // passes under either setting.
    QCOMPARE(written,
             ravelstone::DEBUG ? "[ERROR] Modern API fetch: " + trace + "\n" : QByteArray());
}

void ChannelReaderTest::missingChannelGivesNoRows() {
    FakePlatform platform;
    StdoutCapture capture;
    const EventRows rows =
        read_channel(platform, QStringLiteral("Microsoft-Windows-Sysmon/Operational"), 100);
    const QByteArray written = capture.finish();
    QVERIFY(rows.isEmpty());
    // The query could not be opened, so there was nothing to fetch from.
    QVERIFY(platform.fetch_sizes().empty());
    QCOMPARE(written, ravelstone::DEBUG
                          ? QByteArray("[ERROR] Modern API fetch: The specified channel could not "
                                       "be found.\n")
                          : QByteArray());
}

void ChannelReaderTest::advancedPrefixSelectsTheChannelReader_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("path");
    QTest::newRow("PowerShell") << "Advanced: Microsoft-Windows-PowerShell/Operational"
                                << "Microsoft-Windows-PowerShell/Operational";
    // The prefix is taken out wherever it stands, not just at the start.
    QTest::newRow("every occurrence removed") << "Advanced: A/Advanced: B"
                                              << "A/B";
    // The prefix decides before the name does: "Advanced: System" is read as a channel, not as the
    // classic System log.
    QTest::newRow("path named like a classic log") << "Advanced: System"
                                                   << "System";
}

void ChannelReaderTest::advancedPrefixSelectsTheChannelReader() {
    QFETCH(QString, channel);
    QFETCH(QString, path);
    FakePlatform platform;
    platform.set_classic_log("Application", FakeClassicLog{});
    platform.set_channel(path.toStdString(), numbered_channel(3, 10));
    const std::atomic_bool cancelled{false};
    // Asks for identifier 4104 although the events carry 4625, and still expects all three. Here
    // the identifier goes into the query only; the reader does not check it again on each event.
    const EventRows rows =
        sources::fetch_events(platform, frm, to, channel, std::nullopt, 100, {}, 4104, cancelled);
    QCOMPARE(rows.size(), 3);
    for (const EventRow& row : rows) {
        // The XML says Security in its Channel element, so this shows that the row takes the path
        // that was read.
        QCOMPARE(row.Channel, path);
    }
    QVERIFY(platform.classic_opens().empty());
    const auto queries = platform.channel_queries();
    QCOMPARE(queries.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(queries[0].first), path);
    QCOMPARE(QString::fromStdString(queries[0].second), sources::channel_query_text(frm, to, 4104));
}

// The flag is set before the read begins, yet all 25 events come back: a channel read runs to its
// end once started.
void ChannelReaderTest::cancellationIsIgnored() {
    FakePlatform platform;
    platform.set_channel("C", numbered_channel(25, 10));
    const std::atomic_bool cancelled{true};
    const EventRows rows = sources::fetch_events(platform, frm, to, QStringLiteral("Advanced: C"),
                                                 std::nullopt, 100, {}, std::nullopt, cancelled);
    QCOMPARE(rows.size(), 25);
}

// Written out instead of using a Qt Test macro, because the zone has to be set before the
// application object and the tests exist.
int main(int argc, char** argv) {
    // Local and UTC wall clocks agree here, whatever zone the machine is set to.
    ravelstone::test_support::use_time_zone("UTC");
    QCoreApplication app(argc, argv);
    ChannelReaderTest test;
    // The result is the number of failed tests, so the process exits with 0 only when all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_channel_reader.moc"
