/*
 * Finds account names for SIDs in a text file of "SID, tab, name" lines, falling back on a few
 * built-in names. Each lookup first calls refresh, which reads the file again only when its stamp
 * has changed, then searches the names it loaded. The stamp and the names are shared between
 * threads and guarded by one mutex.
 */
#include "platform/offline/account_directory.h"

#include <QFile>

#include <string_view>

namespace ravelstone::platform::offline {
namespace {

// An account map is a short list; a larger file is read only this far.
constexpr qint64 kMaxMapBytes = 16 << 20;

// Applied both to the file's SIDs and to the one looked up, so "s-1-5-18" and "S-1-5-18" meet
// under one key.
std::string normalized_sid(std::string_view sid) {
    std::string text(sid);
    for (char& c : text) {
        if (c == 's') {
            c = 'S';
        }
    }
    return text;
}

// Removing '\r' lets files with CRLF line ends work, since lines are cut at '\n' alone.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::string> well_known(const std::string& sid) {
    static const std::map<std::string, std::string> kNames = {
        {"S-1-5-18", "SYSTEM"},          {"S-1-5-19", "LOCAL SERVICE"},
        {"S-1-5-20", "NETWORK SERVICE"}, {"S-1-5-32-544", "Administrators"},
        {"S-1-5-32-545", "Users"},       {"S-1-1-0", "Everyone"},
        {"S-1-5-7", "ANONYMOUS LOGON"},
    };
    const auto found = kNames.find(sid);
    if (found == kNames.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

AccountDirectory::AccountDirectory(std::string map_file) : map_file_(std::move(map_file)) {}

void AccountDirectory::refresh() {
    const auto stamp = stamp_of(map_file_);
    if (stamp == stamp_) {
        return;
    }
    stamp_ = stamp;
    // Cleared before the file is opened, so names from a file that has gone do not linger.
    names_.clear();
    QFile file(QString::fromStdString(map_file_));
    if (!stamp || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.read(kMaxMapBytes);
    std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a '\n'; the whole rest is then taken and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) {
            continue;
        }
        const std::string_view sid = trimmed(line.substr(0, tab));
        const std::string_view name = trimmed(line.substr(tab + 1));
        if (!sid.empty() && !name.empty()) {
            // emplace keeps the entry already there, so the first line for a SID wins.
            names_.emplace(normalized_sid(sid), std::string(name));
        }
    }
}

std::optional<std::string> AccountDirectory::lookup(const std::string& sid) {
    const std::string key = normalized_sid(sid);
    {
        // Held through the refresh and until the name is copied out, as another thread's refresh
        // could clear the map.
        std::lock_guard lock(mutex_);
        refresh();
        const auto found = names_.find(key);
        if (found != names_.end()) {
            return found->second;
        }
    }
    // Reached only when the file has no entry, so the file can rename even a built-in account.
    return well_known(key);
}

}  // namespace ravelstone::platform::offline
