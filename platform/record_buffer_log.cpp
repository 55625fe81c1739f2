/*
 * Turns one raw buffer read into one batch. A failure kept from the call before is delivered
 * first, without a read; a read that failed or ended is passed on as it is, and only a Records
 * read reaches the decoder.
 */
#include "platform/record_buffer_log.h"

#include <utility>

namespace ravelstone::platform {

ReadBatch RecordBufferLog::read_next() {
    ReadBatch batch;
    if (pending_failure_) {
        batch.outcome = ReadOutcome::Failed;
        batch.error = std::move(*pending_failure_);
        pending_failure_.reset();
        return batch;
    }
    RawRead raw = read_buffer();
    if (raw.outcome != ReadOutcome::Records) {
        batch.outcome = raw.outcome;
        batch.error = std::move(raw.error);
        return batch;
    }
    BufferDecode decoded = decode_classic_buffer(raw.bytes);
    if (decoded.fault != RecordFault::None) {
        std::string error = "a record read cannot be decoded: " + decoded.error;
        if (decoded.records.empty()) {
            batch.outcome = ReadOutcome::Failed;
            batch.error = std::move(error);
            return batch;
        }
        pending_failure_ = std::move(error);
    }
    // A buffer that decodes to no records and no fault ends the log, so a Records batch holds at
    // least one record.
    batch.outcome = decoded.records.empty() ? ReadOutcome::EndOfLog : ReadOutcome::Records;
    batch.records = std::move(decoded.records);
    return batch;
}

}  // namespace ravelstone::platform
