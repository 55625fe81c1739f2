// Console probe of the log file readers as Windows builds them: each file named on the command
// line is read through the portable file layer, an .evtx file by the .evtx reader (every record
// rendered), any other as an XML export indexed, and what came back is printed.
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/offline/event_file_index.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/file_stamp.h"
#include "platform/windows/win_support.h"

namespace {

using namespace ravelstone::platform;
using namespace ravelstone::platform::offline;

void probe_evtx(const std::string& path) {
    const auto opened = evtx::EvtxFile::open(path);
    if (!opened.file) {
        std::printf("%s: not opened: %s\n", path.c_str(), opened.error.c_str());
        return;
    }
    evtx::Chunk chunk;
    std::size_t records = 0;
    std::size_t damaged = 0;
    std::string xml;
    std::string error;
    for (std::size_t i = 0; i < opened.file->chunk_count(); ++i) {
        if (!opened.file->load_chunk(i, chunk, error)) {
            ++damaged;
            continue;
        }
        for (std::size_t k = 0; k < chunk.records().size(); ++k) {
            xml.clear();
            if (chunk.render_xml(k, xml, error)) {
                ++records;
            } else {
                ++damaged;
            }
        }
    }
    std::printf("%s: %zu chunks, %zu records rendered, %zu damaged\n", path.c_str(),
                opened.file->chunk_count(), records, damaged);
}

void probe_xml(const std::string& path) {
    const auto built = EventFileIndex::build(path);
    if (!built.index) {
        std::printf("%s: not indexed: %s\n", path.c_str(), built.error.c_str());
        return;
    }
    std::printf("%s: %zu events\n", path.c_str(), built.index->size());
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc < 2) {
        std::printf("usage: ravelstone-log-file-probe FILE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::wstring wide(argv[i]);
        const std::string path = win::from_wide(wide.data(), wide.size());
        std::printf("%s: %s\n", path.c_str(),
                    stamp_of(path) ? "a regular file" : "no regular file");
        if (path.size() > 5 && path.ends_with(".evtx")) {
            probe_evtx(path);
        } else {
            probe_xml(path);
        }
    }
    return 0;
}
