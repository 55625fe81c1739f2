/*
 * Plays back scripted classic logs, channels and channel lists through the event platform
 * interfaces, and keeps count of what callers ask for. The setters fill one shared State; an open
 * copies its script out of that State into a new handle, so a script changed later reaches only
 * later opens. Handles hold the State through a shared_ptr and write their counts back to it, and
 * the observers return copies of those counts. One mutex guards the State, and since building or
 * destroying a handle takes it too, no handle may be made or released while it is held.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <mutex>

namespace ravelstone::test_support {

// What the platform and its handles share. The members down to read_hook are the script, those
// from opens on record what callers did; they are read and written under mutex, which is not
// recursive.
struct FakePlatform::State {
    mutable std::mutex mutex;

    std::map<std::string, FakeClassicLog> classic_logs;
    std::map<std::string, std::string> accounts;
    std::map<std::string, FakeChannel> channels;
    std::vector<std::string> channel_paths;
    std::optional<std::size_t> enum_fail_at;
    std::optional<std::string> enum_open_error;
    std::function<void(const std::string&, std::size_t)> read_hook;

    std::vector<std::pair<std::string, std::string>> opens;
    std::map<std::string, std::size_t> reads;
    std::map<std::string, std::vector<std::uint32_t>> content_lookups;
    std::vector<std::string> lookups;
    std::vector<std::pair<std::string, std::string>> queries;
    std::vector<std::size_t> fetch_sizes;
    std::size_t renders = 0;
    std::size_t delivered = 0;
    std::size_t enum_steps = 0;
    int open_handles = 0;
};

namespace {

using State = FakePlatform::State;

// Counts itself among the open handles for as long as it lives.
class Tracked {
public:
    explicit Tracked(std::shared_ptr<State> state) : state_(std::move(state)) {
        const std::lock_guard lock(state_->mutex);
        ++state_->open_handles;
    }
    // The lock ends with the body, before the state_ member lets go of the State, so the mutex
    // outlives its last use even when this handle is the last owner.
    ~Tracked() {
        const std::lock_guard lock(state_->mutex);
        --state_->open_handles;
    }
    // A copy would count down at its end without ever having counted up, so copying is ruled out.
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

protected:
    std::shared_ptr<State> state_;
};

class FakeLog final : public platform::ClassicLog, Tracked {
public:
    FakeLog(std::shared_ptr<State> state, std::string name, FakeClassicLog script)
        : Tracked(std::move(state)), name_(std::move(name)), script_(std::move(script)) {}

    // Reads are numbered from 0 within this open, failed ones included. A failed read uses up its
    // batch: with three batches and fail_at_read 1, the reads give batch 0, a failure, batch 2,
    // and then the end of the log on each further read.
    platform::ReadBatch read_next() override {
        const std::size_t index = next_++;
        std::function<void(const std::string&, std::size_t)> hook;
        {
            const std::lock_guard lock(state_->mutex);
            ++state_->reads[name_];
            hook = state_->read_hook;
        }
        // Called without the lock, so that the hook can use the platform's observers and setters;
        // they take the same mutex, which one thread must not lock twice.
        if (hook) {
            hook(name_, index);
        }
        platform::ReadBatch batch;
        if (script_.fail_at_read && *script_.fail_at_read == index) {
            batch.outcome = platform::ReadOutcome::Failed;
            batch.error = script_.read_error;
        } else if (index < script_.batches.size()) {
            batch.outcome = platform::ReadOutcome::Records;
            batch.records = script_.batches[index];
        } else {
            batch.outcome = platform::ReadOutcome::EndOfLog;
        }
        return batch;
    }

    // A record that brings its XML is left to the base class and is not noted as a lookup. For the
    // others the number is noted before the answer is chosen, content_error wins over channel_xml,
    // and a number without an entry sets neither XML nor error.
    platform::RecordContent record_content(platform::ClassicRecord& record) override {
        if (!record.xml.empty()) {
            return ClassicLog::record_content(record);
        }
        {
            const std::lock_guard lock(state_->mutex);
            state_->content_lookups[name_].push_back(record.record_number);
        }
        platform::RecordContent told;
        if (script_.content_error) {
            told.error = *script_.content_error;
        } else if (const auto it = script_.channel_xml.find(record.record_number);
                   it != script_.channel_xml.end()) {
            told.xml = it->second;
        }
        return told;
    }

private:
    // The name the caller asked for, even when the script is the one set for Application.
    std::string name_;
    FakeClassicLog script_;
    std::size_t next_ = 0;
};

// One open result set: its script, where it stands and how many renders it has made.
struct Cursor {
    // The cursor is shared by the query and its events, so that an event can still be rendered
    // after its query is gone and renders are numbered across the whole result set.
    FakeChannel script;
    std::size_t batch = 0;
    std::size_t offset = 0;  // within the current batch
    std::size_t fetches = 0;
    std::size_t renders = 0;
};

class FakeEvent final : public platform::ChannelEvent, Tracked {
public:
    FakeEvent(std::shared_ptr<State> state, std::shared_ptr<Cursor> cursor, std::string xml)
        : Tracked(std::move(state)), cursor_(std::move(cursor)), xml_(std::move(xml)) {}

    platform::RenderResult render_xml() override {
        {
            const std::lock_guard lock(state_->mutex);
            ++state_->renders;
        }
        // The number goes by the order of render calls within the query, not by the event's place.
        // The one failure uses up its number, so rendering the same event again succeeds.
        const std::size_t index = cursor_->renders++;
        platform::RenderResult result;
        if (cursor_->script.fail_at_render && *cursor_->script.fail_at_render == index) {
            result.error = cursor_->script.render_error;
            return result;
        }
        result.ok = true;
        result.xml = xml_;
        return result;
    }

private:
    std::shared_ptr<Cursor> cursor_;
    std::string xml_;
};

class FakeQuery final : public platform::ChannelQuery, Tracked {
public:
    FakeQuery(std::shared_ptr<State> state, FakeChannel script)
        : Tracked(std::move(state)), cursor_(std::make_shared<Cursor>()) {
        cursor_->script = std::move(script);
    }

    // A failed fetch leaves the position alone, so the next one delivers the events it would have.
    // A fetch stays within one batch: with batches {a, b, c} and {d} and max_events 2, the fetches
    // give a and b, then c, then d, then the end.
    platform::NextBatch next(std::size_t max_events) override {
        {
            const std::lock_guard lock(state_->mutex);
            state_->fetch_sizes.push_back(max_events);
        }
        platform::NextBatch batch;
        const std::size_t index = cursor_->fetches++;
        const FakeChannel& script = cursor_->script;
        if (script.fail_at_next && *script.fail_at_next == index) {
            batch.outcome = platform::NextOutcome::Failed;
            batch.error = script.next_error;
            return batch;
        }
        // Steps over a used-up batch and any empty ones after it, so that source below has at
        // least one event left and the subtraction cannot wrap around.
        while (cursor_->batch < script.batches.size() &&
               cursor_->offset >= script.batches[cursor_->batch].size()) {
            ++cursor_->batch;
            cursor_->offset = 0;
        }
        if (cursor_->batch >= script.batches.size()) {
            batch.outcome = platform::NextOutcome::End;
            return batch;
        }
        const std::vector<std::string>& source = script.batches[cursor_->batch];
        const std::size_t take = std::min(max_events, source.size() - cursor_->offset);
        batch.outcome = platform::NextOutcome::Events;
        for (std::size_t i = 0; i < take; ++i) {
            batch.events.push_back(
                std::make_unique<FakeEvent>(state_, cursor_, source[cursor_->offset + i]));
        }
        cursor_->offset += take;
        // Taken only after the events are made: each FakeEvent locks the same mutex in Tracked's
        // constructor, so holding it over the loop would lock it twice on one thread.
        const std::lock_guard lock(state_->mutex);
        state_->delivered += take;
        return batch;
    }

private:
    std::shared_ptr<Cursor> cursor_;
};

class FakeEnum final : public platform::ChannelEnum, Tracked {
public:
    FakeEnum(std::shared_ptr<State> state, std::vector<std::string> paths,
             std::optional<std::size_t> fail_at)
        : Tracked(std::move(state)), paths_(std::move(paths)), fail_at_(fail_at) {}

    platform::EnumStep next() override {
        {
            const std::lock_guard lock(state_->mutex);
            ++state_->enum_steps;
        }
        const std::size_t index = next_++;
        platform::EnumStep step;
        // The failing step takes the place of its path: with paths A, B, C and fail_at 1, the
        // steps give A, a failure, C and then the end.
        if (fail_at_ && *fail_at_ == index) {
            step.outcome = platform::EnumOutcome::Failed;
            step.error = "The handle is invalid.";
        } else if (index < paths_.size()) {
            step.outcome = platform::EnumOutcome::Path;
            step.path = paths_[index];
        } else {
            step.outcome = platform::EnumOutcome::End;
        }
        return step;
    }

private:
    std::vector<std::string> paths_;
    std::optional<std::size_t> fail_at_;
    std::size_t next_ = 0;
};

}  // namespace

FakePlatform::FakePlatform() : state_(std::make_shared<State>()) {}
FakePlatform::~FakePlatform() = default;

void FakePlatform::set_classic_log(const std::string& name, FakeClassicLog log) {
    const std::lock_guard lock(state_->mutex);
    state_->classic_logs[name] = std::move(log);
}

void FakePlatform::set_account(const std::string& sid, const std::string& name) {
    const std::lock_guard lock(state_->mutex);
    state_->accounts[sid] = name;
}

void FakePlatform::set_channel(const std::string& path, FakeChannel channel) {
    const std::lock_guard lock(state_->mutex);
    state_->channels[path] = std::move(channel);
}

void FakePlatform::set_channel_paths(std::vector<std::string> paths,
                                     std::optional<std::size_t> fail_at_step) {
    const std::lock_guard lock(state_->mutex);
    state_->channel_paths = std::move(paths);
    state_->enum_fail_at = fail_at_step;
}

void FakePlatform::fail_channel_enum_open(std::string error) {
    const std::lock_guard lock(state_->mutex);
    state_->enum_open_error = std::move(error);
}

void FakePlatform::on_classic_read(std::function<void(const std::string&, std::size_t)> hook) {
    const std::lock_guard lock(state_->mutex);
    state_->read_hook = std::move(hook);
}

std::vector<std::pair<std::string, std::string>> FakePlatform::classic_opens() const {
    const std::lock_guard lock(state_->mutex);
    return state_->opens;
}

std::size_t FakePlatform::classic_reads(const std::string& name) const {
    const std::lock_guard lock(state_->mutex);
    // Uses find rather than operator[], which would add an entry for a name that was never read.
    const auto found = state_->reads.find(name);
    return found == state_->reads.end() ? 0 : found->second;
}

std::vector<std::uint32_t> FakePlatform::content_lookups(const std::string& name) const {
    const std::lock_guard lock(state_->mutex);
    const auto it = state_->content_lookups.find(name);
    return it == state_->content_lookups.end() ? std::vector<std::uint32_t>() : it->second;
}

std::vector<std::string> FakePlatform::account_lookups() const {
    const std::lock_guard lock(state_->mutex);
    return state_->lookups;
}

std::vector<std::pair<std::string, std::string>> FakePlatform::channel_queries() const {
    const std::lock_guard lock(state_->mutex);
    return state_->queries;
}

std::vector<std::size_t> FakePlatform::fetch_sizes() const {
    const std::lock_guard lock(state_->mutex);
    return state_->fetch_sizes;
}

std::size_t FakePlatform::renders() const {
    const std::lock_guard lock(state_->mutex);
    return state_->renders;
}

std::size_t FakePlatform::events_delivered() const {
    const std::lock_guard lock(state_->mutex);
    return state_->delivered;
}

std::size_t FakePlatform::enum_steps() const {
    const std::lock_guard lock(state_->mutex);
    return state_->enum_steps;
}

int FakePlatform::open_handles() const {
    const std::lock_guard lock(state_->mutex);
    return state_->open_handles;
}

// The open is noted before the script is looked up, so failed opens show in classic_opens as well.
// The script is copied out and the lock released before FakeLog is made, because Tracked's
// constructor takes the lock.
platform::OpenClassicResult FakePlatform::open_classic_log(const std::string& server,
                                                           const std::string& name) {
    FakeClassicLog script;
    {
        const std::lock_guard lock(state_->mutex);
        state_->opens.emplace_back(server, name);
        auto found = state_->classic_logs.find(name);
        if (found == state_->classic_logs.end()) {
            found = state_->classic_logs.find("Application");
        }
        if (found == state_->classic_logs.end()) {
            return {nullptr, "The system cannot find the file specified."};
        }
        script = found->second;
    }
    // Checked on the chosen script, so an open that fell back to Application fails with
    // Application's error.
    if (script.open_error) {
        return {nullptr, *script.open_error};
    }
    return {std::make_unique<FakeLog>(state_, name, std::move(script)), {}};
}

std::optional<std::string> FakePlatform::lookup_account_name(const std::string& sid) {
    const std::lock_guard lock(state_->mutex);
    // Noted for unknown and repeated sids too, so a test can see whether a caller asks again for a
    // name it already had.
    state_->lookups.push_back(sid);
    const auto found = state_->accounts.find(sid);
    if (found == state_->accounts.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The xpath is only noted, not evaluated: the events come as scripted whatever it says. The path
// has to equal that of a script, with no fallback as for classic logs.
platform::QueryResult FakePlatform::query_channel(const std::string& path,
                                                  const std::string& xpath) {
    FakeChannel script;
    {
        const std::lock_guard lock(state_->mutex);
        state_->queries.emplace_back(path, xpath);
        const auto found = state_->channels.find(path);
        if (found == state_->channels.end()) {
            return {nullptr, platform::QueryError::ChannelNotFound,
                    "The specified channel could not be found."};
        }
        script = found->second;
    }
    return {std::make_unique<FakeQuery>(state_, std::move(script)), platform::QueryError::None, {}};
}

platform::OpenEnumResult FakePlatform::open_channel_enum() {
    std::vector<std::string> paths;
    std::optional<std::size_t> fail_at;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->enum_open_error) {
            return {nullptr, *state_->enum_open_error};
        }
        paths = state_->channel_paths;
        fail_at = state_->enum_fail_at;
    }
    return {std::make_unique<FakeEnum>(state_, std::move(paths), fail_at), {}};
}

platform::ClassicRecord classic_record(std::int64_t time_generated, std::uint32_t event_id,
                                       std::uint16_t event_type, const std::string& source,
                                       std::vector<std::string> strings,
                                       std::optional<std::string> user_sid) {
    // record_number and xml stay at their defaults; a test that looks up content by number has to
    // set the number afterwards.
    platform::ClassicRecord record;
    record.time_generated = time_generated;
    record.event_type = event_type;
    record.event_id = event_id;
    record.source = source;
    record.strings = std::move(strings);
    record.user_sid = std::move(user_sid);
    return record;
}

}  // namespace ravelstone::test_support
