#pragma once

// What decoding may cost. One budget per record and one per chunk meter every piece of work a
// crafted record can multiply (program steps, substitution gates checked, array items
// counted, Binary XML compiled, fragments walked) in units of about one program step, and
// the bytes rendered. A record that runs over its own budget fails alone; once the records of
// a chunk have spent the chunk's budget, its remaining records fail without being decoded, so
// that no chunk costs more than a fixed multiple of a sound one, however its records are made.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/offline/evtx/damage.h"

namespace ravelstone::platform::offline::evtx {

// Measured on the shared samples, reading each record's time and rendering it: the busiest
// chunk spends about 15,000 units and renders about 127 KB (twice its 64 KiB; the widest
// record renders to 3.9 times its size). The chunk caps leave 280 and 32 times that: a sound
// chunk never comes near them, while a crafted one stops within a fraction of a second of work
// and a few MiB of XML.
inline constexpr std::uint64_t kChunkWork = std::uint64_t{4} << 20;
inline constexpr std::size_t kChunkOutput = std::size_t{4} << 20;

class WorkBudget final {
public:
    // A chunk was loaded: none of its budget is spent.
    void start_chunk() {
        chunk_work_ = 0;
        chunk_output_ = 0;
    }

    // A record starts that may spend `work` units of its own, as far as its chunk has them
    // left. Throws Damage when the chunk has no work or output left.
    void start_record(std::uint64_t work) {
        spent_ = 0;
        const std::uint64_t left = kChunkWork - chunk_work_;
        limit_ = std::min(work, left);
        chunk_bound_ = left <= work;
        if (left == 0 || chunk_output_ >= kChunkOutput) {
            fail(kNoOffset, chunk_message());
        }
    }
    // The most the record may render: its own cap, as far as the chunk has bytes left.
    std::size_t output_limit(std::size_t record_cap) const {
        return std::min(record_cap, kChunkOutput - chunk_output_);
    }
    // Whether the record's output limit is the chunk's rather than its own.
    bool output_chunk_bound(std::size_t record_cap) const {
        return kChunkOutput - chunk_output_ < record_cap;
    }

    void charge(std::uint64_t units) {
        if (units > limit_ - spent_) {
            spent_ = limit_;
            fail(kNoOffset, chunk_bound_ ? chunk_message()
                                         : "decoding the record takes more than " +
                                               std::to_string(limit_) + " steps");
        }
        spent_ += units;
    }

    // The record ran out of the chunk's output: no later record of the chunk renders.
    void close_chunk_output() { chunk_output_ = kChunkOutput; }

    // Adds what the record spent (also when it failed) to its chunk.
    void end_record(std::size_t output) {
        chunk_work_ += spent_;
        chunk_output_ += std::min(output, kChunkOutput - chunk_output_);
    }

    std::uint64_t record_work() const { return spent_; }
    std::uint64_t chunk_work() const { return chunk_work_; }
    std::size_t chunk_output() const { return chunk_output_; }

    static std::string chunk_message() {
        return "the chunk's records have taken the chunk's whole budget (" +
               std::to_string(kChunkWork) + " steps, " + std::to_string(kChunkOutput >> 20) +
               " MiB of XML): this record and the chunk's later ones are skipped";
    }

private:
    std::uint64_t spent_ = 0;  // never above limit_
    std::uint64_t limit_ = 0;
    bool chunk_bound_ = false;
    std::uint64_t chunk_work_ = 0;  // never above kChunkWork
    std::size_t chunk_output_ = 0;  // never above kChunkOutput
};

}  // namespace ravelstone::platform::offline::evtx
