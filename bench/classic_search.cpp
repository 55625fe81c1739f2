// The classic "All" search on the offline log store, as the window runs it:
//   bench_classic_search STORE_FOLDER [--now YYYY-MM-DDTHH:MM:SS] [--warm N]
//
// Channel "All", all five levels enabled, no text, no event id, for the ranges "Last 24h" and
// "Last 30d" (and a custom window 20 to 10 days ago) at Max Records 100, 1,000 and 10,000. Each
// range and size runs in a process of its own on a fresh store object, so the first (cold) search
// includes indexing the three logs and the peak memory belongs to that search alone; the warm
// searches that follow reuse the indexes. "now" is the current time unless given (UTC). A missing
// store folder is generated first (one million events, seed 1).
#include <QDateTime>
#include <QSet>
#include <QString>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/offline/event_time.h"
#include "platform/offline/offline_store.h"
#include "sources/classic_reader.h"
#include "sources/wall_clock.h"

namespace {

using namespace ravelstone;
using bench::Clock;
using bench::ms_since;

struct Range {
    const char* name;
    int from_days;  // days before now
    int to_days;
};

// The two presets, and a custom window whose records lie behind ten days of newer ones: the
// classic functions read newest first, so every record newer than its end is parsed on the way.
constexpr Range kRanges[] = {{"Last 24h", 1, 0}, {"Last 30d", 30, 0}, {"20d-10d", 20, 10}};
constexpr int kMaxRecords[] = {100, 1000, 10000};

struct Search {
    std::optional<QDateTime> frm;
    std::optional<QDateTime> to;
    int max_rows = 0;
};

EventRows run(platform::OfflineLogStore& store, const Search& search) {
    static const QSet<QString> all_levels{QStringLiteral("Critical"), QStringLiteral("Error"),
                                          QStringLiteral("Warning"), QStringLiteral("Information"),
                                          QStringLiteral("Verbose")};
    const std::atomic_bool not_cancelled{false};
    return sources::fetch_events(store, search.frm, search.to, QString(sources::all_channel_text),
                                 std::nullopt, search.max_rows, all_levels, std::nullopt,
                                 not_cancelled);
}

// One range and size on a fresh store: the cold search, then `warm` more.
void measure(const std::string& folder, const Range& range, int max_rows, std::int64_t now,
             int warm) {
    Search search;
    const QDateTime local_now = sources::local_naive_from_epoch(now);
    search.to = local_now.addDays(-range.to_days);
    search.frm = local_now.addDays(-range.from_days);
    search.max_rows = max_rows;

    platform::OfflineLogStore store(folder);
    auto start = Clock::now();
    const qsizetype rows = run(store, search).size();
    const double cold = ms_since(start);

    std::vector<double> times;
    for (int i = 0; i < warm; ++i) {
        start = Clock::now();
        const qsizetype again = run(store, search).size();
        times.push_back(ms_since(start));
        if (again != rows) {
            std::printf("  (warm search %d gave %lld rows)\n", i + 1,
                        static_cast<long long>(again));
        }
    }
    std::sort(times.begin(), times.end());
    const double best = times.empty() ? 0.0 : times.front();
    const double median = times.empty() ? 0.0 : times[times.size() / 2];
    std::printf("%-9s %7d %7lld %10.1f %10.1f %10.1f %9.0f %9.0f\n", range.name, max_rows,
                static_cast<long long>(rows), cold, best, median, bench::peak_rss_mib(),
                bench::current_rss_mib());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STORE_FOLDER [--now YYYY-MM-DDTHH:MM:SS] [--warm N]\n",
                     argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::int64_t now = std::time(nullptr);
    int warm = 5;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--now") {
            const auto parsed = platform::offline::parse_system_time(argv[i + 1]);
            if (!parsed) {
                std::fprintf(stderr, "cannot read the time %s\n", argv[i + 1]);
                return 2;
            }
            now = platform::offline::ticks_to_seconds(*parsed);
        } else if (option == "--warm") {
            warm = std::max(0, std::atoi(argv[i + 1]));
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (!bench::ensure_store(folder, bench::demo_tool_beside(argv[0]), 1'000'000, 1)) {
        std::fprintf(stderr, "no store in %s and none could be generated\n", folder.c_str());
        return 1;
    }

    std::printf("store %s, now %s UTC; channel \"All\", all five levels, no text, no event id\n",
                folder.c_str(), bench::utc_text(now).c_str());
    std::printf("cold: first search on a fresh store (indexes the logs); warm: %d more\n", warm);
    std::printf("%-9s %7s %7s %10s %10s %10s %9s %9s\n", "range", "max", "rows", "cold ms",
                "warm best", "warm med", "peak MiB", "kept MiB");
    for (const Range& range : kRanges) {
        for (const int max_rows : kMaxRecords) {
            // A child per measurement: its peak memory starts from this small parent's.
            std::fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
                measure(folder, range, max_rows, now, warm);
                std::fflush(stdout);
                _exit(0);
            }
            int status = 0;
            if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
                WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "the measurement of %s at %d failed\n", range.name, max_rows);
                return 1;
            }
        }
    }
    return 0;
}
