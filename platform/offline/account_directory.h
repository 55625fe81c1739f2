#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/offline/file_stamp.h"

namespace ravelstone::platform::offline {

// Account names of SIDs: the well-known ones every Windows machine knows, and those of an
// optional map file (UTF-8; one "SID<TAB>account name" a line; blank lines and lines starting
// with '#' ignored). The map file is read again only when it changes. Thread-safe.
class AccountDirectory final {
public:
    explicit AccountDirectory(std::string map_file);

    // Names from the map file take precedence, so a store can carry a localized machine's
    // names for the well-known SIDs too.
    std::optional<std::string> lookup(const std::string& sid);

private:
    void refresh();

    std::string map_file_;
    std::mutex mutex_;
    std::optional<FileStamp> stamp_;
    std::map<std::string, std::string> names_;
};

}  // namespace ravelstone::platform::offline
