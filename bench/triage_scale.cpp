// A triage collection at scale: the logs of many hosts searched as one store.
//   bench_triage_scale FOLDER [--hosts N] [--events-per-file N] [--fd-limit N]
//
// FOLDER/triage gets (generated once, seed 1, fixed dates) N hosts (default 50) of 20 .evtx logs
// each, hostNN/Logs/<Channel>.evtx; FOLDER/single gets one Security.evtx holding as many events
// as the whole tree (its size is printed beside the tree's). Every step runs in a process of its
// own through the library's own search path (run_search_pipeline over platform_search_source,
// as ravelstone-search runs it), the better of two runs, and prints its figure, its goal and
// the ratio of the figure to the goal (at most 1 meets it):
//   - listing the channels of the tree (the advanced selection's catalogue), and how many bytes
//     and 64 KiB chunks of each file that reads;
//   - the newest 100 Security rows merged over the tree, against the same search on the single
//     file;
//   - every channel of the tree ("*") within the last 24 hours of the logs' clock;
//   - each step once more with at most --fd-limit (default 256) open file descriptors, where it
//     must give the same rows;
//   - a full scan of every channel of FOLDER/twice, the tree linked in twice (first/ and
//     second/, every file appearing twice), its copies read once against every copy kept
//     (--keep-copies), side by side: the ratio is what reading each event once costs (goal
//     <= 1.10), and the tree scanned alone is printed beside them;
//   - the most descriptors open at once, and each process's peak memory (ru_maxrss).
// A step the library cannot run yet is reported as such, never left out silently.
#include <QDateTime>
#include <QSet>
#include <QString>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/event_platform.h"
#include "search/search_pipeline.h"
#include "search/search_request.h"
#include "search/search_stream.h"
#include "sources/catalogue.h"

// The store reads its files with pread: whole 64 KiB chunks, and smaller pieces (the file header,
// a page of each chunk's header when it indexes a file, a file's fingerprint). Defined here, in
// the executable, pread counts both kinds for the calls of the library linked into it.
std::atomic<long long> g_chunk_reads{0};
std::atomic<long long> g_small_reads{0};

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
    (n >= 65536 ? g_chunk_reads : g_small_reads).fetch_add(1, std::memory_order_relaxed);
    return syscall(SYS_pread64, fd, buf, n, offset);
}

namespace {

using namespace ravelstone;
using bench::Clock;
using bench::ms_since;

// The generator's default end of a triage collection; the single file ends there too.
constexpr const char* kCollectedBy = "2024-03-05T18:00:00Z";
constexpr double kMiB = 1024.0 * 1024.0;

// What one step measured, passed back from its process through a pipe.
struct Figures {
    bool ran = false;               // the step could run at all
    bool failed = false;            // it ran and the search failed
    double ms = -1;                 // the measured call
    double extra_ms = -1;           // what the step needed first (opening the store, its overview)
    long long rows = 0;             // rows, or channels for the listing
    int channels = 0;               // distinct channels among the rows
    unsigned long long digest = 0;  // of the rows (or channels) in order: equal results
    long long bytes = 0;            // bytes read by read()/pread() during the measured call
    long long reads = 0;            // read system calls during the measured call
    long long chunk_reads = 0;      // whole-chunk preads during the measured call
    long long small_reads = 0;      // smaller preads (headers, chunk-header pages, fingerprints)
    int fd_peak = 0;                // most descriptors open at once
    double rss_mib = 0;             // peak resident memory of the process
    long long newest_ms = 0;        // the newest event the store's overview names, 0 when unknown
    char note[240] = {};
};

// FNV-1a over the texts of a result, in order.
void digest(Figures& f, const QString& text) {
    unsigned long long hash = f.digest ? f.digest : 14695981039346656037ull;
    for (const QChar c : text) {
        hash = (hash ^ c.unicode()) * 1099511628211ull;
    }
    f.digest = (hash ^ 0xffff) * 1099511628211ull;
}

void digest(Figures& f, const EventRows& rows) {
    for (const EventRow& row : rows) {
        digest(f, row.Time.toString(Qt::ISODateWithMs) + row.Channel + row.Level +
                      QString::number(row.EventID) + row.Provider + row.Message + row.User);
    }
}

void note(Figures& f, const std::string& text) {
    std::snprintf(f.note, sizeof f.note, "%s", text.c_str());
}

struct IoCounters {
    long long rchar = 0;
    long long syscr = 0;
    long long chunks = 0;
    long long smalls = 0;
};

void count_io(Figures& f, const IoCounters& before, const IoCounters& after) {
    f.bytes = after.rchar - before.rchar;
    f.reads = after.syscr - before.syscr;
    f.chunk_reads = after.chunks - before.chunks;
    f.small_reads = after.smalls - before.smalls;
}

IoCounters io_now() {
    IoCounters io;
    io.chunks = g_chunk_reads.load();
    io.smalls = g_small_reads.load();
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value) {
        if (key == "rchar:") {
            io.rchar = value;
        } else if (key == "syscr:") {
            io.syscr = value;
        }
    }
    return io;
}

int open_fds() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir)) {
            n += entry->d_name[0] != '.';
        }
        closedir(dir);
        --n;  // the directory's own descriptor
    }
    return n;
}

// Counts the open descriptors every millisecond while a step runs: a store that opens every file
// at once shows here long before it hits a limit.
class FdWatch {
public:
    FdWatch()
        : thread_([this] {
              while (!stop_) {
                  peak_ = std::max(peak_.load(), open_fds());
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~FdWatch() { stop(); }
    int stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return peak_ - 1;  // less the watch's own directory descriptor
    }

private:
    std::atomic_bool stop_{false};
    std::atomic_int peak_{0};
    std::thread thread_;
};

// Runs `step` in a child process (at most `fd_limit` descriptors when positive).
Figures in_child(const std::function<void(Figures&)>& step, int fd_limit) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (fd_limit > 0) {
            const rlimit limit{rlim_t(fd_limit), rlim_t(fd_limit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        Figures f;
        step(f);
        f.rss_mib = bench::peak_rss_mib();
        const ssize_t wrote = write(fds[1], &f, sizeof f);
        _exit(wrote == sizeof f ? 0 : 1);
    }
    close(fds[1]);
    Figures f;
    const bool read_ok = read(fds[0], &f, sizeof f) == sizeof f;
    close(fds[0]);
    int status = 0;
    const bool exited = child > 0 && waitpid(child, &status, 0) == child;
    if (!read_ok || !exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Figures crashed;
        crashed.ran = true;
        crashed.failed = true;
        note(crashed, exited && WIFSIGNALED(status) ? std::string("the process died of signal ") +
                                                          std::to_string(WTERMSIG(status))
                                                    : std::string("the process failed"));
        return crashed;
    }
    return f;
}

Figures better(const Figures& a, const Figures& b) {
    if (!a.ran || a.failed) {
        return b.ran && !b.failed ? b : a;
    }
    return b.ran && !b.failed && b.ms < a.ms ? b : a;
}

struct Tree {
    long long files = 0;
    long long bytes = 0;
};

Tree measure(const std::string& folder) {
    Tree t;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".evtx") {
            ++t.files;
            t.bytes += static_cast<long long>(it->file_size(ec));
        }
    }
    return t;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// The tree and the single file, generated when missing or made with other figures. Their dates
// are fixed, so unlike the other benches' stores they never age.
bool ensure_inputs(const std::string& bench_path, const std::string& folder, int hosts,
                   long per_file) {
    const std::string tool = bench::demo_tool_beside(bench_path);
    const std::string tree = folder + "/triage";
    const std::string single = folder + "/single";
    const std::string made = std::to_string(hosts) + " hosts, " + std::to_string(per_file) +
                             " events per file, seed 1, " + kCollectedBy;
    std::filesystem::create_directories(folder);
    if (read_text(folder + "/triage.made") != made) {
        std::filesystem::remove(folder + "/triage.made");
        std::printf("generating %d hosts x 20 logs into %s ...\n", hosts, tree.c_str());
        if (!bench::run_program({tool, "--out", tree, "--hosts", std::to_string(hosts),
                                 "--events-per-file", std::to_string(per_file), "--seed", "1",
                                 "--now", kCollectedBy})) {
            return false;
        }
        // The single file holds as many events as the tree: 20 logs of per_file on the mean.
        const std::string events = std::to_string(static_cast<long long>(hosts) * 20 * per_file);
        std::printf("generating one Security.evtx of %s events into %s ...\n", events.c_str(),
                    single.c_str());
        if (!bench::run_program({tool, "--out", single, "--format", "evtx", "--only", "Security",
                                 "--events", events, "--seed", "1", "--now", kCollectedBy})) {
            return false;
        }
        std::ofstream(folder + "/triage.made") << made << '\n';
    }
    return true;
}

// FOLDER/twice: every file of the tree under first/ and again under second/, as hard links
// where the file system allows (else copies), made once per tree.
bool ensure_twice(const std::string& folder) {
    namespace fs = std::filesystem;
    const std::string made = read_text(folder + "/triage.made");
    const std::string twice = folder + "/twice";
    if (read_text(folder + "/twice.made") == made) {
        return true;
    }
    std::error_code ec;
    fs::remove_all(twice, ec);
    std::printf("linking the tree twice into %s ...\n", twice.c_str());
    for (const char* half : {"first", "second"}) {
        for (auto it = fs::recursive_directory_iterator(folder + "/triage", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) {
                continue;
            }
            const fs::path to =
                fs::path(twice) / half / fs::relative(it->path(), folder + "/triage", ec);
            fs::create_directories(to.parent_path(), ec);
            fs::create_hard_link(it->path(), to, ec);
            if (ec) {
                ec.clear();
                if (!fs::copy_file(it->path(), to, ec)) {
                    return false;
                }
            }
        }
    }
    if (ec) {
        return false;
    }
    std::ofstream(folder + "/twice.made") << made << '\n';
    return true;
}

// ---- The steps ------------------------------------------------------------------------------

QDateTime wall(long long ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

void search_step(Figures& f, const std::string& store, const SearchRequest& request) {
    const auto open_start = Clock::now();
    std::shared_ptr<platform::EventPlatform> platform = platform::open_collected_logs({store});
    f.extra_ms = ms_since(open_start);
    if (!platform) {
        note(f, "no platform over collected logs in this build");
        return;
    }
    const SearchSource source = platform_search_source(platform);
    const std::atomic_bool never{false};
    FdWatch watch;
    const IoCounters before = io_now();
    const auto start = Clock::now();
    const SearchOutcome outcome = run_search_pipeline(request, source, never);
    f.ms = ms_since(start);
    const IoCounters after = io_now();
    f.fd_peak = watch.stop();
    count_io(f, before, after);
    f.ran = true;
    f.failed = outcome.kind != SearchOutcome::Kind::Rows;
    if (f.failed) {
        note(f, outcome.failure.isEmpty() ? std::string("the search did not run")
                                          : outcome.failure.toStdString());
    }
    f.rows = outcome.rows.size();
    QSet<QString> channels;
    for (const EventRow& row : outcome.rows) {
        channels.insert(row.Channel);
    }
    f.channels = static_cast<int>(channels.size());
    digest(f, outcome.rows);
}

SearchRequest newest_security(const QString& channel) {
    SearchRequest request;
    request.frm = wall(0);
    request.to = wall(4102444800000LL);  // 2100-01-01
    request.channel = channel;
    request.max_rows = 100;
    return request;
}

void list_step(Figures& f, const std::string& store) {
    const auto open_start = Clock::now();
    std::shared_ptr<platform::EventPlatform> platform = platform::open_collected_logs({store});
    f.extra_ms = ms_since(open_start);
    if (!platform) {
        note(f, "no platform over collected logs in this build");
        return;
    }
    FdWatch watch;
    const IoCounters before = io_now();
    const auto start = Clock::now();
    const QStringList channels = sources::get_advanced_providers(*platform);
    f.ms = ms_since(start);
    const IoCounters after = io_now();
    f.fd_peak = watch.stop();
    count_io(f, before, after);
    f.ran = true;
    f.rows = channels.size();
    for (const QString& channel : channels) {
        digest(f, channel);
    }
}

// Every channel within the last day of the logs' clock: the newest event of the tree, as the
// store's overview tells it, else the day the generator ends the collection.
void every_channel_step(Figures& f, const std::string& store) {
    std::shared_ptr<platform::EventPlatform> platform = platform::open_collected_logs({store});
    if (!platform) {
        note(f, "no platform over collected logs in this build");
        return;
    }
    const auto overview_start = Clock::now();
    const std::optional<platform::LogsOverview> overview = platform->logs_overview();
    f.extra_ms = ms_since(overview_start);
    long long newest = 0;
    std::string how;
    if (overview && overview->newest_ms) {
        newest = *overview->newest_ms;
        f.newest_ms = newest;
    } else {
        newest = QDateTime::fromString(QString::fromLatin1(kCollectedBy), Qt::ISODate)
                     .toMSecsSinceEpoch();
        how = "the store gives no overview (newest event): the collection's end is used; ";
    }
    SearchRequest request;
    request.frm = wall(newest - 24LL * 3600 * 1000);
    request.to = wall(newest + 1000);
    // A channel no log has: a pipeline that does not read `channels` finds nothing.
    request.channel = QStringLiteral("Advanced: no-such-channel/ignored-when-channels-is-read");
    request.channels = {QStringLiteral("*")};
    request.max_rows = 100;
    const SearchSource source = platform_search_source(platform);
    const std::atomic_bool never{false};
    FdWatch watch;
    const IoCounters before = io_now();
    const auto start = Clock::now();
    const SearchOutcome outcome = run_search_pipeline(request, source, never);
    f.ms = ms_since(start);
    const IoCounters after = io_now();
    f.fd_peak = watch.stop();
    count_io(f, before, after);
    f.rows = outcome.rows.size();
    QSet<QString> channels;
    for (const EventRow& row : outcome.rows) {
        channels.insert(row.Channel);
    }
    f.channels = static_cast<int>(channels.size());
    digest(f, outcome.rows);
    if (outcome.kind != SearchOutcome::Kind::Rows || outcome.rows.isEmpty()) {
        // Does the pipeline read `channels` at all? One channel that surely has events in the
        // day tells: a pipeline that ignores it searches the absent channel above instead.
        SearchRequest probe = request;
        probe.channels = {QStringLiteral("Security")};
        const SearchOutcome probed = run_search_pipeline(probe, source, never);
        if (probed.kind != SearchOutcome::Kind::Rows || probed.rows.isEmpty()) {
            note(f, how + "the search pipeline does not read SearchRequest::channels yet");
            return;
        }
        f.ran = true;
        f.failed = outcome.kind != SearchOutcome::Kind::Rows;
        note(f, how + (f.failed ? outcome.failure.toStdString() : std::string("no rows")));
    } else {
        f.ran = true;
        note(f, how);
    }
}

// Every event of every channel, streamed as ravelstone-search --channel '*' writes them (each
// row built, then dropped), copies read once or every copy kept.
void scan_step(Figures& f, const std::string& store, bool keep_copies) {
    const auto open_start = Clock::now();
    std::shared_ptr<platform::EventPlatform> platform = platform::open_collected_logs({store});
    f.extra_ms = ms_since(open_start);
    if (!platform) {
        note(f, "no platform over collected logs in this build");
        return;
    }
    SearchRequest request;
    request.frm = wall(0);
    request.to = wall(4102444800000LL);  // 2100-01-01
    request.channels = {QStringLiteral("*")};
    request.max_rows = std::numeric_limits<int>::max();
    request.keep_copies = keep_copies;
    const std::atomic_bool never{false};
    long long rows = 0;
    QSet<QString> channels;
    const IoCounters before = io_now();
    const auto start = Clock::now();
    const StreamOutcome outcome = stream_search(
        request, platform.get(), never,
        [&](EventRow&& row) {
            ++rows;
            channels.insert(row.Channel);
            return true;
        },
        RowContent::AsRead);
    f.ms = ms_since(start);
    count_io(f, before, io_now());
    f.ran = true;
    f.failed = outcome.kind != SearchOutcome::Kind::Rows;
    if (f.failed) {
        note(f, outcome.failure.toStdString());
    }
    f.rows = rows;
    f.channels = static_cast<int>(channels.size());
}

// ---- Printing -------------------------------------------------------------------------------

void goal_line(const char* what, const Figures& f, double goal_ms) {
    if (!f.ran) {
        std::printf("%-44s not available: %s\n", what, f.note);
        return;
    }
    if (f.failed) {
        std::printf("%-44s failed: %s\n", what, f.note);
        return;
    }
    std::printf("%-44s %9.0f ms  goal <= %5.0f ms  ratio %5.2f  %s\n", what, f.ms, goal_ms,
                f.ms / goal_ms, f.ms <= goal_ms ? "met" : "NOT MET");
}

void detail_line(const Figures& f, long long files) {
    if (!f.ran) {
        return;
    }
    std::printf(
        "    %lld %s, %.0f ms before it (opening the store or its overview), read %.1f MiB in %lld "
        "reads (%lld whole chunks)",
        f.rows,
        files > 0 ? "channels" : ("rows of " + std::to_string(f.channels) + " channel(s)").c_str(),
        f.extra_ms, double(f.bytes) / kMiB, f.reads, f.chunk_reads);
    if (files > 0) {
        std::printf(" (%.0f KiB per file)", double(f.bytes) / 1024.0 / double(files));
    }
    std::printf(", %d descriptors open at most, peak memory %.0f MiB (goal <= 200: %s)\n",
                f.fd_peak, f.rss_mib, f.rss_mib <= 200 ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--hosts N] [--events-per-file N] [--fd-limit N]\n",
                     argv[0]);
        return 2;
    }
    // Rows are read as the local wall clock: UTC makes the 24-hour window the logs' own.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string folder = argv[1];
    int hosts = 50;
    long per_file = 1000;
    int fd_limit = 256;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hosts" && i + 1 < argc) {
            hosts = std::atoi(argv[++i]);
        } else if (arg == "--events-per-file" && i + 1 < argc) {
            per_file = std::atol(argv[++i]);
        } else if (arg == "--fd-limit" && i + 1 < argc) {
            fd_limit = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (hosts < 1 || per_file < 1 || fd_limit < 16) {
        std::fprintf(stderr, "--hosts and --events-per-file must be positive, --fd-limit >= 16\n");
        return 2;
    }
    if (!ensure_inputs(argv[0], folder, hosts, per_file)) {
        std::fprintf(stderr, "the triage tree could not be generated in %s\n", folder.c_str());
        return 1;
    }
    const std::string tree = folder + "/triage";
    const std::string single = folder + "/single";
    const Tree tree_size = measure(tree);
    const Tree single_size = measure(single);
    std::printf(
        "tree: %lld .evtx files, %.0f MiB; single Security.evtx: %.0f MiB; %u cores, "
        "load average%s",
        tree_size.files, double(tree_size.bytes) / kMiB, double(single_size.bytes) / kMiB,
        std::thread::hardware_concurrency(), [] {
            static char text[64] = "?\n";
            if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
                char a[16], b[16], c[16];
                if (std::fscanf(f, "%15s %15s %15s", a, b, c) == 3) {
                    std::snprintf(text, sizeof text, " %s %s %s\n", a, b, c);
                }
                std::fclose(f);
            }
            return text;
        }());

    const auto twice = [](const std::function<void(Figures&)>& step, int limit) {
        const Figures first = in_child(step, limit);
        return better(first, in_child(step, limit));
    };

    const auto list = [&](Figures& f) { list_step(f, tree); };
    const auto tree_security = [&](Figures& f) {
        search_step(f, tree, newest_security(QStringLiteral("Security")));
    };
    const auto single_security = [&](Figures& f) {
        search_step(f, single, newest_security(QStringLiteral("Security")));
    };
    const auto tree_channel = [&](Figures& f) {
        search_step(f, tree, newest_security(QStringLiteral("Advanced: Security")));
    };
    const auto single_channel = [&](Figures& f) {
        search_step(f, single, newest_security(QStringLiteral("Advanced: Security")));
    };
    const auto every = [&](Figures& f) { every_channel_step(f, tree); };

    std::printf("\n-- without a descriptor limit (the better of two runs, each a new process)\n");
    const Figures listed = twice(list, 0);
    goal_line("listing the channels of the tree", listed, 1000);
    detail_line(listed, tree_size.files);
    if (listed.ran) {
        const double chunks = double(listed.chunk_reads) / double(tree_size.files);
        std::printf(
            "    whole chunks read per file: %.2f  goal <= 1  ratio %.2f  %s"
            " (and %.1f smaller reads per file: headers, chunk-header pages)\n",
            chunks, chunks, chunks <= 1.0 ? "met" : "NOT MET",
            double(listed.small_reads) / double(tree_size.files));
    }

    struct Pair {
        const char* what;
        Figures tree, single;
    };
    std::vector<Pair> pairs;
    pairs.push_back({"newest 100 Security rows, classic reader", twice(tree_security, 0),
                     twice(single_security, 0)});
    pairs.push_back({"newest 100 Security rows, channel reader", twice(tree_channel, 0),
                     twice(single_channel, 0)});
    for (const Pair& p : pairs) {
        std::printf("%s\n", p.what);
        goal_line("  over the tree", p.tree, 1000);
        detail_line(p.tree, 0);
        goal_line("  on the single file", p.single, 1000);
        detail_line(p.single, 0);
        if (p.tree.ran && !p.tree.failed && p.single.ran && !p.single.failed) {
            const double times = p.tree.ms / std::max(p.single.ms, 0.001);
            std::printf("    tree / single file: %.1fx  goal <= 20x  ratio %.2f  %s\n", times,
                        times / 20.0, times <= 20.0 ? "met" : "NOT MET");
            if (p.tree.rows != p.single.rows) {
                std::printf("    rows differ: %lld over the tree, %lld on the file\n", p.tree.rows,
                            p.single.rows);
            }
        }
    }

    const Figures everything = twice(every, 0);
    goal_line("every channel, newest 100 of the last 24 h", everything, 1000);
    detail_line(everything, 0);
    if (everything.ran) {
        if (everything.newest_ms > 0) {
            std::printf(
                "    newest event of the tree %s (the overview took %.0f ms)\n",
                wall(everything.newest_ms).toString(Qt::ISODateWithMs).toStdString().c_str(),
                everything.extra_ms);
        }
        if (everything.note[0]) {
            std::printf("    %s\n", everything.note);
        }
    }

    // The same steps with few descriptors: a store that keeps every file open fails here.
    std::printf("\n-- at most %d open file descriptors (ulimit -n %d)\n", fd_limit, fd_limit);
    struct Limited {
        const char* what;
        std::function<void(Figures&)> step;
        const Figures& free;
    };
    const Figures& tree_classic = pairs[0].tree;
    const Figures& tree_channels = pairs[1].tree;
    const std::vector<Limited> limited{
        {"listing the channels", list, listed},
        {"newest 100 Security rows, classic", tree_security, tree_classic},
        {"newest 100 Security rows, channel", tree_channel, tree_channels},
        {"every channel, last 24 h", every, everything}};
    int failures = 0;
    for (const Limited& l : limited) {
        const Figures f = in_child(l.step, fd_limit);
        if (!l.free.ran || l.free.failed) {
            std::printf("%-44s not available (it does not run without the limit either)\n", l.what);
            continue;
        }
        const bool same = f.ran && !f.failed && f.rows == l.free.rows && f.digest == l.free.digest;
        failures += !same;
        std::printf(
            "%-44s %s: %lld rows (%lld without the limit), %.0f ms, %d descriptors at "
            "most, peak memory %.0f MiB%s%s\n",
            l.what,
            same                    ? "passed"
            : f.rows == l.free.rows ? "FAILED (other rows)"
                                    : "FAILED",
            f.rows, l.free.rows, f.ms, f.fd_peak, f.rss_mib, f.note[0] ? " — " : "", f.note);
    }
    std::printf("\ndescriptor bound: %s\n",
                failures ? "FAILED (see above)" : "every available step passed");

    // One event held twice is read once: what that costs a full scan of a tree held twice.
    std::printf("\n-- every file twice: a full scan of every channel (the better of two runs)\n");
    if (!ensure_twice(folder)) {
        std::printf("the tree could not be linked twice into %s/twice\n", folder.c_str());
        return 1;
    }
    const std::string doubled = folder + "/twice";
    const auto scan = [](const std::string& store, bool keep) {
        return [store, keep](Figures& f) { scan_step(f, store, keep); };
    };
    // Side by side, alternating, so that a change of the machine's load falls on both.
    Figures kept = in_child(scan(doubled, true), 0);
    Figures once = in_child(scan(doubled, false), 0);
    kept = better(kept, in_child(scan(doubled, true), 0));
    once = better(once, in_child(scan(doubled, false), 0));
    const Figures alone = better(in_child(scan(tree, false), 0), in_child(scan(tree, false), 0));
    const auto scan_line = [](const char* what, const Figures& f) {
        if (!f.ran || f.failed) {
            std::printf("%-44s %s: %s\n", what, f.ran ? "failed" : "not available", f.note);
            return;
        }
        std::printf(
            "%-44s %9.0f ms  %lld rows of %d channels, read %.0f MiB, peak memory %.0f "
            "MiB\n",
            what, f.ms, f.rows, f.channels, double(f.bytes) / kMiB, f.rss_mib);
    };
    scan_line("the tree alone", alone);
    scan_line("twice, every copy kept (--keep-copies)", kept);
    scan_line("twice, each event once", once);
    if (kept.ran && !kept.failed && once.ran && !once.failed) {
        const double ratio = once.ms / std::max(kept.ms, 0.001);
        std::printf("    once / every copy kept: %.3f  goal <= 1.10  ratio %.2f  %s\n", ratio,
                    ratio / 1.10, ratio <= 1.10 ? "met" : "NOT MET");
        if (alone.ran && !alone.failed) {
            std::printf(
                "    once / the tree alone: %.3f; rows once %s the tree's, every copy kept %s\n",
                once.ms / std::max(alone.ms, 0.001), once.rows == alone.rows ? "equal" : "DIFFER",
                kept.rows == 2 * alone.rows ? "twice them" : "NOT twice them");
        }
    }
    return 0;
}
