#pragma once

// The operating-system services the event readers need, in standard C++ types only so that the
// Windows backend builds without Qt. All text is UTF-8.
//
// Implementations must accept calls from several threads at once; each handle object is used by
// one thread at a time. Every handle releases its operating-system resources in its destructor,
// on every path.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/event_content.h"

namespace ravelstone::platform {

struct ClassicRecord;

// ---- Sieving ------------------------------------------------------------------------------

// The fields of a channel event that a reader's filters test, as the platform read them from the
// event it decoded. Each is absent when the platform cannot tell it exactly as the reader would
// read it from the rendered XML (in which case the sieve does not test it). Views: valid during
// the call only.
struct SieveFields {
    std::optional<std::string_view> provider;  // System/Provider/@Name ("" without the attribute)
    std::optional<std::string_view> message;   // RenderingInfo/Message ("" without it)
    std::optional<std::int64_t> level;         // System/Level
    std::string_view xml;                      // the event's XML as it would be rendered
    // What the reader would read of `xml` as its content, when the sieve wants it and the
    // platform could read it so; else null.
    const EventContent* content = nullptr;
};

// What a reader tests on each event besides its query, offered to the platform so that a platform
// which decodes the events itself can pass over those the reader would drop before it hands them
// on, on whatever threads it decodes. A platform may ignore it (Windows' event service hands on
// every event): the reader still tests every event it is given.
class EventSieve {
public:
    virtual ~EventSieve() = default;
    // False only when the reader drops the event for certain. Called from several threads at
    // once.
    virtual bool may_keep(const ClassicRecord& record) const = 0;
    // The same for a record of collected logs whose content the platform read as the reader
    // reads the event's XML: the data terms test `content` (its `file` may be empty), not the
    // record's strings.
    virtual bool may_keep(const ClassicRecord& record, const EventContent& content) const = 0;
    virtual bool may_keep(const SieveFields& event) const = 0;
    // Whether may_keep looks at SieveFields::content.
    virtual bool wants_content() const { return false; }
    // Whether may_keep looks at a classic record's insertion strings.
    virtual bool reads_strings() const { return true; }
    // Whether, of a classic record's insertion strings, may_keep looks at the first alone.
    virtual bool reads_first_string_only() const { return false; }
    // Texts (ASCII, lower-case) each of which every event that may be kept holds inside the
    // text of one of its data items (an EventData item, a UserData leaf, an insertion string),
    // in any case. Empty when there are none to tell.
    virtual std::vector<std::string> data_needles() const { return {}; }
    // Whether may_keep looks at SieveFields::message.
    virtual bool reads_message() const { return true; }
};

// ---- Classic event logs -------------------------------------------------------------------

struct ClassicRecord {
    std::int64_t time_generated = 0;      // seconds since 1970-01-01 00:00:00 UTC
    std::uint16_t event_type = 0;         // EVENTLOG_* type bits as stored
    std::uint32_t event_id = 0;           // the whole field, qualifier bits included
    std::string source;                   // source name
    std::vector<std::string> strings;     // insertion strings, in order
    std::optional<std::string> user_sid;  // string form ("S-1-5-18"); absent when none
    std::uint32_t record_number = 0;      // the log's record number
    std::string computer;                 // the computer name the record was written on
    // Collected logs: the file it was read from, as EventContent::file names it; shared by
    // every record of the file. Null for the machine's own logs.
    std::shared_ptr<const std::string> file;
    // Collected logs: the event's XML as the store read it, which gives the record its whole
    // content (named data, UserData, System fields) as the channel reader reads it. Empty for
    // the machine's own logs, whose records carry their insertion strings alone (see
    // ClassicLog::record_content).
    std::string xml;
};

// What a platform can tell of a classic record beyond its fields (ClassicLog::record_content).
struct RecordContent {
    // The event's XML; empty when the platform has none for the record.
    std::string xml;
    // What the reader would read of `xml` as its content (its `xml` and `file` left empty),
    // when the platform could read it so; else the reader reads `xml` itself.
    std::optional<EventContent> content;
    // Why the platform could not get the record's XML although it has a way to ask; empty
    // when it got it, and when it has none (the record then carries its strings alone).
    std::string error;
};

enum class ReadOutcome {
    Records,   // `records` holds the next batch, newest first
    EndOfLog,  // nothing left to read: the normal end
    Failed,    // any other failure; `error` describes it
};

struct ReadBatch {
    ReadOutcome outcome = ReadOutcome::EndOfLog;
    std::vector<ClassicRecord> records;
    std::string error;
    // Records of the batch that the log's sieve passed over, which `records` leaves out, and the
    // latest of their times (seconds since 1970-01-01 00:00:00 UTC); a passed-over record whose
    // time is unknown counts as the latest possible time. A batch of Records may hold only such.
    std::size_t passed_over = 0;
    std::int64_t passed_over_latest = 0;
};

// An open classic log, read backwards and sequentially: each call continues where the last one
// stopped. Destruction closes the handle.
class ClassicLog {
public:
    virtual ~ClassicLog() = default;
    virtual ReadBatch read_next() = 0;
    // From the next batch on, the log may pass over records that `sieve` would not keep.
    virtual void set_sieve(std::shared_ptr<const EventSieve> sieve) { (void)sieve; }
    // The whole content of `record`, which this log gave: its XML, from `record.xml` (which it
    // may take) or, where the records come without one, by asking the log's channel for the
    // event of that record number. The reader asks for the records it keeps, in reading order.
    // This default takes `record.xml` and has no other way to ask.
    virtual RecordContent record_content(ClassicRecord& record) {
        RecordContent taken;
        taken.xml = std::move(record.xml);
        return taken;
    }
};

struct OpenClassicResult {
    std::unique_ptr<ClassicLog> log;  // null on failure
    std::string error;
};

// ---- Channels ---------------------------------------------------------------------------

struct RenderResult {
    bool ok = false;
    std::string xml;  // the event as XML text, namespace declaration included
    std::string error;
};

// One event delivered by a query. Destruction closes its handle, rendered or not.
class ChannelEvent {
public:
    virtual ~ChannelEvent() = default;
    virtual RenderResult render_xml() = 0;
    // Collected logs: the file the event was read from, as EventContent::file names it; empty
    // for the machine's own logs.
    virtual const std::string& file() const {
        static const std::string none;
        return none;
    }
};

enum class NextOutcome {
    Events,  // `events` holds one to the requested number of events
    End,     // the result set is exhausted: the normal end
    Failed,
};

struct NextBatch {
    NextOutcome outcome = NextOutcome::End;
    std::vector<std::unique_ptr<ChannelEvent>> events;
    std::string error;
};

// A result set delivering events newest first. Destruction closes it.
class ChannelQuery {
public:
    virtual ~ChannelQuery() = default;
    virtual NextBatch next(std::size_t max_events) = 0;
    // From the next batch on, the result set may leave out events that `sieve` would not keep.
    virtual void set_sieve(std::shared_ptr<const EventSieve> sieve) { (void)sieve; }
    // From now on a fetch may end early, with the events found so far, once `*cancelled` is set
    // (checked between events; null: never). A platform that waits on the event service alone
    // may ignore it.
    virtual void set_cancel(const std::atomic_bool* cancelled) { (void)cancelled; }
    // From the next batch on, events that pass the sieve but that `count` would not keep are
    // left out and counted (left_out) rather than given to the reader, which would drop them
    // all the same and count them itself. A platform may ignore it, and give them.
    virtual void count_left_out(std::shared_ptr<const EventSieve> count) { (void)count; }
    virtual std::int64_t left_out() const { return 0; }
};

enum class QueryError { None, ChannelNotFound, InvalidQuery, Other };

struct QueryResult {
    std::unique_ptr<ChannelQuery> query;  // null on failure
    QueryError error = QueryError::None;
    std::string message;
};

enum class EnumOutcome { Path, End, Failed };

struct EnumStep {
    EnumOutcome outcome = EnumOutcome::End;
    std::string path;
    std::string error;
};

// An enumeration of the machine's channel paths. Destruction closes it.
class ChannelEnum {
public:
    virtual ~ChannelEnum() = default;
    virtual EnumStep next() = 0;
};

struct OpenEnumResult {
    std::unique_ptr<ChannelEnum> channels;  // null on failure
    std::string error;
};

// ---- Collected logs -----------------------------------------------------------------------

// A log file that could be read only in part, or not at all.
struct DamagedLog {
    std::string file;  // its path below the opened folder, or as it was opened
    // What was skipped, in a few words: "not an event log", "truncated", "3 of 120 chunks
    // skipped", "records skipped in the last chunk" (several joined by ", ").
    std::string what;
};

// Where a platform over collected logs stands. Computing it reads at most the first and the
// last chunk (or the head and the tail) of every file, once while the file is unchanged: call
// it from a worker thread.
struct LogsOverview {
    enum class State {
        Ready,       // at least one log file
        Missing,     // a path opened does not exist
        Unreadable,  // a path opened cannot be read; `error` says why
        NoLogs,      // nothing opened holds an event log
    };
    State state = State::Ready;
    std::string error;               // for Missing and Unreadable: the path and why
    std::vector<std::string> paths;  // the folder or the files opened, as given
    std::size_t files = 0;           // log files found that hold an event log
    std::vector<DamagedLog> damaged;
    // The span of the events, milliseconds since 1970-01-01 00:00:00 UTC; absent without events.
    // The oldest is rounded down and the newest up, so that a range from one to the other holds
    // every event, whatever fraction of a millisecond their times carry.
    std::optional<std::int64_t> oldest_ms;
    std::optional<std::int64_t> newest_ms;
};

// ---- The platform -------------------------------------------------------------------------

class EventPlatform {
public:
    virtual ~EventPlatform() = default;

    // Opens a log by name on `server` ("localhost"). Like Windows, an unknown name opens
    // Application.
    virtual OpenClassicResult open_classic_log(const std::string& server,
                                               const std::string& name) = 0;

    // The account name of a SID in string form, or nothing when the lookup fails.
    virtual std::optional<std::string> lookup_account_name(const std::string& sid) = 0;

    // Queries a channel path with an XPath text, newest first (reverse direction).
    virtual QueryResult query_channel(const std::string& path, const std::string& xpath) = 0;

    virtual OpenEnumResult open_channel_enum() = 0;

    // What the platform can tell about the collected logs it answers from; nothing for the
    // machine's own logs.
    virtual std::optional<LogsOverview> logs_overview() { return std::nullopt; }

    // What reading met since the last call that the reader should be told although the search
    // went on: a log file that changed while it was read, its reading stopped there ("FILE:
    // why"), one line each. Taken once.
    virtual std::vector<std::string> take_read_warnings() { return {}; }

    // Records that reading skipped as damaged since the last call while the search went on (a
    // record that cannot be decoded, the records after a chunk's budget ran out), one line per
    // file however many ("FILE: 13 records skipped in chunk 4 at file offset 0x41000 (why)").
    // Taken once.
    virtual std::vector<std::string> take_skipped_records() { return {}; }
};

// The event-log platform of this build: the live Windows event log on Windows, the offline log
// store elsewhere. The store's folder is `chosen_store_dir` when not empty (a command-line
// argument), else RAVELSTONE_LOG_STORE when set, else `default_store_dir`; a path that names a
// log file opens that file alone. Null when this build
// has no event-log platform at all.
std::shared_ptr<EventPlatform> make_event_platform(const std::string& default_store_dir,
                                                   const std::string& chosen_store_dir);

// A platform over collected logs, on every build (Windows included): one folder and its
// subfolders (with its accounts.txt), or one or more `.evtx` / `.xml` files. Never null; what
// cannot be read shows in its logs_overview(). Paths are UTF-8.
std::shared_ptr<EventPlatform> open_collected_logs(const std::vector<std::string>& paths);

// Whether this build reads the machine's live event logs (make_event_platform on Windows).
bool has_live_logs();

// The folder that make_event_platform's store reads for the same arguments; nothing when this
// build reads the live event log or has no event-log platform.
std::optional<std::string> event_store_folder(const std::string& default_store_dir,
                                              const std::string& chosen_store_dir);

}  // namespace ravelstone::platform
