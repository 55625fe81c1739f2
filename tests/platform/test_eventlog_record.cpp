// The classic record decoder on crafted read buffers: whole records decode field by field, every
// way a record can lie about its own layout is refused without reading outside the bytes, and a
// refused record leaves the records before it in its buffer. A user SID that cannot be decoded
// only leaves the record without a user.
#include <QtTest>

#include <functional>

#include "platform/eventlog_record.h"
#include "platform/utf16.h"
#include "support/classic_record_builder.h"

using ravelstone::platform::BufferDecode;
using ravelstone::platform::ByteView;
using ravelstone::platform::ClassicRecord;
using ravelstone::platform::RecordDecode;
using ravelstone::platform::RecordFault;
using ravelstone::platform::RecordSplit;
using ravelstone::testing::build_classic_record;
using ravelstone::testing::build_sid;
using ravelstone::testing::Bytes;
using ravelstone::testing::ClassicRecordSpec;
namespace field = ravelstone::testing::field;

// QTest::addColumn and QFETCH can only carry types known to Qt's meta-type system, and the "fault"
// column of keepsRecordsBeforeABrokenOne holds a RecordFault. The macro specialises a Qt template,
// so it has to stay at global scope, outside the unnamed namespace and ahead of the first use.
Q_DECLARE_METATYPE(RecordFault)

namespace {

// A fresh allocation of exactly the bytes, so that any read past them is a heap overflow that
// AddressSanitizer reports.
Bytes exact_copy(const Bytes& bytes) {
    // Tests call this after their last resize() or insert(). Shrinking a vector keeps its old
    // capacity, so without the copy a read past a cut record would still land in memory the vector
    // owns and go unnoticed.
    return Bytes(bytes.begin(), bytes.end());
}

// The view borrows the vector's storage: the Bytes must outlive it and must not be resized while
// it is in use.
ByteView view(const Bytes& bytes) {
    return ByteView(bytes.data(), bytes.size());
}

// The size is passed explicitly because the bytes contain zeros. QByteArray copies them, so a data
// row does not depend on the vector it was built from.
QByteArray to_qbytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

Bytes from_qbytes(const QByteArray& bytes) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                 reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size());
}

// Copies the UTF-16 units as they stand, without checking them, so unpaired surrogates reach the
// converter unchanged. A detour through UTF-8 would already have replaced them.
std::u16string units_of(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

QString utf8_to_qstring(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Five sub-authorities make this SID 8 + 5 * 4 = 28 bytes long. The length and count edits in
// sid_corruptions() are chosen around that size.
const Bytes kDomainAdminsSid = build_sid(5, {21, 1004336348, 1177238915, 682003330, 512});

// A record with every variable part present: names, strings, SID and binary data.
ClassicRecordSpec full_spec() {
    ClassicRecordSpec shape;
    shape.record_number = 77;
    shape.time_generated = 1709644029;
    // The top bits are set on purpose, so a decoder that kept only the low 16 bits would return 5.
    shape.event_id = 0xC0000005;
    shape.event_type = 1;
    shape.source = u"Dienst-\u00dcberwachung";
    shape.computer = u"WS-07";
    // The strings cover two- and three-byte UTF-8, a surrogate pair, and an empty string in the
    // middle that must keep its place in the list. Decoding tests spell the results out as
    // literals, so a change here has to be repeated there.
    shape.strings = {u"caf\u00e9 \u65e5\u672c", u"smile \U0001F600", u"", u"last"};
    shape.sid = kDomainAdminsSid;
    // Three bytes is not a multiple of 4, so the record also needs padding before its closing
    // length.
    shape.data = {1, 2, 3};
    return shape;
}

// Offsets stored in a record count from its first byte, so the value read here indexes straight
// into the vector, as long as the record starts at index 0.
std::size_t sid_offset(const Bytes& record) {
    return ravelstone::testing::read_u32(record, 44);
}
std::size_t string_offset(const Bytes& record) {
    return ravelstone::testing::read_u32(record, 36);
}
std::size_t length_of(const Bytes& record) {
    return ravelstone::testing::read_u32(record, 0);
}

// One way to damage a record, with the fault the decoder must report for it. The edit works in
// place and may also shorten the record.
struct Corruption {
    const char* name;
    RecordFault fault;
    std::function<void(Bytes&)> apply;
};

// Covers the half-open range from `from` up to but not including `to`. Filling with 0x41 turns
// every 16-bit unit into 0x4141, which leaves no terminator; at() throws if a caller's arithmetic
// leaves the record.
void fill(Bytes& bytes, std::size_t from, std::size_t to, std::uint8_t value) {
    for (std::size_t at = from; at < to; ++at) {
        bytes.at(at) = value;
    }
}

using ravelstone::testing::write_u16;
using ravelstone::testing::write_u32;

// Every corruption applies to a record built from full_spec().
const std::vector<Corruption>& corruptions() {
    // Built once on first use; the data function and the test both index this same table, so rows
    // can be added or moved freely. The closing length fills the last 4 bytes, which is why
    // contents end at r.size() - 4. Each wrong length isolates one check: 52 and size + 8 are
    // still multiples of 4, so alignment cannot be what refuses them, while size - 2 breaks only
    // the alignment. With 3 data bytes, a data offset of 0xFFFFFFFF wraps to 2 in 32-bit
    // arithmetic, so a bounds check on the wrapped sum would accept it.
    static const std::vector<Corruption> table = {
        {"three bytes left", RecordFault::Truncated, [](Bytes& r) { r.resize(3); }},
        {"cut inside the fixed part", RecordFault::Truncated, [](Bytes& r) { r.resize(40); }},
        {"cut before the closing length", RecordFault::Truncated,
         [](Bytes& r) { r.resize(r.size() - 4); }},
        {"length zero", RecordFault::BadLength, [](Bytes& r) { write_u32(r, field::kLength, 0); }},
        {"length below the fixed part", RecordFault::BadLength,
         [](Bytes& r) { write_u32(r, field::kLength, 52); }},
        {"length not a multiple of 4", RecordFault::BadLength,
         [](Bytes& r) { write_u32(r, field::kLength, std::uint32_t(r.size() - 2)); }},
        {"length beyond the bytes", RecordFault::Truncated,
         [](Bytes& r) { write_u32(r, field::kLength, std::uint32_t(r.size() + 8)); }},
        {"length near 4 GiB", RecordFault::Truncated,
         [](Bytes& r) { write_u32(r, field::kLength, 0xFFFFFFFC); }},
        {"closing length differs", RecordFault::LengthMismatch,
         [](Bytes& r) { write_u32(r, r.size() - 4, std::uint32_t(r.size() + 4)); }},
        {"signature wrong", RecordFault::BadSignature,
         [](Bytes& r) { write_u32(r, field::kReserved, 0x4c664c65); }},
        {"source name without terminator", RecordFault::BadNames,
         [](Bytes& r) { fill(r, field::kSourceName, r.size() - 4, 0x41); }},
        {"computer name without terminator", RecordFault::BadNames,
         [](Bytes& r) {
             // The source has 18 UTF-16 units, so its terminator lies 36 bytes after kSourceName.
             // Filling starts 2 bytes later, which keeps that terminator and leaves only the
             // computer name unterminated. Later parts are overwritten too, yet the fault expected
             // is still BadNames.
             const std::size_t source_end = field::kSourceName + 2 * full_spec().source.size();
             fill(r, source_end + 2, r.size() - 4, 0x41);
         }},
        {"string offset at the closing length", RecordFault::BadStrings,
         [](Bytes& r) { write_u32(r, field::kStringOffset, std::uint32_t(r.size() - 4)); }},
        {"string offset past the record", RecordFault::BadStrings,
         [](Bytes& r) { write_u32(r, field::kStringOffset, std::uint32_t(r.size() + 100)); }},
        {"string offset near 4 GiB", RecordFault::BadStrings,
         [](Bytes& r) { write_u32(r, field::kStringOffset, 0xFFFFFFFF); }},
        {"string offset inside the fixed part", RecordFault::BadStrings,
         [](Bytes& r) { write_u32(r, field::kStringOffset, 8); }},
        {"more strings than the record holds", RecordFault::BadStrings,
         [](Bytes& r) { write_u16(r, field::kNumStrings, 200); }},
        {"last string runs to the end", RecordFault::BadStrings,
         [](Bytes& r) {
             // Everything from the last string's terminator up to the closing length.
             std::size_t last_end = string_offset(r);
             // Adds up the strings as they lie back to back, each with a 2-byte terminator: 16 +
             // 18 + 2 + 10 = 46 bytes. size() counts units, so the emoji counts as two.
             for (const std::u16string& text : full_spec().strings) {
                 last_end += 2 * (text.size() + 1);
             }
             // Steps back onto the last terminator, 44 bytes after the string offset. The
             // terminators of the earlier strings survive, so only the last string runs on.
             last_end -= 2;
             fill(r, last_end, r.size() - 4, 0x41);
         }},
        {"data past the record", RecordFault::BadData,
         [](Bytes& r) { write_u32(r, field::kDataLength, 1000); }},
        {"data offset near 4 GiB", RecordFault::BadData,
         [](Bytes& r) { write_u32(r, field::kDataOffset, 0xFFFFFFFF); }},
    };
    return table;
}

// Carries no expected fault, because a record with one of these edits must still decode with
// RecordFault::None.
struct SidCorruption {
    const char* name;
    std::function<void(Bytes&)> apply;
};

// User SIDs that cannot be decoded, in a record built from full_spec().
const std::vector<SidCorruption>& sid_corruptions() {
    // The SID needs 28 bytes: a length of 24 has room for four of its five sub-authorities, and a
    // count of 6 would need 32. An offset of 0xFFFFFFFC plus 28 wraps to 24 in 32 bits, which
    // would look like a place inside the record. The revision is the SID's first byte and the
    // count its second.
    static const std::vector<SidCorruption> table = {
        {"SID length near 4 GiB",
         [](Bytes& r) { write_u32(r, field::kUserSidLength, 0xFFFFFFF0); }},
        {"SID offset past the record",
         [](Bytes& r) { write_u32(r, field::kUserSidOffset, std::uint32_t(r.size())); }},
        {"SID offset near 4 GiB",
         [](Bytes& r) { write_u32(r, field::kUserSidOffset, 0xFFFFFFFC); }},
        {"SID offset inside the fixed part",
         [](Bytes& r) { write_u32(r, field::kUserSidOffset, 0); }},
        {"SID over the closing length",
         [](Bytes& r) { write_u32(r, field::kUserSidOffset, std::uint32_t(r.size() - 8)); }},
        {"SID length shorter than its sub-authorities",
         [](Bytes& r) { write_u32(r, field::kUserSidLength, 24); }},
        {"SID length shorter than its header",
         [](Bytes& r) { write_u32(r, field::kUserSidLength, 4); }},
        {"SID claims more sub-authorities", [](Bytes& r) { r.at(sid_offset(r) + 1) = 6; }},
        {"SID claims 255 sub-authorities", [](Bytes& r) { r.at(sid_offset(r) + 1) = 255; }},
        {"SID revision 2", [](Bytes& r) { r.at(sid_offset(r)) = 2; }},
    };
    return table;
}

}  // namespace

// Qt Test finds the tests as private slots. A slot ending in _data fills a table first, and the
// slot of the same name without the suffix then runs once for each row, so the two names must stay
// in step.
class EventlogRecordTest final : public QObject {
    Q_OBJECT
private slots:
    void decodesEveryFieldOfAFullRecord();
    void decodesRecordWithoutStringsOrSid();
    void keepsWholeEventIdAndUnsignedTime_data();
    void keepsWholeEventIdAndUnsignedTime();
    void splitsSeveralRecordsInBufferOrder();
    void emptyBufferHoldsNoRecords();
    void refusesCorruptRecord_data();
    void refusesCorruptRecord();
    void keepsRecordsBeforeABrokenOne_data();
    void keepsRecordsBeforeABrokenOne();
    void undecodableSidLeavesNoUser_data();
    void undecodableSidLeavesNoUser();
    void convertsSid_data();
    void convertsSid();
    void convertsUtf16_data();
    void convertsUtf16();
};

void EventlogRecordTest::decodesEveryFieldOfAFullRecord() {
    const Bytes bytes = exact_copy(build_classic_record(full_spec()));
    const RecordDecode decoded = ravelstone::platform::decode_classic_record(view(bytes));
    // QCOMPARE returns from the test function when it fails, so the fields below are only looked
    // at after a successful decode. For the same reason the string count is compared before the
    // strings are indexed.
    QCOMPARE(decoded.fault, RecordFault::None);
    QVERIFY2(decoded.error.empty(), decoded.error.c_str());

    const ClassicRecord& r = decoded.record;
    QCOMPARE(r.time_generated, std::int64_t{1709644029});
    QCOMPARE(r.event_type, std::uint16_t{1});
    // 3221225477 is 0xC0000005 in decimal: the whole 32-bit id, with its high bits.
    QCOMPARE(r.event_id, std::uint32_t{3221225477u});
    QCOMPARE(utf8_to_qstring(r.source), QStringLiteral("Dienst-\u00dcberwachung"));
    QCOMPARE(r.strings.size(), std::size_t{4});
    QCOMPARE(utf8_to_qstring(r.strings[0]), QStringLiteral("caf\u00e9 \u65e5\u672c"));
    // Compared as bytes: the pair D83D DE00 must become one four-byte sequence, not two three-byte
    // ones.
    QCOMPARE(QByteArray::fromStdString(r.strings[1]), QByteArray("smile \xF0\x9F\x98\x80"));
    QCOMPARE(r.strings[2], std::string());
    QCOMPARE(r.strings[3], std::string("last"));
    QVERIFY(r.user_sid.has_value());
    QCOMPARE(*r.user_sid, std::string("S-1-5-21-1004336348-1177238915-682003330-512"));
}

void EventlogRecordTest::decodesRecordWithoutStringsOrSid() {
    // Strings and SID stay at the spec's defaults. Their absence has to give an empty list and no
    // user, not a fault.
    ClassicRecordSpec shape;
    shape.source = u"EventLog";
    shape.event_id = 6013;
    const Bytes bytes = exact_copy(build_classic_record(shape));
    const RecordDecode decoded = ravelstone::platform::decode_classic_record(view(bytes));
    QCOMPARE(decoded.fault, RecordFault::None);
    QCOMPARE(decoded.record.source, std::string("EventLog"));
    QVERIFY(decoded.record.strings.empty());
    QVERIFY(!decoded.record.user_sid.has_value());
    QCOMPARE(decoded.record.event_id, std::uint32_t{6013});
}

void EventlogRecordTest::keepsWholeEventIdAndUnsignedTime_data() {
    QTest::addColumn<quint32>("eventId");
    QTest::addColumn<quint32>("timeGenerated");
    // The u suffix matters: Qt Test requires each streamed value to have exactly the column's
    // type, here quint32.
    QTest::newRow("zero") << 0u << 0u;
    QTest::newRow("plain 4625") << 4625u << 1709644029u;
    QTest::newRow("informational qualifier") << (0x40000000u | 1000u) << 1u;
    QTest::newRow("access violation 0xC0000005") << 0xC0000005u << 0x7FFFFFFFu;
    // Read as a signed 32-bit number, 0xFFFFFFF0 would be -16, sixteen seconds before 1970; the
    // expected value is 4294967280.
    QTest::newRow("all bits") << 0xFFFFFFFFu << 0xFFFFFFF0u;
}

void EventlogRecordTest::keepsWholeEventIdAndUnsignedTime() {
    QFETCH(quint32, eventId);
    QFETCH(quint32, timeGenerated);
    ClassicRecordSpec shape;
    shape.event_id = eventId;
    shape.time_generated = timeGenerated;
    const Bytes bytes = exact_copy(build_classic_record(shape));
    const RecordDecode decoded = ravelstone::platform::decode_classic_record(view(bytes));
    QCOMPARE(decoded.fault, RecordFault::None);
    QCOMPARE(decoded.record.event_id, eventId);
    // TimeGenerated is unsigned: a high value must not turn into a date before 1970.
    QCOMPARE(decoded.record.time_generated, std::int64_t{timeGenerated});
}

void EventlogRecordTest::splitsSeveralRecordsInBufferOrder() {
    Bytes buffer;
    const std::u16string sources[] = {u"First", u"Second source, longer", u"3"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        ClassicRecordSpec shape;
        // Record numbers fall (100, 99, 98) while event ids rise (10, 11, 12), so a decoder that
        // sorted by record number would return the records reversed and fail the id checks below.
        shape.record_number = 100 - i;
        shape.event_id = 10 + i;
        shape.source = sources[i];
        // Only the middle record has a string and a SID. Its neighbours differ in length and have
        // no user, so state carried over from one record to the next would show up in the third.
        if (i == 1) {
            shape.strings = {u"only string"};
            shape.sid = build_sid(5, {18});
        }
        const Bytes record = build_classic_record(shape);
        buffer.insert(buffer.end(), record.begin(), record.end());
    }
    // Has to come before the first view is taken, since it replaces the storage that views point
    // into.
    buffer = exact_copy(buffer);

    const RecordSplit split = ravelstone::platform::split_classic_records(view(buffer));
    QCOMPARE(split.fault, RecordFault::None);
    QCOMPARE(split.records.size(), std::size_t{3});
    std::size_t total = 0;
    for (const ByteView record : split.records) {
        // Compares addresses, not contents: the pieces must lie in the buffer itself, each
        // starting where the one before it ended. The total after the loop then proves that no
        // bytes are left over at the end.
        QCOMPARE(record.data(), buffer.data() + total);
        total += record.size();
    }
    QCOMPARE(total, buffer.size());

    const BufferDecode decoded = ravelstone::platform::decode_classic_buffer(view(buffer));
    QCOMPARE(decoded.fault, RecordFault::None);
    QCOMPARE(decoded.records.size(), std::size_t{3});
    QCOMPARE(decoded.records[0].source, std::string("First"));
    QCOMPARE(decoded.records[1].source, std::string("Second source, longer"));
    QCOMPARE(decoded.records[2].source, std::string("3"));
    QCOMPARE(decoded.records[1].strings, std::vector<std::string>{"only string"});
    // value_or turns a missing SID into a plain mismatch instead of a dereference of an empty
    // optional.
    QCOMPARE(decoded.records[1].user_sid.value_or(""), std::string("S-1-5-18"));
    QVERIFY(!decoded.records[2].user_sid.has_value());
    for (std::uint32_t i = 0; i < 3; ++i) {
        QCOMPARE(decoded.records[i].event_id, 10 + i);
    }
}

void EventlogRecordTest::emptyBufferHoldsNoRecords() {
    // Having no bytes at all is a normal end, unlike the two stray bytes of
    // keepsRecordsBeforeABrokenOne, which count as a truncated record.
    const BufferDecode decoded = ravelstone::platform::decode_classic_buffer(ByteView());
    QCOMPARE(decoded.fault, RecordFault::None);
    QVERIFY(decoded.records.empty());
}

void EventlogRecordTest::refusesCorruptRecord_data() {
    QTest::addColumn<int>("index");
    const auto& table = corruptions();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The row carries only the index, so Corruption with its std::function needs no meta-type
        // registration.
        QTest::newRow(table[i].name) << int(i);
    }
}

void EventlogRecordTest::refusesCorruptRecord() {
    QFETCH(int, index);
    const Corruption& corruption = corruptions().at(std::size_t(index));
    Bytes corrupted = build_classic_record(full_spec());
    // Checks the starting point: the edits compute their positions from r.size(), which only works
    // while the stored length equals the number of bytes.
    QCOMPARE(length_of(corrupted), corrupted.size());
    corruption.apply(corrupted);
    const Bytes bytes = exact_copy(corrupted);

    const RecordDecode single = ravelstone::platform::decode_classic_record(view(bytes));
    QCOMPARE(single.fault, corruption.fault);
    QVERIFY(!single.error.empty());

    // The same record as the last of a buffer: the buffer is refused from there on, and the
    // good record before it is kept.
    ClassicRecordSpec good;
    good.event_id = 4242;
    Bytes buffer = build_classic_record(good);
    // The damaged record has to come last. Bytes after a shortened one would be read as its
    // missing part, and the fault could change.
    buffer.insert(buffer.end(), corrupted.begin(), corrupted.end());
    buffer = exact_copy(buffer);
    const BufferDecode whole = ravelstone::platform::decode_classic_buffer(view(buffer));
    QCOMPARE(whole.fault, corruption.fault);
    QCOMPARE(whole.records.size(), std::size_t{1});
    QCOMPARE(whole.records[0].event_id, std::uint32_t{4242});
    // rfind with position 0 is a starts-with test. The number is the place in the buffer counted
    // from 1, not the record's own number, which is 77 here.
    QVERIFY2(whole.error.rfind("record 2 at byte ", 0) == 0, whole.error.c_str());
}

void EventlogRecordTest::keepsRecordsBeforeABrokenOne_data() {
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<RecordFault>("fault");
    // Too short even for the 4-byte length field.
    QTest::newRow("two stray bytes") << QByteArray(2, '\0') << RecordFault::Truncated;
    // 64 bytes are enough for the fixed part and a closing length, so the zero length itself is
    // what gets refused. A splitter that simply advanced by the stored length would never move on
    // from here.
    QTest::newRow("zero length") << QByteArray(64, '\0') << RecordFault::BadLength;
    Bytes half = build_classic_record(full_spec());
    // Half of this record still contains its whole fixed part, including the original length,
    // which now claims more bytes than are left.
    half.resize(half.size() / 2);
    QTest::newRow("half a record") << to_qbytes(half) << RecordFault::Truncated;
}

void EventlogRecordTest::keepsRecordsBeforeABrokenOne() {
    QFETCH(QByteArray, tail);
    QFETCH(RecordFault, fault);
    const Bytes good = build_classic_record(full_spec());
    Bytes buffer = good;
    const Bytes tail_bytes = from_qbytes(tail);
    buffer.insert(buffer.end(), tail_bytes.begin(), tail_bytes.end());
    buffer = exact_copy(buffer);

    // Splitting and decoding are checked separately: both have to stop at the same fault and keep
    // the one good record.
    const RecordSplit split = ravelstone::platform::split_classic_records(view(buffer));
    QCOMPARE(split.fault, fault);
    QCOMPARE(split.records.size(), std::size_t{1});
    QCOMPARE(split.records[0].size(), good.size());

    const BufferDecode decoded = ravelstone::platform::decode_classic_buffer(view(buffer));
    QCOMPARE(decoded.fault, fault);
    QCOMPARE(decoded.records.size(), std::size_t{1});
    QCOMPARE(decoded.records[0].event_id, full_spec().event_id);
}

void EventlogRecordTest::undecodableSidLeavesNoUser_data() {
    QTest::addColumn<int>("index");
    const auto& table = sid_corruptions();
    for (std::size_t i = 0; i < table.size(); ++i) {
        QTest::newRow(table[i].name) << int(i);
    }
}

void EventlogRecordTest::undecodableSidLeavesNoUser() {
    QFETCH(int, index);
    Bytes corrupted = build_classic_record(full_spec());
    sid_corruptions().at(std::size_t(index)).apply(corrupted);
    const Bytes bytes = exact_copy(corrupted);

    const RecordDecode single = ravelstone::platform::decode_classic_record(view(bytes));
    // The expected fault is None even though the SID is unusable; the checks below make sure that
    // the id, source and strings were not lost with it.
    QCOMPARE(single.fault, RecordFault::None);
    QVERIFY(!single.record.user_sid.has_value());
    QCOMPARE(single.record.event_id, full_spec().event_id);
    QCOMPARE(utf8_to_qstring(single.record.source), QStringLiteral("Dienst-\u00dcberwachung"));
    QCOMPARE(single.record.strings.size(), full_spec().strings.size());

    // Between two good records of a buffer, all three are kept.
    const Bytes good = build_classic_record(ClassicRecordSpec{});
    // Here the damaged record can stand in the middle, because its length fields are intact and
    // the splitter can still find the record after it.
    Bytes buffer = good;
    buffer.insert(buffer.end(), corrupted.begin(), corrupted.end());
    buffer.insert(buffer.end(), good.begin(), good.end());
    buffer = exact_copy(buffer);
    const BufferDecode decoded = ravelstone::platform::decode_classic_buffer(view(buffer));
    QCOMPARE(decoded.fault, RecordFault::None);
    QCOMPARE(decoded.records.size(), std::size_t{3});
    QVERIFY(!decoded.records[1].user_sid.has_value());
}

void EventlogRecordTest::convertsSid_data() {
    QTest::addColumn<QByteArray>("sid");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    // Gives every row the same column types, so SIDs can be written as Bytes and texts as
    // literals.
    const auto row = [](const char* name, const Bytes& sid, bool ok, const QString& text) {
        QTest::newRow(name) << to_qbytes(sid) << ok << text;
    };
    row("local system", build_sid(5, {18}), true, "S-1-5-18");
    row("administrators", build_sid(5, {32, 544}), true, "S-1-5-32-544");
    row("domain account", kDomainAdminsSid, true, "S-1-5-21-1004336348-1177238915-682003330-512");
    row("null SID", build_sid(0, {0}), true, "S-1-0-0");
    // A bare 8-byte header is a complete SID; the text ends after the authority.
    row("no sub-authorities", build_sid(5, {}), true, "S-1-5");
    row("largest sub-authority", build_sid(5, {4294967295u}), true, "S-1-5-4294967295");
    row("largest decimal authority", build_sid(0xFFFFFFFFull, {1}), true, "S-1-4294967295-1");
    // The authority is a 48-bit number. Up to 4294967295 it is written in decimal, and from 2^32
    // on as 0x followed by twelve hex digits, padded with zeros.
    row("smallest hex authority", build_sid(0x100000000ull, {1}), true, "S-1-0x000100000000-1");
    row("wide authority", build_sid(0x123456789ABCull, {7}), true, "S-1-0x123456789abc-7");
    row("fifteen sub-authorities",
        build_sid(5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), true,
        "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15");

    // Its length agrees with its count, 8 + 16 * 4 = 72 bytes, so only the limit of fifteen
    // sub-authorities can refuse it.
    Bytes sixteen = build_sid(5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    row("sixteen sub-authorities", sixteen, false, {});
    row("empty", {}, false, {});
    Bytes header_only = build_sid(5, {18});
    // One byte less than the header, so the authority itself is incomplete.
    header_only.resize(7);
    row("seven bytes", header_only, false, {});
    Bytes extra = build_sid(5, {18});
    // The size must match the count exactly: 12 bytes are right for one sub-authority, and 13 are
    // refused just as a shortened SID is.
    extra.push_back(0);
    row("one byte too many", extra, false, {});
    Bytes short_one = build_sid(5, {32, 544});
    short_one.pop_back();
    row("one byte too few", short_one, false, {});
    Bytes revision0 = build_sid(5, {18});
    // Everything else stays valid, so the revision alone decides.
    revision0[0] = 0;
    row("revision 0", revision0, false, {});
}

void EventlogRecordTest::convertsSid() {
    QFETCH(QByteArray, sid);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    const Bytes bytes = exact_copy(from_qbytes(sid));
    const auto converted = ravelstone::platform::sid_to_string(view(bytes));
    QCOMPARE(converted.ok, ok);
    // A refusal must leave the text empty and give a reason, so a caller cannot mistake partial
    // output for a SID.
    if (ok) {
        QCOMPARE(utf8_to_qstring(converted.text), text);
    } else {
        QVERIFY(converted.text.empty());
        QVERIFY(!converted.error.empty());
    }
}

void EventlogRecordTest::convertsUtf16_data() {
    QTest::addColumn<QString>("units");
    QTest::addColumn<QByteArray>("utf8");
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDE00));
    QTest::newRow("ascii") << QStringLiteral("Service Control Manager")
                           << QByteArray("Service Control Manager");
    QTest::newRow("two and three bytes")
        << QStringLiteral("\u00fc\u20ac") << QByteArray("\xC3\xBC\xE2\x82\xAC");
    QTest::newRow("surrogate pair") << (QString(high) + low) << QByteArray("\xF0\x9F\x98\x80");
    // The input ends where the second half should follow, so the converter has to check for the
    // end before it looks ahead. EF BF BD is the replacement character U+FFFD.
    QTest::newRow("lone high at end")
        << (QStringLiteral("a") + high) << QByteArray("a\xEF\xBF\xBD");
    // The expected literal is split in two because a hex escape takes every hex digit after it,
    // and \xBDb would be read as one escape.
    QTest::newRow("lone low") << (QString(low) + QStringLiteral("b"))
                              << QByteArray(
                                     "\xEF\xBF\xBD"
                                     "b");
    QTest::newRow("high then letter")
        << (QString(high) + QStringLiteral("x")) << QByteArray("\xEF\xBF\xBDx");
    // Only the first high surrogate is replaced. The second must still be tried as the start of a
    // pair, so a failed pair may use up one unit, not two.
    QTest::newRow("two highs then low")
        << (QString(high) + high + low) << QByteArray("\xEF\xBF\xBD\xF0\x9F\x98\x80");
    // Both halves are present but in the wrong order, so each is replaced on its own.
    QTest::newRow("reversed pair")
        << (QString(low) + high) << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD");
    // DBFF DFFF is U+10FFFF, the upper end of the range that surrogate pairs can reach.
    QTest::newRow("highest code point")
        << (QString(QChar(char16_t(0xDBFF))) + QChar(char16_t(0xDFFF)))
        << QByteArray("\xF4\x8F\xBF\xBF");
}

void EventlogRecordTest::convertsUtf16() {
    QFETCH(QString, units);
    QFETCH(QByteArray, utf8);
    const std::u16string text = units_of(units);
    QCOMPARE(QByteArray::fromStdString(ravelstone::platform::utf16_to_utf8(text)), utf8);

    // The same text inside a record's insertion string.
    ClassicRecordSpec shape;
    // Runs the same units through the record decoder, which must give the same bytes. Strings in a
    // record end at a zero unit, so a row containing U+0000 would be cut short here.
    shape.strings = {text};
    const Bytes bytes = exact_copy(build_classic_record(shape));
    const RecordDecode decoded = ravelstone::platform::decode_classic_record(view(bytes));
    QCOMPARE(decoded.fault, RecordFault::None);
    QCOMPARE(decoded.record.strings.size(), std::size_t{1});
    QCOMPARE(QByteArray::fromStdString(decoded.record.strings[0]), utf8);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(EventlogRecordTest)
#include "test_eventlog_record.moc"
