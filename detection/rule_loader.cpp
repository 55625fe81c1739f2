/*
 * Turns Sigma rule files in YAML into compiled Rule objects, and lists what it turns away with a
 * reason instead of stopping at it. load_rules gathers the files, reads them on several threads
 * and joins the results in order. A file's text passes size checks and is cut into documents,
 * which are parsed, measured and compiled one by one. A fault found while compiling is thrown as
 * Refused and ends up in the refused list, while the other documents of that file still load.
 * Size, structure and nesting are checked before compiling, so measure has to run ahead of
 * compile.
 */
#include "detection/rule_loader.h"

#include <re2/re2.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "detection/needles.h"
#include "detection/sigma_text.h"

namespace ravelstone::detection {

namespace {

// Thrown while one document compiles: that document is refused with the reason.
struct Refused {
    std::string reason;
};

// Being noreturn, it can end a function that must give a value, as it does in modifier_named.
// Refused does not derive from std::exception, so a handler for that type would let it through;
// load_document catches it by its own type.
[[noreturn]] void refuse(std::string reason) {
    throw Refused{std::move(reason)};
}

// What may follow a field name after a bar. The placements, windash and the encodings are applied
// by transform in the order written; the rest are read as flags by compile_values, where their
// position makes no difference.
enum class Modifier : unsigned char {
    Contains,
    StartsWith,
    EndsWith,
    All,
    Re,
    ReInsensitive,
    ReMultiLine,
    ReDotAll,
    Windash,
    Base64,
    Base64Offset,
    Utf16Le,
    Utf16Be,
    Utf16,
    Cidr,
    Exists,
    Gt,
    Gte,
    Lt,
    Lte,
    Cased,
    FieldRef,
};

// Compares exactly, so "Contains" with a capital is unknown. It throws instead of returning a
// "none" value, so the caller's list holds nothing but modifiers from the table. "wide" and
// "utf16le" give the same modifier.
Modifier modifier_named(const std::string& name) {
    static const std::pair<std::string_view, Modifier> kKnown[] = {
        {"contains", Modifier::Contains},
        {"startswith", Modifier::StartsWith},
        {"endswith", Modifier::EndsWith},
        {"all", Modifier::All},
        {"re", Modifier::Re},
        {"i", Modifier::ReInsensitive},
        {"m", Modifier::ReMultiLine},
        {"s", Modifier::ReDotAll},
        {"windash", Modifier::Windash},
        {"base64", Modifier::Base64},
        {"base64offset", Modifier::Base64Offset},
        {"utf16le", Modifier::Utf16Le},
        {"wide", Modifier::Utf16Le},
        {"utf16be", Modifier::Utf16Be},
        {"utf16", Modifier::Utf16},
        {"cidr", Modifier::Cidr},
        {"exists", Modifier::Exists},
        {"gt", Modifier::Gt},
        {"gte", Modifier::Gte},
        {"lt", Modifier::Lt},
        {"lte", Modifier::Lte},
        {"cased", Modifier::Cased},
        {"fieldref", Modifier::FieldRef},
    };
    for (const auto& [text, modifier] : kKnown) {
        if (name == text) {
            return modifier;
        }
    }
    if (name == "expand") {
        refuse("placeholders (the expand modifier) are not supported");
    }
    // These names get a reason of their own, so that a modifier left out on purpose can be told
    // from a misspelt one, which falls through to the refusal below.
    if (name == "neq" || name == "minute" || name == "hour" || name == "day" || name == "week" ||
        name == "month" || name == "year") {
        refuse("the modifier \"" + name + "\" is not supported");
    }
    // The name is text from the file and may be very long; cutting it to 64 bytes keeps the
    // message short.
    refuse("unknown modifier \"" + name.substr(0, 64) + "\"");
}

// Compiles one document into the Rule it is given. It keeps references to the limits and the rule,
// so both must outlive it. The counts visits_ and values_ run over a whole document, which is why
// load_document makes a new compiler for each. A throw leaves the rule partly filled; the caller
// then uses just its title and id.
class DocumentCompiler {
public:
    DocumentCompiler(const LoadLimits& limits, Rule& rule) : limits_(limits), rule_(rule) {}

    // Walks the whole document once, so that what compiles later stays inside the bounds.
    void measure(const YAML::Node& node, std::size_t depth) {
        // yaml-cpp lets an alias share the node it names, so a small text can stand for a huge
        // tree. Counting visits instead of distinct nodes catches that: a list of ten aliases to a
        // list of ten aliases to a list of ten values costs 1 + 10 + 100 + 1000 = 1111 visits. The
        // throw ends the walk at the limit, before the tree is gone through in full.
        if (++visits_ > limits_.max_visits) {
            refuse("the document has more than " + std::to_string(limits_.max_visits) +
                   " YAML nodes (aliases counted each time they are used)");
        }
        // The root has depth 0, so with a limit of 2 a node at depth 3 is refused. This also
        // bounds the recursion of measure itself.
        if (depth > limits_.max_nesting) {
            refuse("the document is nested more than " + std::to_string(limits_.max_nesting) +
                   " levels deep");
        }
        if (node.IsScalar()) {
            if (node.Scalar().size() > limits_.max_text_bytes) {
                refuse("a value is longer than " + std::to_string(limits_.max_text_bytes) +
                       " bytes");
            }
        } else if (node.IsSequence()) {
            for (const YAML::Node& item : node) {
                measure(item, depth + 1);
            }
        } else if (node.IsMap()) {
            // Keys are measured like values, since a YAML key may itself be a long text, a list or
            // a map.
            for (const auto& pair : node) {
                measure(pair.first, depth + 1);
                measure(pair.second, depth + 1);
            }
        }
    }

    void compile(const YAML::Node& document) {
        // The other kinds of Sigma document are ruled out first. They may lack a title, a
        // logsource or a detection, and would otherwise be refused for that instead of for what
        // they are. The document is const here, so looking up an absent key gives an undefined
        // node, which tests false, and adds nothing to the tree.
        if (document["correlation"]) {
            refuse("correlation rules are not supported");
        }
        if (document["filter"]) {
            refuse("Sigma filters are not supported");
        }
        if (document["action"]) {
            refuse("rule collections (action) are not supported");
        }
        RuleInfo& info = rule_.info;
        info.status = text_of(document["status"]);
        info.description = text_of(document["description"]);
        info.author = text_of(document["author"]);
        info.date = text_of(document["date"]);
        info.modified = text_of(document["modified"]);
        info.level = text_of(document["level"]);
        info.references = texts_of(document["references"]);
        info.tags = texts_of(document["tags"]);
        info.falsepositives = texts_of(document["falsepositives"]);
        rule_.level = rule_level(info.level);
        // The title was set by load_document before this call, so that refusals can carry it;
        // compile does not read it from the document. A title that is a list or a map reads as
        // empty and is refused here too.
        if (info.title.empty()) {
            refuse("the rule has no title");
        }
        const std::string taxonomy = text_of(document["taxonomy"]);
        // An absent taxonomy counts as the standard one. Any other name is refused, since the
        // rule's field names would then follow a different scheme.
        if (!taxonomy.empty() && taxonomy != "sigma") {
            refuse("the taxonomy \"" + taxonomy.substr(0, 64) + "\" is not supported");
        }
        const YAML::Node logsource = document["logsource"];
        if (!logsource || !logsource.IsMap()) {
            refuse("the rule has no logsource");
        }
        info.product = text_of(logsource["product"]);
        info.category = text_of(logsource["category"]);
        info.service = text_of(logsource["service"]);
        LogsourceMatch match = windows_logsource(info.product, info.category, info.service);
        if (!match.error.empty()) {
            refuse(match.error);
        }
        rule_.logsource = std::move(match.alternatives);
        const YAML::Node detection = document["detection"];
        if (!detection || !detection.IsMap()) {
            refuse("the rule has no detection");
        }
        // Must come before the two needle calls below: they read the selections and the condition
        // from rule_, which this fills in.
        compile_detection(detection);
        rule_.needles = rule_needles(rule_);
        rule_.needle_clauses = rule_needle_clauses(rule_);
    }

    static std::string text_of(const YAML::Node& node) {
        // A missing key, a null, a list and a map all give an empty string, so callers cannot tell
        // these apart from an empty text and treat them alike.
        if (!node || !node.IsScalar()) {
            return {};
        }
        return node.Scalar();
    }

    static std::vector<std::string> texts_of(const YAML::Node& node) {
        std::vector<std::string> out;
        // A lone value becomes a list of one, so "tags: x" and a list holding x read the same.
        // List items that are not scalars are dropped without refusing the rule, as these texts
        // play no part in matching.
        if (node && node.IsSequence()) {
            for (const YAML::Node& item : node) {
                if (item.IsScalar()) {
                    out.push_back(item.Scalar());
                }
            }
        } else if (node && node.IsScalar()) {
            out.push_back(node.Scalar());
        }
        return out;
    }

private:
    void compile_detection(const YAML::Node& detection) {
        // Conditions are collected and parsed after the loop because the "condition" key may stand
        // before the search identifiers it names. names and rule_.selections grow together, so a
        // position in one is the same position in the other, and parse_condition can refer to a
        // selection by its index.
        std::vector<std::string> conditions;
        std::vector<std::string> names;
        for (const auto& pair : detection) {
            if (!pair.first.IsScalar()) {
                refuse("a detection key is not a plain name");
            }
            const std::string& name = pair.first.Scalar();
            if (name == "condition") {
                if (pair.second.IsScalar()) {
                    conditions.push_back(pair.second.Scalar());
                } else if (pair.second.IsSequence()) {
                    for (const YAML::Node& item : pair.second) {
                        if (!item.IsScalar()) {
                            refuse("a condition is not text");
                        }
                        conditions.push_back(item.Scalar());
                    }
                } else {
                    refuse("the condition is not text");
                }
                continue;
            }
            if (name == "timeframe") {
                refuse("timeframes (aggregations over time) are not supported");
            }
            // A name used twice would leave the condition ambiguous, as it refers to search
            // identifiers by name.
            if (std::find(names.begin(), names.end(), name) != names.end()) {
                refuse("the search identifier \"" + name + "\" is defined twice");
            }
            names.push_back(name);
            rule_.selections.push_back(compile_selection(name, pair.second));
        }
        if (rule_.selections.empty()) {
            refuse("the detection has no search identifier");
        }
        std::string error;
        if (!parse_condition(conditions, names, rule_.condition, error)) {
            refuse(error);
        }
    }

    Selection compile_selection(const std::string& name, const YAML::Node& value) {
        // A map gives one alternative. In a list, each map is an alternative of its own, while all
        // plain values are pooled into a single keyword item added last: a list of map A, "foo",
        // map B and "bar" gives three alternatives, A, B and the keywords foo and bar. A null or
        // an empty list yields no alternative and is refused at the end, since a selection with
        // none has nothing to match.
        Selection selection{name, {}};
        if (value.IsMap()) {
            selection.alternatives.push_back(compile_map(name, value));
        } else if (value.IsSequence()) {
            std::vector<YAML::Node> keywords;
            for (const YAML::Node& item : value) {
                if (item.IsMap()) {
                    selection.alternatives.push_back(compile_map(name, item));
                } else if (item.IsScalar()) {
                    keywords.push_back(item);
                } else {
                    refuse("the search identifier \"" + name +
                           "\" holds a list item that is neither a value nor a map");
                }
            }
            if (!keywords.empty()) {
                std::vector<FieldItem> items;
                // The empty field name is just a filler here: with keyword set, compile_values
                // does not enter it in the rule's field table.
                items.push_back(compile_values("", {}, keywords, true));
                selection.alternatives.push_back(std::move(items));
            }
        } else if (value.IsScalar()) {
            std::vector<FieldItem> items;
            items.push_back(compile_values("", {}, {value}, true));
            selection.alternatives.push_back(std::move(items));
        }
        if (selection.alternatives.empty()) {
            refuse("the search identifier \"" + name + "\" is empty");
        }
        return selection;
    }

    std::vector<FieldItem> compile_map(const std::string& name, const YAML::Node& map) {
        std::vector<FieldItem> items;
        for (const auto& pair : map) {
            if (!pair.first.IsScalar()) {
                refuse("a field name in \"" + name + "\" is not plain text");
            }
            const std::string& key = pair.first.Scalar();
            // Splits the key at its bars: "CommandLine|contains|all" gives the field "CommandLine"
            // and the modifiers contains and all. There is always at least one part, so front() is
            // valid. A key such as "|contains" gives an empty field, which marks its values as
            // keywords. A doubled or trailing bar gives an empty modifier name, which
            // modifier_named refuses.
            std::vector<std::string> parts;
            std::size_t start = 0;
            while (true) {
                const std::size_t bar = key.find('|', start);
                parts.push_back(
                    key.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
                if (bar == std::string::npos) {
                    break;
                }
                start = bar + 1;
            }
            const std::string field = parts.front();
            std::vector<Modifier> modifiers;
            for (std::size_t k = 1; k < parts.size(); ++k) {
                modifiers.push_back(modifier_named(parts[k]));
            }
            const YAML::Node& value = pair.second;
            // An unquoted empty value or "~" is a YAML null and gets an item kind of its own,
            // without tests. A quoted empty string is a scalar and goes on to become an ordinary
            // value test.
            if (value.IsNull()) {
                if (!modifiers.empty()) {
                    refuse("null with modifiers on \"" + key + "\"");
                }
                if (field.empty()) {
                    refuse("a keyword cannot be null");
                }
                FieldItem item;
                item.kind = FieldItem::Kind::Null;
                item.field = field_index(field);
                items.push_back(std::move(item));
                continue;
            }
            std::vector<YAML::Node> values;
            if (value.IsScalar()) {
                values.push_back(value);
            } else if (value.IsSequence()) {
                for (const YAML::Node& item : value) {
                    if (item.IsNull()) {
                        refuse("null inside a list of values (\"" + key + "\")");
                    }
                    if (!item.IsScalar()) {
                        refuse("a list of values holds a list or map (\"" + key + "\")");
                    }
                    values.push_back(item);
                }
                // An empty list would give an item with no tests, whose meaning would hang on
                // whether "any" or "all" is asked of it, so it is refused.
                if (values.empty()) {
                    refuse("an empty list of values (\"" + key + "\")");
                }
            } else {
                refuse("a map as the value of \"" + key + "\" is not supported");
            }
            items.push_back(compile_values(field, modifiers, values, field.empty()));
        }
        if (items.empty()) {
            refuse("the search identifier \"" + name + "\" is an empty map");
        }
        return items;
    }

    std::uint32_t field_index(const std::string& name) {
        // Gives a name one index however often the rule uses it. Names are compared as written, so
        // two spellings that differ in case get two entries. Entries are appended and never moved,
        // so indexes already stored in items and tests stay right.
        for (std::size_t i = 0; i < rule_.fields.size(); ++i) {
            if (rule_.fields[i] == name) {
                return std::uint32_t(i);
            }
        }
        rule_.fields.push_back(name);
        return std::uint32_t(rule_.fields.size() - 1);
    }

    void count_tests(std::size_t more) {
        // The total covers the whole document, not one item. Modifiers that multiply values charge
        // what they make on the way as well, so a value can weigh more than the tests it ends as:
        // one value with two windash spellings costs 1, then 2, then 1 more, 4 in all for two
        // tests.
        values_ += more;
        if (values_ > limits_.max_values) {
            refuse("the rule has more than " + std::to_string(limits_.max_values) +
                   " values (after modifiers)");
        }
    }

    FieldItem compile_values(const std::string& field, const std::vector<Modifier>& modifiers,
                             const std::vector<YAML::Node>& values, bool keyword) {
        const auto has = [&](Modifier m) {
            return std::find(modifiers.begin(), modifiers.end(), m) != modifiers.end();
        };
        // Counts modifiers as written, repeats included, so "contains|contains" counts as two
        // placements and is refused below.
        const auto count_of = [&](std::initializer_list<Modifier> set) {
            std::size_t n = 0;
            for (const Modifier m : modifiers) {
                n += std::find(set.begin(), set.end(), m) != set.end();
            }
            return n;
        };
        FieldItem item;
        item.kind = keyword ? FieldItem::Kind::Keyword : FieldItem::Kind::Values;
        // Keywords belong to no field. Their index is 0 merely to have a value, and must not be
        // read as the rule's first field; the kind tells the two apart.
        item.field = keyword ? 0 : field_index(field);
        item.all = has(Modifier::All);
        const bool cased = has(Modifier::Cased);
        const std::size_t placements =
            count_of({Modifier::Contains, Modifier::StartsWith, Modifier::EndsWith});
        const std::size_t encodings =
            count_of({Modifier::Windash, Modifier::Base64, Modifier::Base64Offset,
                      Modifier::Utf16Le, Modifier::Utf16Be, Modifier::Utf16});
        const std::size_t comparisons =
            count_of({Modifier::Gt, Modifier::Gte, Modifier::Lt, Modifier::Lte});
        const std::size_t regex_flags =
            count_of({Modifier::ReInsensitive, Modifier::ReMultiLine, Modifier::ReDotAll});
        if (placements > 1) {
            refuse("contains, startswith and endswith exclude each other");
        }
        if (regex_flags > 0 && !has(Modifier::Re)) {
            refuse("the modifiers i, m and s need re");
        }
        // `allowed` is the number of modifiers the key may have in all, the named one included.
        // For cidr it is 1, or 2 when "all" is there: "cidr|all" passes, while "cidr|contains" has
        // two with 1 allowed and is refused.
        const auto alone = [&](Modifier m, const char* name, std::size_t allowed) {
            if (has(m) && modifiers.size() > allowed) {
                refuse(std::string("the modifier ") + name + " does not combine with those given");
            }
        };
        alone(Modifier::Exists, "exists", 1);
        alone(Modifier::Cidr, "cidr", std::size_t(1) + item.all);
        if (comparisons > 0) {
            // One comparison per key, joined by "all" at most. A range therefore takes two keys,
            // "Size|gt" and "Size|lt", which compile_map turns into two items that must both hold.
            if (comparisons != 1 || modifiers.size() > std::size_t(1) + item.all) {
                refuse("the modifiers gt, gte, lt and lte do not combine with those given");
            }
        }
        if (has(Modifier::Re) && (placements + encodings + comparisons + has(Modifier::Cidr) +
                                  has(Modifier::FieldRef)) > 0) {
            refuse("the modifier re does not combine with those given");
        }
        if (has(Modifier::FieldRef) && (encodings + comparisons + has(Modifier::Cidr)) > 0) {
            refuse("the modifier fieldref does not combine with those given");
        }
        if (keyword && (has(Modifier::Exists) || has(Modifier::FieldRef))) {
            refuse("keywords cannot use exists or fieldref");
        }

        // Returns before any test is made: the answer lies in item.exists, and item.tests stays
        // empty. The value is folded first, so "True" and "FALSE" are accepted.
        if (has(Modifier::Exists)) {
            if (values.size() != 1) {
                refuse("exists takes one value, true or false");
            }
            const std::string text = folded(values.front().Scalar());
            if (text != "true" && text != "false") {
                refuse("exists takes true or false");
            }
            item.kind = FieldItem::Kind::Exists;
            item.exists = text == "true";
            return item;
        }
        // Charges one per written value up front. Further down, what the modifiers add is charged
        // on top, less the one already counted here.
        count_tests(values.size());
        for (const YAML::Node& node : values) {
            const std::string& text = node.Scalar();
            ValueTest test;
            test.cased = cased;
            if (has(Modifier::Re)) {
                // The text goes to the regex compiler untouched, without parse_pattern, so that
                // "*" and the backslash keep their regular expression meaning instead of being
                // read as Sigma wildcards and escapes.
                item.tests.push_back(regex_test(text, has(Modifier::ReInsensitive),
                                                has(Modifier::ReMultiLine),
                                                has(Modifier::ReDotAll)));
                continue;
            }
            if (has(Modifier::Cidr)) {
                test.kind = ValueTest::Kind::Cidr;
                if (!parse_network(text, test.network)) {
                    refuse("\"" + text.substr(0, 64) + "\" is not a network (cidr)");
                }
                item.tests.push_back(std::move(test));
                continue;
            }
            if (comparisons > 0) {
                if (!parse_number(text, test.number)) {
                    refuse("\"" + text.substr(0, 64) + "\" is not a number (gt/gte/lt/lte)");
                }
                test.kind = has(Modifier::Gt)    ? ValueTest::Kind::Greater
                            : has(Modifier::Gte) ? ValueTest::Kind::GreaterEqual
                            : has(Modifier::Lt)  ? ValueTest::Kind::Less
                                                 : ValueTest::Kind::LessEqual;
                item.tests.push_back(std::move(test));
                continue;
            }
            if (has(Modifier::FieldRef)) {
                test.kind = ValueTest::Kind::FieldRef;
                // The value here names another field, not a text to look for. It goes into the
                // same table as the item's own field, so both are looked up by index, and a
                // placement modifier picks how the two contents are compared, with equality as the
                // default.
                test.ref = field_index(text);
                test.ref_kind = has(Modifier::Contains)     ? ValueTest::Kind::Contains
                                : has(Modifier::StartsWith) ? ValueTest::Kind::Prefix
                                : has(Modifier::EndsWith)   ? ValueTest::Kind::Suffix
                                                            : ValueTest::Kind::Exact;
                item.tests.push_back(std::move(test));
                continue;
            }
            std::vector<Pattern> patterns{parse_pattern(text)};
            // Order matters, as each modifier works on what the one before left.
            // "wide|base64offset|contains" widens the text, encodes those bytes and then lets the
            // result sit anywhere. With contains first, the added wildcards would make the
            // encoding step refuse the value.
            for (const Modifier modifier : modifiers) {
                transform(modifier, patterns);
            }
            // A bare keyword is looked for anywhere in a data text.
            if (keyword && placements == 0) {
                for (Pattern& p : patterns) {
                    prepend_any(p);
                    append_any(p);
                }
            }
            // The value itself was charged before the loop, so just the extra patterns count here.
            count_tests(patterns.size() - 1);
            for (const Pattern& p : patterns) {
                item.tests.push_back(pattern_test(p, cased));
            }
        }
        return item;
    }

    void transform(Modifier modifier, std::vector<Pattern>& patterns) {
        // Replaces each pattern by the encoded forms of its literal text. A wildcard has no fixed
        // bytes to encode, so a pattern holding one is refused. The new list is built apart and
        // then swapped in, because one pattern may turn into several.
        const auto encode = [&](const char* name, auto&& make) {
            std::vector<Pattern> out;
            for (const Pattern& p : patterns) {
                if (has_wildcards(p)) {
                    refuse(std::string("a value with wildcards cannot be encoded (") + name + ")");
                }
                for (std::string& text : make(literal_text(p))) {
                    out.push_back(literal_pattern(text));
                }
            }
            patterns = std::move(out);
        };
        switch (modifier) {
            case Modifier::Contains:
                for (Pattern& p : patterns) {
                    prepend_any(p);
                    append_any(p);
                }
                break;
            case Modifier::StartsWith:
                for (Pattern& p : patterns) {
                    append_any(p);
                }
                break;
            case Modifier::EndsWith:
                for (Pattern& p : patterns) {
                    prepend_any(p);
                }
                break;
            case Modifier::Windash: {
                std::vector<Pattern> out;
                for (const Pattern& p : patterns) {
                    // An empty result is taken to mean that the spellings went past the limit.
                    // Unlike the encodings, this step accepts patterns with wildcards.
                    std::vector<Pattern> spellings =
                        windash_variants(p, limits_.max_windash_spellings);
                    if (spellings.empty()) {
                        refuse("a windash value has more than " +
                               std::to_string(limits_.max_windash_spellings) + " spellings");
                    }
                    count_tests(spellings.size());
                    for (Pattern& s : spellings) {
                        out.push_back(std::move(s));
                    }
                }
                patterns = std::move(out);
                break;
            }
            case Modifier::Base64:
                encode("base64", [](const std::string& t) {
                    return std::vector<std::string>{base64_encode(t)};
                });
                break;
            case Modifier::Base64Offset:
                encode("base64offset", [this](const std::string& t) {
                    // Charged before the variants are built, so the limit stops the work early.
                    // There are three because base64 turns groups of three bytes into four
                    // characters, and a text inside a larger one can start at any of three
                    // positions in a group.
                    count_tests(3);
                    return base64_offset_variants(t);
                });
                break;
            case Modifier::Utf16Le:
                encode("utf16le", [](const std::string& t) {
                    return std::vector<std::string>{utf16_bytes(t, false)};
                });
                break;
            case Modifier::Utf16Be:
                encode("utf16be", [](const std::string& t) {
                    return std::vector<std::string>{utf16_bytes(t, true)};
                });
                break;
            case Modifier::Utf16:
                encode("utf16", [](const std::string& t) {
                    // The bytes FF FE are the little-endian byte order mark, so this matches a
                    // text encoded from its very start; utf16le leaves the mark out.
                    return std::vector<std::string>{"\xFF\xFE" + utf16_bytes(t, false)};
                });
                break;
            // The other modifiers, such as all and cased, do not change the patterns;
            // compile_values has already read them as flags.
            default:
                break;
        }
    }

    static ValueTest pattern_test(const Pattern& pattern, bool cased) {
        ValueTest test;
        test.cased = cased;
        const auto fold = [cased](const std::string& text) { return cased ? text : folded(text); };
        using K = PatternPart::Kind;
        // Picks the simplest test that says the same as the pattern, so that the general glob is
        // kept for the rest. "*\cmd.exe" has the parts Any and Literal and becomes a Suffix test;
        // "a*b" has three parts with the wildcard in the middle and stays a Glob, as does a lone
        // "*". Unless cased is set, the text is stored folded, so whatever is compared with it has
        // to be folded too.
        const std::size_t n = pattern.size();
        if (!has_wildcards(pattern)) {
            test.kind = ValueTest::Kind::Exact;
            test.text = fold(literal_text(pattern));
        } else if (n == 2 && pattern[0].kind == K::Any && pattern[1].kind == K::Literal) {
            test.kind = ValueTest::Kind::Suffix;
            test.text = fold(pattern[1].text);
        } else if (n == 2 && pattern[0].kind == K::Literal && pattern[1].kind == K::Any) {
            test.kind = ValueTest::Kind::Prefix;
            test.text = fold(pattern[0].text);
        } else if (n == 3 && pattern[0].kind == K::Any && pattern[1].kind == K::Literal &&
                   pattern[2].kind == K::Any) {
            test.kind = ValueTest::Kind::Contains;
            test.text = fold(pattern[1].text);
        } else {
            test.kind = ValueTest::Kind::Glob;
            test.glob = pattern;
            for (PatternPart& part : test.glob) {
                part.text = fold(part.text);
            }
        }
        return test;
    }

    ValueTest regex_test(const std::string& text, bool insensitive, bool multi_line, bool dot_all) {
        if (text.size() > limits_.max_regex_bytes) {
            refuse("a regular expression is longer than " +
                   std::to_string(limits_.max_regex_bytes) + " bytes");
        }
        // RE2 matches in time linear in the text and has no backreferences or lookaround, so
        // patterns using those fail to compile and are refused with RE2's own message. Logging is
        // off because that message already goes into the refusal.
        RE2::Options options;
        options.set_log_errors(false);
        options.set_max_mem(limits_.max_regex_memory);
        options.set_case_sensitive(!insensitive);
        options.set_dot_nl(dot_all);
        // RE2's options offer multi-line matching through a setting that counts only in POSIX
        // syntax, so it is switched on inside the pattern: "^foo" becomes "(?m)^foo". An RE2
        // object cannot be copied; the shared pointer lets copies of the test share one compiled
        // expression.
        auto regex = std::make_shared<const RE2>(multi_line ? "(?m)" + text : text, options);
        if (!regex->ok()) {
            refuse("the regular expression \"" + text.substr(0, 64) +
                   "\" is not supported: " + regex->error());
        }
        ValueTest test;
        test.kind = ValueTest::Kind::Regex;
        // Case is settled inside the expression by the option above, so the text it is run on
        // should be left unfolded.
        test.cased = true;
        test.regex = std::move(regex);
        return test;
    }

    const LoadLimits& limits_;
    Rule& rule_;
    std::size_t visits_ = 0;
    std::size_t values_ = 0;
};

// One document's part of a file. The text is a view, so the file's text must outlive it.
// first_line counts from 0 and lets a line number within the chunk be turned into one within the
// file.
struct Chunk {
    std::string_view text;
    std::size_t first_line = 0;
};

// True when a chunk holds nothing but blank lines, comments, "%" directives and "..." end marks,
// as the part before the first "---" often does. Such a chunk is no rule and is passed over
// silently. A chunk that opens with "---" gives false and is parsed; if it is empty, load_document
// drops it.
bool only_directives(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line[first] != '#' && line[first] != '%' &&
            line.substr(first, 3) != "...") {
            return false;
        }
        at = end + 1;
    }
    return true;
}

// Cuts a file's text at its document markers ("---" at a line's start), so that a fault in one
// document refuses that one alone. Block scalars are indented, so a marker never sits inside one.
std::vector<Chunk> documents_of(std::string_view text) {
    std::vector<Chunk> chunks;
    std::size_t start = 0;
    std::size_t start_line = 0;
    std::size_t line = 0;
    std::size_t at = 0;
    // Looks at line starts alone. The bound includes text.size(), where the position lands after a
    // final newline; substr is still valid there and gives an empty rest.
    while (at <= text.size()) {
        const std::string_view rest = text.substr(at);
        const bool marker =
            rest.substr(0, 3) == "---" && (rest.size() == 3 || rest[3] == ' ' || rest[3] == '\t' ||
                                           rest[3] == '\n' || rest[3] == '\r');
        if (marker && at > start) {
            chunks.push_back({text.substr(start, at - start), start_line});
            start = at;
            start_line = line;
        }
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
        ++line;
    }
    chunks.push_back({text.substr(start), start_line});
    return chunks;
}

// A cheap estimate of how much structure the parser would have to build, taken before it runs. It
// does not tell markup from prose, so it counts too much rather than parse: "a-b: 1" with its
// newline counts 3.
std::size_t structure_of(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        switch (c) {
            case '\n':
            case ',':
            case '[':
            case '{':
            case '-':
            case ':':
            case '?':
            case '&':
            case '*':
            case '!':
                ++count;
                break;
            default:
                break;
        }
    }
    return count;
}

void load_document(std::string_view text, std::size_t first_line, const std::string& path,
                   LoadResult& into, const LoadLimits& limits) {
    Rule rule;
    rule.info.path = path;
    try {
        // YAML::Load reads just the first document of what it is given, which is why the text must
        // already be cut at its markers.
        const YAML::Node document = YAML::Load(std::string(text));
        if (!document || document.IsNull()) {
            return;  // an empty document between markers
        }
        DocumentCompiler compiler(limits, rule);
        compiler.measure(document, 0);
        // Checked before the first lookup by key, since yaml-cpp throws when a scalar is
        // subscripted, and that would be reported as a YAML fault.
        if (!document.IsMap()) {
            refuse("not a rule: the document is not a mapping");
        }
        // Read ahead of compile so that a refusal from there on can name the rule. Refusals from
        // measure still have both empty.
        rule.info.title = DocumentCompiler::text_of(document["title"]);
        rule.info.id = DocumentCompiler::text_of(document["id"]);
        compiler.compile(document);
    } catch (const Refused& refused) {
        into.refused.push_back({path, rule.info.title, rule.info.id, refused.reason});
        return;
    } catch (const YAML::Exception& error) {
        std::string reason = "not YAML: " + error.msg;
        if (!error.mark.is_null()) {
            reason +=
                " (line " + std::to_string(first_line + std::size_t(error.mark.line) + 1) + ")";
        }
        into.refused.push_back({path, rule.info.title, rule.info.id, reason});
        return;
    } catch (const std::bad_alloc&) {
        into.refused.push_back({path, rule.info.title, rule.info.id, "out of memory"});
        return;
    }
    // Reached just when nothing was thrown, so a partly compiled rule is never handed out.
    into.rules.push_back(std::move(rule));
}

bool rule_file_name(const std::filesystem::path& path) {
    // Folding makes ".YML" count as well. A file named just ".yml" has no extension to
    // std::filesystem and is not taken.
    const std::string extension = folded(path.extension().string());
    return extension == ".yml" || extension == ".yaml";
}

void load_file(const std::string& path, LoadResult& into, const LoadLimits& limits) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        into.refused.push_back({path, {}, {}, "cannot be read: " + error.message()});
        return;
    }
    // Checked before the buffer is allocated, so a huge file costs no memory.
    if (size > limits.max_file_bytes) {
        into.refused.push_back(
            {path, {}, {}, "larger than " + std::to_string(limits.max_file_bytes) + " bytes"});
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // Read at most one byte past what it held, so that a file grown since is seen to have.
    std::string text(std::size_t(size) + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // The buffer is one byte longer than the file was, so a normal read runs into the end and sets
    // both the fail and eof bits; that is no error. A file that could not be opened fails without
    // eof and is refused here.
    if (in.bad() || (!in && !in.eof())) {
        into.refused.push_back({path, {}, {}, "cannot be read"});
        return;
    }
    text.resize(std::size_t(in.gcount()));
    // Checked again on what was really read: with a limit of 100, a file of 100 bytes that has
    // grown since fills all 101 bytes and is refused.
    if (text.size() > limits.max_file_bytes) {
        into.refused.push_back(
            {path, {}, {}, "larger than " + std::to_string(limits.max_file_bytes) + " bytes"});
        return;
    }
    load_rule_text(text, path, into, limits);
}

}  // namespace

RuleLevel rule_level(const std::string& text) {
    // Exact, lower-case names. Any other text, an empty one included, gives Unknown and does not
    // refuse the rule.
    if (text == "informational") {
        return RuleLevel::Informational;
    }
    if (text == "low") {
        return RuleLevel::Low;
    }
    if (text == "medium") {
        return RuleLevel::Medium;
    }
    if (text == "high") {
        return RuleLevel::High;
    }
    if (text == "critical") {
        return RuleLevel::Critical;
    }
    return RuleLevel::Unknown;
}

void load_rule_text(std::string_view text, const std::string& path, LoadResult& into,
                    const LoadLimits& limits) {
    // load_file has checked this already, but the function can also be given a text directly. The
    // checks run from the cheapest on, all before any YAML is parsed, and refuse the text as a
    // whole, so title and id stay empty.
    if (text.size() > limits.max_file_bytes) {
        into.refused.push_back(
            {path, {}, {}, "larger than " + std::to_string(limits.max_file_bytes) + " bytes"});
        return;
    }
    if (structure_of(text) > limits.max_structure) {
        into.refused.push_back(
            {path,
             {},
             {},
             "more than " + std::to_string(limits.max_structure) + " YAML structure marks"});
        return;
    }
    const std::vector<Chunk> chunks = documents_of(text);
    if (chunks.size() > limits.max_documents) {
        into.refused.push_back(
            {path,
             {},
             {},
             "more than " + std::to_string(limits.max_documents) + " YAML documents"});
        return;
    }
    for (const Chunk& chunk : chunks) {
        if (!only_directives(chunk.text)) {
            load_document(chunk.text, chunk.first_line, path, into, limits);
        }
    }
}

LoadResult load_rules(const std::vector<std::string>& paths, const LoadLimits& limits) {
    // First what to read, in order (a refusal of a path stands in its place), then the files
    // read on a few threads, each into its own result, joined in that order.
    struct Job {
        std::string file;  // empty: `refusal` alone
        Refusal refusal;
        LoadResult result;
    };
    std::vector<Job> jobs;
    std::size_t files = 0;
    // Set once the file limit is passed; the remaining paths are then not even looked at.
    bool full = false;
    for (const std::string& path : paths) {
        if (full) {
            break;
        }
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (error || !std::filesystem::exists(status)) {
            jobs.push_back({{}, {path, {}, {}, "no such file or folder"}, {}});
            continue;
        }
        std::vector<std::string> found;
        // A name the system cannot spell in a narrow string (Windows) ends the listing there.
        try {
            if (std::filesystem::is_directory(status)) {
                std::filesystem::recursive_directory_iterator it(
                    path, std::filesystem::directory_options::skip_permission_denied, error);
                const std::filesystem::recursive_directory_iterator end;
                while (!error && it != end) {
                    // An entry that cannot be looked at (a dangling link) is passed over.
                    std::error_code entry;
                    // depth() is 0 for what lies directly in the given folder. With a limit of 1,
                    // files in it and in its subfolders are found, but folders inside those are
                    // not entered.
                    if (std::size_t(it.depth()) >= limits.max_folder_depth &&
                        it->is_directory(entry)) {
                        it.disable_recursion_pending();
                    } else if (it->is_regular_file(entry) && rule_file_name(it->path())) {
                        found.push_back(it->path().string());
                    }
                    // Stops one past the limit on purpose: the extra file is what makes the loop
                    // further down see the excess and report it. With a limit of 2 and five files,
                    // three are gathered, two become jobs and the third yields the refusal.
                    if (found.size() > limits.max_files) {
                        break;
                    }
                    it.increment(error);
                }
                // Files found before the error still become jobs below, after this refusal.
                if (error) {
                    jobs.push_back(
                        {{}, {path, {}, {}, "cannot be listed: " + error.message()}, {}});
                }
                // Folders are listed in no set order; sorting makes the order of the rules
                // repeatable.
                std::sort(found.begin(), found.end());
            } else {
                // A file named outright is taken whatever its extension; the extension test
                // applies to folder listings.
                found.push_back(path);
            }
        } catch (const std::exception& failure) {
            jobs.push_back(
                {{}, {path, {}, {}, std::string("cannot be listed: ") + failure.what()}, {}});
        }
        for (const std::string& file : found) {
            if (++files > limits.max_files) {
                jobs.push_back({{},
                                {file,
                                 {},
                                 {},
                                 "more than " + std::to_string(limits.max_files) +
                                     " rule files: the rest are not read"},
                                {}});
                full = true;
                break;
            }
            jobs.push_back({file, {}, {}});
        }
    }
    // One thread per 64 files or so, within the core count and the configured limit: 200 files
    // give 200 / 64 + 1 = 4. hardware_concurrency may return 0 when it cannot tell, hence the
    // floor of 1.
    const std::size_t threads =
        std::max<std::size_t>(1, std::min<std::size_t>({std::thread::hardware_concurrency(),
                                                        limits.max_threads, files / 64 + 1}));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic counter gives each index to one thread, so a job's result has a single writer
        // and needs no lock. The jobs vector must not change size while the workers run.
        for (std::size_t k = next++; k < jobs.size(); k = next++) {
            if (jobs[k].file.empty()) {
                continue;
            }
            // An exception leaving a thread's function would end the whole process, so it is
            // turned into a refusal of that file.
            try {
                load_file(jobs[k].file, jobs[k].result, limits);
            } catch (const std::exception& failure) {
                jobs[k].result.refused.push_back(
                    {jobs[k].file, {}, {}, std::string("cannot be read: ") + failure.what()});
            }
        }
    };
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread does its share too, through the work() call below.
    for (std::size_t t = 1; t < threads; ++t) {
        workers.emplace_back(work);
    }
    work();
    // Every worker must be done before the results are read; join also makes their writes visible
    // to this thread.
    for (std::thread& worker : workers) {
        worker.join();
    }
    LoadResult result;
    // Goes by job order, not by which thread finished first, so the outcome does not depend on
    // timing.
    for (Job& job : jobs) {
        if (job.file.empty()) {
            result.refused.push_back(std::move(job.refusal));
            continue;
        }
        for (Rule& rule : job.result.rules) {
            result.rules.push_back(std::move(rule));
        }
        for (Refusal& refusal : job.result.refused) {
            result.refused.push_back(std::move(refusal));
        }
    }
    return result;
}

}  // namespace ravelstone::detection
