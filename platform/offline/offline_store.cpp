#include "platform/offline/offline_store.h"

namespace ravelstone::platform {

OfflineLogStore::OfflineLogStore(std::string folder) : folder_(std::move(folder)) {}
OfflineLogStore::~OfflineLogStore() = default;

OpenClassicResult OfflineLogStore::open_classic_log(const std::string&, const std::string&) {
    return {nullptr, "not implemented"};
}

std::optional<std::string> OfflineLogStore::lookup_account_name(const std::string&) {
    return std::nullopt;
}

QueryResult OfflineLogStore::query_channel(const std::string&, const std::string&) {
    return {nullptr, QueryError::Other, "not implemented"};
}

OpenEnumResult OfflineLogStore::open_channel_enum() {
    return {nullptr, "not implemented"};
}

}  // namespace ravelstone::platform
