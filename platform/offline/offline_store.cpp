#include "platform/offline/offline_store.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/offline/account_directory.h"
#include "platform/offline/event_query.h"
#include "platform/offline/log_channel.h"
#include "platform/offline/log_file.h"
#include "platform/offline/log_file_cache.h"
#include "platform/offline/merged_cursor.h"
#include "platform/offline/offline_handles.h"
#include "platform/offline/store_folder.h"
#include "platform/trace.h"

namespace ravelstone::platform {

using namespace offline;

namespace {

bool is_local_machine(const std::string& server) {
    const std::string name = channel_key(server);
    return name.empty() || name == "." || name == "localhost" || name == "127.0.0.1" ||
           name == "::1";
}

Ticks now_ticks() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
}

}  // namespace

OfflineLogStore::OfflineLogStore(std::string folder)
    : folder_(std::move(folder)),
      folder_files_(std::make_unique<StoreFolder>(folder_)),
      files_(std::make_unique<LogFileCache>()),
      accounts_(std::make_unique<AccountDirectory>(folder_files_->path_of("accounts.txt"))) {}

OfflineLogStore::~OfflineLogStore() = default;

OfflineLogStore::Catalogue OfflineLogStore::catalogue() {
    StoreFolder::Listing listing = folder_files_->log_files();
    Catalogue catalogue;
    catalogue.ok = listing.ok;
    catalogue.error = std::move(listing.error);
    files_->keep_only(listing.files);
    // Files come sorted by path, so each channel takes its name from its first file.
    std::map<std::string, Channel> by_key;
    for (const std::string& file : listing.files) {
        const std::string name = files_->channel_of(file);
        Channel& channel = by_key[channel_key(name)];
        if (channel.files.empty()) {
            channel.name = name;
        }
        channel.files.push_back(file);
    }
    for (auto& [key, channel] : by_key) {
        catalogue.channels.push_back(std::move(channel));
    }
    std::sort(catalogue.channels.begin(), catalogue.channels.end(),
              [](const Channel& a, const Channel& b) { return a.name < b.name; });
    return catalogue;
}

std::vector<std::string> OfflineLogStore::files_of(const std::string& channel) {
    // A NUL would cut a name short and name another channel.
    if (channel.empty() || channel.find('\0') != std::string::npos) {
        return {};
    }
    const std::string key = channel_key(channel);
    for (Channel& found : catalogue().channels) {
        if (channel_key(found.name) == key) {
            return std::move(found.files);
        }
    }
    return {};
}

OfflineLogStore::Opened OfflineLogStore::open_files(const std::vector<std::string>& files) {
    std::vector<std::unique_ptr<LogCursor>> cursors;
    std::string error;
    for (const std::string& path : files) {
        const LogFileCache::Opened opened = files_->open(path);
        if (opened.file) {
            cursors.push_back(opened.file->newest_first());
            continue;
        }
        // One unreadable file leaves the others of its channel readable.
        dprint("[WARN] Log file unreadable:", opened.error);
        if (error.empty()) {
            error = opened.error;
        }
    }
    if (cursors.empty()) {
        return {nullptr, error};
    }
    if (cursors.size() == 1) {
        return {std::move(cursors.front()), {}};
    }
    return {std::make_unique<MergedCursor>(std::move(cursors)), {}};
}

OpenClassicResult OfflineLogStore::open_classic_log(const std::string& server,
                                                    const std::string& name) {
    if (!is_local_machine(server)) {
        return {nullptr, "the offline log store has no remote server " + server};
    }
    // Like the event log service, an unknown name opens Application.
    auto files = files_of(name);
    if (files.empty()) {
        files = files_of("Application");
    }
    if (files.empty()) {
        return {nullptr,
                "the log store in " + folder_ + " has neither " + name + " nor Application"};
    }
    Opened opened = open_files(files);
    if (!opened.cursor) {
        return {nullptr, opened.error};
    }
    return {std::make_unique<OfflineClassicLog>(std::move(opened.cursor)), {}};
}

std::optional<std::string> OfflineLogStore::lookup_account_name(const std::string& sid) {
    return accounts_->lookup(sid);
}

QueryResult OfflineLogStore::query_channel(const std::string& path, const std::string& xpath) {
    auto parsed = EventQuery::parse(xpath, now_ticks());
    if (!parsed.query) {
        return {nullptr, QueryError::InvalidQuery, "invalid query: " + parsed.error};
    }
    const auto files = files_of(path);
    if (files.empty()) {
        return {nullptr, QueryError::ChannelNotFound, "the channel " + path + " was not found"};
    }
    Opened opened = open_files(files);
    if (!opened.cursor) {
        return {nullptr, QueryError::Other, opened.error};
    }
    return {
        std::make_unique<OfflineChannelQuery>(std::move(opened.cursor), std::move(parsed.query)),
        QueryError::None,
        {}};
}

OpenEnumResult OfflineLogStore::open_channel_enum() {
    Catalogue listing = catalogue();
    if (!listing.ok) {
        return {nullptr, listing.error};
    }
    std::vector<std::string> names;
    for (const Channel& channel : listing.channels) {
        names.push_back(channel.name);
    }
    return {std::make_unique<OfflineChannelEnum>(std::move(names)), {}};
}

std::size_t OfflineLogStore::index_builds() const {
    return files_->builds();
}

}  // namespace ravelstone::platform
