/*
 * Finds literal texts an event must contain for a rule to match, and searches text for many of
 * them at once. The rule's condition tree is walked from the root, and its nodes yield clauses:
 * all of them must hold, and each holds when one of its needles occurs. An empty clause list means
 * that nothing is known, not that the rule cannot match, so doubt drops a requirement.
 * NeedleScanner builds an Aho-Corasick automaton from a list of needles, and scan() and any_in()
 * read its tables without changing them.
 */
#include "detection/needles.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "detection/detection_event.h"
#include "detection/rule.h"
#include "detection/sigma_text.h"

namespace ravelstone::detection {

namespace {

// The longest run of ASCII bytes, folded and cut; nothing when shorter than the minimum.
std::optional<std::string> literal_needle(std::string_view text) {
    std::size_t best_at = 0;
    std::size_t best_length = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
        }
        // Strictly longer, so the first of equal runs stays. In "abcä defgh" the runs are "abc"
        // and " defgh", and the second wins with 6 bytes.
        if (at - start > best_length) {
            best_at = start;
            best_length = at - start;
        }
    }
    if (best_length < kMinNeedleLength) {
        return std::nullopt;
    }
    // A cut needle is still part of the required text, so it occurs wherever the whole text does.
    return folded(text.substr(best_at, std::min(best_length, kMaxNeedleLength)));
}

std::optional<std::string> test_needle(const ValueTest& test) {
    switch (test.kind) {
        case ValueTest::Kind::Exact:
        case ValueTest::Kind::Prefix:
        case ValueTest::Kind::Suffix:
        case ValueTest::Kind::Contains:
            return literal_needle(test.text);
        case ValueTest::Kind::Glob: {
            std::optional<std::string> best;
            for (const PatternPart& part : test.glob) {
                if (part.kind != PatternPart::Kind::Literal) {
                    continue;
                }
                // Every literal part of a glob must occur in a matching value, so any one of them
                // is a valid needle; the longest is kept.
                std::optional<std::string> candidate = literal_needle(part.text);
                if (candidate && (!best || candidate->size() > best->size())) {
                    best = std::move(candidate);
                }
            }
            return best;
        }
        default:
            return std::nullopt;
    }
}

// Of several sets any one of which must hold, the one that passes over most: here, the one
// whose shortest needle is longest, then the one with fewest needles.
bool better(const std::set<std::string>& a, const std::set<std::string>& b) {
    // {"powershell", "cmd.exe"} has a shortest needle of 7 bytes and {"mimikatz"} one of 8, so the
    // second set is better.
    std::size_t shortest_a = SIZE_MAX;
    std::size_t shortest_b = SIZE_MAX;
    for (const std::string& n : a) {
        shortest_a = std::min(shortest_a, n.size());
    }
    for (const std::string& n : b) {
        shortest_b = std::min(shortest_b, n.size());
    }
    if (shortest_a != shortest_b) {
        return shortest_a > shortest_b;
    }
    return a.size() < b.size();
}

// What any match must hold: every clause, each satisfied by one of its needles.
using Clauses = std::vector<std::set<std::string>>;

Clauses item_clauses(const Rule& rule, const FieldItem& item) {
    // Neither kind yields a text that could be searched for.
    if (item.kind == FieldItem::Kind::Null || item.kind == FieldItem::Kind::Exists) {
        return {};
    }
    // System values are no data texts.
    if (item.kind == FieldItem::Kind::Values && system_field_by_name(rule.fields[item.field])) {
        return {};
    }
    Clauses clauses;
    if (item.all) {
        // Every value holds, so each one's needle is a clause of its own.
        for (const ValueTest& test : item.tests) {
            // A value without a needle is merely left out: the clauses of the others are still
            // necessary.
            if (std::optional<std::string> n = test_needle(test)) {
                clauses.push_back({*n});
            }
        }
        return clauses;
    }
    std::set<std::string> any;
    for (const ValueTest& test : item.tests) {
        std::optional<std::string> n = test_needle(test);
        // This value could satisfy the item by itself without any known text, so the needles of
        // the other values are no longer required and the whole item tells nothing.
        if (!n) {
            return {};
        }
        any.insert(std::move(*n));
    }
    if (!any.empty()) {
        clauses.push_back(std::move(any));
    }
    return clauses;
}

// The pointer leads into the given list, which must outlive it; an empty list gives null.
const std::set<std::string>* best_clause(const Clauses& clauses) {
    const std::set<std::string>* best = nullptr;
    for (const std::set<std::string>& clause : clauses) {
        if (!best || better(clause, *best)) {
            best = &clause;
        }
    }
    return best;
}

// Every one holds: each one's clauses hold.
void append(Clauses& to, Clauses more) {
    for (std::set<std::string>& clause : more) {
        if (std::find(to.begin(), to.end(), clause) == to.end()) {
            to.push_back(std::move(clause));
        }
    }
}

// One of them holds: the best clause of each, joined, holds (when each tells one).
Clauses any_of(std::vector<Clauses> each) {
    // A single alternative keeps all its clauses; joining would reduce them to the best one.
    if (each.size() == 1) {
        return std::move(each.front());
    }
    std::set<std::string> joined;
    for (const Clauses& clauses : each) {
        const std::set<std::string>* best = best_clause(clauses);
        // One branch with no known requirement can match on its own, so nothing can be demanded of
        // the whole. Otherwise, branches needing "mimikatz" and "sekurlsa" give one clause holding
        // both.
        if (!best) {
            return {};
        }
        joined.insert(best->begin(), best->end());
    }
    if (joined.empty()) {
        return {};
    }
    return {std::move(joined)};
}

Clauses selection_clauses(const Rule& rule, const Selection& selection) {
    std::vector<Clauses> alternatives;
    for (const std::vector<FieldItem>& items : selection.alternatives) {
        Clauses all;
        for (const FieldItem& item : items) {
            append(all, item_clauses(rule, item));
        }
        alternatives.push_back(std::move(all));
    }
    return any_of(std::move(alternatives));
}

// Calls itself for each child, so the children must form a tree without cycles.
Clauses node_clauses(const Rule& rule, std::uint32_t index) {
    const ConditionNode& node = rule.condition.nodes[index];
    switch (node.op) {
        case ConditionNode::Op::Ref:
            return selection_clauses(rule, rule.selections[node.ref]);
        case ConditionNode::Op::Not:
            // The needles below a negation describe texts whose presence may prevent a match, so
            // they cannot be required. Under an And, the other children still contribute theirs.
            return {};
        case ConditionNode::Op::And: {
            Clauses all;
            for (const std::uint32_t child : node.children) {
                append(all, node_clauses(rule, child));
            }
            return all;
        }
        case ConditionNode::Op::Or: {
            std::vector<Clauses> children;
            for (const std::uint32_t child : node.children) {
                children.push_back(node_clauses(rule, child));
            }
            return any_of(std::move(children));
        }
    }
    return {};
}

}  // namespace

// Returns every clause found, where rule_needles() settles for the best one. An empty result means
// that no text can be demanded.
std::vector<std::vector<std::string>> rule_needle_clauses(const Rule& rule) {
    std::vector<std::vector<std::string>> out;
    if (rule.condition.nodes.empty()) {
        return out;
    }
    for (const std::set<std::string>& clause : node_clauses(rule, rule.condition.root)) {
        out.emplace_back(clause.begin(), clause.end());
    }
    return out;
}

std::optional<std::vector<std::string>> rule_needles(const Rule& rule) {
    if (rule.condition.nodes.empty()) {
        return std::nullopt;
    }
    const Clauses clauses = node_clauses(rule, rule.condition.root);
    const std::set<std::string>* best = best_clause(clauses);
    if (!best) {
        return std::nullopt;
    }
    return std::vector<std::string>(best->begin(), best->end());
}

NeedleScanner::NeedleScanner(const std::vector<std::string>& needles)
    : needle_count_(needles.size()) {
    // The trie, with children in ordered maps while it grows.
    std::vector<std::map<unsigned char, std::uint32_t>> children(1);
    std::vector<std::vector<std::uint32_t>> own(1);
    for (std::size_t k = 0; k < needles.size(); ++k) {
        std::uint32_t state = 0;
        for (const char c : needles[k]) {
            const auto byte = static_cast<unsigned char>(fold_ascii(c));
            auto found = children[state].find(byte);
            if (found == children[state].end()) {
                children.emplace_back();
                own.emplace_back();
                const auto next = std::uint32_t(children.size() - 1);
                // Indexed afresh, since growing the vector may have moved the maps.
                children[state][byte] = next;
                state = next;
            } else {
                state = found->second;
            }
        }
        own[state].push_back(std::uint32_t(k));
    }
    const std::size_t count = children.size();
    states_.assign(count, State{});
    std::vector<std::uint32_t> dict(count, 0);  // nearest fail ancestor with output, + 1
    for (std::size_t s = 0; s < count; ++s) {
        // The maps run in byte order, so each state's slice of edges_ is sorted, as the binary
        // search in step() needs.
        states_[s].first_edge = std::uint32_t(edges_.size());
        states_[s].edge_count = std::uint32_t(children[s].size());
        for (const auto& [byte, target] : children[s]) {
            edges_.push_back({byte, target});
        }
    }
    // Bytes that start no needle keep 0 and stay at the root. This table must be filled before the
    // fail links, because step() ends in it.
    root_next_.assign(256, 0);
    for (const auto& [byte, target] : children[0]) {
        root_next_[byte] = target;
    }
    // Fail links breadth first.
    std::deque<std::uint32_t> queue;
    for (const auto& [byte, target] : children[0]) {
        (void)byte;
        states_[target].fail = 0;
        queue.push_back(target);
    }
    while (!queue.empty()) {
        const std::uint32_t s = queue.front();
        queue.pop_front();
        for (const auto& [byte, target] : children[s]) {
            std::uint32_t f = states_[s].fail;
            // A fail link leads to the longest proper suffix that is also in the trie: with "she"
            // and "he", the state for "she" fails to "he". Breadth-first order ensures that the
            // shallower links step() follows are already set.
            states_[target].fail = step(f, byte);
            if (states_[target].fail == target) {
                states_[target].fail = 0;
            }
            queue.push_back(target);
        }
    }
    // Each state's output list: its own needles, then those of its fail chain.
    std::vector<std::uint32_t> order;
    order.reserve(count);
    queue.push_back(0);
    while (!queue.empty()) {
        const std::uint32_t s = queue.front();
        queue.pop_front();
        order.push_back(s);
        for (const auto& [byte, target] : children[s]) {
            (void)byte;
            queue.push_back(target);
        }
    }
    for (const std::uint32_t s : order) {
        // The list starts from the fail state's finished list, which is shared rather than copied.
        // Links are positions plus one, with 0 as the end. For needles "she" (0) and "he" (1),
        // "he" is stored first and gets output 1; "she" is then stored with next 1 and gets output
        // 2, so reaching it reports both.
        std::uint32_t tail = s == 0 ? 0 : states_[states_[s].fail].output;
        for (const std::uint32_t k : own[s]) {
            outputs_.push_back({k, tail});
            tail = std::uint32_t(outputs_.size());
        }
        states_[s].output = tail;
    }
    (void)dict;
}

std::uint32_t NeedleScanner::step(std::uint32_t state, unsigned char byte) const {
    // Each fail link leads to a shallower state and each byte deepens the state by at most one, so
    // the total work stays proportional to the text length.
    while (state != 0) {
        const State& s = states_[state];
        const Edge* first = edges_.data() + s.first_edge;
        const Edge* last = first + s.edge_count;
        const Edge* found = std::lower_bound(
            first, last, byte, [](const Edge& e, unsigned char b) { return e.byte < b; });
        if (found != last && found->byte == byte) {
            return found->target;
        }
        state = s.fail;
    }
    return root_next_.empty() ? 0 : root_next_[byte];
}

void NeedleScanner::scan(std::string_view text, std::vector<std::uint8_t>& hits) const {
    if (states_.empty()) {
        return;
    }
    // Each call starts at the root, so a needle is never found across two texts.
    std::uint32_t state = 0;
    for (const char c : text) {
        state = step(state, static_cast<unsigned char>(fold_ascii(c)));
        for (std::uint32_t out = states_[state].output; out != 0; out = outputs_[out - 1].next) {
            // hits needs a slot for every needle number. Slots are set and never cleared, so
            // results of several texts add up until the caller resets them.
            hits[outputs_[out - 1].needle] = 1;
        }
    }
}

bool NeedleScanner::any_in(std::string_view text) const {
    if (states_.empty()) {
        return false;
    }
    std::uint32_t state = 0;
    for (const char c : text) {
        state = step(state, static_cast<unsigned char>(fold_ascii(c)));
        // The output list includes the fail chain, so this also catches a needle that ends inside
        // a longer, unfinished one.
        if (states_[state].output != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace ravelstone::detection
