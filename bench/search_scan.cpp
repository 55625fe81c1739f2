// Full-scan searches on one large .evtx log, set against the independent reader:
//   bench_search_scan FOLDER [--events N] [--without-peer] [--only NAME-PART]
//
// FOLDER holds (or gets, generated) one Security.evtx of N events (default 1,500,000: about
// 1 GB). Each search runs over every event of the log with a filter that keeps none of them, so
// that it reads the whole file: through the classic reader (search text, Event ID) and through
// the channel reader (search text, levels, event data, Event ID). Each runs in a process of its
// own, once held to one core and once on every core, after `evtxexport -f xml` has rendered the
// same file. Prints MB/s of .evtx and the ratios (the better of two runs each).
#include <QDateTime>
#include <QSet>
#include <QString>

#include <sched.h>
#include <sys/resource.h>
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
#include "platform/offline/offline_store.h"
#include "search/search_text.h"
#include "sources/classic_reader.h"
#include "sources/data_filter.h"
#include "sources/event_id_filter.h"

namespace {

using namespace ravelstone;
using bench::Clock;
using bench::ms_since;

struct Times {
    double wall_ms = -1;
    double cpu_ms = -1;  // user and system time of every thread
};

double cpu_ms_so_far() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs `phase` in a child process, on one core when `one_core`, and gives its times.
Times in_child(const std::function<void()>& phase, bool one_core) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (one_core) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(0, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        const auto start = Clock::now();
        const double cpu_start = cpu_ms_so_far();
        phase();
        const Times times{ms_since(start), cpu_ms_so_far() - cpu_start};
        const ssize_t wrote = write(fds[1], &times, sizeof times);
        _exit(wrote == sizeof times ? 0 : 1);
    }
    close(fds[1]);
    Times times;
    const bool read_ok = read(fds[0], &times, sizeof times) == sizeof times;
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !read_ok) {
        return {};
    }
    return times;
}

struct Search {
    const char* name;
    QString channel;
    std::optional<QString> text;
    QSet<QString> levels;
    QString data;
    sources::EventIdFilter event_id;
};

void run_search(const std::string& folder, const Search& search) {
    platform::OfflineLogStore store(folder);
    const std::atomic_bool not_cancelled{false};
    const sources::DataFilter data =
        sources::parse_data_filter(search.data).filter.value_or(sources::DataFilter());
    const QDateTime from(QDate(1990, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2100, 1, 1), QTime(0, 0));
    const EventRows rows = sources::fetch_events(
        store, qdatetime_to_datetime(from), qdatetime_to_datetime(to), search.channel, search.text,
        1000, search.levels, search.event_id, not_cancelled, data);
    if (!rows.isEmpty()) {
        std::fprintf(stderr, "%s: %lld rows where none was expected\n", search.name,
                     static_cast<long long>(rows.size()));
        _exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--events N] [--without-peer] [--only NAME-PART]\n",
                     argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    long events = 1'500'000;
    bool with_peer = true;
    std::string only;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--events" && i + 1 < argc) {
            events = std::atol(argv[++i]);
        } else if (arg == "--without-peer") {
            with_peer = false;  // quicker runs while working; the ratios need the peer
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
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

    const QSet<QString> five{QStringLiteral("Critical"), QStringLiteral("Error"),
                             QStringLiteral("Warning"), QStringLiteral("Information"),
                             QStringLiteral("Verbose")};
    const QString nowhere = QStringLiteral("no-such-text-anywhere");
    const std::vector<Search> searches{
        {"classic, search text", QStringLiteral("Security"), nowhere, five, {}, {}},
        {"classic, Event ID",
         QStringLiteral("Security"),
         {},
         five,
         {},
         sources::EventIdFilter(qint64{1})},
        {"channel, search text", QStringLiteral("Advanced: Security"), nowhere, {}, {}, {}},
        {"channel, levels",
         QStringLiteral("Advanced: Security"),
         {},
         {QStringLiteral("Critical")},
         {},
         {}},
        {"channel, data",
         QStringLiteral("Advanced: Security"),
         {},
         {},
         QStringLiteral("TargetUserName=nobody-at-all"),
         {}},
        {"channel, Event ID",
         QStringLiteral("Advanced: Security"),
         {},
         {},
         {},
         sources::EventIdFilter(qint64{1})},
    };

    // The peer first: its figure is what each search is set against.
    double peer_ms = -1;
    {
        const auto start = Clock::now();
        if (with_peer && bench::run_program({"evtxexport", "-f", "xml", log}, "/dev/null")) {
            peer_ms = ms_since(start);
        }
    }
    const auto mbs = [&](double ms) { return file_mb * 1000.0 / ms; };
    if (peer_ms > 0) {
        std::printf("evtxexport -f xml:        %9.0f ms %7.0f MB/s\n", peer_ms, mbs(peer_ms));
    } else {
        std::printf("evtxexport -f xml: not run\n");
    }
    std::printf("%-24s %12s %8s %12s %8s %8s %9s %12s\n", "search", "one core", "MB/s",
                "every core", "MB/s", "cores x", "CPU MB/s", "evtxexport x");
    for (const Search& search : searches) {
        if (!only.empty() && std::string(search.name).find(only) == std::string::npos) {
            continue;
        }
        // The better of two runs each: a one-core figure suffers most from anything else that
        // runs on that core meanwhile.
        const auto best = [&](bool one_core) {
            const Times first = in_child([&] { run_search(folder, search); }, one_core);
            const Times second = in_child([&] { run_search(folder, search); }, one_core);
            if (first.wall_ms < 0 || second.wall_ms < 0) {
                return Times{};
            }
            return first.wall_ms < second.wall_ms ? first : second;
        };
        const Times one = best(true);
        const Times all = best(false);
        if (one.wall_ms < 0 || all.wall_ms < 0) {
            std::printf("%-24s failed\n", search.name);
            continue;
        }
        // CPU MB/s: the file over the CPU time of every thread of the every-core run, what one
        // thread would reach with nothing else to wait for.
        std::printf("%-24s %9.0f ms %8.0f %9.0f ms %8.0f %7.2fx %9.0f %11.1fx\n", search.name,
                    one.wall_ms, mbs(one.wall_ms), all.wall_ms, mbs(all.wall_ms),
                    one.wall_ms / all.wall_ms, mbs(all.cpu_ms),
                    peer_ms > 0 ? peer_ms / all.wall_ms : 0.0);
    }
    return 0;
}
