#pragma once

#include <optional>
#include <string>

#include "platform/event_platform.h"
#include "platform/eventlog_record.h"

namespace ravelstone::platform {

// A classic log read as raw record buffers (what ReadEventLogW fills) and decoded into batches.
// Only the reading of a buffer is left to the backend, so that the decoding, including what
// an undecodable record does to its batch, is the same on every system and tested everywhere.
//
// A buffer with an undecodable record gives the good records before it as one batch and the
// failure as the next, without another read: the log ends there, and a reader keeps the rows it
// took before, as it does after any other failure within a log.
class RecordBufferLog : public ClassicLog {
public:
    ReadBatch read_next() final;

protected:
    // What one read gave: with Records, `bytes` views the filled part of the buffer, valid until
    // the next read; an empty view is the end of the log as well.
    struct RawRead {
        ReadOutcome outcome = ReadOutcome::EndOfLog;
        ByteView bytes;
        std::string error;
    };
    virtual RawRead read_buffer() = 0;

private:
    std::optional<std::string> pending_failure_;
};

}  // namespace ravelstone::platform
