// Fuzz target: the input is a whole exported log file (events at the top level or inside one
// root element), indexed and read newest first as the offline store reads it.
// Oracle: the index holds spans inside the file and visits every event once; each indexed event
// reads back; and its time as indexed agrees with the event as parsed: an instant is the one
// System/TimeCreated/@SystemTime the event holds, "missing" means it holds none that reads as an
// instant (queries with time bounds skip events on the index's word, unread); a scan of the
// file's head finds its first event as the whole scan does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "event_times.h"
#include "fuzz_check.h"
#include "platform/offline/event_file_index.h"
#include "platform/offline/event_file_reader.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/file_pool.h"

using namespace ravelstone::platform::offline;
using ravelstone::fuzz::event_times;
using ravelstone::fuzz::expect;

namespace {

// The file the input is written to, one per process, removed at exit.
class ScratchFile final {
public:
    ScratchFile()
        : path_((std::filesystem::temp_directory_path() /
                 ("ravelstone-fuzz-xml-log-" + std::to_string(getpid())))
                    .string()) {}
    ~ScratchFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& file_path() {
    static const ScratchFile file;
    return file.path();
}

std::string time_text(Ticks time) {
    if (time == EventFileIndex::kTimeUnknown) {
        return "unknown";
    }
    return time == EventFileIndex::kTimeMissing ? "missing" : std::to_string(time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = file_path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        expect(static_cast<bool>(out), "cannot write " + path);
    }
    auto built = EventFileIndex::build(path);
    if (!built.index) {
        expect(!built.error.empty(), "the index failed without a reason");
        return 0;
    }
    const EventFileIndex& index = *built.index;

    std::vector<bool> visited(index.size());
    for (std::size_t k = 0; k < index.size(); ++k) {
        const std::size_t i = index.newest(k);
        expect(i < index.size() && !visited[i], "newest() repeats or leaves out an event");
        visited[i] = true;
        const EventSpan& span = index.span(i);
        expect(span.begin + span.length <= size, "a span beyond the file");
    }

    auto opened = PooledFile::open(path);
    expect(opened.file != nullptr, "the indexed file does not open: " + opened.error);
    EventFileReader reader(std::move(opened.file), built.index);
    std::string xml;
    std::string error;
    EventTree tree;
    for (std::size_t i = 0; i < index.size(); ++i) {
        expect(reader.read_event(i, xml, error), "an indexed event does not read back: " + error);
        if (!parse_event_xml(xml, tree, error)) {
            continue;
        }
        const Ticks indexed = index.span(i).time;
        const auto times = event_times(tree);
        const std::string where = "event " + std::to_string(i) + " indexed with time " +
                                  time_text(indexed) + " holds " + std::to_string(times.count) +
                                  " times, " + std::to_string(times.readable) + " readable";
        if (indexed == EventFileIndex::kTimeMissing) {
            expect(times.readable == 0, where);
        } else if (indexed != EventFileIndex::kTimeUnknown) {
            expect(times.count == 1 && times.last == indexed, where);
        }
    }

    // A scan that stops after the first event judges only what it read: that event, as the
    // whole scan found it. (The store reads a file's head so for its channel.)
    if (index.size() > 1) {
        const auto head = EventFileIndex::build(path, 1);
        expect(head.index && head.index->size() == 1, "the head of the file does not index");
        const EventSpan& first = head.index->span(0);
        const EventSpan& same = index.span(0);
        expect(first.begin == same.begin && first.length == same.length &&
                   first.time == same.time &&
                   head.index->inherited_declarations(first) == index.inherited_declarations(same),
               "the head's scan found another first event");
    }
    return 0;
}
