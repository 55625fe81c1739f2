/*
 * Serves event-log opens, channel queries, channel enumeration and an overview of the logs from
 * files on disk. Opening, querying and enumerating all begin with a fresh scan of the paths, which
 * is then grouped into channels. For an open or a query, the files of the channel asked for are
 * opened side by side, each cursor is labelled with its file, and several cursors are merged into
 * one that the returned handle owns. What the cursors meet while reading collects in a shared
 * warnings object, which the caller drains afterwards. Labels are shared between scans and worker
 * threads under one mutex.
 */
#include "platform/offline/offline_store.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "platform/offline/account_directory.h"
#include "platform/offline/channel_cursor.h"
#include "platform/offline/event_query.h"
#include "platform/offline/log_channel.h"
#include "platform/offline/log_file.h"
#include "platform/offline/log_file_cache.h"
#include "platform/offline/merged_cursor.h"
#include "platform/offline/offline_handles.h"
#include "platform/offline/parallel_for.h"
#include "platform/offline/read_warnings.h"
#include "platform/offline/store_folder.h"
#include "platform/trace.h"

namespace ravelstone::platform {

using namespace offline;

namespace {

// An empty server name means this machine. Names go through channel_key first, so they compare by
// the same rule as channel names.
bool is_local_machine(const std::string& server) {
    const std::string name = channel_key(server);
    return name.empty() || name == "." || name == "localhost" || name == "127.0.0.1" ||
           name == "::1";
}

// A tick is 100 ns, so one second after the clock's epoch is 10,000,000 ticks.
Ticks now_ticks() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
}

std::int64_t ticks_to_ms(Ticks ticks) {
    constexpr Ticks kPerMs = kTicksPerSecond / 1000;
    // Rounded down, before the epoch too: C++ division cuts towards zero, so a negative remainder
    // takes one more off. At 10,000 ticks a millisecond, -15,000 divides to -1 and becomes -2.
    return ticks / kPerMs - (ticks % kPerMs < 0 ? 1 : 0);
}

// Rounded up: a range ending at this millisecond still holds an event within it.
std::int64_t ticks_to_ms_up(Ticks ticks) {
    constexpr Ticks kPerMs = kTicksPerSecond / 1000;
    // Division already rounds negative values up, so only a positive remainder adds one: 15,000
    // ticks give 2, and -15,000 give -1.
    return ticks / kPerMs + (ticks % kPerMs > 0 ? 1 : 0);
}

// The path of a file found in `folder`, from below the folder (the separators between dropped).
std::string below(const std::string& folder, const std::string& file) {
    // Takes for granted that `file` begins with `folder`, and compares nothing: "logs" and
    // "logs/a/b.evtx" give "a/b.evtx".
    std::size_t at = folder.size();
    while (at < file.size() && (file[at] == '/' || file[at] == '\\')) {
        ++at;
    }
    // substr throws when it starts past the end, so a path shorter than the folder's gives an
    // empty name instead.
    return file.substr(std::min(at, file.size()));
}

// Each event of a file carries the file's name, shared by all of them; a failed read names the
// file too, and is kept as a warning for the reader: the file's reading stops there. A record
// skipped as damaged is kept for the reader too, once however often the event is read.
class LabelledCursor final : public LogCursor {
public:
    LabelledCursor(std::unique_ptr<LogCursor> events, std::shared_ptr<const std::string> label,
                   std::shared_ptr<ReadWarnings> warnings)
        : events_(std::move(events)), label_(std::move(label)), warnings_(std::move(warnings)) {}

    bool valid() const override { return events_->valid(); }
    void next() override {
        events_->next();
        // The next event may be damaged as well, and has to be counted in its own right.
        skip_told_ = false;
    }
    Ticks time_hint() override { return events_->time_hint(); }
    ReadStatus read(std::string& xml, std::string& error) override {
        const ReadStatus status = events_->read(xml, error);
        // The same event can be read more than once, and ReadWarnings counts every call as a
        // record. The error is passed without the label, since ReadWarnings keys its entries by
        // file and strips a leading place from the reason.
        if (status == ReadStatus::Skip && !skip_told_) {
            skip_told_ = true;
            warnings_->skipped(*label_, events_->place(), error);
        }
        if (status == ReadStatus::Fail) {
            // Once cursors are merged, the message alone would not tell which file failed, so the
            // name goes in here. A skip's error stays as it is for the caller.
            error = *label_ + ": " + error;
            if (!warned_) {
                warned_ = true;
                warnings_->add(error);
            }
        }
        return status;
    }
    void set_filter(std::shared_ptr<const EventFilter> filter) override {
        events_->set_filter(std::move(filter));
    }
    std::shared_ptr<const std::string> file_label() const override { return label_; }
    std::string place() const override { return events_->place(); }

private:
    std::unique_ptr<LogCursor> events_;
    std::shared_ptr<const std::string> label_;
    std::shared_ptr<ReadWarnings> warnings_;
    // Not reset by next(), unlike skip_told_: a cursor warns of a failed read once in its life.
    bool warned_ = false;
    bool skip_told_ = false;  // the current event's skip is kept already
};

}  // namespace

OfflineLogStore::OfflineLogStore(std::string folder)
    : OfflineLogStore(std::vector<std::string>{std::move(folder)}) {}

// Members are initialised in the order the class declares them, so paths_ must stay declared
// before accounts_, which reads its first path. The parameter has been moved from by then.
OfflineLogStore::OfflineLogStore(std::vector<std::string> paths)
    : paths_(std::move(paths)),
      warnings_(std::make_shared<ReadWarnings>()),
      files_(std::make_unique<LogFileCache>()),
      accounts_(std::make_unique<AccountDirectory>(
          paths_.empty() ? std::string() : StoreFolder(paths_.front()).path_of("accounts.txt"))) {}

// Defined here because the header only forward-declares the types the unique_ptr members own, and
// deleting them needs the full types.
OfflineLogStore::~OfflineLogStore() = default;

// Looks at the disk on each call. A path that fails does not stop the others: their files are
// still listed, and the failure is noted beside them. A missing path leaves `ok` true, so
// enumeration sees an empty machine and not an error.
OfflineLogStore::Listing OfflineLogStore::list() {
    namespace fs = std::filesystem;
    Listing listing;
    const auto fail = [&listing](LogsOverview::State state, std::string error) {
        // The first failure sets both state and message; later ones change neither.
        if (listing.problem == LogsOverview::State::Ready) {
            listing.problem = state;
            listing.error = std::move(error);
        }
    };
    struct Found {
        std::string path;
        std::string label;
        bool alone;
    };
    std::vector<Found> found;
    for (const std::string& path : paths_) {
        std::error_code error;
        const fs::file_status status = fs::status(path_from_utf8(path), error);
        // Tested before the error code, which may be set for a missing file as well and would make
        // it look unreadable.
        if (status.type() == fs::file_type::not_found || path.empty()) {
            fail(LogsOverview::State::Missing, path + ": no such file or folder");
        } else if (error) {
            fail(LogsOverview::State::Unreadable, path + ": " + error.message());
        } else if (fs::is_directory(status)) {
            StoreFolder::Listing in_folder = StoreFolder(path).log_files();
            if (!in_folder.ok) {
                listing.ok = false;
                fail(LogsOverview::State::Unreadable, in_folder.error);
            }
            // Files the folder did give are used even when its listing failed.
            for (std::string& file : in_folder.files) {
                // The label has to be made before the path is moved away on the next line.
                std::string label = below(path, file);
                found.push_back({std::move(file), std::move(label), false});
            }
        } else if (fs::is_regular_file(status)) {
            found.push_back({path, path, true});
        } else {
            fail(LogsOverview::State::Unreadable, path + ": not a regular file or folder");
        }
    }
    // Sorting puts equal paths next to each other, and a stable sort keeps them in the order the
    // paths were given. When a folder and a file path both yield "logs/a.evtx", the one given
    // first decides its label and whether it counts as opened alone.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.path < b.path; });
    // Taken after the disk has been read, and held until the new map is in place, so label_of sees
    // either the old labels or the new ones.
    std::lock_guard lock(labels_mutex_);
    std::map<std::string, Label> labels;
    for (Found& file : found) {
        if (!listing.files.empty() && listing.files.back() == file.path) {
            continue;  // named twice
        }
        auto known = labels_.find(file.path);
        // An unchanged label keeps its object, so events read before and after a rescan share one
        // string.
        Label label = known != labels_.end() && *known->second == file.label
                          ? known->second
                          : std::make_shared<const std::string>(file.label);
        // Must come before the path is moved into the listing. `files` and `opened_alone` grow
        // together, so that one index serves both.
        labels.emplace(file.path, std::move(label));
        listing.files.push_back(std::move(file.path));
        listing.opened_alone.push_back(file.alone);
    }
    // Labels of files that are gone leave the map here; cursors still reading them hold their own
    // reference.
    labels_ = std::move(labels);
    return listing;
}

OfflineLogStore::Label OfflineLogStore::label_of(const std::string& file) {
    // open_files calls this from several threads at once. A file that a later scan has dropped
    // from the map gets its full path as a label, which is not stored.
    std::lock_guard lock(labels_mutex_);
    const auto known = labels_.find(file);
    return known == labels_.end() ? std::make_shared<const std::string>(file) : known->second;
}

OfflineLogStore::Catalogue OfflineLogStore::catalogue() {
    Listing listing = list();
    Catalogue catalogue;
    // A folder that cannot be listed marks the catalogue as failed, but channels from the files
    // that were found are still filled in.
    catalogue.ok = listing.ok;
    if (!listing.ok) {
        catalogue.error = std::move(listing.error);
    }
    files_->keep_only(listing.files);
    // Sized beforehand so that each thread writes only its own slot: no lock is needed, and the
    // results stay in path order whichever thread ends first.
    std::vector<LogFileCache::FileChannels> named(listing.files.size());
    parallel_for(listing.files.size(),
                 [&](std::size_t i) { named[i] = files_->channels_of(listing.files[i]); });
    // Files come sorted by path, so each channel takes its name from its first file.
    std::map<std::string, Channel> by_key;
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
        const std::vector<std::string>& names = named[i].names;
        for (std::size_t k = 0; k < names.size(); ++k) {
            Channel& channel = by_key[channel_key(names[k])];
            if (channel.members.empty()) {
                channel.name = names[k];
            }
            // A file naming channels A and B becomes a member of both, with `wanted` 0 under A and
            // 1 under B.
            channel.members.push_back({listing.files[i], names, k});
            channel.listed = channel.listed || named[i].is_log;
        }
    }
    for (auto& [key, channel] : by_key) {
        catalogue.channels.push_back(std::move(channel));
    }
    // The map was ordered by key, which need not be the order of the names shown.
    std::sort(catalogue.channels.begin(), catalogue.channels.end(),
              [](const Channel& a, const Channel& b) { return a.name < b.name; });
    return catalogue;
}

std::vector<OfflineLogStore::Member> OfflineLogStore::files_of(const std::string& channel) {
    // A NUL would cut a name short and name another channel.
    if (channel.empty() || channel.find('\0') != std::string::npos) {
        return {};
    }
    const std::string key = channel_key(channel);
    // The loop's range keeps the temporary catalogue alive until the loop ends, so the members can
    // be moved out of it.
    for (Channel& found : catalogue().channels) {
        if (channel_key(found.name) == key) {
            return std::move(found.members);
        }
    }
    return {};
}

OfflineLogStore::Opened OfflineLogStore::open_files(const std::vector<Member>& files) {
    // Each cursor reads its file's newest chunk as it starts: over many files, side by side.
    std::vector<std::unique_ptr<LogCursor>> started(files.size());
    std::vector<std::string> errors(files.size());
    parallel_for(files.size(), [&](std::size_t i) {
        const Member& member = files[i];
        const LogFileCache::Opened opened = files_->open(member.file);
        if (opened.file) {
            // Labelled before any merging, while the cursor still stands for one file.
            started[i] = std::make_unique<LabelledCursor>(opened.file->newest_first(),
                                                          label_of(member.file), warnings_);
            // A file of one channel has nothing to separate, so it is read without the extra
            // cursor.
            if (member.channels.size() > 1) {
                started[i] = std::make_unique<ChannelCursor>(std::move(started[i]), member.channels,
                                                             member.wanted);
            }
        } else {
            errors[i] = opened.error;
        }
    });
    std::vector<std::unique_ptr<LogCursor>> cursors;
    std::string error;
    // Gathered in member order, not in the order the threads finished: where files hold the same
    // event, the first by path is the one read.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (started[i]) {
            cursors.push_back(std::move(started[i]));
            continue;
        }
        // One unreadable file leaves the others of its channel readable.
        dprint("[WARN] Log file unreadable:", errors[i]);
        if (error.empty()) {
            error = errors[i];
        }
    }
    // The error is that of the first failing file by path. It reaches the caller only when no file
    // opened; otherwise the failures are just traced.
    if (cursors.empty()) {
        return {nullptr, error};
    }
    if (cursors.size() == 1) {
        return {std::move(cursors.front()), {}};
    }
    // A log held in several files (collected twice, a backup beside it) reads as one.
    auto merged = std::make_unique<MergedCursor>(std::move(cursors));
    merged->keep_copies(false);
    return {std::move(merged), {}};
}

OpenClassicResult OfflineLogStore::open_classic_log(const std::string& server,
                                                    const std::string& name) {
    if (!is_local_machine(server)) {
        return {nullptr, "the offline log store has no remote server " + server};
    }
    // Like the event log service, an unknown name opens Application.
    auto files = files_of(name);
    if (files.empty()) {
        files = files_of("Application");
    }
    if (files.empty()) {
        return {nullptr, "the collected logs have neither " + name + " nor Application"};
    }
    // Application stands in for an unknown name only. A known channel whose files all fail to open
    // returns their error.
    Opened opened = open_files(files);
    if (!opened.cursor) {
        return {nullptr, opened.error};
    }
    return {std::make_unique<OfflineClassicLog>(std::move(opened.cursor)), {}};
}

std::optional<std::string> OfflineLogStore::lookup_account_name(const std::string& sid) {
    return accounts_->lookup(sid);
}

QueryResult OfflineLogStore::query_channel(const std::string& path, const std::string& xpath) {
    // The query is parsed before the disk is touched, so a bad query is reported as such even when
    // the channel does not exist either.
    auto parsed = EventQuery::parse(xpath, now_ticks());
    if (!parsed.query) {
        return {nullptr, QueryError::InvalidQuery, "invalid query: " + parsed.error};
    }
    const auto files = files_of(path);
    // Unlike a classic open, a query for an unknown channel fails and does not turn to
    // Application.
    if (files.empty()) {
        return {nullptr, QueryError::ChannelNotFound, "the channel " + path + " was not found"};
    }
    Opened opened = open_files(files);
    if (!opened.cursor) {
        return {nullptr, QueryError::Other, opened.error};
    }
    return {
        std::make_unique<OfflineChannelQuery>(std::move(opened.cursor), std::move(parsed.query)),
        QueryError::None,
        {}};
}

OpenEnumResult OfflineLogStore::open_channel_enum() {
    Catalogue listing = catalogue();
    // One folder that cannot be listed fails the whole enumeration, even if other paths gave
    // channels.
    if (!listing.ok) {
        return {nullptr, listing.error};
    }
    // The names are copied, so the enumeration keeps to this scan whatever happens to the files
    // later.
    std::vector<std::string> names;
    for (const Channel& channel : listing.channels) {
        if (channel.listed) {
            names.push_back(channel.name);
        }
    }
    return {std::make_unique<OfflineChannelEnum>(std::move(names)), {}};
}

std::optional<LogsOverview> OfflineLogStore::logs_overview() {
    LogsOverview overview;
    overview.paths = paths_;
    const Listing listing = list();
    // Any path that fails ends the overview before a single file is summarised.
    if (listing.problem != LogsOverview::State::Ready) {
        overview.state = listing.problem;
        overview.error = listing.error;
        return overview;
    }
    files_->keep_only(listing.files);
    std::optional<Ticks> oldest;
    std::optional<Ticks> newest;
    std::vector<LogSummary> summaries(listing.files.size());
    parallel_for(listing.files.size(),
                 [&](std::size_t i) { summaries[i] = files_->summary(listing.files[i]); });
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
        const std::string& file = listing.files[i];
        const LogSummary& summary = summaries[i];
        if (!summary.unreadable.empty()) {
            // A file the user named by its own path makes the whole overview unreadable; one found
            // in a folder is only listed as damaged, and the rest go on.
            if (listing.opened_alone[i]) {
                overview.state = LogsOverview::State::Unreadable;
                overview.error = summary.unreadable;
                return overview;
            }
            overview.damaged.push_back({*label_of(file), "cannot be read"});
            continue;
        }
        // Files that are no event log are not counted, yet their damage and times are still taken
        // in below.
        overview.files += summary.is_log ? 1 : 0;
        if (!summary.damage.empty()) {
            overview.damaged.push_back({*label_of(file), summary.damage});
        }
        if (summary.oldest) {
            oldest = oldest ? std::min(*oldest, *summary.oldest) : *summary.oldest;
        }
        if (summary.newest) {
            newest = newest ? std::max(*newest, *summary.newest) : *summary.newest;
        }
    }
    // Damaged files may be listed even when the state is NoLogs.
    overview.state = overview.files == 0 ? LogsOverview::State::NoLogs : LogsOverview::State::Ready;
    if (oldest && newest) {
        // Rounded outwards so the range covers every event: at 10,000 ticks a millisecond, 15,000
        // to 25,000 ticks become 1 to 3 ms.
        overview.oldest_ms = ticks_to_ms(*oldest);
        overview.newest_ms = ticks_to_ms_up(*newest);
    }
    return overview;
}

std::vector<std::string> OfflineLogStore::take_read_warnings() {
    // Taking empties the list, so a second call returns only what has been added since.
    return warnings_->take();
}

std::vector<std::string> OfflineLogStore::take_skipped_records() {
    return warnings_->take_skipped();
}

std::size_t OfflineLogStore::index_builds() const {
    return files_->builds();
}

}  // namespace ravelstone::platform
