#pragma once

// The live Windows event log: classic logs through OpenEventLogW/ReadEventLogW, channels through
// the EvtQuery family, accounts through LookupAccountSidW. Keeps no state, so any number of
// threads may use one instance; each handle object it returns is used by one thread at a time.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/event_platform.h"

namespace ravelstone::platform {

class WindowsEventPlatform final : public EventPlatform {
public:
    WindowsEventPlatform() = default;

    OpenClassicResult open_classic_log(const std::string& server, const std::string& name) override;
    std::optional<std::string> lookup_account_name(const std::string& sid) override;
    QueryResult query_channel(const std::string& path, const std::string& xpath) override;
    OpenEnumResult open_channel_enum() override;
};

// The XML of the event whose EventRecordID is `record_number` in the channel `path`, as
// EvtRender gives it; not ok, with why, when the channel cannot be queried or holds no such
// event.
RenderResult channel_record_xml(const std::string& path, std::uint64_t record_number);

}  // namespace ravelstone::platform
