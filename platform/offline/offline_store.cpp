#include "platform/offline/offline_store.h"

#include <chrono>

#include "platform/offline/account_directory.h"
#include "platform/offline/event_query.h"
#include "platform/offline/index_cache.h"
#include "platform/offline/offline_handles.h"
#include "platform/offline/store_folder.h"

namespace ravelstone::platform {

using namespace offline;

namespace {

bool is_local_machine(const std::string& server) {
    std::string name;
    for (const char c : server) {
        name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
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
      files_(std::make_unique<StoreFolder>(folder_)),
      indexes_(std::make_unique<IndexCache>()),
      accounts_(std::make_unique<AccountDirectory>(files_->path_of("accounts.txt"))) {}

OfflineLogStore::~OfflineLogStore() = default;

OpenClassicResult OfflineLogStore::open_classic_log(const std::string& server,
                                                    const std::string& name) {
    if (!is_local_machine(server)) {
        return {nullptr, "the offline log store has no remote server " + server};
    }
    // Like the event log service, an unknown name opens Application.
    auto file = files_->file_of(name);
    if (!file) {
        file = files_->file_of("Application");
    }
    if (!file) {
        return {nullptr,
                "the log store in " + folder_ + " has neither " + name + " nor Application"};
    }
    auto lookup = indexes_->get(*file);
    if (!lookup.index) {
        return {nullptr, lookup.error};
    }
    return {std::make_unique<OfflineClassicLog>(
                std::make_unique<EventFileReader>(*file, std::move(lookup.index))),
            {}};
}

std::optional<std::string> OfflineLogStore::lookup_account_name(const std::string& sid) {
    return accounts_->lookup(sid);
}

QueryResult OfflineLogStore::query_channel(const std::string& path, const std::string& xpath) {
    auto parsed = EventQuery::parse(xpath, now_ticks());
    if (!parsed.query) {
        return {nullptr, QueryError::InvalidQuery, "invalid query: " + parsed.error};
    }
    const auto file = files_->file_of(path);
    if (!file) {
        return {nullptr, QueryError::ChannelNotFound, "the channel " + path + " was not found"};
    }
    auto lookup = indexes_->get(*file);
    if (!lookup.index) {
        return {nullptr, QueryError::Other, lookup.error};
    }
    return {std::make_unique<OfflineChannelQuery>(
                std::make_unique<EventFileReader>(*file, std::move(lookup.index)),
                std::move(parsed.query)),
            QueryError::None,
            {}};
}

OpenEnumResult OfflineLogStore::open_channel_enum() {
    auto listing = files_->channels();
    if (!listing.ok) {
        return {nullptr, listing.error};
    }
    return {std::make_unique<OfflineChannelEnum>(std::move(listing.channels)), {}};
}

std::size_t OfflineLogStore::index_builds() const {
    return indexes_->builds();
}

}  // namespace ravelstone::platform
