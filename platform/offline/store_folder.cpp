/*
 * Finds the log files below a folder and converts paths between UTF-8 text and std::filesystem.
 * The walk turns each entry into UTF-8, tests its name, then its type, and sorts what is left.
 */
#include "platform/offline/store_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/offline/log_channel.h"

namespace ravelstone::platform::offline {

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool is_log_file_name(const std::string& path) {
    const std::filesystem::path name = path_from_utf8(path).filename();
    const std::string extension = channel_key(utf8_of(name.extension()));
    // A name that is just ".evtx" fails here: std::filesystem takes a leading dot as part of the
    // stem, so its extension is empty.
    return (extension == ".xml" || extension == ".evtx") && !name.stem().empty();
}

std::string StoreFolder::path_of(const std::string& file_name) const {
    // An absolute file_name replaces the folder, as the path operator / does.
    return utf8_of(path_from_utf8(folder_) / path_from_utf8(file_name));
}

StoreFolder::Listing StoreFolder::log_files() const {
    namespace fs = std::filesystem;
    Listing listing;
    std::error_code error;
    const fs::path dir = path_from_utf8(folder_);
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
        std::string path = utf8_of(it->path());
        // The name is tested first, so the type is looked up for matching names only; it keeps out
        // a folder called "old.evtx". A failed lookup counts as not regular and passes over that
        // one file.
        if (is_log_file_name(path) && it->is_regular_file(kind_error)) {
            listing.files.push_back(std::move(path));
        }
    }
    // Directory order is unspecified; sorting makes the listing repeatable.
    std::sort(listing.files.begin(), listing.files.end());
    return listing;
}

}  // namespace ravelstone::platform::offline
