#pragma once

#include <memory>
#include <optional>
#include <string>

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

private:
    std::shared_ptr<const PooledFile> file_;
    std::shared_ptr<const EventFileIndex> index_;
};

// The summary of an XML log file not opened: from its first events and those that begin in its
// last MiB, without reading it through.
LogSummary xml_log_summary(const std::string& path);

// The channel that the first readable events of an XML log file name in System/Channel, read
// from the head of the file only. Nothing when none of them names one or the file is no XML
// log.
std::optional<std::string> xml_log_channel(const std::string& path);

}  // namespace ravelstone::platform::offline
