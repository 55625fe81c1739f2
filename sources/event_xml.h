#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace ravelstone::sources {

// The namespace of the Windows event schema, the default namespace of a rendered event.
inline constexpr char event_namespace[] = "http://schemas.microsoft.com/win/2004/08/events/event";

// Rendered events larger than this are skipped unread: one event must not cost the reader
// unbounded time or memory. Real events stay far below it.
inline constexpr std::size_t max_event_xml_bytes = 4 * 1024 * 1024;

// What the channel reader takes from one rendered event.
struct ParsedEvent {
    QDateTime system_time;  // zone-less UTC wall clock, to the second
    // The 100-ns ticks past that second as written (a fraction's digits beyond the seventh
    // dropped), 0 to 9'999'999: with them the range is compared on the instant the event holds.
    std::int32_t fraction_ticks = 0;
    qint64 event_id = 0;
    qint64 level = 0;
    QString provider;  // empty when Provider has no Name
    QString message;   // empty when RenderingInfo or Message is missing or empty
};

// Reads one rendered event. Nothing when the text is not well-formed XML, carries a DTD, exceeds
// max_event_xml_bytes or the attribute limits of platform/xml_bounds.h, or lacks System,
// TimeCreated/@SystemTime, EventID, Provider or Level, or when SystemTime, EventID or Level cannot
// be read. Each element is the first child element with that local name in event_namespace of the
// element before it; attributes carry no namespace.
std::optional<ParsedEvent> parse_event_xml(std::string_view xml);

}  // namespace ravelstone::sources
