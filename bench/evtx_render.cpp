// Single-thread rendering of .evtx files to event XML, against evtxexport on the same files:
//   bench_evtx_render [FILE_OR_FOLDER ...]
//
// Reads every .evtx file of the shared sample folder (../shared/evtx-samples beside the
// source tree, or $RAVELSTONE_EVTX_SAMPLES) and of the paths given (files, or folders whose
// .evtx files are read, such as a generated log). For each file: our full render (every chunk
// loaded, every record rendered to XML, one thread) and `evtxexport -f xml FILE` run as a
// subprocess writing to /dev/null. Each is repeated for a while and its fastest run counts, so
// that other load on the machine disturbs both alike; MB are those of the chunks read (64 KiB
// each), the same for both. evtxexport gives up early on some damaged files (it then does less
// work than we do).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/offline/evtx/evtx_file.h"

#ifndef RAVELSTONE_SOURCE_DIR
#define RAVELSTONE_SOURCE_DIR "."
#endif

namespace {

using namespace ravelstone::platform::offline::evtx;
using ravelstone::bench::Clock;
using ravelstone::bench::ms_since;

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A file as given, or the .evtx files of a folder in name order.
void add_path(const std::string& path, std::vector<std::string>& files) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        std::printf("skipping %s: not found\n", path.c_str());
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        files.push_back(path);
        return;
    }
    std::vector<std::string> found;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (ends_with(name, ".evtx")) {
                found.push_back(path + "/" + name);
            }
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
}

struct Pass {
    std::size_t chunks = 0;
    std::size_t records = 0;
    std::size_t failed = 0;
    std::size_t xml_bytes = 0;
};

Pass render_file(const std::string& path, std::string& xml) {
    Pass pass;
    auto opened = EvtxFile::open(path);
    if (!opened.file) {
        return pass;
    }
    Chunk chunk;
    std::string error;
    for (std::size_t i = 0; i < opened.file->chunk_count(); ++i) {
        if (!opened.file->load_chunk(i, chunk, error)) {
            continue;
        }
        ++pass.chunks;
        for (std::size_t k = 0; k < chunk.records().size(); ++k) {
            xml.clear();
            if (chunk.render_xml(k, xml, error)) {
                ++pass.records;
                pass.xml_bytes += xml.size();
            } else {
                ++pass.failed;
            }
        }
    }
    return pass;
}

bool have_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, to - from) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        from = to + 1;
    }
    return false;
}

// Wall time of `evtxexport -f xml FILE > /dev/null`, or a negative number when it failed to run.
double oracle_ms(const std::string& path) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null_fd = ::open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execlp("evtxexport", "evtxexport", "-f", "xml", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 127) {
        return -1;
    }
    return ms_since(start);
}

double per_second(double amount, double ms) {
    return ms > 0 ? amount * 1000.0 / ms : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    const char* samples = std::getenv("RAVELSTONE_EVTX_SAMPLES");
    const char* source = std::getenv("RAVELSTONE_SOURCE_DIR");
    add_path(samples
                 ? std::string(samples)
                 : std::string(source ? source : RAVELSTONE_SOURCE_DIR) + "/../shared/evtx-samples",
             files);
    for (int i = 1; i < argc; ++i) {
        add_path(argv[i], files);
    }
    if (files.empty()) {
        std::printf("no .evtx files to read\n");
        return 1;
    }
    const bool oracle = have_program("evtxexport");
    if (!oracle) {
        std::printf("evtxexport is not installed: measuring ours only\n");
    }

    std::printf("%-44s %7s %8s %9s %9s %10s %8s\n", "file", "MB", "records", "ours MB/s", "rec/s",
                "evtxexport", "ratio");
    double total_ms = 0;
    double total_oracle_ms = 0;
    double total_mb = 0;
    std::size_t total_records = 0;
    std::string xml;
    for (const std::string& path : files) {
        Pass pass;
        double ms = 1e300;
        double spent = 0;
        do {
            const auto start = Clock::now();
            pass = render_file(path, xml);
            ms = std::min(ms, ms_since(start));
            spent += ms_since(start);
        } while (spent < 250);
        const double mb = static_cast<double>(pass.chunks) * 65536 / 1e6;
        double theirs = -1;
        for (double oracle_spent = 0; oracle && oracle_spent < 2000;) {
            const double run = oracle_ms(path);
            if (run < 0) {
                break;
            }
            theirs = theirs < 0 ? run : std::min(theirs, run);
            oracle_spent += run;
        }

        std::string name = path.substr(path.rfind('/') + 1);
        if (name.size() > 44) {
            name = name.substr(0, 41) + "...";
        }
        std::printf("%-44s %7.2f %8zu %9.0f %9.0f", name.c_str(), mb, pass.records,
                    per_second(mb, ms), per_second(static_cast<double>(pass.records), ms));
        if (theirs > 0) {
            std::printf(" %10.1f %7.0fx\n", per_second(mb, theirs), theirs / ms);
            total_oracle_ms += theirs;
        } else {
            std::printf(" %10s %8s\n", "-", "-");
        }
        if (pass.failed != 0) {
            std::printf("    (%zu records failed to render)\n", pass.failed);
        }
        total_ms += ms;
        total_mb += mb;
        total_records += pass.records;
    }
    std::printf("\nall files, one thread: ours %.0f MB/s, %.0f records/s (%.2f us per record)\n",
                per_second(total_mb, total_ms),
                per_second(static_cast<double>(total_records), total_ms),
                total_records ? total_ms * 1000.0 / static_cast<double>(total_records) : 0.0);
    if (total_oracle_ms > 0) {
        std::printf("evtxexport -f xml: %.1f MB/s; ours is %.0f times as fast\n",
                    per_second(total_mb, total_oracle_ms), total_oracle_ms / total_ms);
    }
    std::printf("peak memory %.1f MiB\n", ravelstone::bench::peak_rss_mib());
    return 0;
}
