#pragma once

// Many rules matched at once: grouped by the channels, providers and Event IDs their logsources
// name, so that an event meets only the rules of its own kind, and passed over by literal
// needles before any rule is evaluated.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "detection/needles.h"
#include "detection/rule.h"

namespace ravelstone::detection {

class DetectionEvent;
class RuleSet;

// What one matching thread reuses from event to event (made by RuleSet::make_scratch).
class MatchScratch final {
public:
    MatchScratch();
    ~MatchScratch();
    MatchScratch(MatchScratch&&) noexcept;
    MatchScratch& operator=(MatchScratch&&) noexcept;

    struct State;  // defined where it is used

private:
    friend class RuleSet;
    std::unique_ptr<State> state_;
};

class RuleSet final {
public:
    explicit RuleSet(std::vector<Rule> rules);
    ~RuleSet();
    RuleSet(RuleSet&&) noexcept;
    RuleSet& operator=(RuleSet&&) noexcept;

    const std::vector<Rule>& rules() const { return rules_; }

    // Texts (ASCII, lower-case) one of which every event that any rule matches holds inside one
    // of its data texts; nothing when some rule has none to tell. Unlike a data filter's
    // needles (every one held), one of these suffices.
    const std::optional<std::vector<std::string>>& needles() const { return needles_; }
    // The same for the rules an event of `channel` can meet, and of that channel with that
    // Event ID (what a record scan reads before anything else).
    std::optional<std::vector<std::string>> channel_needles(std::string_view channel) const;
    std::optional<std::vector<std::string>> event_needles(std::string_view channel,
                                                          std::uint32_t event_id) const;
    // A scanner over needles(); empty when there are none.
    const NeedleScanner& needle_scanner() const { return set_scanner_; }

    MatchScratch make_scratch() const;

    // The indices (into rules()) of the rules that match `event`, ascending, into `hits`.
    // With `use_needles` off, every rule of the event's kind is evaluated (for tests). Several
    // threads may match at once, each with a scratch of its own.
    void match(const DetectionEvent& event, MatchScratch& scratch, std::vector<std::uint32_t>& hits,
               bool use_needles = true) const;

    struct Entry;
    struct Group;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using NameMap = std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>>;

    std::uint32_t field_id(std::string_view name);
    void add_entry(std::uint32_t rule, const LogsourceAlternative& alternative);
    std::optional<std::vector<std::string>> needles_of(
        std::string_view channel, const std::optional<std::uint32_t>& event_id) const;

    std::vector<Rule> rules_;
    std::vector<Entry> entries_;
    NameMap data_ids_;
    std::vector<std::unique_ptr<Group>> groups_;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> by_channel_;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> by_provider_;
    std::uint32_t any_group_ = 0;
    NeedleScanner scanner_;  // every rule's clauses' needles, by index
    // Per rule, its clauses as needle indices: each must have one found.
    std::vector<std::vector<std::vector<std::uint32_t>>> rule_clauses_;
    std::optional<std::vector<std::string>> needles_;
    NeedleScanner set_scanner_;
};

}  // namespace ravelstone::detection
