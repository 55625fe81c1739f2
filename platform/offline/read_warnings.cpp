#include "platform/offline/read_warnings.h"

#include <string_view>
#include <utility>

namespace ravelstone::platform::offline {
namespace {

// The most of a record's error told: the reader's errors are short, a crafted name inside one
// need not be.
constexpr std::size_t kWhyBytes = 240;

// The first `n` bytes of `text` at most, cut before a UTF-8 continuation byte.
std::string cut(std::string_view text, std::size_t n) {
    if (text.size() <= n) {
        return std::string(text);
    }
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return std::string(text.substr(0, n)) + "...";
}

// A record's error without what the line says already: its chunk ("chunk 4 at file offset
// 0x41000, record 9 at …" names the record alone), and a budget's "records skipped: ".
std::string reason(std::string_view why, const std::string& place) {
    if (!place.empty() && why.size() > place.size() + 2 && why.substr(0, place.size()) == place &&
        why.substr(place.size(), 2) == ", ") {
        why.remove_prefix(place.size() + 2);
    }
    std::string text(why);
    constexpr std::string_view kSaid = "records skipped: ";
    if (const std::size_t at = text.find(kSaid); at != std::string::npos) {
        text.erase(at, kSaid.size());
    }
    return text;
}

}  // namespace

void ReadWarnings::add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

void ReadWarnings::skipped(const std::string& file, const std::string& place,
                           const std::string& why) {
    std::lock_guard lock(mutex_);
    Skipped& entry = skipped_[file];
    if (entry.records == 0) {
        entry.why = cut(reason(why, place), kWhyBytes);
        entry.first_place = place;
    }
    if (entry.records == 0 || place != entry.last_place) {
        ++entry.places;
        entry.last_place = place;
    }
    ++entry.records;
}

std::vector<std::string> ReadWarnings::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
}

std::vector<std::string> ReadWarnings::take_skipped() {
    std::map<std::string, Skipped> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(skipped_);
    }
    std::vector<std::string> lines;
    for (const auto& [file, entry] : taken) {
        std::string line = file + ": " + std::to_string(entry.records) +
                           (entry.records == 1 ? " record skipped" : " records skipped");
        if (entry.places > 1) {
            line += " in " + std::to_string(entry.places) + " chunks (first in " +
                    entry.first_place + ", " + entry.why + ")";
        } else if (!entry.first_place.empty()) {
            line += " in " + entry.first_place + " (" + entry.why + ")";
        } else {
            line += " (" + entry.why + ")";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace ravelstone::platform::offline
