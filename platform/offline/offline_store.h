#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event_platform.h"

namespace ravelstone::platform {

namespace offline {
class AccountDirectory;
class LogCursor;
class LogFileCache;
class ReadWarnings;
class StoreFolder;
}  // namespace offline

// Answers the event-log operations from collected logs: a folder (every `.evtx` file and every
// `.xml` export of events in it and its subfolders, plus an optional account map `accounts.txt`
// at its top), or log files opened one by one, or both. A file belongs to the channel its events
// name, else to the one its name tells ("%4" for "/"); the files of one channel are read as one
// log. A file whose first events name several channels belongs to each of them (see
// offline::ChannelCursor). An event that several files of a channel hold (the same Computer,
// Channel, EventRecordID and time: a log collected twice, a backup beside the live file) is read
// once, from the first of them by path, naming the others, unless the reader keeps every copy
// (offline::MergedCursor). Each file is opened once and kept while it is unchanged; events are
// rendered and parsed only when read, and each names its file (its path below the folder, or as it
// was opened). A missing or empty folder is an empty machine: opens fail, enumeration yields
// nothing.
class OfflineLogStore final : public EventPlatform {
public:
    // One folder, or one log file.
    explicit OfflineLogStore(std::string folder);
    // Folders and log files; the accounts.txt read is the one at the top of the first path.
    explicit OfflineLogStore(std::vector<std::string> paths);
    ~OfflineLogStore() override;

    OpenClassicResult open_classic_log(const std::string& server, const std::string& name) override;
    std::optional<std::string> lookup_account_name(const std::string& sid) override;
    QueryResult query_channel(const std::string& path, const std::string& xpath) override;
    OpenEnumResult open_channel_enum() override;
    std::optional<LogsOverview> logs_overview() override;
    std::vector<std::string> take_read_warnings() override;
    std::vector<std::string> take_skipped_records() override;

    // Files opened so far (failed attempts included): lets callers see that an unchanged file
    // is not opened again.
    std::size_t index_builds() const;

private:
    using Label = std::shared_ptr<const std::string>;

    // The log files the paths hold now.
    struct Listing {
        bool ok = true;  // false: a folder exists but cannot be listed
        LogsOverview::State problem = LogsOverview::State::Ready;  // the first path's that fails
        std::string error;
        std::vector<std::string> files;  // full paths, sorted by code point, each once
        std::vector<bool> opened_alone;  // per file: named by a path, not found in a folder
    };
    Listing list();
    // The name by which readers see the file's events; the same object while the file stays.
    Label label_of(const std::string& file);

    // A file of a channel. A file whose events name several channels is listed under each, and
    // read under each for the events of that channel alone.
    struct Member {
        std::string file;
        std::vector<std::string> channels;  // the file's channels, its own first
        std::size_t wanted = 0;             // this channel among them
    };
    struct Channel {
        std::string name;             // as the first of its files names it
        std::vector<Member> members;  // sorted by path
        // Some member holds an event log. A name only files that are none give is not offered
        // as a channel; asked for, it reads those files and says why they fail.
        bool listed = false;
    };
    struct Catalogue {
        bool ok = true;
        std::vector<Channel> channels;  // sorted by name
        std::string error;
    };
    Catalogue catalogue();
    std::vector<Member> files_of(const std::string& channel);

    struct Opened {
        std::unique_ptr<offline::LogCursor> cursor;  // null when no file could be opened
        std::string error;
    };
    Opened open_files(const std::vector<Member>& files);

    std::vector<std::string> paths_;
    // Shared with the cursors, which may outlive the store.
    std::shared_ptr<offline::ReadWarnings> warnings_;
    std::unique_ptr<offline::LogFileCache> files_;
    std::unique_ptr<offline::AccountDirectory> accounts_;
    std::mutex labels_mutex_;
    std::map<std::string, Label> labels_;  // by full path
};

}  // namespace ravelstone::platform
