#pragma once

// A rule's condition: `and`, `or`, `not`, parentheses, `1 of X*`, `all of X*`, `1 of them`,
// `all of them` over its search identifiers, parsed into a tree of node indices.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ravelstone::detection {

struct ConditionNode {
    enum class Op : unsigned char { Ref, And, Or, Not };
    Op op = Op::Ref;
    std::uint32_t ref = 0;                // Ref: the search identifier's index
    std::vector<std::uint32_t> children;  // And, Or: several; Not: one
};

struct Condition {
    std::vector<ConditionNode> nodes;
    std::uint32_t root = 0;
};

inline constexpr std::size_t kMaxConditionLength = 8192;
inline constexpr std::size_t kMaxConditionDepth = 48;

// Parses the condition texts (several are joined by `or`) over `identifiers`. False with a
// reason for text past the limits above, an unknown identifier, a pattern that names none, an
// aggregation (`| count()`), `near`, or anything else the grammar does not hold.
bool parse_condition(const std::vector<std::string>& texts,
                     const std::vector<std::string>& identifiers, Condition& out,
                     std::string& error);

}  // namespace ravelstone::detection
