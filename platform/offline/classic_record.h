#pragma once

#include <cstdint>
#include <optional>

#include "platform/event_platform.h"

namespace ravelstone::platform::offline {

class EventTree;

// The classic event type of an event. The audit keywords decide first (audit success 8, audit
// failure 16), as the Security log records them; otherwise the level: 0 gives 0 (success),
// 1 and 2 give 1 (error), 3 gives 2 (warning), 4 and 5 give 4 (information). Levels above 5 are
// provider-defined detail levels and give 4 (information) like verbose ones.
std::uint16_t classic_event_type(std::uint64_t keywords, std::uint32_t level);

// The classic record of a parsed event, or nothing when it lacks what a classic record must
// have (System with Provider, EventID and TimeCreated/@SystemTime, each readable). Qualifiers,
// Level and Keywords are optional: one that is missing or cannot be read as Windows stores it
// counts as 0.
std::optional<ClassicRecord> to_classic_record(const EventTree& tree);
// The same into `record`, whose storage it reuses (for a record filled once per event); false
// where the other gives nothing, `record` then being unspecified.
bool to_classic_record(const EventTree& tree, ClassicRecord& record);

}  // namespace ravelstone::platform::offline
