// Event parsing on the offline log store, the part of a read that turns an event's bytes into
// its tree and classic record:
//   bench_event_parser STORE_FOLDER
//
// For each log of the store, every event (read newest first, as the views read) is parsed by
// the store's parser (direct path, general reader when the direct path declines) and by the
// general reader alone. Prints both speeds, how many events the direct path left to the general
// reader, and how many events the two read differently (their trees or classic records), which
// must be none. A missing store folder is generated first (one million events, seed 1).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/offline/classic_record.h"
#include "platform/offline/event_file_index.h"
#include "platform/offline/event_file_reader.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/fast_event_parser.h"
#include "platform/offline/file_pool.h"
#include "platform/offline/store_folder.h"

namespace {

using namespace ravelstone;
using namespace ravelstone::platform::offline;
using bench::Clock;
using bench::ms_since;

std::string dump(const EventTree& tree) {
    std::string out;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto id = static_cast<EventTree::NodeId>(i);
        out.append(tree.name(id)).append(1, '\x01');
        for (std::size_t k = 0; k < tree.attribute_count(id); ++k) {
            const auto attribute = tree.attribute_at(id, k);
            out.append(attribute.name).append(1, '=').append(attribute.value).append(1, '\x02');
        }
        out += std::to_string(tree.node(id).first_child) + ' ' +
               std::to_string(tree.node(id).next_sibling) + ' ';
        out.append(tree.value(id)).append(1, '\x03');
    }
    return out;
}

bool same(const std::optional<platform::ClassicRecord>& a,
          const std::optional<platform::ClassicRecord>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->time_generated == b->time_generated && a->event_type == b->event_type &&
           a->event_id == b->event_id && a->source == b->source && a->strings == b->strings &&
           a->user_sid == b->user_sid;
}

void report(const char* what, std::size_t events, double ms) {
    std::printf("  %-30s %9zu events %10.1f ms %12.0f events/s\n", what, events, ms,
                ms > 0 ? double(events) * 1000.0 / ms : 0.0);
}

bool bench_log(const std::string& path) {
    std::printf("%s\n", path.c_str());
    const auto built = EventFileIndex::build(path);
    if (!built.index) {
        std::printf("  cannot index: %s\n", built.error.c_str());
        return false;
    }
    auto opened = PooledFile::open(path);
    if (!opened.file) {
        std::printf("  cannot open: %s\n", opened.error.c_str());
        return false;
    }
    EventFileReader reader(std::shared_ptr<const PooledFile>(std::move(opened.file)), built.index);
    const std::size_t count = built.index->size();

    // The bytes first, so that both timings below are of parsing alone.
    std::vector<std::string> events(count);
    std::string error;
    for (std::size_t i = count; i-- > 0;) {
        if (!reader.read_event(i, events[count - 1 - i], error)) {
            std::printf("  cannot read: %s\n", error.c_str());
            return false;
        }
    }

    EventTree tree;
    std::size_t records = 0;
    auto start = Clock::now();
    for (const auto& xml : events) {
        records += parse_event_xml(xml, tree, error) && to_classic_record(tree) ? 1 : 0;
    }
    report("store parser + classic record", records, ms_since(start));

    records = 0;
    start = Clock::now();
    for (const auto& xml : events) {
        records += parse_event_xml_reference(xml, tree, error) && to_classic_record(tree) ? 1 : 0;
    }
    report("general reader + classic record", records, ms_since(start));

    std::size_t deferred = 0;
    std::size_t differing = 0;
    EventTree reference;
    for (const auto& xml : events) {
        const bool direct = parse_event_xml_fast(xml, tree) == FastParse::Parsed;
        deferred += direct ? 0 : 1;
        const bool ok = direct || parse_event_xml(xml, tree, error);
        const bool reference_ok = parse_event_xml_reference(xml, reference, error);
        if (ok != reference_ok ||
            (ok && (dump(tree) != dump(reference) ||
                    !same(to_classic_record(tree), to_classic_record(reference))))) {
            ++differing;
        }
    }
    std::printf("  %-30s %9zu of %zu\n", "left to the general reader", deferred, count);
    std::printf("  %-30s %9zu\n", "read differently", differing);
    return differing == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STORE_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (!bench::ensure_store(folder, bench::demo_tool_beside(argv[0]), 1'000'000, 1)) {
        std::fprintf(stderr, "no store in %s and none could be generated\n", folder.c_str());
        return 1;
    }
    const auto listing = StoreFolder(folder).log_files();
    if (!listing.ok) {
        std::fprintf(stderr, "cannot list %s: %s\n", folder.c_str(), listing.error.c_str());
        return 1;
    }
    bool agree = true;
    for (const auto& path : listing.files) {
        if (path.ends_with(".xml")) {
            agree = bench_log(path) && agree;
        }
    }
    return agree ? 0 : 1;
}
