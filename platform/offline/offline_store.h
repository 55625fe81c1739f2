#pragma once

#include <memory>
#include <string>

#include "platform/event_platform.h"

namespace ravelstone::platform {

// Answers the event-log operations from a folder of exported logs, one file per log or channel
// (channel path with "/" written "%4", ".xml").
class OfflineLogStore final : public EventPlatform {
public:
    explicit OfflineLogStore(std::string folder);
    ~OfflineLogStore() override;

    OpenClassicResult open_classic_log(const std::string& server, const std::string& name) override;
    std::optional<std::string> lookup_account_name(const std::string& sid) override;
    QueryResult query_channel(const std::string& path, const std::string& xpath) override;
    OpenEnumResult open_channel_enum() override;

private:
    std::string folder_;
};

}  // namespace ravelstone::platform
