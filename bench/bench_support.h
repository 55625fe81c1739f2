#pragma once

// What the benches share: wall-clock timing, memory figures and the demo log store they read.
// Linux only, like the offline store they measure.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace ravelstone::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// High-water mark of this process's resident memory (getrusage ru_maxrss), in MiB.
inline double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Resident memory right now, in MiB: what stays held (indexes) after the peak has passed.
inline double current_rss_mib() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// UTC text of epoch seconds as the generator's --now and the benches' own --now take it.
inline std::string utc_text(std::int64_t seconds) {
    const std::time_t t = seconds;
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

// The demo generator of this build: benches live in <build>/bench, tools in <build>/tools.
inline std::string demo_tool_beside(const std::string& bench_path) {
    const auto slash = bench_path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : bench_path.substr(0, slash);
    return dir + "/../tools/ravelstone-demo-logs";
}

// The store's generation stamp: its Security.xml, the file every store holds.
inline bool store_present(const std::string& folder) {
    struct stat info {};
    return stat((folder + "/Security.xml").c_str(), &info) == 0;
}

// Makes sure `folder` holds a demo store, generating one (times relative to now) when it has
// none. Ranges such as "Last 24h" are relative to now too, so bench/run.sh also regenerates a
// store that has aged; a bench started by hand on an old store measures older data.
inline bool ensure_store(const std::string& folder, const std::string& tool, long events,
                         int seed) {
    if (store_present(folder)) {
        return true;
    }
    std::printf("generating %ld events into %s ...\n", events, folder.c_str());
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const std::string count = std::to_string(events);
        const std::string seed_text = std::to_string(seed);
        execl(tool.c_str(), tool.c_str(), "--out", folder.c_str(), "--events", count.c_str(),
              "--seed", seed_text.c_str(), static_cast<char*>(nullptr));
        std::perror(tool.c_str());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && store_present(folder);
}

// `folder`/Security.evtx as the .evtx benches read it: `events` generated Security events
// (seed 1), made within the last day since its times are relative to its making; generated
// with the demo tool beside `bench_path` when missing or older.
inline bool fresh_security_evtx(const std::string& bench_path, const std::string& folder,
                                long events) {
    const std::string log = folder + "/Security.evtx";
    struct stat info {};
    if (stat(log.c_str(), &info) == 0 && std::time(nullptr) - info.st_mtime < 24 * 3600) {
        return true;
    }
    const std::string tool = demo_tool_beside(bench_path);
    std::printf("generating %ld Security events as .evtx into %s ...\n", events, folder.c_str());
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const std::string count = std::to_string(events);
        execl(tool.c_str(), tool.c_str(), "--out", folder.c_str(), "--events", count.c_str(),
              "--format", "evtx", "--only", "Security", "--seed", "1", static_cast<char*>(nullptr));
        std::perror(tool.c_str());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Runs a program (looked up on PATH) to its end, its standard output sent to `out_path` when
// given; true when it exits with status 0.
inline bool run_program(const std::vector<std::string>& argv, const char* out_path = nullptr) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (out_path && !std::freopen(out_path, "w", stdout)) {
            _exit(126);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::perror(args[0]);
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace ravelstone::bench
