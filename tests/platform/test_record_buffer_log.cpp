// A classic log fed with raw read buffers, as the Windows backend is, and the classic reader on
// top of it: an undecodable record ends the log after the good records before it, as any other
// failure within a log does, and a user SID that cannot be decoded only empties the user.
#include <QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/record_buffer_log.h"
#include "sources/classic_reader.h"
#include "support/classic_record_builder.h"
#include "support/time_zone.h"

using ravelstone::EventRow;
using ravelstone::EventRows;
using ravelstone::naive_datetime;
using ravelstone::testing::build_classic_record;
using ravelstone::testing::build_sid;
using ravelstone::testing::Bytes;
using ravelstone::testing::ClassicRecordSpec;
using ravelstone::testing::write_u32;
namespace platform = ravelstone::platform;
namespace field = ravelstone::testing::field;

namespace {

// One read of the script: a buffer of records, or a failure of the read itself.
struct ScriptedRead {
    // Backs the view that read_buffer() hands out, so it must stay in place while a batch is being
    // decoded.
    Bytes bytes;
    // When set, read_buffer() reports a failure and ignores bytes.
    bool fails = false;
};

// Supplies only the raw buffers. Splitting them into records, and turning an undecodable one into
// a failure, is left to the read_next() of the base class, which is what these tests exercise.
class ScriptedBufferLog final : public platform::RecordBufferLog {
public:
    ScriptedBufferLog(std::vector<ScriptedRead> reads, std::shared_ptr<int> reads_made)
        : reads_(std::move(reads)), reads_made_(std::move(reads_made)) {}

protected:
    RawRead read_buffer() override {
        RawRead raw;
        // The counter is both the position in the script and the tally the tests check. It
        // advances before the range check, so the read that finds the end is counted too.
        const std::size_t index = static_cast<std::size_t>((*reads_made_)++);
        if (index >= reads_.size()) {
            return raw;  // end of the log
        }
        if (reads_[index].fails) {
            raw.outcome = platform::ReadOutcome::Failed;
            raw.error = "The event log file is corrupted.";
            return raw;
        }
        raw.outcome = platform::ReadOutcome::Records;
        // A view, not a copy: it points into reads_, which is left unchanged after construction,
        // so it holds as long as this log lives.
        raw.bytes = platform::ByteView(reads_[index].bytes.data(), reads_[index].bytes.size());
        return raw;
    }

private:
    std::vector<ScriptedRead> reads_;
    // Shared with the platform, so a test can still read the count when the log itself is owned
    // elsewhere.
    std::shared_ptr<int> reads_made_;
};

// A machine whose every classic log is the scripted one (a fresh read of the script per open).
class BufferPlatform final : public platform::EventPlatform {
public:
    explicit BufferPlatform(std::vector<ScriptedRead> reads) : reads_(std::move(reads)) {}

    platform::OpenClassicResult open_classic_log(const std::string&, const std::string&) override {
        return {std::make_unique<ScriptedBufferLog>(reads_, reads_made), {}};
    }
    // Knows a single SID, the one build_sid(5, {18}) makes. A row showing SYSTEM therefore proves
    // that its SID was decoded and then looked up.
    std::optional<std::string> lookup_account_name(const std::string& sid) override {
        return sid == "S-1-5-18" ? std::optional<std::string>("SYSTEM") : std::nullopt;
    }
    platform::QueryResult query_channel(const std::string&, const std::string&) override {
        return {nullptr, platform::QueryError::ChannelNotFound, "no channels here"};
    }
    platform::OpenEnumResult open_channel_enum() override { return {nullptr, "no channels here"}; }

    const std::shared_ptr<int> reads_made = std::make_shared<int>(0);

private:
    std::vector<ScriptedRead> reads_;
};

// Newest first, one second apart, so that the rows' order is the records' order.
Bytes record(std::uint32_t event_id, std::uint32_t age_seconds, Bytes sid = build_sid(5, {18})) {
    ClassicRecordSpec shape;
    shape.event_id = event_id;
    // A greater age gives an earlier time: age 2 is stamped 1709644027. Ages must rise along the
    // script to keep it newest first.
    shape.time_generated = 1709644029 - age_seconds;
    shape.strings = {u"message"};
    shape.sid = std::move(sid);
    return build_classic_record(shape);
}

// Works on its own copy and changes one field, so the record keeps its length and the records
// after it in a buffer stay where they were.
Bytes with_bad_signature(Bytes bytes) {
    write_u32(bytes, field::kReserved, 0x4c664c65);
    return bytes;
}

// Joins records back to back with nothing between them, forming the content of one raw read.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Gives each row as "id/user"; a row without a user ends in the slash, as in "2/".
QStringList ids_and_users(const EventRows& rows) {
    QStringList out;
    for (const EventRow& row : rows) {
        out << QString::number(row.EventID) + '/' + row.User;
    }
    return out;
}

// The date range is wide enough to take in the scripted records, and cancelled stays false, so a
// missing row comes from how the log was read.
EventRows read_system(platform::EventPlatform& machine) {
    const std::atomic_bool cancelled{false};
    return ravelstone::sources::fetch_events(
        machine, naive_datetime(QDate(2020, 1, 1), QTime(0, 0)),
        naive_datetime(QDate(2030, 1, 1), QTime(0, 0)), QStringLiteral("System"), std::nullopt, 100,
        {}, std::nullopt, cancelled);
}

}  // namespace

class RecordBufferLogTest final : public QObject {
    Q_OBJECT
private slots:
    void badRecordEndsTheLogAfterTheGoodOnes();
    void badFirstRecordFailsAtOnce();
    void readerKeepsRowsBeforeABadRecord();
    void undecodableSidKeepsTheRow();
};

void RecordBufferLogTest::badRecordEndsTheLogAfterTheGoodOnes() {
    const std::vector<ScriptedRead> reads = {
        {concat({record(1, 0), record(2, 1), with_bad_signature(record(3, 2)), record(4, 3)})},
        {record(5, 4)}};
    BufferPlatform machine(reads);
    auto log = machine.open_classic_log("localhost", "System").log;

    // Record 3 is the bad one, yet this call still succeeds with records 1 and 2; the failure is
    // held back for the next call. Record 4, though good, is never delivered.
    const platform::ReadBatch first = log->read_next();
    QCOMPARE(first.outcome, platform::ReadOutcome::Records);
    QCOMPARE(first.records.size(), std::size_t{2});
    QCOMPARE(first.records[0].event_id, std::uint32_t{1});
    QCOMPARE(first.records[1].event_id, std::uint32_t{2});

    const platform::ReadBatch second = log->read_next();
    QCOMPARE(second.outcome, platform::ReadOutcome::Failed);
    QVERIFY2(second.error.find("record 3 at byte ") != std::string::npos, second.error.c_str());
    QVERIFY(second.records.empty());
    QCOMPARE(*machine.reads_made, 1);  // the failure ended the log: no further read
}

void RecordBufferLogTest::badFirstRecordFailsAtOnce() {
    // With no good record ahead of the bad one there is nothing to deliver first, so the failure
    // comes from the first call.
    BufferPlatform machine({{concat({with_bad_signature(record(1, 0)), record(2, 1)})}});
    auto log = machine.open_classic_log("localhost", "System").log;
    const platform::ReadBatch batch = log->read_next();
    QCOMPARE(batch.outcome, platform::ReadOutcome::Failed);
    QVERIFY(batch.records.empty());
    QVERIFY(!batch.error.empty());
}

void RecordBufferLogTest::readerKeepsRowsBeforeABadRecord() {
    BufferPlatform machine(
        {{concat({record(1, 0), record(2, 1)})},
         {concat({record(3, 2), with_bad_signature(record(4, 3)), record(5, 4)})},
         {record(6, 5)}});
    // Rows 1 and 2 come from the first buffer and row 3 from the second, where record 4 stops the
    // log. Record 5 behind it and the third buffer are not reached, hence two reads.
    QCOMPARE(ids_and_users(read_system(machine)),
             QStringList({"1/SYSTEM", "2/SYSTEM", "3/SYSTEM"}));
    QCOMPARE(*machine.reads_made, 2);
}

void RecordBufferLogTest::undecodableSidKeepsTheRow() {
    Bytes short_sid = build_sid(5, {18});
    // A SID with one subauthority takes 12 bytes; 6 end it inside the identifier authority.
    short_sid.resize(6);
    Bytes revision_two = build_sid(5, {18});
    // The first byte of a SID is its revision, which is 1 in a valid one.
    revision_two[0] = 2;
    BufferPlatform machine({{concat(
        {record(1, 0), record(2, 1, short_sid), record(3, 2, revision_two), record(4, 3, {})})}});
    // Record 4 carries an empty SID and ends up like the two broken ones: the row stays and its
    // user is empty.
    QCOMPARE(ids_and_users(read_system(machine)), QStringList({"1/SYSTEM", "2/", "3/", "4/"}));
}

int main(int argc, char** argv) {
    // Set before the application and the tests start, so that conversions between record times and
    // naive date-times do not depend on the machine's zone.
    ravelstone::test_support::use_time_zone("UTC");
    QCoreApplication app(argc, argv);
    RecordBufferLogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_record_buffer_log.moc"
