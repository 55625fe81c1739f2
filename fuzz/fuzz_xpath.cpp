// Fuzz target: an XPath filter and the event it is tried on. The input is the query text, then
// a NUL byte and the event's XML (without a NUL, a typical event stands in).
// Oracle: a refused query says why; an event without a System/TimeCreated/@SystemTime, or with
// exactly one that is unreadable or outside the query's time bounds, does not match a query
// that states bounds (the store skips such events unread).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "event_times.h"
#include "fuzz_check.h"
#include "platform/offline/event_query.h"
#include "platform/offline/event_time.h"
#include "platform/offline/event_tree.h"

using namespace ravelstone::platform::offline;
using ravelstone::fuzz::event_times;
using ravelstone::fuzz::EventTimes;
using ravelstone::fuzz::expect;

namespace {

constexpr std::string_view kTypicalEvent =
    "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider "
    "Name='Microsoft-Windows-Security-Auditing' Guid='{54849625-5478-4994-a5ba-3e3b0328c30d}'/>"
    "<EventID>4625</EventID><Version>0</Version><Level>0</Level><Task>12544</Task><Opcode>0"
    "</Opcode><Keywords>0x8010000000000000</Keywords><TimeCreated "
    "SystemTime='2024-03-05T13:07:09.1234567Z'/><EventRecordID>42</EventRecordID><Channel>"
    "Security</Channel><Computer>WS01</Computer><Security UserID='S-1-5-18'/></System><EventData>"
    "<Data Name='TargetUserName'>alice</Data><Data Name='LogonType'>3</Data></EventData></Event>";

// 2024-03-06T00:00:00Z: what timediff() measures from.
constexpr Ticks kNow = 1709683200LL * kTicksPerSecond;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view text = input.substr(0, nul);
    const std::string_view xml =
        nul == std::string_view::npos ? kTypicalEvent : input.substr(nul + 1);

    const auto parsed = EventQuery::parse(text, kNow);
    if (!parsed.query) {
        expect(!parsed.error.empty(), "the query was refused without a reason");
        return 0;
    }
    const EventQuery::TimeBounds& bounds = parsed.query->time_bounds();
    expect(!bounds.any || bounds.earliest != std::numeric_limits<Ticks>::min() ||
               bounds.latest != std::numeric_limits<Ticks>::max(),
           "time bounds stated but none set");

    EventTree tree;
    std::string error;
    if (!parse_event_xml(xml, tree, error)) {
        return 0;
    }
    const bool matches = parsed.query->matches(tree);
    if (!matches || !bounds.any) {
        return 0;
    }
    // A query with time bounds compares that time; an event without one cannot match it.
    const EventTimes times = event_times(tree);
    expect(times.count > 0, "the event matches time bounds without a time");
    if (times.count == 1) {
        expect(times.last.has_value(), "the event matches time bounds with an unreadable time");
        expect(*times.last >= bounds.earliest && *times.last <= bounds.latest,
               "the event matches although its time " + std::to_string(*times.last) +
                   " lies outside the query's bounds [" + std::to_string(bounds.earliest) + ", " +
                   std::to_string(bounds.latest) + "]");
    }
    return 0;
}
