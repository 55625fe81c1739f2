#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ravelstone::platform::offline {

// The files of a store folder, named as in a Windows logs folder: the channel path with each
// "/" written "%4", then ".xml".
class StoreFolder final {
public:
    explicit StoreFolder(std::string folder) : folder_(std::move(folder)) {}

    // The file of a log or channel. Names compare case-insensitively (ASCII), as the event log
    // compares them; an exact spelling is preferred. Nothing when the store lacks it.
    std::optional<std::string> file_of(const std::string& channel) const;

    struct Listing {
        bool ok = true;                     // false: the folder exists but cannot be listed
        std::vector<std::string> channels;  // sorted by code point
        std::string error;
    };
    // A missing folder lists no channel.
    Listing channels() const;

    std::string path_of(const std::string& file_name) const;

private:
    std::string folder_;
};

}  // namespace ravelstone::platform::offline
