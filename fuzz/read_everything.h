#pragma once

// What every fuzz target does with an opened file: load each chunk, index its records, render
// each record, build its tree from its values (whole, head alone, or cut short by a sink that is
// full early), scan its values for data-term needles and read its event time,
// in both directions (readers go newest first, so the per-chunk caches must hold up in any
// order), and check each decision taken without the XML against the XML (decisions.h); then
// the first chunk's head loaded alone.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "decisions.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx/folded_search.h"

namespace ravelstone::fuzz {

// Takes a built tree and checks that its elements open and close in pairs.
class CountingSink final : public platform::offline::evtx::TreeSink {
public:
    void open(std::string_view name) override {
        depth_ += 1;
        bytes_ += name.size();
        count_open();
    }
    void attribute(std::string_view name, std::string_view value) override {
        bytes_ += name.size() + value.size();
    }
    void text(std::string_view text) override { bytes_ += text.size(); }
    void close() override {
        if (depth_ == 0) {
            __builtin_trap();
        }
        depth_ -= 1;
    }
    bool balanced() const { return depth_ == 0; }
    // With a limit, full after that many elements, as a sink wanting part of a tree is.
    explicit CountingSink(std::size_t full_after = 0) : full_after_(full_after) {}
    bool full() const override { return full_after_ > 0 && opened_ >= full_after_; }
    void count_open() { ++opened_; }

private:
    std::size_t depth_ = 0;
    std::size_t bytes_ = 0;
    std::size_t full_after_ = 0;
    std::size_t opened_ = 0;
};

// With `decide`, each record's decisions are checked too (decisions.h).
inline void read_everything(const platform::offline::evtx::EvtxFile& file, bool decide = true) {
    platform::offline::evtx::Chunk chunk;
    // A chunk's records rendered into one buffer, as the viewer's prefetcher holds them: a chunk
    // that renders to hundreds of MB then shows as one allocation that large, which the fuzz
    // runs' -malloc_limit_mb flags.
    std::string xml;
    std::string error;
    const std::vector<platform::offline::evtx::FoldedNeedle> needles{
        platform::offline::evtx::FoldedNeedle("a"), platform::offline::evtx::FoldedNeedle("0x1"),
        platform::offline::evtx::FoldedNeedle("admin")};
    for (std::size_t i = 0; i < file.chunk_count(); ++i) {
        if (!file.load_chunk(i, chunk, error)) {
            continue;
        }
        const std::size_t n = chunk.records().size();
        xml.clear();
        for (std::size_t step = 0; step < 2 * n; ++step) {
            const std::size_t k = step < n ? step : 2 * n - 1 - step;
            if (step == n) {
                xml.clear();
            }
            const std::size_t begin = xml.size();
            if (chunk.render_xml(k, xml, error) && decide && step < n) {
                check_decisions(chunk, k, std::string_view(xml).substr(begin));
            }
            CountingSink sink;
            if (chunk.build_tree(k, sink, step % 2 == 1) && !sink.balanced()) {
                __builtin_trap();
            }
            CountingSink cut(3);
            (void)chunk.build_tree(k, cut, false);
            (void)chunk.may_hold(k, needles);
            (void)chunk.time_created(k);
        }
    }
    // The head of the first chunk alone, as a store learns a file's channel: records that
    // refer past the head read zeros there.
    if (file.chunk_count() > 0 && file.load_chunk_head(0, chunk, error)) {
        xml.clear();
        for (std::size_t k = 0; k < chunk.records().size(); ++k) {
            chunk.render_xml(k, xml, error);
            (void)chunk.time_created(k);
        }
    }
}

}  // namespace ravelstone::fuzz
