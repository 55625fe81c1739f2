// Peak memory of reading a crafted store, by cores and by files:
//   bench_memory_caps [FOLDER]
//
// FOLDER (default: a new folder under /tmp, removed at the end) gets .evtx logs whose chunks
// each hold one record of about 720 KB of XML that tells its time only in its XML (a string
// value), so that every buffer of a reader grows as far as a record lets it and a merge must
// read each file's next event to order it. Each case runs in a process of its own and prints
// its time, the records read and the process's peak resident memory:
//   - one file of 48 such chunks read newest first through, with 2, 8 and 32 cores reported
//     (the walk renders ahead on all of them), and the same for 48 chunks of tiny records that
//     each render to the reader's cap of a chunk's XML (4 MiB);
//   - the same 200 chunks as one file and as 200 one-chunk files merged into one log.
// Sound stores read the same way hold a small fraction of this; what matters is that the peak
// stays the same with more cores and more files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/offline/core_count.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx_log.h"
#include "platform/offline/merged_cursor.h"
#include "support/evtx_bytes.h"

namespace {

using namespace ravelstone;
using bench::Clock;
using bench::ms_since;
using test::Bytes;
using test::ChunkWriter;
using test::EvtxValue;
namespace offline = platform::offline;

// One record: <Event xmlns='…'><System><TimeCreated SystemTime='%0'/></System><EventData> and
// 24 items <Data>%1</Data></EventData></Event>, %0 a time string, %1 30,000 characters.
std::u16string minute_text(int minute) {
    return {char16_t(u'0' + minute / 10), char16_t(u'0' + minute % 10)};
}

Bytes large_record_chunk(std::uint64_t id, int minute) {
    ChunkWriter w(id);
    w.begin_record(id);
    w.fragment_header();
    w.instance("large",
               [](ChunkWriter& d) {
                   d.open_event();
                   d.open_element(u"System", false);
                   d.close_start_tag();
                   d.open_element(u"TimeCreated", true);
                   d.attribute(u"SystemTime");
                   d.substitution(0, 0x01, false);
                   d.close_empty_element();
                   d.end_element();
                   d.open_element(u"EventData", false);
                   d.close_start_tag();
                   for (int k = 0; k < 24; ++k) {
                       d.substituted_element(u"Data", 1, 0x01);
                   }
                   d.end_element();
                   d.end_element();
               },
               {EvtxValue::string(u"2024-03-05T12:" + minute_text(minute) + u":00.0Z"),
                EvtxValue::string(std::u16string(30000, u'b'))});
    w.end_of_fragment();
    w.end_record();
    return w.finish();
}

bool write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

struct Figures {
    double ms = 0;
    double records = 0;
};

// Runs `phase` in a child process; prints its figures and peak memory.
void in_child(const char* name, const std::function<Figures()>& phase) {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Figures f = phase();
        const double result[3] = {f.ms, f.records, bench::peak_rss_mib()};
        const ssize_t wrote = write(fds[1], result, sizeof result);
        _exit(wrote == sizeof result ? 0 : 1);
    }
    close(fds[1]);
    double result[3] = {};
    const bool read_ok = read(fds[0], result, sizeof result) == sizeof result;
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !read_ok) {
        std::printf("%-34s failed\n", name);
        return;
    }
    std::printf("%-34s %8.0f ms %6.0f records %8.1f MiB peak\n", name, result[0], result[1],
                result[2]);
}

Figures read_through(std::unique_ptr<offline::LogCursor> cursor) {
    const auto start = Clock::now();
    Figures f;
    std::string xml;
    std::string error;
    for (; cursor->valid(); cursor->next()) {
        (void)cursor->time_hint();
        if (cursor->read(xml, error) == offline::ReadStatus::Ok) {
            f.records += 1;
        }
    }
    f.ms = ms_since(start);
    return f;
}

std::shared_ptr<const offline::EvtxLogFile> open_log(const std::string& path) {
    return offline::EvtxLogFile::open(path).file;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    bool remove = false;
    if (argc > 1) {
        folder = argv[1];
        mkdir(folder.c_str(), 0755);
    } else {
        char name[] = "/tmp/bench-memory-caps-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            return 1;
        }
        folder = name;
        remove = true;
    }
    std::vector<Bytes> chunks;
    for (int i = 0; i < 200; ++i) {
        chunks.push_back(large_record_chunk(static_cast<std::uint64_t>(i) + 1, i % 60));
    }
    const std::string one_file = folder + "/large.evtx";
    const std::string cores_file = folder + "/large48.evtx";
    bool written =
        write_file(one_file, test::evtx_file(chunks)) &&
        write_file(cores_file,
                   test::evtx_file(std::vector<Bytes>(chunks.begin(), chunks.begin() + 48)));
    const std::string tiny_file = folder + "/tiny48.evtx";
    std::vector<Bytes> tiny;
    for (std::uint64_t i = 0; i < 48; ++i) {
        tiny.push_back(test::chunk_of_tiny_records_rendering_large(1 + i * 2000));
    }
    written = written && write_file(tiny_file, test::evtx_file(tiny));
    std::vector<std::string> files;
    for (int i = 0; i < 200 && written; ++i) {
        files.push_back(folder + "/part" + std::to_string(i) + ".evtx");
        written = write_file(files.back(), test::evtx_file({chunks[static_cast<std::size_t>(i)]}));
    }
    if (!written) {
        std::fprintf(stderr, "cannot write the store into %s\n", folder.c_str());
        return 1;
    }

    for (const unsigned cores : {2u, 8u, 32u}) {
        const std::string name = "1 file, 48 chunks, " + std::to_string(cores) + " cores";
        in_child(name.c_str(), [&] {
            offline::set_core_count(cores);
            const auto log = open_log(cores_file);
            return log ? read_through(log->newest_first()) : Figures{};
        });
    }
    for (const unsigned cores : {2u, 8u, 32u}) {
        const std::string name = "tiny records, 48 chunks, " + std::to_string(cores) + " cores";
        in_child(name.c_str(), [&] {
            offline::set_core_count(cores);
            const auto log = open_log(tiny_file);
            return log ? read_through(log->newest_first()) : Figures{};
        });
    }
    in_child("1 file, 200 chunks, 2 cores", [&] {
        offline::set_core_count(2);
        const auto log = open_log(one_file);
        return log ? read_through(log->newest_first()) : Figures{};
    });
    in_child("200 files, 1 chunk each, merged", [&] {
        offline::set_core_count(2);
        std::vector<std::shared_ptr<const offline::EvtxLogFile>> logs;
        std::vector<std::unique_ptr<offline::LogCursor>> cursors;
        for (const std::string& path : files) {
            if (auto log = open_log(path)) {
                cursors.push_back(log->newest_first());
                logs.push_back(std::move(log));
            }
        }
        return read_through(std::make_unique<offline::MergedCursor>(std::move(cursors)));
    });

    if (remove) {
        for (const std::string& path : files) {
            std::remove(path.c_str());
        }
        std::remove(one_file.c_str());
        std::remove(cores_file.c_str());
        std::remove(tiny_file.c_str());
        rmdir(folder.c_str());
    }
    return 0;
}
