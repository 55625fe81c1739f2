// Reading speed of the offline log store:
//   bench_store_read STORE_FOLDER [--now YYYY-MM-DDTHH:MM:SS]
//
// For each log of the store: the first open (which indexes the file); the newest 100 events of
// the 24 hours before "now" as a search gets them, through the classic reader (the log name,
// one log up to 100 rows, with its own early stop) and through the channel reader ("Advanced: "
// and the path, the range sent as an XPath query); then a full newest-first scan through each
// view of the platform interface. "now" is the current time unless given (UTC). A missing store
// folder is generated first (one million events, seed 1).
#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/offline/event_time.h"
#include "platform/offline/offline_store.h"
#include "sources/channel_reader.h"
#include "sources/classic_reader.h"
#include "sources/wall_clock.h"

namespace {

using namespace ravelstone;
using bench::Clock;
using bench::ms_since;
using platform::NextOutcome;
using platform::OfflineLogStore;
using platform::ReadOutcome;

constexpr int kWanted = 100;
constexpr std::int64_t kWindowSeconds = 24 * 3600;

void report_scan(const char* what, std::size_t events, double ms) {
    std::printf("  %-30s %9zu events %10.1f ms %12.0f events/s\n", what, events, ms,
                ms > 0 ? double(events) * 1000.0 / ms : 0.0);
}

void report_search(const char* what, qsizetype rows, double ms) {
    std::printf("  %-30s %9lld rows   %10.1f ms\n", what, static_cast<long long>(rows), ms);
}

void bench_log(OfflineLogStore& store, const std::string& name, std::int64_t now) {
    std::printf("%s\n", name.c_str());
    const std::optional<QDateTime> frm = sources::local_naive_from_epoch(now - kWindowSeconds);
    const std::optional<QDateTime> to = sources::local_naive_from_epoch(now);
    const std::atomic_bool not_cancelled{false};
    const QString log = QString::fromStdString(name);

    auto start = Clock::now();
    auto open = store.open_classic_log("localhost", name);
    if (!open.log) {
        std::printf("  open failed: %s\n", open.error.c_str());
        return;
    }
    std::printf("  %-30s %27.1f ms\n", "first open (index)", ms_since(start));

    start = Clock::now();
    const EventRows classic = sources::fetch_events(store, frm, to, log, std::nullopt, kWanted, {},
                                                    std::nullopt, not_cancelled);
    report_search("classic reader, 100 of 24 h", classic.size(), ms_since(start));

    start = Clock::now();
    const EventRows channel =
        sources::fetch_events(store, frm, to, QString(sources::advanced_prefix) + log, std::nullopt,
                              kWanted, {}, std::nullopt, not_cancelled);
    report_search("channel reader, 100 of 24 h", channel.size(), ms_since(start));

    // Full scans, newest first, straight through the platform interface.
    start = Clock::now();
    auto full = store.open_classic_log("localhost", name);
    std::size_t records = 0;
    for (;;) {
        auto batch = full.log->read_next();
        if (batch.outcome != ReadOutcome::Records) {
            break;
        }
        records += batch.records.size();
    }
    report_scan("classic view, full scan", records, ms_since(start));

    start = Clock::now();
    auto all = store.query_channel(name, "*");
    std::size_t events = 0;
    if (all.query) {
        for (;;) {
            auto batch = all.query->next(sources::channel_batch_size);
            if (batch.outcome != NextOutcome::Events) {
                break;
            }
            for (const auto& event : batch.events) {
                events += event->render_xml().ok ? 1 : 0;
            }
        }
    }
    report_scan("channel view, full scan (*)", events, ms_since(start));
    std::printf("  %-30s %27.0f MiB\n", "peak memory so far", bench::peak_rss_mib());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STORE_FOLDER [--now YYYY-MM-DDTHH:MM:SS]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::int64_t now = std::time(nullptr);
    if (argc >= 4 && std::string(argv[2]) == "--now") {
        const auto parsed = platform::offline::parse_system_time(argv[3]);
        if (!parsed) {
            std::fprintf(stderr, "cannot read the time %s\n", argv[3]);
            return 2;
        }
        now = platform::offline::ticks_to_seconds(*parsed);
    }
    if (!bench::ensure_store(folder, bench::demo_tool_beside(argv[0]), 1'000'000, 1)) {
        std::fprintf(stderr, "no store in %s and none could be generated\n", folder.c_str());
        return 1;
    }
    OfflineLogStore store(folder);
    auto channels = store.open_channel_enum();
    if (!channels.channels) {
        std::fprintf(stderr, "cannot list %s: %s\n", folder.c_str(), channels.error.c_str());
        return 1;
    }
    std::vector<std::string> names;
    for (auto step = channels.channels->next(); step.outcome == platform::EnumOutcome::Path;
         step = channels.channels->next()) {
        names.push_back(step.path);
    }
    std::printf("store %s, %zu logs, now %s UTC\n", folder.c_str(), names.size(),
                bench::utc_text(now).c_str());
    for (const auto& name : names) {
        bench_log(store, name, now);
    }
    std::printf("peak memory (ru_maxrss): %.0f MiB\n", bench::peak_rss_mib());
    return 0;
}
