#pragma once

// Literal needles: texts that an event must hold in one of its data texts before a rule can
// match it, so that a scan can pass over events before anything is built. Conservative: a rule
// gives none where it cannot be sure (a negation, a regular expression, a System field, a
// field's absence, a number compared, …).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravelstone::detection {

struct Rule;

// Needles are cut to this length: any part of a needle is one too, and short ones keep the
// scanner small.
inline constexpr std::size_t kMaxNeedleLength = 16;
// Shorter literals tell too little to be worth a needle.
inline constexpr std::size_t kMinNeedleLength = 3;

// The rule's needles (any one of them), or nothing when it has none to tell: the strongest of
// its clauses.
std::optional<std::vector<std::string>> rule_needles(const Rule& rule);
// Every clause the rule's matches hold: each a set of needles one of which the event holds
// (those of every item a match needs, where it tells any). Empty when it tells none.
std::vector<std::vector<std::string>> rule_needle_clauses(const Rule& rule);

// Finds which of many needles occur in texts, in one pass over each text (Aho-Corasick over
// ASCII-folded bytes).
class NeedleScanner final {
public:
    NeedleScanner() = default;
    // Needles already folded; duplicates are fine (each keeps its index).
    explicit NeedleScanner(const std::vector<std::string>& needles);

    std::size_t size() const { return needle_count_; }
    bool empty() const { return needle_count_ == 0; }
    // Sets hits[k] for each needle k found in `text` (folded or not: it folds as it reads).
    // `hits` must hold size() flags.
    void scan(std::string_view text, std::vector<std::uint8_t>& hits) const;
    // Whether any needle occurs in `text`.
    bool any_in(std::string_view text) const;

private:
    struct State {
        std::uint32_t fail = 0;
        std::uint32_t first_edge = 0;  // edges_[first_edge, first_edge + edge_count)
        std::uint32_t edge_count = 0;
        std::uint32_t output = 0;  // outputs_ list head + 1 (0: none), through fail links too
    };
    struct Edge {
        unsigned char byte;
        std::uint32_t target;
    };
    struct Output {
        std::uint32_t needle;
        std::uint32_t next;  // + 1, 0: end
    };
    std::uint32_t step(std::uint32_t state, unsigned char byte) const;

    std::vector<State> states_;
    std::vector<Edge> edges_;
    std::vector<Output> outputs_;
    std::vector<std::uint32_t> root_next_;  // the root's transitions, all 256
    std::size_t needle_count_ = 0;
};

}  // namespace ravelstone::detection
