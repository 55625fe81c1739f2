#pragma once

// What decoding may cost. One budget per record and two per chunk (see Meter) meter every piece
// of work a crafted record can multiply (program steps, substitution gates checked, array items
// counted, Binary XML compiled, fragments walked) in units of about one program step, and
// the bytes rendered. A record that runs over its own budget fails alone; once the records of
// a chunk have spent the chunk's reading budget, its remaining records fail without being
// decoded, so that no chunk costs more than a fixed multiple of a sound one, however its
// records are made.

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

// Which of its chunk's two budgets a record's decoding spends. Reading a record (its time,
// then its XML) spends the reading budget, and only that decides which records are skipped:
// every path spends it alike, record by record. Walking a record for a tree or a data term
// spends the scan budget, which only ever ends in "cannot tell", the record then being read:
// a path that scans besides reading never loses a record that reading alone keeps.
enum class Meter { read, scan };

class WorkBudget final {
public:
    // A chunk was loaded: none of its budgets is spent.
    void start_chunk() {
        spent_chunk_[0] = {};
        spent_chunk_[1] = {};
    }

    // A record starts that may spend `work` units of its own, as far as the chunk's budget
    // `meter` has them left. Throws Damage when that budget has no work or output left.
    void start_record(std::uint64_t work, Meter meter) {
        meter_ = meter;
        again_ = false;
        spent_ = 0;
        const std::uint64_t left = kChunkWork - current().work;
        limit_ = std::min(work, left);
        chunk_bound_ = left <= work;
        if (left == 0 || current().output >= kChunkOutput) {
            fail(kNoOffset, chunk_message());
        }
    }
    // What reading a record was allowed when it started; see start_again.
    struct Grant {
        std::uint64_t work = 0;
        bool chunk_bound = false;
    };
    Grant grant() const { return {limit_, chunk_bound_}; }
    // The record read last starts again with what it was granted the first time, and what it
    // spends is not charged again: a record read twice in a row (by a merge that read it to
    // learn its time, say) costs its chunk once and fares the same both times.
    void start_again(const Grant& grant) {
        meter_ = Meter::read;
        spent_ = 0;
        limit_ = grant.work;
        chunk_bound_ = grant.chunk_bound;
        again_ = true;
    }

    // The most the record may render or walk: its own cap, as far as its budget has bytes left.
    std::size_t output_limit(std::size_t record_cap) const {
        return std::min(record_cap, kChunkOutput - current().output);
    }
    // Whether the record's output limit is the chunk's rather than its own.
    bool output_chunk_bound(std::size_t record_cap) const {
        return kChunkOutput - current().output < record_cap;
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

    // The record ran out of its budget's output: no later record of the chunk gets any.
    void close_chunk_output() { current().output = kChunkOutput; }

    // Adds what the record spent (also when it failed) to its budget.
    void end_record(std::size_t output) {
        if (again_) {
            again_ = false;
            return;
        }
        current().work += spent_;
        current().output += std::min(output, kChunkOutput - current().output);
    }

    std::uint64_t record_work() const { return spent_; }
    // The reading budget's spending.
    std::uint64_t chunk_work() const { return spent_chunk_[0].work; }
    std::size_t chunk_output() const { return spent_chunk_[0].output; }
    // The scan budget's.
    std::uint64_t scan_work() const { return spent_chunk_[1].work; }
    std::size_t scan_output() const { return spent_chunk_[1].output; }
    // Whether reading has spent the chunk's budget: its later records are skipped.
    bool read_spent() const {
        return spent_chunk_[0].work >= kChunkWork || spent_chunk_[0].output >= kChunkOutput;
    }

    static std::string chunk_message() {
        return "records skipped: the chunk's records have taken the chunk's whole budget (" +
               std::to_string(kChunkWork) + " steps, " + std::to_string(kChunkOutput >> 20) +
               " MiB of XML), so this record and the chunk's later ones are not read";
    }

private:
    struct Spent {
        std::uint64_t work = 0;  // never above kChunkWork
        std::size_t output = 0;  // never above kChunkOutput
    };
    Spent& current() { return spent_chunk_[meter_ == Meter::read ? 0 : 1]; }
    const Spent& current() const { return spent_chunk_[meter_ == Meter::read ? 0 : 1]; }

    std::uint64_t spent_ = 0;  // never above limit_
    std::uint64_t limit_ = 0;
    bool chunk_bound_ = false;
    Meter meter_ = Meter::read;
    bool again_ = false;  // the record is read again: its chunk was charged already
    Spent spent_chunk_[2];
};

}  // namespace ravelstone::platform::offline::evtx
