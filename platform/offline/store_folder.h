#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ravelstone::platform::offline {

// Paths travel as UTF-8 text; std::filesystem reads and writes narrow text in the system's
// code page on Windows, so every conversion goes through these two.
std::filesystem::path path_from_utf8(const std::string& text);
std::string utf8_of(const std::filesystem::path& path);

// Whether the name ends in ".evtx" or ".xml", in any case, and has a stem.
bool is_log_file_name(const std::string& path);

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
