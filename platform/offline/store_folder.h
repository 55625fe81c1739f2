#pragma once

#include <string>
#include <vector>

namespace ravelstone::platform::offline {

// The log files of a store folder: every `.evtx` and `.xml` file in it and in its subfolders
// (collected logs often sit in a triage package's tree), extension compared without regard to
// case. Links to folders are not followed, so a link cannot make the walk loop.
class StoreFolder final {
public:
    explicit StoreFolder(std::string folder) : folder_(std::move(folder)) {}

    struct Listing {
        bool ok = true;                  // false: the folder exists but cannot be listed
        std::vector<std::string> files;  // full paths, sorted by code point
        std::string error;
    };
    // A missing folder lists no file; a subfolder that cannot be listed is passed over.
    Listing log_files() const;

    std::string path_of(const std::string& file_name) const;

private:
    std::string folder_;
};

}  // namespace ravelstone::platform::offline
