#include "platform/offline/file_pool.h"

#include <atomic>
#include <list>
#include <mutex>

namespace ravelstone::platform::offline {

struct PooledFile::State {
    std::string path;
    FileIdentity identity;
    std::unique_ptr<ReadOnlyFile> file;  // null while closed
    std::size_t readers = 0;             // reads running on `file`
    std::list<State*>::iterator place;   // in the pool's list while `file` is open
    // Set once a read found the file no longer the one first opened; it then reads nothing.
    std::atomic<bool> changed{false};
};

namespace {

// Whether `now` is the version of the file `then` was taken of: the same file, size and times.
// The change time catches a writer that restores the modification time.
bool same_version(const FileIdentity& now, const FileIdentity& then) {
    return now.volume == then.volume && now.file == then.file && now.size == then.size &&
           now.modified_ns == then.modified_ns && now.changed_ns == then.changed_ns;
}

// The open files of the process, most recently read first. One lock guards the list and every
// state's `file`, `readers` and `place`; reads themselves run outside it.
class Pool final {
public:
    // Never destroyed: files may be closed by static objects' destructors after it.
    static Pool& instance() {
        static Pool* const pool = new Pool();
        return *pool;
    }

    void adopt(PooledFile::State& state, std::unique_ptr<ReadOnlyFile> file) {
        std::lock_guard lock(mutex_);
        make_room();
        state.file = std::move(file);
        open_.push_front(&state);
        state.place = open_.begin();
    }

    // The state's file, opened again when it was closed; null when it cannot be, or when what
    // the path now names is another file or another version of it. The caller releases it.
    const ReadOnlyFile* acquire(PooledFile::State& state) {
        std::lock_guard lock(mutex_);
        if (state.changed.load(std::memory_order_relaxed)) {
            return nullptr;
        }
        if (state.file) {
            open_.splice(open_.begin(), open_, state.place);
        } else {
            // Opened with the lock held, so that two readers of one file never both open it.
            make_room();
            auto opened = ReadOnlyFile::open(state.path);
            if (!opened.file) {
                return nullptr;
            }
            if (!same_version(opened.file->identity(), state.identity)) {
                state.changed.store(true, std::memory_order_relaxed);
                return nullptr;
            }
            state.file = std::move(opened.file);
            open_.push_front(&state);
            state.place = open_.begin();
        }
        ++state.readers;
        return state.file.get();
    }

    void release(PooledFile::State& state) {
        std::lock_guard lock(mutex_);
        --state.readers;
    }

    void forget(PooledFile::State& state) {
        std::lock_guard lock(mutex_);
        if (state.file) {
            open_.erase(state.place);
            state.file.reset();
        }
    }

    std::size_t open_count() {
        std::lock_guard lock(mutex_);
        return open_.size();
    }

private:
    // Closes the least recently read files no one is reading until one more may open. When
    // every open file is being read, the pool goes over its bound for as long as those reads
    // last.
    void make_room() {
        for (auto it = open_.end(); open_.size() >= kPoolDescriptors && it != open_.begin();) {
            --it;
            PooledFile::State& state = **it;
            if (state.readers == 0) {
                state.file.reset();
                it = open_.erase(it);
            }
        }
    }

    std::mutex mutex_;
    std::list<PooledFile::State*> open_;
};

// One read on the state's file, released on every path.
class Reading final {
public:
    explicit Reading(PooledFile::State& state)
        : state_(state), file_(Pool::instance().acquire(state)) {}
    ~Reading() {
        if (file_) {
            Pool::instance().release(state_);
        }
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    const ReadOnlyFile* file() const { return file_; }

private:
    PooledFile::State& state_;
    const ReadOnlyFile* file_;
};

}  // namespace

PooledFile::Opened PooledFile::open(const std::string& path) {
    auto opened = ReadOnlyFile::open(path);
    if (!opened.file) {
        return {nullptr, opened.failure, std::move(opened.error)};
    }
    auto state = std::make_unique<State>();
    state->path = path;
    state->identity = opened.file->identity();
    Pool::instance().adopt(*state, std::move(opened.file));
    return {std::unique_ptr<PooledFile>(new PooledFile(std::move(state))), OpenFailure::None, {}};
}

PooledFile::PooledFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

PooledFile::~PooledFile() {
    Pool::instance().forget(*state_);
}

const std::string& PooledFile::path() const {
    return state_->path;
}

const FileIdentity& PooledFile::identity() const {
    return state_->identity;
}

std::size_t PooledFile::read_at(std::uint64_t offset, void* out, std::size_t n) const {
    const Reading reading(*state_);
    if (!reading.file()) {
        return 0;
    }
    const std::size_t got = reading.file()->read_at(offset, out, n);
    // Asked after the read: bytes of a version written meanwhile show in its times or size, and
    // are dropped rather than mixed with what was learnt of the first one.
    const std::optional<FileIdentity> now = reading.file()->identity_now();
    if (now && !same_version(*now, state_->identity)) {
        state_->changed.store(true, std::memory_order_relaxed);
        return 0;
    }
    return got;
}

bool PooledFile::changed() const {
    return state_->changed.load(std::memory_order_relaxed);
}

std::uint64_t PooledFile::next_data(std::uint64_t offset) const {
    const Reading reading(*state_);
    return reading.file() ? reading.file()->next_data(offset) : offset;
}

std::size_t PooledFile::open_in_pool() {
    return Pool::instance().open_count();
}

}  // namespace ravelstone::platform::offline
