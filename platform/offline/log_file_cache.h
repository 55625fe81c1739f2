#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/offline/log_file.h"

namespace ravelstone::platform::offline {

// The log files of a store, each opened (indexed) once and kept, with the channel it belongs
// to, while it keeps the same stamp. Safe for any number of threads; a file is opened by one of
// them while the others asking for the same file wait for it instead of opening their own.
class LogFileCache final {
public:
    struct Opened {
        std::shared_ptr<const LogFile> file;  // null on failure
        std::string error;
    };

    Opened open(const std::string& path);

    // The channels its oldest readable events name in System/Channel, its own first (see
    // EvtxLogFile::channels), else the one its name tells: never empty, even for a file that is
    // no event log. Cheap for an .evtx file
    // not opened yet: the head of its first chunk is read, or that chunk when records follow the
    // head. An XML log with more events than its head is opened (indexed) for it.
    struct FileChannels {
        std::vector<std::string> names;
        // The file holds an event log, damaged or not. The names of one that does not stand only
        // for its file name, so that a reader asking for it learns why it cannot be read.
        bool is_log = false;
    };
    FileChannels channels_of(const std::string& path);

    // What the store's overview tells of the file, learnt once while it keeps its stamp: from
    // what opening it learnt, else from its first and last events. A file that cannot be
    // opened, or holds no event log, says so.
    LogSummary summary(const std::string& path);

    // Drops what is kept of every file not listed (files gone from the store).
    void keep_only(const std::vector<std::string>& paths);

    // Files opened so far, failed attempts included: lets callers see that an unchanged file is
    // not opened again.
    std::size_t builds() const;

private:
    struct Entry;
    std::shared_ptr<Entry> entry(const std::string& path);
    void refresh(Entry& entry, const std::string& path);

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Entry>> entries_;
    std::size_t builds_ = 0;
};

}  // namespace ravelstone::platform::offline
