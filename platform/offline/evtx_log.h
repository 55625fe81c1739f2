#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/offline/log_file.h"

namespace ravelstone::platform::offline {

namespace evtx {
class EvtxFile;
}

// A log in the Windows event log file format, read chunk by chunk: nothing of it is held but
// the chunk being read, and records are rendered only when read.
class EvtxLogFile final : public LogFile {
public:
    struct OpenResult {
        std::shared_ptr<const EvtxLogFile> file;  // null when the file is no .evtx log at all
        std::string error;
    };
    static OpenResult open(const std::string& path);

    EvtxLogFile(std::string path, std::shared_ptr<const evtx::EvtxFile> file);

    const std::string& path() const override { return path_; }
    std::unique_ptr<LogCursor> newest_first() const override;
    LogSummary summary() const override;

    // The channels that its first readable events name in System/Channel, each once (as
    // channel_key tells), in the order the full reader takes them: by record id within the first
    // chunk that names any. The first is the file's own channel; empty when none names one.
    std::vector<std::string> channels() const;
    // The first of them.
    std::optional<std::string> channel() const;

private:
    std::string path_;
    std::shared_ptr<const evtx::EvtxFile> file_;
};

}  // namespace ravelstone::platform::offline
