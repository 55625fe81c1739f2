/*
 * Turns a list of rules into an index, then finds the rules that one event meets. Construction
 * files logsource alternatives as entries in groups keyed by channel, by provider or by neither,
 * split by Event ID inside a group, and resolves field names to numeric ids. Matching goes from
 * cheap to dear: gather the entries of the event's groups, fold the data and chain it by field,
 * drop entries by provider and needles, then evaluate conditions. Matching leaves the index
 * unchanged and works in a scratch made by the finished set, so calls running at the same time
 * need one each.
 */
#include "detection/rule_set.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <set>

#include "detection/detection_event.h"
#include "detection/sigma_text.h"

namespace ravelstone::detection {

// One way one rule meets events: its logsource alternative with the rule's fields resolved.
struct RuleSet::Entry {
    // Index into the set's rules, and the number reported in the hits. Several entries can carry
    // the same one.
    std::uint32_t rule = 0;
    std::vector<std::uint32_t> field_ids;  // the rule's field index → the set's field id
    // Filled only when the entry is filed by channel. An entry filed by provider leaves this
    // empty, because finding its group has already tested the provider.
    std::vector<std::string> providers;    // folded; any when empty
    std::vector<FieldItem> conditions;     // the logsource's own field values
    // Field ids for `conditions` alone: an item there indexes this list, not `field_ids`, so the
    // two must not be swapped when calling item_holds.
    std::vector<std::uint32_t> condition_ids;
};

// The entries one channel (or provider) leads to, by Event ID.
struct RuleSet::Group {
    // Event ID → indexes into the set's entries. An entry with several IDs is listed under each of
    // them, and then not in `any_id`.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_id;
    // Entries that name no Event ID. They are candidates even when the event's own ID is missing
    // or not a number.
    std::vector<std::uint32_t> any_id;
};

namespace {

// Links and list heads store item + 1, which leaves 0 free to mean the end of a list or an absent
// field.
constexpr std::uint32_t kNoItem = 0;

}  // namespace

// Buffers kept from event to event to save allocations. Between calls `slot_first` and `rule_hit`
// must be all zero: match relies on that at its start and restores it at its end by undoing just
// the slots it set.
struct MatchScratch::State {
    // The event being matched, and what has been worked out of it so far.
    const DetectionEvent* event = nullptr;
    std::vector<std::uint32_t> slot_first;  // data field id → first item + 1 (0: none)
    std::vector<std::uint32_t> touched;     // data field ids set for this event
    std::vector<std::uint32_t> next;        // item → next item of the same field + 1
    std::vector<std::size_t> fold_at;       // item → where its folded text starts in `arena`
    std::string arena;
    // Filled on first use for an event. A text left from an earlier event may still be here, so it
    // counts only where `system_done` is 1.
    std::string system_folded[kSystemFieldCount];
    std::uint8_t system_done[kSystemFieldCount] = {};
    std::vector<std::uint8_t> needle_hits;
    // 1 for a rule already in the hits, so that its further entries are skipped.
    std::vector<std::uint8_t> rule_hit;
    // Entry indexes, possibly repeated, since one entry can be filed in more than one group.
    std::vector<std::uint32_t> candidates;

    // Every data text is folded before any rule runs, so that views stay valid throughout.
    std::string_view folded_item(std::size_t item) const {
        // Folding works byte for byte and keeps the length, so the raw text's size also measures
        // the folded one and no second size is stored.
        return std::string_view(arena).substr(fold_at[item], event->data_value(item).size());
    }

    // Folds a System text at most once per event. `raw` is ignored after the first call, so
    // callers must pass the current event's text for that same field.
    std::string_view folded_system(SystemField field, std::string_view raw) {
        const std::size_t at = std::size_t(field);
        if (!system_done[at]) {
            fold_into(raw, system_folded[at]);
            system_done[at] = 1;
        }
        return system_folded[at];
    }
};

namespace {

// The texts of one field of the event being matched.
struct FieldTexts {
    // Field ids below kSystemFieldCount are System fields. The others are data fields, whose slot
    // is the id minus kSystemFieldCount; RuleSet::field_id hands ids out the same way.
    MatchScratch::State& scratch;
    std::uint32_t id = 0;
    std::optional<std::string_view> system;  // a System field's one text

    // A data field that occurs with an empty text is present. That is what separates the Exists
    // test from the Null test in item_holds.
    bool present() const {
        return id < kSystemFieldCount ? system.has_value()
                                      : scratch.slot_first[id - kSystemFieldCount] != kNoItem;
    }

    // Calls f(raw, folded) for each text until it returns true.
    template <typename F>
    bool any(F&& f) const {
        if (id < kSystemFieldCount) {
            if (!system) {
                return false;
            }
            return f(*system, scratch.folded_system(SystemField(id), *system));
        }
        // Follows the chain match has built: a link of 3 means item 2, and 0 ends it. A field may
        // occur several times in one event, and one text that passes is enough.
        for (std::uint32_t item = scratch.slot_first[id - kSystemFieldCount]; item != kNoItem;
             item = scratch.next[item - 1]) {
            if (f(scratch.event->data_value(item - 1), scratch.folded_item(item - 1))) {
                return true;
            }
        }
        return false;
    }
};

FieldTexts texts_of(MatchScratch::State& scratch, std::uint32_t id) {
    FieldTexts texts{scratch, id, std::nullopt};
    if (id < kSystemFieldCount) {
        texts.system = scratch.event->system(SystemField(id));
    }
    return texts;
}

// A field reference holds when some pair of texts, one from each field, passes. If the other field
// is absent there is no pair, so the test fails. `test.ref` goes through `field_ids`, so it
// follows the logsource's renames too.
bool test_holds(const ValueTest& test, const FieldTexts& field,
                const std::vector<std::uint32_t>& field_ids, MatchScratch::State& scratch) {
    if (test.kind == ValueTest::Kind::FieldRef) {
        const FieldTexts other = texts_of(scratch, field_ids[test.ref]);
        return field.any([&](std::string_view raw, std::string_view fold) {
            return other.any([&](std::string_view other_raw, std::string_view other_fold) {
                return test_reference(test, raw, fold, other_raw, other_fold);
            });
        });
    }
    return field.any(
        [&](std::string_view raw, std::string_view fold) { return test_text(test, raw, fold); });
}

// Keywords look through all data texts whatever their field name, including fields no rule
// mentions, but not through the System fields.
bool keyword_holds(const ValueTest& test, MatchScratch::State& scratch) {
    const std::size_t count = scratch.event->data_count();
    for (std::size_t item = 0; item < count; ++item) {
        if (test_text(test, scratch.event->data_value(item), scratch.folded_item(item))) {
            return true;
        }
    }
    return false;
}

// Decides one item of a selection. With `all`, different tests may be met by different texts of
// the same field, as each test searches the field's texts anew.
bool item_holds(const FieldItem& item, const std::vector<std::uint32_t>& field_ids,
                MatchScratch::State& scratch) {
    if (item.kind == FieldItem::Kind::Keyword) {
        for (const ValueTest& test : item.tests) {
            const bool held = keyword_holds(test, scratch);
            // One comparison serves both modes: without `all` the first test that holds settles it
            // as true, with `all` the first that fails settles it as false. If nothing settles it,
            // the answer is `item.all` itself.
            if (held != item.all) {
                return held;
            }
        }
        return item.all;
    }
    const FieldTexts field = texts_of(scratch, field_ids[item.field]);
    switch (item.kind) {
        case FieldItem::Kind::Null:
            // Null accepts an absent field as well as one with an empty text, so it has to be
            // decided before absent fields are turned away below.
            return !field.present() ||
                   field.any([](std::string_view raw, std::string_view) { return raw.empty(); });
        case FieldItem::Kind::Exists:
            return field.present() == item.exists;
        default:
            break;
    }
    // Without this, an `all` item whose test list is empty would hold on a field the event lacks.
    if (!field.present()) {
        return false;
    }
    for (const ValueTest& test : item.tests) {
        const bool held = test_holds(test, field, field_ids, scratch);
        if (held != item.all) {
            return held;
        }
    }
    return item.all;
}

// Alternatives are joined by or, the items inside one by and. No alternatives means false; an
// alternative with no items means true. node_ids must agree with both.
bool selection_holds(const Selection& selection, const std::vector<std::uint32_t>& field_ids,
                     MatchScratch::State& scratch) {
    for (const std::vector<FieldItem>& items : selection.alternatives) {
        bool all = true;
        for (const FieldItem& item : items) {
            if (!item_holds(item, field_ids, scratch)) {
                all = false;
                break;
            }
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// Evaluates the condition tree from `index` down, stopping as soon as the result is settled. An
// And without children holds and an Or without children does not. A Not looks at its first child
// only.
bool node_holds(const Rule& rule, std::uint32_t index, const std::vector<std::uint32_t>& field_ids,
                MatchScratch::State& scratch) {
    const ConditionNode& node = rule.condition.nodes[index];
    switch (node.op) {
        case ConditionNode::Op::Ref:
            return selection_holds(rule.selections[node.ref], field_ids, scratch);
        case ConditionNode::Op::Not:
            return !node_holds(rule, node.children.front(), field_ids, scratch);
        case ConditionNode::Op::And:
            for (const std::uint32_t child : node.children) {
                if (!node_holds(rule, child, field_ids, scratch)) {
                    return false;
                }
            }
            return true;
        case ConditionNode::Op::Or:
            for (const std::uint32_t child : node.children) {
                if (node_holds(rule, child, field_ids, scratch)) {
                    return true;
                }
            }
            return false;
    }
    return false;
}

// The whole text must be a decimal number that fits 32 bits. Otherwise the result is empty, and
// match then collects just the entries filed without an Event ID.
std::optional<std::uint32_t> number_of(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const char* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

using IdSet = std::optional<std::set<std::uint32_t>>;

// An Event ID as the grouping files it: plain decimal, as the event service writes it.
std::optional<std::uint32_t> canonical_id(std::string_view text) {
    // Ten digits are the longest a 32-bit number can have; 4294967296 has ten as well, but
    // overflows and is refused by the parse below. Leading zeros are refused because \"04688\" and
    // \"4688\" are different texts to an exact test yet the same number to the grouping.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || at != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// An empty optional means that the IDs are not restricted, so the other side decides alone. That
// differs from an empty set, which means no ID can match. For example {4624, 4625} and {4625,
// 4634} give {4625}.
IdSet intersect(IdSet a, const IdSet& b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    std::set<std::uint32_t> both;
    std::set_intersection(a->begin(), a->end(), b->begin(), b->end(),
                          std::inserter(both, both.end()));
    return both;
}

// Unknown as soon as one of them is.
IdSet unite(const std::vector<IdSet>& sets) {
    std::set<std::uint32_t> all;
    for (const IdSet& set : sets) {
        if (!set) {
            return std::nullopt;
        }
        all.insert(set->begin(), set->end());
    }
    return all;
}

// Reads the IDs from an item that lists plain EventID values. Items with `all`, another field, or
// even one test that is not an exact canonical number give no restriction, because a guess that is
// too narrow would hide the rule from events it matches.
IdSet item_ids(const Rule& rule, const FieldItem& item) {
    if (item.kind != FieldItem::Kind::Values || item.all ||
        rule.fields[item.field] != system_field_name(SystemField::EventID)) {
        return std::nullopt;
    }
    std::set<std::uint32_t> ids;
    for (const ValueTest& test : item.tests) {
        const std::optional<std::uint32_t> id =
            test.kind == ValueTest::Kind::Exact ? canonical_id(test.text) : std::nullopt;
        if (!id) {
            return std::nullopt;
        }
        ids.insert(*id);
    }
    return ids;
}

// The Event IDs an event must have for the rule to match it, when its detection says.
IdSet node_ids(const Rule& rule, std::uint32_t index) {
    const ConditionNode& node = rule.condition.nodes[index];
    switch (node.op) {
        case ConditionNode::Op::Ref: {
            std::vector<IdSet> alternatives;
            for (const std::vector<FieldItem>& items : rule.selections[node.ref].alternatives) {
                // Starts unrestricted, so items on other fields leave it alone. EventID 4688
                // together with a command line item gives {4688}.
                IdSet all;
                for (const FieldItem& item : items) {
                    all = intersect(std::move(all), item_ids(rule, item));
                }
                alternatives.push_back(std::move(all));
            }
            return unite(alternatives);
        }
        case ConditionNode::Op::Not:
            // The IDs under a Not are the ones it excludes, not ones it needs: not EventID 4624
            // can match with other IDs.
            return std::nullopt;
        case ConditionNode::Op::And: {
            IdSet all;
            for (const std::uint32_t child : node.children) {
                all = intersect(std::move(all), node_ids(rule, child));
            }
            return all;
        }
        case ConditionNode::Op::Or: {
            std::vector<IdSet> children;
            for (const std::uint32_t child : node.children) {
                children.push_back(node_ids(rule, child));
            }
            return unite(children);
        }
    }
    return std::nullopt;
}

}  // namespace

RuleSet::RuleSet(std::vector<Rule> rules) : rules_(std::move(rules)) {
    // The group for entries bound to neither channel nor provider. It must exist before add_entry
    // runs, and match and needles_of read it for every event.
    groups_.push_back(std::make_unique<Group>());
    any_group_ = 0;
    // Needles first: each rule's clauses, by index into one scanner.
    std::vector<std::string> all_needles;
    NameMap needle_ids;
    // A single rule without needles leaves `needles_` unset, since no list of texts could then
    // speak for the whole set.
    bool every_rule_tells = true;
    rule_clauses_.resize(rules_.size());
    for (std::size_t r = 0; r < rules_.size(); ++r) {
        every_rule_tells = every_rule_tells && rules_[r].needles.has_value();
        for (const std::vector<std::string>& clause : rules_[r].needle_clauses) {
            std::vector<std::uint32_t> ids;
            for (const std::string& needle : clause) {
                // A new needle's id is its position in `all_needles`, so ids match the scanner's
                // indexes. A needle shared by several rules keeps its first id and is scanned for
                // once.
                auto [it, added] =
                    needle_ids.try_emplace(needle, std::uint32_t(all_needles.size()));
                if (added) {
                    all_needles.push_back(needle);
                }
                ids.push_back(it->second);
            }
            rule_clauses_[r].push_back(std::move(ids));
        }
    }
    scanner_ = NeedleScanner(all_needles);
    if (every_rule_tells && !rules_.empty()) {
        std::set<std::string> all;
        for (const Rule& rule : rules_) {
            all.insert(rule.needles->begin(), rule.needles->end());
        }
        needles_ = std::vector<std::string>(all.begin(), all.end());
        set_scanner_ = NeedleScanner(*needles_);
    }
    for (std::size_t r = 0; r < rules_.size(); ++r) {
        // A detection that names its Event IDs files the rule under those alone.
        const IdSet ids = rules_[r].condition.nodes.empty()
                              ? std::nullopt
                              : node_ids(rules_[r], rules_[r].condition.root);
        for (const LogsourceAlternative& alternative : rules_[r].logsource) {
            LogsourceAlternative narrowed = alternative;
            if (ids) {
                IdSet logsource;
                if (!alternative.event_ids.empty()) {
                    logsource = std::set<std::uint32_t>(alternative.event_ids.begin(),
                                                        alternative.event_ids.end());
                }
                const IdSet both = intersect(logsource, ids);
                // `both` has a value here because `ids` has one. A logsource of {1} with a
                // detection of {4688} leaves nothing, and that alternative gets no entry at all.
                if (both->empty()) {
                    continue;  // no event meets both
                }
                narrowed.event_ids.assign(both->begin(), both->end());
            }
            add_entry(std::uint32_t(r), narrowed);
        }
    }
}

// Defined here and not in the header because destroying or moving the members needs the complete
// Entry and Group types.
RuleSet::~RuleSet() = default;
RuleSet::RuleSet(RuleSet&&) noexcept = default;
RuleSet& RuleSet::operator=(RuleSet&&) noexcept = default;

// Gives a name its id, adding unknown data names. With S System fields, the first data name gets S
// and the next S + 1. Scratches size `slot_first` by the number of data names, so adding one after
// a scratch was made would put its slot out of range.
std::uint32_t RuleSet::field_id(std::string_view name) {
    if (const std::optional<SystemField> system = system_field_by_name(name)) {
        return std::uint32_t(*system);
    }
    const auto found = data_ids_.find(name);
    if (found != data_ids_.end()) {
        return found->second + std::uint32_t(kSystemFieldCount);
    }
    const auto id = std::uint32_t(data_ids_.size());
    data_ids_.emplace(std::string(name), id);
    return id + std::uint32_t(kSystemFieldCount);
}

void RuleSet::add_entry(std::uint32_t rule, const LogsourceAlternative& alternative) {
    Entry entry;
    entry.rule = rule;
    // Keeps the order of the rule's own fields, so an item's field index finds its id at the same
    // position. If several renames start from one name, the last wins.
    for (const std::string& name : rules_[rule].fields) {
        std::string_view mapped = name;
        for (const auto& [from, to] : alternative.renames) {
            if (from == name) {
                mapped = to;
            }
        }
        entry.field_ids.push_back(field_id(mapped));
    }
    for (const auto& [field, value] : alternative.conditions) {
        FieldItem item;
        // Taken before the push below, so it is the position the new id is about to get.
        item.field = std::uint32_t(entry.condition_ids.size());
        entry.condition_ids.push_back(field_id(field));
        ValueTest test;
        test.kind = ValueTest::Kind::Exact;
        // Folded once here, ready for comparison with the folded event text.
        test.text = folded(value);
        item.tests.push_back(std::move(test));
        entry.conditions.push_back(std::move(item));
    }
    // The entry's future position: it is filed under this number first and appended at the end, so
    // nothing may be added to `entries_` in between.
    const auto index = std::uint32_t(entries_.size());
    const auto file_under = [&](std::uint32_t group) {
        Group& g = *groups_[group];
        if (alternative.event_ids.empty()) {
            g.any_id.push_back(index);
        }
        for (const std::uint32_t id : alternative.event_ids) {
            g.by_id[id].push_back(index);
        }
    };
    // Finds or creates the group for a channel or provider. Keys are folded here, and match folds
    // the event's names before looking them up, so letter case does not separate them.
    const auto group_of = [&](auto& map, std::string_view name) {
        const std::string key = folded(name);
        auto found = map.find(key);
        if (found != map.end()) {
            return found->second;
        }
        groups_.push_back(std::make_unique<Group>());
        const auto group = std::uint32_t(groups_.size() - 1);
        map.emplace(key, group);
        return group;
    };
    // Channel comes first: an alternative that names both is filed by channel, and its providers
    // are kept on the entry for match to check. Filing it by provider as well would offer it to
    // events of other channels.
    if (!alternative.channels.empty()) {
        for (const std::string_view provider : alternative.providers) {
            entry.providers.push_back(folded(provider));
        }
        for (const std::string_view channel : alternative.channels) {
            file_under(group_of(by_channel_, channel));
        }
    } else if (!alternative.providers.empty()) {
        for (const std::string_view provider : alternative.providers) {
            file_under(group_of(by_provider_, provider));
        }
    } else {
        file_under(any_group_);
    }
    entries_.push_back(std::move(entry));
}

// Collects the needles of the rules that events of this channel, and of this ID if given, could
// reach. No value means that some such rule has no needle list; an empty list means that nothing
// was gathered. It must cover at least the groups match collects from.
std::optional<std::vector<std::string>> RuleSet::needles_of(
    std::string_view channel, const std::optional<std::uint32_t>& event_id) const {
    std::vector<const Group*> groups{groups_[any_group_].get()};
    const auto found = by_channel_.find(folded(channel));
    if (found != by_channel_.end()) {
        groups.push_back(groups_[found->second].get());
    }
    // Provider-bound rules may meet events of any channel.
    for (const auto& [name, group] : by_provider_) {
        (void)name;
        groups.push_back(groups_[group].get());
    }
    std::set<std::string> all;
    const auto add = [&](const std::vector<std::uint32_t>& entries) {
        for (const std::uint32_t e : entries) {
            const Rule& rule = rules_[entries_[e].rule];
            if (!rule.needles) {
                return false;
            }
            all.insert(rule.needles->begin(), rule.needles->end());
        }
        return true;
    };
    for (const Group* group : groups) {
        if (!add(group->any_id)) {
            return std::nullopt;
        }
        for (const auto& [id, entries] : group->by_id) {
            // Without an ID, the lists of all IDs count. The first rule that has no needles ends
            // the search, as the answer can no longer be complete.
            if ((!event_id || id == *event_id) && !add(entries)) {
                return std::nullopt;
            }
        }
    }
    return std::vector<std::string>(all.begin(), all.end());
}

std::optional<std::vector<std::string>> RuleSet::channel_needles(std::string_view channel) const {
    return needles_of(channel, std::nullopt);
}

std::optional<std::vector<std::string>> RuleSet::event_needles(std::string_view channel,
                                                               std::uint32_t event_id) const {
    return needles_of(channel, event_id);
}

MatchScratch::MatchScratch() : state_(std::make_unique<State>()) {}
MatchScratch::~MatchScratch() = default;
MatchScratch::MatchScratch(MatchScratch&&) noexcept = default;
MatchScratch& MatchScratch::operator=(MatchScratch&&) noexcept = default;

// Sizes the arrays by this set's data names, needles and rules. They are indexed without bounds
// checks, so a scratch belongs to the set that made it.
MatchScratch RuleSet::make_scratch() const {
    MatchScratch made;
    made.state_->slot_first.assign(data_ids_.size(), kNoItem);
    made.state_->needle_hits.assign(scanner_.size(), 0);
    made.state_->rule_hit.assign(rules_.size(), 0);
    return made;
}

// Fills `hits` with the distinct indexes of matching rules in ascending order, replacing what was
// there. With `use_needles` off, the needle check is skipped and the conditions alone decide.
void RuleSet::match(const DetectionEvent& event, MatchScratch& made,
                    std::vector<std::uint32_t>& hits, bool use_needles) const {
    MatchScratch::State& scratch = *made.state_;
    hits.clear();
    std::vector<std::uint32_t>& candidates = scratch.candidates;
    candidates.clear();
    const std::optional<std::uint32_t> event_id = number_of(event.system(SystemField::EventID));
    const auto collect = [&](const Group& group) {
        candidates.insert(candidates.end(), group.any_id.begin(), group.any_id.end());
        if (event_id) {
            const auto found = group.by_id.find(*event_id);
            if (found != group.by_id.end()) {
                candidates.insert(candidates.end(), found->second.begin(), found->second.end());
            }
        }
    };
    collect(*groups_[any_group_]);
    std::string key;
    const std::optional<std::string_view> channel = event.system(SystemField::Channel);
    if (channel && !by_channel_.empty()) {
        fold_into(*channel, key);
        const auto found = by_channel_.find(key);
        if (found != by_channel_.end()) {
            collect(*groups_[found->second]);
        }
    }
    const std::optional<std::string_view> provider = event.system(SystemField::Provider_Name);
    std::string provider_key;
    if (provider) {
        fold_into(*provider, provider_key);
    }
    if (provider && !by_provider_.empty()) {
        const auto found = by_provider_.find(provider_key);
        if (found != by_provider_.end()) {
            collect(*groups_[found->second]);
        }
    }
    // Leaves before the event's data is folded. Nothing in the scratch needs undoing yet.
    if (candidates.empty()) {
        return;
    }

    // The event's data by field, once.
    scratch.event = &event;
    const std::size_t count = event.data_count();
    scratch.next.assign(count, kNoItem);
    scratch.fold_at.assign(count, 0);
    std::size_t total = 0;
    for (std::size_t item = 0; item < count; ++item) {
        total += event.data_value(item).size();
    }
    // Sized in full before any view is taken, because growing it later could move the text under
    // views already handed out.
    scratch.arena.resize(total);
    for (std::size_t item = 0, at = 0; item < count; ++item) {
        const std::string_view raw = event.data_value(item);
        scratch.fold_at[item] = at;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            scratch.arena[at + k] = fold_ascii(raw[k]);
        }
        at += raw.size();
    }
    // Makes the System texts of the previous event stale; they are folded again only when a test
    // asks for them.
    std::fill(std::begin(scratch.system_done), std::end(scratch.system_done), 0);
    // Runs backwards because each item is put at the head of its field's chain, which leaves the
    // chain in event order. If items 0 and 2 share a field, item 2 sets the head to 3, then item 0
    // links to 3 and sets the head to 1.
    for (std::size_t item = count; item-- > 0;) {
        const auto found = data_ids_.find(event.data_name(item));
        // No rule names this field, so it needs no chain. Its text still counts for keywords and
        // needles through the arena.
        if (found == data_ids_.end()) {
            continue;
        }
        std::uint32_t& first = scratch.slot_first[found->second];
        if (first == kNoItem) {
            scratch.touched.push_back(found->second);
        }
        scratch.next[item] = first;
        first = std::uint32_t(item + 1);
    }

    bool scanned = false;
    for (const std::uint32_t e : candidates) {
        const Entry& entry = entries_[e];
        if (scratch.rule_hit[entry.rule]) {
            continue;
        }
        // `provider_key` stays empty when the event names no provider, so an entry that asks for a
        // named provider is dropped then.
        if (!entry.providers.empty() && std::find(entry.providers.begin(), entry.providers.end(),
                                                  provider_key) == entry.providers.end()) {
            continue;
        }
        const auto& clauses = rule_clauses_[entry.rule];
        if (use_needles && !clauses.empty()) {
            // Scanning waits for the first candidate that has clauses and is then done once for
            // all candidates. The array is cleared once before the loop over items, so a clause
            // may be met by any data text of the event.
            if (!scanned) {
                std::fill(scratch.needle_hits.begin(), scratch.needle_hits.end(), 0);
                for (std::size_t item = 0; item < count; ++item) {
                    scanner_.scan(scratch.folded_item(item), scratch.needle_hits);
                }
                scanned = true;
            }
            const auto found = [&](const std::vector<std::uint32_t>& clause) {
                for (const std::uint32_t n : clause) {
                    if (scratch.needle_hits[n]) {
                        return true;
                    }
                }
                return false;
            };
            // Needles inside a clause are joined by or, the clauses by and. With clauses {a, b}
            // and {c}, an event containing b and c goes on to the full test, while one with a and
            // b is dropped.
            if (!std::all_of(clauses.begin(), clauses.end(), found)) {
                continue;
            }
        }
        bool conditions = true;
        for (const FieldItem& item : entry.conditions) {
            // Takes `condition_ids`, since these items were numbered by add_entry and not by the
            // rule.
            if (!item_holds(item, entry.condition_ids, scratch)) {
                conditions = false;
                break;
            }
        }
        const Rule& rule = rules_[entry.rule];
        if (conditions && node_holds(rule, rule.condition.root, entry.field_ids, scratch)) {
            scratch.rule_hit[entry.rule] = 1;
            hits.push_back(entry.rule);
        }
    }
    // Undoes only what this event set, so the cost follows the hits and the fields seen, not the
    // size of the set. A flag left behind would hide the rule from the next event; a head left
    // behind would point at items of this one.
    for (const std::uint32_t rule : hits) {
        scratch.rule_hit[rule] = 0;
    }
    for (const std::uint32_t id : scratch.touched) {
        scratch.slot_first[id] = kNoItem;
    }
    scratch.touched.clear();
    // Hits arrive in group order, which depends on how the rules were filed.
    std::sort(hits.begin(), hits.end());
}

}  // namespace ravelstone::detection
