#include "platform/offline/store_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ravelstone::platform::offline {
namespace {

constexpr std::string_view kExtension = ".xml";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

bool has_extension(const std::string& name) {
    return name.size() > kExtension.size() &&
           lower_ascii(name.substr(name.size() - kExtension.size())) == kExtension;
}

struct Files {
    bool ok = true;
    std::vector<std::string> names;
    std::string error;
};

Files log_files(const std::string& folder) {
    Files files;
    std::error_code error;
    const std::filesystem::path dir(folder);
    if (!std::filesystem::is_directory(dir, error)) {
        return files;
    }
    std::filesystem::directory_iterator it(dir, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (has_extension(name) && it->is_regular_file(error)) {
            files.names.push_back(name);
        }
    }
    if (error) {
        files.ok = false;
        files.error = "cannot list " + folder + ": " + error.message();
    }
    return files;
}

}  // namespace

std::string StoreFolder::path_of(const std::string& file_name) const {
    return (std::filesystem::path(folder_) / file_name).string();
}

std::optional<std::string> StoreFolder::file_of(const std::string& channel) const {
    // "/" is written "%4", so no name reaches outside the folder. A NUL would cut the file name
    // short and name another file.
    if (channel.empty() || channel.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const std::string wanted = replaced(channel, "/", "%4") + std::string(kExtension);
    // Existence alone decides: a log that exists but cannot be read fails to open, like a log
    // the account may not read, instead of falling back to Application.
    std::error_code error;
    if (std::filesystem::is_regular_file(path_of(wanted), error)) {
        return path_of(wanted);
    }
    const std::string folded = lower_ascii(wanted);
    for (const std::string& name : log_files(folder_).names) {
        if (lower_ascii(name) == folded) {
            return path_of(name);
        }
    }
    return std::nullopt;
}

StoreFolder::Listing StoreFolder::channels() const {
    Files files = log_files(folder_);
    Listing listing;
    listing.ok = files.ok;
    listing.error = std::move(files.error);
    for (const std::string& name : files.names) {
        listing.channels.push_back(
            replaced(name.substr(0, name.size() - kExtension.size()), "%4", "/"));
    }
    std::sort(listing.channels.begin(), listing.channels.end());
    return listing;
}

}  // namespace ravelstone::platform::offline
