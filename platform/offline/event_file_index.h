#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/offline/event_time.h"

namespace ravelstone::platform::offline {

class PooledFile;

// Where one top-level Event element stands in an exported log file.
struct EventSpan {
    std::uint64_t begin = 0;      // file offset of the '<' of its start tag
    std::uint32_t length = 0;     // bytes up to and including the '>' that closes it
    std::uint32_t name_end = 0;   // offset within the event just past the start tag's name
    std::uint32_t inherited = 0;  // index of the namespace declarations it inherits (0: none)
    Ticks time = 0;               // System/TimeCreated/@SystemTime, or one of the markers below
};

// The byte ranges of the events of one exported log file ("Event" elements in file order,
// oldest first, either at the top level or as children of one enclosing root element). Built
// by one streaming pass that understands just enough XML to find element boundaries (comments,
// CDATA sections, processing instructions, quoted attribute values); the events themselves are
// parsed only when read. Immutable once built, so any number of threads may share it.
class EventFileIndex final {
public:
    // The event names several TimeCreated times (or the scan could not read its time as
    // written): no time bound may be assumed for it.
    static constexpr Ticks kTimeUnknown = std::numeric_limits<Ticks>::min();
    // The event has no readable System/TimeCreated/@SystemTime at all, so no comparison with a
    // time can hold for it.
    static constexpr Ticks kTimeMissing = std::numeric_limits<Ticks>::min() + 1;

    // Larger events are left out of the index: what one event may cost in memory stays bounded.
    static constexpr std::uint32_t kMaxEventBytes = 4u << 20;

    struct BuildResult {
        std::shared_ptr<const EventFileIndex> index;  // null on failure
        std::string error;
    };

    // Fails for an unreadable file, a file that is not XML (text or broken markup outside the
    // events, a truncated element, nesting beyond reason), a root element declaring namespaces
    // beyond reason (more than kMaxNamespaceDeclarations or 16 KiB of them, which every event
    // would inherit) and for any document type declaration: entity definitions are refused,
    // never expanded. An empty file is an empty log, and so is an Events root without events; an
    // XML document of any other root, without events, fails.
    // With `max_events`, the scan stops once it has found that many events and judges only
    // what it read: enough to look at the first events of a large file.
    static BuildResult build(const std::string& path,
                             std::size_t max_events = std::numeric_limits<std::size_t>::max());
    static BuildResult build(const PooledFile& file,
                             std::size_t max_events = std::numeric_limits<std::size_t>::max());

    // The events that begin within the last `window` bytes of the file (from the first Event
    // start tag found there): enough to learn the times at the end of a large file without
    // reading it through. Their spans serve for their times only. Never null; `error` says why
    // the scan stopped early (a truncated file, say).
    static BuildResult build_tail(const PooledFile& file, std::uint64_t window);

    std::size_t size() const { return spans_.size(); }
    const EventSpan& span(std::size_t i) const { return spans_[i]; }

    // The position in the file of the k-th newest event. Events are ordered by their
    // System/EventRecordID when every event has one (exports may list them newest first, or in
    // any order); otherwise the file is read from its end.
    std::size_t newest(std::size_t k) const {
        return newest_first_.empty() ? spans_.size() - 1 - k : newest_first_[k];
    }

    // The namespace declarations of the enclosing root that the event does not make itself, as
    // written there (for example " xmlns='...'"), ready to go into the event's start tag.
    const std::string& inherited_declarations(const EventSpan& span) const {
        return declarations_[span.inherited];
    }

private:
    friend class EventFileScanner;
    EventFileIndex() = default;

    std::vector<EventSpan> spans_;
    std::vector<std::string> declarations_{std::string()};
    // Empty when the order is the file's order read from its end.
    std::vector<std::uint32_t> newest_first_;
};

}  // namespace ravelstone::platform::offline
