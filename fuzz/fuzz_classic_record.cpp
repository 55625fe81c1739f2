// Fuzz target: the input is one classic read buffer, as ReadEventLogW fills it.
// Oracle: the buffer decoder keeps exactly the records that decode one by one, up to the first
// that does not; a log reading the buffer gives those records and then, after a refused record,
// the failure; every text decoded is valid UTF-8 and every SID has its string form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/eventlog_record.h"
#include "platform/record_buffer_log.h"

using namespace ravelstone::platform;
using ravelstone::fuzz::expect;
using ravelstone::fuzz::is_utf8;

namespace {

// A log whose only read gives the input.
class OneBufferLog final : public RecordBufferLog {
public:
    explicit OneBufferLog(ByteView bytes) : bytes_(bytes) {}

private:
    RawRead read_buffer() override {
        RawRead raw;
        if (!read_) {
            read_ = true;
            raw.outcome = ReadOutcome::Records;
            raw.bytes = bytes_;
        }
        return raw;
    }

    ByteView bytes_;
    bool read_ = false;
};

void check_texts(const ClassicRecord& record) {
    expect(is_utf8(record.source), "source is not UTF-8");
    for (const auto& text : record.strings) {
        expect(is_utf8(text), "a string is not UTF-8");
    }
    if (record.user_sid) {
        expect(record.user_sid->rfind("S-1-", 0) == 0, "user SID " + *record.user_sid);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView buffer(data, size);
    const RecordSplit split = split_classic_records(buffer);
    const BufferDecode decoded = decode_classic_buffer(buffer);
    expect((split.fault == RecordFault::None) == split.error.empty(), "split error text");
    expect((decoded.fault == RecordFault::None) == decoded.error.empty(), "decode error text");

    std::size_t good = 0;
    RecordFault first_fault = split.fault;
    for (const ByteView record : split.records) {
        const RecordDecode one = decode_classic_record(record);
        if (one.fault != RecordFault::None) {
            expect(!one.error.empty(), "record refused without a reason");
            first_fault = one.fault;
            break;
        }
        check_texts(one.record);
        ++good;
    }
    expect(decoded.records.size() == good, "the buffer decoder kept " +
                                               std::to_string(decoded.records.size()) +
                                               " records, not the " + std::to_string(good) +
                                               " that decode before the first refused");
    expect(decoded.fault == first_fault, "the buffer decoder reports another fault");

    OneBufferLog log(buffer);
    std::size_t read = 0;
    ReadBatch batch = log.read_next();
    while (batch.outcome == ReadOutcome::Records) {
        expect(!batch.records.empty(), "an empty batch of records");
        read += batch.records.size();
        batch = log.read_next();
    }
    expect(read == good, "the log gave another number of records");
    expect((batch.outcome == ReadOutcome::Failed) == (decoded.fault != RecordFault::None),
           "the log ends otherwise than the buffer decoder");

    const SidText sid = sid_to_string(buffer);
    expect(sid.ok == sid.error.empty(), "SID error text");
    expect(!sid.ok || sid.text.rfind("S-1-", 0) == 0, "SID text " + sid.text);
    return 0;
}
