// Every event of one large .evtx log written as JSON lines, as a responder exports a whole log:
//   bench_export_jsonl FOLDER [--events N] [--without-peer] [--only classic|channel]
//
// FOLDER holds (or gets, generated) one Security.evtx of N events (default 1,500,000: about
// 1 GB), the log bench_search_scan reads. Each export is ravelstone-search's own code
// (run_search_cli) in a process of its own, its standard output a file in FOLDER, as
//   ravelstone-search --store FOLDER/Security.evtx --channel Security|"Advanced: Security"
//       --from "1990-01-01 00:00" --to "2100-01-01 00:00" --levels "" --max 2000000
//       --format jsonl > FILE
// through the classic and the channel reader, once held to one core and once to two (the
// process's affinity and the store's core count alike). Beside them `evtxexport -f xml` writes
// the same log to a file on one core. Prints MB of log per CPU-second (user + system time of
// every thread), wall time, the bytes per write of the output, and the ratios: two cores
// against one, and per CPU-second against evtxexport. Goal: at least 150 MB of log per
// CPU-second on both readers, output in large blocks, two cores at least 1.7 times one.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/search_cli.h"
#include "bench/bench_support.h"
#include "platform/event_platform.h"
#include "platform/offline/core_count.h"

namespace {

using namespace ravelstone;
using bench::Clock;
using bench::ms_since;

// What one export cost, as its parent saw it (times) and as it counted itself (writes).
struct Run {
    bool ok = false;
    double wall_s = 0;
    double user_s = 0;
    double sys_s = 0;
    long long out_bytes = 0;  // the output file's size
    long long writes = -1;    // write system calls of the whole process, -1 when not known
    long long rows = -1;      // lines of the output, -1 when not counted
};

// The process's write system calls so far (/proc/self/io), -1 where the kernel does not count.
long long write_calls() {
    long long calls = -1;
    if (std::FILE* io = std::fopen("/proc/self/io", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, io)) {
            if (std::strncmp(line, "syscw:", 6) == 0) {
                calls = std::atoll(line + 6);
            }
        }
        std::fclose(io);
    }
    return calls;
}

// The first `count` cores this process may run on; fewer when it may run on fewer.
cpu_set_t first_cores(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&chosen) < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
        }
    }
    return chosen;
}

long long lines_of(const std::string& path) {
    long long lines = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::vector<char> block(1 << 20);
        std::size_t got = 0;
        while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
            lines += std::count(block.data(), block.data() + got, '\n');
        }
        std::fclose(file);
    }
    return lines;
}

// Runs `body` in a child held to `cores` cores, its standard output `out_path` and its standard
// error `err_path`, both opened as a shell's redirection would (so stdio buffers them as it
// buffers any file). `body` gives the exit status.
Run in_child(int cores, const std::string& out_path, const std::string& err_path,
             const std::function<int()>& body) {
    // Closed on exec, so that a program run in the child reports nothing through it.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const cpu_set_t set = first_cores(cores);
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            _exit(125);
        }
        platform::offline::set_core_count(static_cast<unsigned>(cores));
        if (!std::freopen(out_path.c_str(), "w", stdout) ||
            !std::freopen(err_path.c_str(), "w", stderr)) {
            _exit(126);
        }
        const long long writes_before = write_calls();
        const int status = body();
        std::fflush(stdout);
        const long long writes_after = write_calls();
        const long long writes =
            writes_before < 0 || writes_after < 0 ? -1 : writes_after - writes_before;
        const ssize_t wrote = write(fds[1], &writes, sizeof writes);
        _exit(wrote == sizeof writes ? status : 124);
    }
    close(fds[1]);
    long long writes = -1;
    const bool read_ok = read(fds[0], &writes, sizeof writes) == sizeof writes;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return {};
    }
    Run run;
    run.wall_s = ms_since(start) / 1000.0;
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    run.user_s = seconds(usage.ru_utime);
    run.sys_s = seconds(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.writes = read_ok ? writes : -1;
    struct stat info {};
    run.out_bytes = stat(out_path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    return run;
}

Run export_jsonl(const std::string& log, const std::string& channel, int cores,
                 const std::string& out_path, const std::string& err_path) {
    Run run = in_child(cores, out_path, err_path, [&] {
        std::vector<std::string> args{"ravelstone-search", "--store",  log,
                                      "--channel",         channel,    "--from",
                                      "1990-01-01 00:00",  "--to",     "2100-01-01 00:00",
                                      "--levels",          "",         "--max",
                                      "2000000",           "--format", "jsonl"};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        return run_search_cli(static_cast<int>(args.size()), argv.data(),
                              &platform::make_event_platform, &platform::event_store_folder);
    });
    run.rows = run.ok ? lines_of(out_path) : -1;
    return run;
}

Run evtxexport_xml(const std::string& log, const std::string& out_path,
                   const std::string& err_path) {
    return in_child(1, out_path, err_path, [&]() -> int {
        execlp("evtxexport", "evtxexport", "-f", "xml", log.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
}

// The standard error of a failed run, for its line of the table.
std::string last_line_of(const std::string& path) {
    std::string last;
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, file)) {
            if (line[0] != '\n') {
                last = line;
            }
        }
        std::fclose(file);
    }
    while (!last.empty() && last.back() == '\n') {
        last.pop_back();
    }
    return last;
}

void print_run(const char* name, int cores, const Run& run, double log_mb) {
    const double cpu_s = run.user_s + run.sys_s;
    char per_write[32] = "-";
    if (run.writes > 0) {
        std::snprintf(per_write, sizeof per_write, "%.1f",
                      double(run.out_bytes) / double(run.writes) / 1024.0);
    }
    char rows[32] = "-";
    if (run.rows >= 0) {
        std::snprintf(rows, sizeof rows, "%lld", run.rows);
    }
    std::printf("%-22s %5d %8.1f %8.1f %7.1f %10.1f %9.1f %9.0f %10s %10s\n", name, cores,
                run.wall_s, run.user_s, run.sys_s, cpu_s > 0 ? log_mb / cpu_s : 0.0,
                run.wall_s > 0 ? log_mb / run.wall_s : 0.0, double(run.out_bytes) / 1e6, per_write,
                rows);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s FOLDER [--events N] [--without-peer] [--only classic|channel]\n",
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
    const double log_mb = double(info.st_size) / 1e6;
    const cpu_set_t pair = first_cores(2);
    const int two = CPU_COUNT(&pair);
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf(
        "%s: %.0f MB; %u cores on the machine (load average %.1f), exports held to 1 and "
        "%d\n",
        log.c_str(), log_mb, std::thread::hardware_concurrency(), load[0], two);
    std::printf("%-22s %5s %8s %8s %7s %10s %9s %9s %10s %10s\n", "export", "cores", "wall s",
                "user s", "sys s", "MB/CPU-s", "MB/s", "out MB", "KiB/write", "rows");

    const std::string out_path = folder + "/export_jsonl.out";
    const std::string err_path = folder + "/export_jsonl.err";
    double peer_mb_per_cpu_s = 0;
    if (with_peer) {
        const Run peer = evtxexport_xml(log, out_path, err_path);
        if (peer.ok) {
            print_run("evtxexport -f xml", 1, peer, log_mb);
            peer_mb_per_cpu_s = log_mb / (peer.user_s + peer.sys_s);
        } else {
            std::printf("%-22s failed: %s\n", "evtxexport -f xml", last_line_of(err_path).c_str());
        }
    }

    struct Reader {
        const char* name;
        const char* channel;
    };
    const Reader readers[] = {{"classic", "Security"}, {"channel", "Advanced: Security"}};
    std::vector<std::string> summary;
    for (const Reader& reader : readers) {
        if (!only.empty() && only != reader.name) {
            continue;
        }
        std::vector<Run> runs;
        for (const int cores : {1, two}) {
            const Run run = export_jsonl(log, reader.channel, cores, out_path, err_path);
            if (run.ok) {
                print_run(reader.name, cores, run, log_mb);
            } else {
                std::printf("%-22s %5d failed: %s\n", reader.name, cores,
                            last_line_of(err_path).c_str());
            }
            runs.push_back(run);
            std::remove(out_path.c_str());  // a gigabyte or more each
            if (two == 1) {
                break;
            }
        }
        if (runs.size() == 2 && runs[0].ok && runs[1].ok) {
            const double one_core = log_mb / (runs[0].user_s + runs[0].sys_s);
            const double two_cores = log_mb / (runs[1].user_s + runs[1].sys_s);
            char line[320];
            int used = std::snprintf(
                line, sizeof line,
                "%s: %.1f MB of log per CPU-second on 1 core, %.1f on %d (goal 150); %d cores "
                "%.2fx one (goal 1.7x)",
                reader.name, one_core, two_cores, two, two, runs[0].wall_s / runs[1].wall_s);
            if (peer_mb_per_cpu_s > 0 && used > 0 && used < int(sizeof line)) {
                std::snprintf(line + used, sizeof line - std::size_t(used),
                              "; %.1fx evtxexport per CPU-second", one_core / peer_mb_per_cpu_s);
            }
            summary.emplace_back(line);
        }
    }
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    for (const std::string& line : summary) {
        std::printf("%s\n", line.c_str());
    }
    getloadavg(load, 1);
    std::printf("load average at the end %.1f\n", load[0]);
    return 0;
}
