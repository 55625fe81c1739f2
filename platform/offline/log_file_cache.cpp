#include "platform/offline/log_file_cache.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/offline/evtx_log.h"
#include "platform/offline/file_stamp.h"
#include "platform/offline/log_channel.h"
#include "platform/offline/xml_log.h"

namespace ravelstone::platform::offline {
namespace {

bool is_evtx(const std::string& path) {
    return channel_key(path).ends_with(".evtx");
}

}  // namespace

struct LogFileCache::Entry {
    std::mutex mutex;
    std::optional<FileStamp> stamp;
    bool opened = false;
    Opened result;  // a failure is kept too: a broken file is not opened again until it changes
    std::optional<std::string> channel;
};

std::shared_ptr<LogFileCache::Entry> LogFileCache::entry(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto& slot = entries_[path];
    if (!slot) {
        slot = std::make_shared<Entry>();
    }
    return slot;
}

// Forgets what was learnt of an earlier version of the file.
void LogFileCache::refresh(Entry& entry, const std::string& path) {
    const auto stamp = stamp_of(path);
    if (entry.stamp == stamp && stamp) {
        return;
    }
    entry.stamp = stamp;
    entry.opened = false;
    entry.result = {};
    entry.channel.reset();
}

LogFileCache::Opened LogFileCache::open(const std::string& path) {
    const auto kept = entry(path);
    std::lock_guard lock(kept->mutex);
    refresh(*kept, path);
    if (!kept->stamp) {
        return {nullptr, "cannot open " + path + ": no such readable file"};
    }
    if (!kept->opened) {
        if (is_evtx(path)) {
            auto opened = EvtxLogFile::open(path);
            kept->result = {std::move(opened.file), std::move(opened.error)};
        } else {
            auto opened = XmlLogFile::open(path);
            kept->result = {std::move(opened.file), std::move(opened.error)};
        }
        kept->opened = true;
        std::lock_guard count(mutex_);
        ++builds_;
    }
    return kept->result;
}

std::string LogFileCache::channel_of(const std::string& path) {
    const auto kept = entry(path);
    {
        std::lock_guard lock(kept->mutex);
        refresh(*kept, path);
        if (kept->channel) {
            return *kept->channel;
        }
        if (!is_evtx(path)) {
            kept->channel = xml_log_channel(path).value_or(channel_of_file_name(path));
            return *kept->channel;
        }
    }
    // An .evtx file opens cheaply, and what is opened stays for its reading.
    const Opened opened = open(path);
    std::optional<std::string> named;
    if (opened.file) {
        named = static_cast<const EvtxLogFile&>(*opened.file).channel();
    }
    std::lock_guard lock(kept->mutex);
    kept->channel = named.value_or(channel_of_file_name(path));
    return *kept->channel;
}

void LogFileCache::keep_only(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (std::binary_search(paths.begin(), paths.end(), it->first)) {
            ++it;
        } else {
            it = entries_.erase(it);
        }
    }
}

std::size_t LogFileCache::builds() const {
    std::lock_guard lock(mutex_);
    return builds_;
}

}  // namespace ravelstone::platform::offline
