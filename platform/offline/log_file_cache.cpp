#include "platform/offline/log_file_cache.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/offline/evtx_log.h"
#include "platform/offline/file_access.h"
#include "platform/offline/file_stamp.h"
#include "platform/offline/log_channel.h"
#include "platform/offline/xml_log.h"

namespace ravelstone::platform::offline {
namespace {

// By its extension; a file of any other name (opened by itself) by its first bytes.
bool is_evtx(const std::string& path) {
    const std::string key = channel_key(path);
    if (key.ends_with(".evtx") || key.ends_with(".xml")) {
        return key.ends_with(".evtx");
    }
    const auto opened = ReadOnlyFile::open(path);
    char signature[8] = {};
    return opened.file && opened.file->read_at(0, signature, sizeof signature) == 8 &&
           std::string_view(signature, 7) == "ElfFile";
}

// Why an .evtx file did not open, in a few words: a header cut short is a log truncated.
std::string evtx_refusal(const std::string& path, const std::string& error) {
    if (error.find("too short") == std::string::npos) {
        return "not an event log";
    }
    const auto opened = ReadOnlyFile::open(path);
    char signature[7] = {};
    const bool signed_log = opened.file &&
                            opened.file->read_at(0, signature, sizeof signature) == 7 &&
                            std::string_view(signature, 7) == "ElfFile";
    return signed_log ? "truncated" : "not an event log";
}

// How long a fingerprint read stands for a file whose identity did not change.
constexpr std::chrono::seconds kFingerprintKept{2};

}  // namespace

struct LogFileCache::Entry {
    std::mutex mutex;
    std::optional<FileStamp> stamp;
    std::chrono::steady_clock::time_point stamped_at;
    bool opened = false;
    Opened result;  // a failure is kept too: a broken file is not opened again until it changes
    std::optional<FileChannels> channels;
    std::optional<LogSummary> summary;
};

std::shared_ptr<LogFileCache::Entry> LogFileCache::entry(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto& slot = entries_[path];
    if (!slot) {
        slot = std::make_shared<Entry>();
    }
    return slot;
}

// Forgets what was learnt of an earlier version of the file. A search over many channels asks
// for every file many times within moments: shortly after its fingerprint was read, a file whose
// identity, size and times are unchanged is taken as unchanged.
void LogFileCache::refresh(Entry& entry, const std::string& path) {
    const auto now = std::chrono::steady_clock::now();
    if (entry.stamp && now - entry.stamped_at < kFingerprintKept &&
        same_identity(*entry.stamp, path)) {
        return;
    }
    const auto stamp = stamp_of(path);
    entry.stamped_at = now;
    if (entry.stamp == stamp && stamp) {
        return;
    }
    entry.stamp = stamp;
    entry.opened = false;
    entry.result = {};
    entry.channels.reset();
    entry.summary.reset();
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

LogFileCache::FileChannels LogFileCache::channels_of(const std::string& path) {
    const auto kept = entry(path);
    bool evtx = false;
    {
        std::lock_guard lock(kept->mutex);
        refresh(*kept, path);
        if (kept->channels) {
            return *kept->channels;
        }
        evtx = is_evtx(path);
    }
    std::vector<std::string> named;
    bool told = false;
    bool is_log = false;
    if (!evtx) {
        HeadChannels head = xml_log_channels(path);
        named = std::move(head.names);
        told = head.whole;
        is_log = head.is_log;
    }
    // An .evtx file opens cheaply, and what is opened stays for its reading; so does an XML
    // log's index, which its oldest events need when the head of the file cannot tell them.
    if (!told) {
        const Opened opened = open(path);
        if (opened.file && evtx) {
            named = static_cast<const EvtxLogFile&>(*opened.file).channels();
        } else if (opened.file) {
            named = static_cast<const XmlLogFile&>(*opened.file).channels();
        }
        // A signed .evtx file cut short within its header is a log, truncated.
        is_log = is_log || opened.file ||
                 (evtx && evtx_refusal(path, opened.error) != "not an event log");
    }
    if (named.empty()) {
        named.push_back(channel_of_file_name(path));
    }
    std::lock_guard lock(kept->mutex);
    kept->channels = FileChannels{named, is_log};
    return *kept->channels;
}

LogSummary LogFileCache::summary(const std::string& path) {
    const auto kept = entry(path);
    bool evtx = false;
    {
        std::lock_guard lock(kept->mutex);
        refresh(*kept, path);
        if (kept->summary) {
            return *kept->summary;
        }
        if (!kept->stamp) {
            LogSummary unreadable;
            const auto opened = ReadOnlyFile::open(path);
            unreadable.unreadable = opened.file ? path + ": cannot be read" : opened.error;
            return unreadable;
        }
        evtx = is_evtx(path);
        // An XML file already indexed tells its times without reading.
        if (!evtx && kept->opened && kept->result.file) {
            kept->summary = kept->result.file->summary();
            return *kept->summary;
        }
    }
    LogSummary summary;
    if (evtx) {
        // An .evtx file opens cheaply (its header), and what is opened stays for its reading.
        const Opened opened = open(path);
        if (opened.file) {
            summary = opened.file->summary();
        } else {
            summary.damage = evtx_refusal(path, opened.error);
        }
    } else {
        summary = xml_log_summary(path);
    }
    std::lock_guard lock(kept->mutex);
    kept->summary = summary;
    return summary;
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
