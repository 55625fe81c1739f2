#pragma once

#include <memory>
#include <string>

#include "platform/event_platform.h"

namespace ravelstone::platform {

namespace offline {
class AccountDirectory;
class IndexCache;
class StoreFolder;
}  // namespace offline

// Answers the event-log operations from a folder of exported logs, one file per log or channel
// (channel path with "/" written "%4", ".xml"), plus an optional account map `accounts.txt`.
// Each file is indexed once and the index kept while the file is unchanged; events are parsed
// only when read. A missing or empty folder is an empty machine: opens fail, enumeration
// yields nothing.
class OfflineLogStore final : public EventPlatform {
public:
    explicit OfflineLogStore(std::string folder);
    ~OfflineLogStore() override;

    OpenClassicResult open_classic_log(const std::string& server, const std::string& name) override;
    std::optional<std::string> lookup_account_name(const std::string& sid) override;
    QueryResult query_channel(const std::string& path, const std::string& xpath) override;
    OpenEnumResult open_channel_enum() override;

    // Indexes built so far (failed attempts included): lets callers see that an unchanged file
    // is not indexed again.
    std::size_t index_builds() const;

private:
    std::string folder_;
    std::unique_ptr<offline::StoreFolder> files_;
    std::unique_ptr<offline::IndexCache> indexes_;
    std::unique_ptr<offline::AccountDirectory> accounts_;
};

}  // namespace ravelstone::platform
