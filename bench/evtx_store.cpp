// One large .evtx log in the offline store:
//   bench_evtx_store FOLDER [--events N]
//
// FOLDER holds (or gets, generated with times relative to now) one Security.evtx of N events
// (default 1,500,000: about 1 GB). Each measurement runs in a process of its own on a fresh store
// object, so that a first open is a first open and each peak memory figure is that phase's:
//   - the newest 100 events of the last 24 hours through the classic reader and through the
//     channel reader, first open of the file included (all five levels for the classic reader,
//     no level filter for the channel reader);
//   - a full render of every record to event XML on one thread, the same on every core, and the
//     store's own newest-first walk, which renders the chunks ahead on every core and hands each
//     record's XML and time to its reader;
//   - a full scan through the store (every event rendered, parsed and matched by a query), with
//     its peak memory.
// The first two are set against the full scan: the goal is under 1% of it.
#include <QDateTime>
#include <QSet>
#include <QString>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx_log.h"
#include "platform/offline/log_file.h"
#include "platform/offline/offline_store.h"
#include "search/search_text.h"
#include "sources/classic_reader.h"
#include "sources/wall_clock.h"

namespace {

using namespace ravelstone;
using bench::Clock;
using bench::ms_since;
namespace offline = platform::offline;

struct Figures {
    double ms = 0;
    double records = 0;
    double bytes = 0;
};

// Runs `phase` in a child process and reads its figures back through a pipe.
bool in_child(const std::function<Figures()>& phase, Figures& figures, double& peak_mib) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Figures f = phase();
        const double result[4] = {f.ms, f.records, f.bytes, bench::peak_rss_mib()};
        const ssize_t wrote = write(fds[1], result, sizeof result);
        _exit(wrote == sizeof result ? 0 : 1);
    }
    close(fds[1]);
    double result[4] = {};
    const bool read_ok = read(fds[0], result, sizeof result) == sizeof result;
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !read_ok) {
        return false;
    }
    figures = {result[0], result[1], result[2]};
    peak_mib = result[3];
    return true;
}

// Security events carry level 0, which the channel reader names "0": with the five level names
// enabled it would pass over them, so the channel search runs without a level filter.
Figures newest_of_last_day(const std::string& folder, const QString& channel) {
    static const QSet<QString> classic_levels{
        QStringLiteral("Critical"), QStringLiteral("Error"), QStringLiteral("Warning"),
        QStringLiteral("Information"), QStringLiteral("Verbose")};
    const QSet<QString> levels =
        channel.startsWith(QStringLiteral("Advanced: ")) ? QSet<QString>() : classic_levels;
    const QDateTime now = QDateTime::currentDateTime();
    const std::atomic_bool not_cancelled{false};
    const auto start = Clock::now();
    platform::OfflineLogStore store(folder);
    const EventRows rows = sources::fetch_events(store, qdatetime_to_datetime(now.addDays(-1)),
                                                 qdatetime_to_datetime(now), channel, std::nullopt,
                                                 100, levels, std::nullopt, not_cancelled);
    return {ms_since(start), double(rows.size()), 0};
}

Figures render_one_thread(const std::string& path) {
    const auto start = Clock::now();
    auto opened = offline::evtx::EvtxFile::open(path);
    Figures f;
    if (!opened.file) {
        return f;
    }
    offline::evtx::Chunk chunk;
    std::string xml;
    std::string error;
    for (std::size_t i = 0; i < opened.file->chunk_count(); ++i) {
        if (!opened.file->load_chunk(i, chunk, error)) {
            continue;
        }
        for (std::size_t k = 0; k < chunk.records().size(); ++k) {
            xml.clear();
            if (chunk.render_xml(k, xml, error)) {
                f.records += 1;
                f.bytes += double(xml.size());
            }
        }
    }
    f.ms = ms_since(start);
    return f;
}

// The same render on every core: each thread takes the next chunk not yet taken.
Figures render_all_cores(const std::string& path) {
    const auto start = Clock::now();
    auto opened = offline::evtx::EvtxFile::open(path);
    Figures f;
    if (!opened.file) {
        return f;
    }
    const offline::evtx::EvtxFile& file = *opened.file;
    std::atomic<std::size_t> next{0};
    std::atomic<long> records{0};
    std::atomic<long> bytes{0};
    const auto work = [&] {
        offline::evtx::Chunk chunk;
        std::string xml;
        std::string error;
        long mine = 0;
        long my_bytes = 0;
        for (std::size_t i = next++; i < file.chunk_count(); i = next++) {
            if (!file.load_chunk(i, chunk, error)) {
                continue;
            }
            for (std::size_t k = 0; k < chunk.records().size(); ++k) {
                xml.clear();
                if (chunk.render_xml(k, xml, error)) {
                    mine += 1;
                    my_bytes += long(xml.size());
                }
            }
        }
        records += mine;
        bytes += my_bytes;
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    f.records = double(records);
    f.bytes = double(bytes);
    f.ms = ms_since(start);
    return f;
}

Figures render_store_walk(const std::string& path) {
    const auto start = Clock::now();
    auto opened = offline::EvtxLogFile::open(path);
    Figures f;
    if (!opened.file) {
        return f;
    }
    auto cursor = opened.file->newest_first();
    std::string xml;
    std::string error;
    for (; cursor->valid(); cursor->next()) {
        if (cursor->read(xml, error) == offline::ReadStatus::Ok) {
            f.records += 1;
            f.bytes += double(xml.size());
        }
    }
    f.ms = ms_since(start);
    return f;
}

Figures full_scan(const std::string& folder) {
    const auto start = Clock::now();
    platform::OfflineLogStore store(folder);
    // A query that every event has to be rendered and parsed for, and that none matches.
    auto result = store.query_channel("Security", "*[System[EventID=1]]");
    Figures f;
    while (result.query) {
        auto batch = result.query->next(10);
        if (batch.outcome != platform::NextOutcome::Events) {
            break;
        }
        f.records += double(batch.events.size());
    }
    f.ms = ms_since(start);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--events N]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    long events = 1'500'000;
    if (argc == 4 && std::string(argv[2]) == "--events") {
        events = std::atol(argv[3]);
    }
    const std::string log = folder + "/Security.evtx";
    if (!bench::fresh_security_evtx(argv[0], folder, events)) {
        std::fprintf(stderr, "no .evtx log in %s and none could be generated\n", folder.c_str());
        return 1;
    }
    struct stat info {};
    stat(log.c_str(), &info);
    const double file_mb = double(info.st_size) / 1e6;
    std::printf("%s: %.0f MB, %u cores\n", log.c_str(), file_mb,
                std::thread::hardware_concurrency());

    Figures classic, channel, single, parallel, walk, scan;
    double peak = 0, scan_peak = 0;
    const bool ok =
        in_child([&] { return newest_of_last_day(folder, QStringLiteral("Security")); }, classic,
                 peak) &&
        in_child([&] { return newest_of_last_day(folder, QStringLiteral("Advanced: Security")); },
                 channel, peak) &&
        in_child([&] { return render_one_thread(log); }, single, peak) &&
        in_child([&] { return render_all_cores(log); }, parallel, peak) &&
        in_child([&] { return render_store_walk(log); }, walk, peak) &&
        in_child([&] { return full_scan(folder); }, scan, scan_peak);
    if (!ok) {
        std::fprintf(stderr, "a measurement failed\n");
        return 1;
    }
    const auto rate = [&](const Figures& f) {
        std::printf("%10.0f ms %12.0f records/s %8.0f MB/s of .evtx", f.ms,
                    f.records * 1000.0 / f.ms, file_mb * 1000.0 / f.ms);
    };
    std::printf("full render, one thread:          ");
    rate(single);
    std::printf("\nfull render, every core:          ");
    rate(parallel);
    std::printf("   %.2fx one thread\n", single.ms / parallel.ms);
    std::printf("full render, store's walk:        ");
    rate(walk);
    std::printf("   %.2fx one thread\n", single.ms / walk.ms);
    std::printf("full scan through the store:      ");
    scan.records = single.records;  // every one of them read, none kept
    rate(scan);
    std::printf("   peak %.0f MiB\n", scan_peak);
    std::printf(
        "newest 100 of last 24h, classic:  %10.1f ms (%0.f rows)  %.3f%% of the full scan\n",
        classic.ms, classic.records, 100.0 * classic.ms / scan.ms);
    std::printf(
        "newest 100 of last 24h, channel:  %10.1f ms (%0.f rows)  %.3f%% of the full scan\n",
        channel.ms, channel.records, 100.0 * channel.ms / scan.ms);
    return 0;
}
