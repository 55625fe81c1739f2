#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/event_platform.h"

namespace ravelstone::platform {

namespace offline {
class AccountDirectory;
class LogCursor;
class LogFileCache;
class StoreFolder;
}  // namespace offline

// Answers the event-log operations from a folder of collected logs: every `.evtx` file and
// every `.xml` export of events in it and its subfolders, plus an optional account map
// `accounts.txt` at its top. A file belongs to the channel its events name, else to the one its
// name tells ("%4" for "/"); the files of one channel are read as one log. Each file is opened
// once and kept while it is unchanged; events are rendered and parsed only when read. A missing
// or empty folder is an empty machine: opens fail, enumeration yields nothing.
class OfflineLogStore final : public EventPlatform {
public:
    explicit OfflineLogStore(std::string folder);
    ~OfflineLogStore() override;

    OpenClassicResult open_classic_log(const std::string& server, const std::string& name) override;
    std::optional<std::string> lookup_account_name(const std::string& sid) override;
    QueryResult query_channel(const std::string& path, const std::string& xpath) override;
    OpenEnumResult open_channel_enum() override;

    // Files opened so far (failed attempts included): lets callers see that an unchanged file
    // is not opened again.
    std::size_t index_builds() const;

private:
    struct Channel {
        std::string name;                // as the first of its files names it
        std::vector<std::string> files;  // sorted by path
    };
    struct Catalogue {
        bool ok = true;
        std::vector<Channel> channels;  // sorted by name
        std::string error;
    };
    Catalogue catalogue();
    std::vector<std::string> files_of(const std::string& channel);

    struct Opened {
        std::unique_ptr<offline::LogCursor> cursor;  // null when no file could be opened
        std::string error;
    };
    Opened open_files(const std::vector<std::string>& files);

    std::string folder_;
    std::unique_ptr<offline::StoreFolder> folder_files_;
    std::unique_ptr<offline::LogFileCache> files_;
    std::unique_ptr<offline::AccountDirectory> accounts_;
};

}  // namespace ravelstone::platform
