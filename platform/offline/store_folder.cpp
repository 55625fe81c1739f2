#include "platform/offline/store_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/offline/log_channel.h"

namespace ravelstone::platform::offline {
namespace {

bool is_log_file_name(const std::filesystem::path& path) {
    const std::string extension = channel_key(path.extension().string());
    return (extension == ".xml" || extension == ".evtx") && !path.stem().empty();
}

}  // namespace

std::string StoreFolder::path_of(const std::string& file_name) const {
    return (std::filesystem::path(folder_) / file_name).string();
}

StoreFolder::Listing StoreFolder::log_files() const {
    namespace fs = std::filesystem;
    Listing listing;
    std::error_code error;
    const fs::path dir(folder_);
    if (!fs::is_directory(dir, error)) {
        return listing;
    }
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
    if (error) {
        listing.ok = false;
        listing.error = "cannot list " + folder_ + ": " + error.message();
        return listing;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            // Something vanished or went wrong while being listed: keep what was found.
            break;
        }
        std::error_code kind_error;
        if (is_log_file_name(it->path()) && it->is_regular_file(kind_error)) {
            listing.files.push_back(it->path().string());
        }
    }
    std::sort(listing.files.begin(), listing.files.end());
    return listing;
}

}  // namespace ravelstone::platform::offline
