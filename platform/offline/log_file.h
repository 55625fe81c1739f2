#pragma once

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/offline/event_time.h"

namespace ravelstone::platform::offline {

class EventTree;

// What a reader will keep of the events it reads, told to the cursor so that a cursor reading
// ahead on other threads can pass over events that cannot be kept.
class EventFilter {
public:
    virtual ~EventFilter() = default;
    // Whether the event's XML may be kept. Called from several threads at once, each with its
    // own scratch tree.
    virtual bool may_keep(std::string_view xml, EventTree& scratch) const = 0;
    // The same on the tree of the event as reading its XML would build it (names plain), built
    // from the decoded event without its XML: nothing when only the XML can tell.
    virtual std::optional<bool> may_keep_tree(const EventTree& tree) const {
        (void)tree;
        return std::nullopt;
    }
    // Whether may_keep_tree ever tells: a cursor builds no tree for a filter that never does.
    virtual bool decides_on_trees() const { return false; }
    // Whether may_keep_tree tells the same from the event's head: its root with the children
    // up to and including the first System, when no later child is a System or a
    // RenderingInfo.
    virtual bool head_decides() const { return false; }
    // Whether may_keep_tree tells the same from the tree up to the end of the first Data item
    // of the root's first EventData (or of that EventData, when it holds none).
    virtual bool first_item_decides() const { return false; }
    // Texts (ASCII, lower-case) each of which every event the filter may keep holds inside the
    // text of one of its data items, in any case (see EventSieve::data_needles).
    virtual std::vector<std::string> needles() const { return {}; }
};

enum class ReadStatus {
    Ok,
    Skip,    // this event is damaged: go on with the next one
    Fail,    // the file can no longer be read as it was opened: stop
    Passed,  // the cursor's filter would not keep this event, so its XML was not kept
    Copy,    // another file of the log gave this very event already (see MergedCursor)
};

// A walk through the events of a log, newest first. One thread at a time.
class LogCursor {
public:
    // The event could have no time at all, or its time cannot be told without reading it.
    static constexpr Ticks kTimeMissing = std::numeric_limits<Ticks>::min() + 1;
    static constexpr Ticks kTimeUnknown = std::numeric_limits<Ticks>::min();

    virtual ~LogCursor() = default;

    // False once every event has been passed.
    virtual bool valid() const = 0;
    virtual void next() = 0;

    // System/TimeCreated/@SystemTime of the current event as far as it is known without reading
    // the event: its instant, kTimeMissing when it has none, kTimeUnknown when only reading it
    // tells.
    virtual Ticks time_hint() = 0;

    // The current event's XML text, namespace declarations included; `xml`'s storage is reused.
    virtual ReadStatus read(std::string& xml, std::string& error) = 0;

    // From now on the cursor may pass over events that `filter` would not keep: their read gives
    // Passed (their time hint stays). The reader still applies its own filter to every event it
    // is given.
    virtual void set_filter(std::shared_ptr<const EventFilter> filter) { (void)filter; }

    // The file of the current event as the store names it to readers; null when not named.
    virtual std::shared_ptr<const std::string> file_label() const { return nullptr; }

    // Where the current event lies in its file, for telling what was skipped ("chunk 4 at file
    // offset 0x41000"); empty when the file has no such parts.
    virtual std::string place() const { return {}; }

    // Whether an event that several of the cursor's files hold is given once per file (`keep`)
    // or once. Only a cursor over several files tells them apart; set before the first read.
    virtual void keep_copies(bool keep) { (void)keep; }

    // After a read that gave Ok: the other files holding the same event, which next() passes
    // with it, in the order the files were given; empty when none does.
    virtual std::vector<std::shared_ptr<const std::string>> copy_labels() const { return {}; }
};

// What the overview of a store tells of one file, learnt from a bounded part of it.
struct LogSummary {
    bool is_log = false;     // the file holds an event log (perhaps damaged)
    std::string unreadable;  // why the file could not be opened at all ("PATH: why")
    std::string damage;      // what was skipped, in a few words; empty when nothing was seen
    // The span of the event times seen.
    std::optional<Ticks> oldest;
    std::optional<Ticks> newest;

    void note(Ticks time) {
        if (time == LogCursor::kTimeUnknown || time == LogCursor::kTimeMissing) {
            return;
        }
        oldest = oldest ? std::min(*oldest, time) : time;
        newest = newest ? std::max(*newest, time) : time;
    }
    void add_damage(const std::string& what) { damage += damage.empty() ? what : ", " + what; }
};

// One file of the store, opened and indexed. Immutable: any number of cursors, on any threads.
class LogFile {
public:
    virtual ~LogFile() = default;
    virtual const std::string& path() const = 0;
    virtual std::unique_ptr<LogCursor> newest_first() const = 0;
    // Reads at most the file's first and last chunk of events.
    virtual LogSummary summary() const = 0;
};

}  // namespace ravelstone::platform::offline
