#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/offline/log_file.h"

namespace ravelstone::platform::offline {

class EventFileIndex;
class PooledFile;

// A log exported as XML events (wevtutil, Get-WinEvent … ToXml), read through its index.
class XmlLogFile final : public LogFile {
public:
    struct OpenResult {
        std::shared_ptr<const LogFile> file;  // null on failure
        std::string error;
    };
    // Indexes the whole file.
    static OpenResult open(const std::string& path);

    XmlLogFile(std::shared_ptr<const PooledFile> file, std::shared_ptr<const EventFileIndex> index);

    const std::string& path() const override;
    std::unique_ptr<LogCursor> newest_first() const override;
    // From the index: no reading.
    LogSummary summary() const override;

    // The channels that its oldest readable events name in System/Channel, each once (as
    // channel_key tells), in the order the full reader takes them; the first is the file's own.
    std::vector<std::string> channels() const;

private:
    std::shared_ptr<const PooledFile> file_;
    std::shared_ptr<const EventFileIndex> index_;
};

// The summary of an XML log file not opened: from its first events and those that begin in its
// last MiB, without reading it through.
LogSummary xml_log_summary(const std::string& path);

// XmlLogFile::channels of a file not opened, read from its head alone. Empty when the file is
// no XML log, or none of those events names a channel.
struct HeadChannels {
    std::vector<std::string> names;
    // Whether reading the file through tells no more: the head is the whole file, or no XML log.
    // Else the names may not be the file's: the full reader orders its events by record id, which
    // only reading it through tells.
    bool whole = false;
    // Whether the head scan took the file for an XML log (damage further on aside).
    bool is_log = false;
};
HeadChannels xml_log_channels(const std::string& path);

}  // namespace ravelstone::platform::offline
