// Reading speed of the offline log store: bench_store_read STORE_FOLDER [--now YYYY-MM-DDTHH:MM:SS]
//
// For each log of the store: the first open (which indexes the file), the newest 100 events of
// the 24 hours before "now" through the classic view (time filter applied here, with the classic
// reader's early stop after two batches without an event in range) and through the channel
// view (the reader's XPath time query), then a full newest-first scan through each view.
// "now" is the current time unless given (UTC).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/offline/event_time.h"
#include "platform/offline/offline_store.h"

namespace {

using Clock = std::chrono::steady_clock;
using ravelstone::platform::NextOutcome;
using ravelstone::platform::OfflineLogStore;
using ravelstone::platform::ReadOutcome;

constexpr std::size_t kWanted = 100;
constexpr std::int64_t kWindowSeconds = 24 * 3600;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::string utc_text(std::int64_t seconds) {
    const std::time_t t = seconds;
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

void report(const char* what, std::size_t events, double seconds) {
    std::printf("  %-34s %9zu events %9.3f s %12.0f events/s\n", what, events, seconds,
                seconds > 0 ? double(events) / seconds : 0.0);
}

void bench_log(OfflineLogStore& store, const std::string& name, std::int64_t now) {
    std::printf("%s\n", name.c_str());
    const std::int64_t from = now - kWindowSeconds;

    auto start = Clock::now();
    auto open = store.open_classic_log("localhost", name);
    if (!open.log) {
        std::printf("  open failed: %s\n", open.error.c_str());
        return;
    }
    std::printf("  %-34s %9.3f s\n", "first open (index)", seconds_since(start));

    // Newest 100 of the last 24 hours, classic view.
    start = Clock::now();
    std::size_t read = 0;
    std::size_t taken = 0;
    int batches_without_match = 0;
    while (taken < kWanted && batches_without_match < 2) {
        auto batch = open.log->read_next();
        if (batch.outcome != ReadOutcome::Records) {
            break;
        }
        bool any = false;
        for (const auto& record : batch.records) {
            ++read;
            if (record.time_generated >= from && record.time_generated <= now) {
                any = true;
                if (++taken == kWanted) {
                    break;
                }
            }
        }
        batches_without_match += any ? 0 : 1;
    }
    const double classic_seconds = seconds_since(start);
    std::printf("  %-34s %9zu taken of %zu read, %.4f s\n", "classic, newest 100 of 24 h", taken,
                read, classic_seconds);

    // The same through the channel view.
    start = Clock::now();
    const std::string xpath = "*[System[TimeCreated[@SystemTime>='" + utc_text(from) +
                              "'] and TimeCreated[@SystemTime<='" + utc_text(now) + "']]]";
    auto query = store.query_channel(name, xpath);
    taken = 0;
    if (query.query) {
        while (taken < kWanted) {
            auto batch = query.query->next(10);
            if (batch.outcome != NextOutcome::Events) {
                break;
            }
            for (const auto& event : batch.events) {
                if (taken < kWanted && event->render_xml().ok) {
                    ++taken;
                }
            }
        }
    }
    std::printf("  %-34s %9zu taken, %.4f s\n", "channel, newest 100 of 24 h", taken,
                seconds_since(start));

    // Full scans, newest first.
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
    report("classic, full scan", records, seconds_since(start));

    start = Clock::now();
    auto all = store.query_channel(name, "*");
    std::size_t events = 0;
    if (all.query) {
        for (;;) {
            auto batch = all.query->next(10);
            if (batch.outcome != NextOutcome::Events) {
                break;
            }
            for (const auto& event : batch.events) {
                events += event->render_xml().ok ? 1 : 0;
            }
        }
    }
    report("channel, full scan (*)", events, seconds_since(start));
    std::printf("  %-34s %9ld MiB\n", "peak memory so far", peak_rss_mib());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STORE_FOLDER [--now YYYY-MM-DDTHH:MM:SS]\n", argv[0]);
        return 2;
    }
    std::int64_t now = std::time(nullptr);
    if (argc >= 4 && std::string(argv[2]) == "--now") {
        const auto parsed = ravelstone::platform::offline::parse_system_time(argv[3]);
        if (!parsed) {
            std::fprintf(stderr, "cannot read the time %s\n", argv[3]);
            return 2;
        }
        now = ravelstone::platform::offline::ticks_to_seconds(*parsed);
    }
    OfflineLogStore store(argv[1]);
    auto channels = store.open_channel_enum();
    if (!channels.channels) {
        std::fprintf(stderr, "cannot list %s: %s\n", argv[1], channels.error.c_str());
        return 1;
    }
    std::vector<std::string> names;
    for (auto step = channels.channels->next();
         step.outcome == ravelstone::platform::EnumOutcome::Path;
         step = channels.channels->next()) {
        names.push_back(step.path);
    }
    std::printf("store %s, %zu logs, now %s UTC\n", argv[1], names.size(), utc_text(now).c_str());
    for (const auto& name : names) {
        bench_log(store, name, now);
    }
    std::printf("peak memory (ru_maxrss): %ld MiB\n", peak_rss_mib());
    return 0;
}
