/*
 * Decides by direct means whether a Windows event meets a Sigma rule, as a yardstick for the
 * engine's own matching. The constructor turns a mapping file into log sources, add() turns a YAML
 * rule into sources, selections and condition texts, and reference_event() turns event XML into
 * named texts with lower-case twins. matches() then asks source_holds() about the rule's sources,
 * and for one that holds it runs the conditions through ConditionReader, which calls back for the
 * selections they name. Those calls come down to item_holds() and value_holds().
 */
#include "support/sigma_reference.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <re2/re2.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <functional>

// The reference reads networks with the engine's parser: an address is not where the engine
// and the reference are to disagree, and the parser has its own tests.
#include "detection/value_test.h"

namespace ravelstone::test {

namespace {

// Folds ASCII letters only and leaves other bytes alone, so UTF-8 text stays whole and keeps its
// length. read_item() folds its patterns in the same way; the two have to agree, or a pattern
// would miss the very text it spells.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

// The names that texts_of() looks up in an event's system part; any other field name is looked for
// among the data items. reference_event() also uses the list to choose which elements of System it
// keeps.
const std::array<const char*, 14> kSystemNames{"EventID",
                                               "Channel",
                                               "Provider_Name",
                                               "Computer",
                                               "Level",
                                               "Keywords",
                                               "Task",
                                               "Opcode",
                                               "Version",
                                               "EventRecordID",
                                               "Execution_ProcessID",
                                               "Execution_ThreadID",
                                               "Security_UserID",
                                               "Correlation_ActivityID"};

bool is_system_name(const std::string& name) {
    return std::find_if(kSystemNames.begin(), kSystemNames.end(),
                        [&](const char* n) { return name == n; }) != kSystemNames.end();
}

// A value pattern: bytes, -1 for `?`, -2 for `*`.
using Tokens = std::vector<int>;

// A backslash escapes only *, ? and another backslash; before any other character, or at the end,
// it stands for itself. So \*a? gives the byte of *, the byte of a and -1, while C:\a keeps its
// backslash.
Tokens sigma_tokens(const std::string& text) {
    Tokens out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() &&
            (text[i + 1] == '*' || text[i + 1] == '?' || text[i + 1] == '\\')) {
            out.push_back(static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else if (c == '*') {
            out.push_back(-2);
        } else if (c == '?') {
            out.push_back(-1);
        } else {
            out.push_back(static_cast<unsigned char>(c));
        }
    }
    return out;
}

// The cast through unsigned char keeps bytes of 0x80 and above positive. Where char is signed, the
// 0xFF and 0xFE of a byte order mark would otherwise become -1 and -2 and read as wildcards.
Tokens literal_tokens(const QByteArray& bytes) {
    Tokens out;
    for (const char c : bytes) {
        out.push_back(static_cast<unsigned char>(c));
    }
    return out;
}

bool has_wildcard(const Tokens& tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [](int t) { return t < 0; });
}

QByteArray token_bytes(const Tokens& tokens) {
    QByteArray out;
    for (const int t : tokens) {
        out.append(char(t));
    }
    return out;
}

// The byte count of the UTF-8 character at this place, so that ? takes a whole character: a lead
// byte of 0xE2 with two continuation bytes after it gives 3. A cut-off or malformed sequence
// counts as 1, which also keeps the result within the text.
std::size_t character_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

// Whether the whole text matches: a table of (pattern position, text position).
bool wildcard_match(const Tokens& p, std::string_view t) {
    const std::size_t np = p.size();
    const std::size_t nt = t.size();
    // Entry (i, j) tells whether the pattern from i on matches the text from j on, so the answer
    // is entry (0, 0). At the start only the empty rest of the pattern against the empty rest of
    // the text holds.
    std::vector<char> ok((np + 1) * (nt + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> char& { return ok[i * (nt + 1) + j]; };
    at(np, nt) = 1;
    // Both loops run downwards because an entry depends on later ones: the next pattern position,
    // and for * also the same position one byte further on. For a* against ab, entry (1, 2) holds
    // first, then (1, 1), and through it (0, 0).
    for (std::size_t i = np; i-- > 0;) {
        for (std::size_t j = nt + 1; j-- > 0;) {
            if (p[i] == -2) {
                at(i, j) = at(i + 1, j) || (j < nt && at(i, j + 1));
            } else if (p[i] == -1) {
                at(i, j) = j < nt && at(i + 1, j + character_length(t, j));
            } else {
                at(i, j) = j < nt && static_cast<unsigned char>(t[j]) == p[i] && at(i + 1, j + 1);
            }
        }
    }
    return at(0, 0);
}

// Plain forms with plain string operations; anything else through the table.
bool pattern_match(const Tokens& p, std::string_view t) {
    const bool star_first = !p.empty() && p.front() == -2;
    // A lone * counts as a leading star only; counting it twice would make the range for inner end
    // before it begins.
    const bool star_last = p.size() > 1 && p.back() == -2;
    const Tokens inner(p.begin() + star_first, p.end() - star_last);
    if (has_wildcard(inner)) {
        return wildcard_match(p, t);
    }
    const std::string text(token_bytes(inner).toStdString());
    // The outer stars decide the test: *abc* searches, *abc compares the end, abc* the start, and
    // abc the whole text. An empty inner part, as from * alone, matches any text.
    if (star_first && star_last) {
        return t.find(text) != std::string_view::npos;
    }
    if (star_first) {
        return t.size() >= text.size() && t.substr(t.size() - text.size()) == text;
    }
    if (star_last) {
        return t.substr(0, text.size()) == text;
    }
    return t == text;
}

// Replaces each dash form in the pattern by each of the five, the slash being one of them, so n of
// them give 5 to the power n patterns: -a /b gives 25. The original is among them. Other tokens,
// wildcards included, are carried over into each variant.
std::vector<Tokens> windash(const Tokens& tokens) {
    static const std::vector<QByteArray> dashes{"-", "/", "\xE2\x80\x93", "\xE2\x80\x94",
                                                "\xE2\x80\x95"};
    std::vector<Tokens> out{Tokens{}};
    for (std::size_t i = 0; i < tokens.size();) {
        std::size_t dash_length = 0;
        for (const QByteArray& d : dashes) {
            if (i + std::size_t(d.size()) <= tokens.size() &&
                token_bytes(Tokens(tokens.begin() + i, tokens.begin() + i + d.size())) == d) {
                dash_length = std::size_t(d.size());
            }
        }
        if (dash_length == 0) {
            for (Tokens& o : out) {
                o.push_back(tokens[i]);
            }
            ++i;
            continue;
        }
        std::vector<Tokens> grown;
        for (const Tokens& o : out) {
            for (const QByteArray& d : dashes) {
                Tokens g = o;
                for (const char c : d) {
                    g.push_back(static_cast<unsigned char>(c));
                }
                grown.push_back(g);
            }
        }
        out = grown;
        i += dash_length;
    }
    return out;
}

QByteArray utf16(const QByteArray& utf8, bool big_endian) {
    const std::u16string units = QString::fromUtf8(utf8).toStdU16String();
    QByteArray out;
    for (const char16_t u : units) {
        const char lo = char(u & 0xFF);
        const char hi = char(u >> 8);
        out.append(big_endian ? hi : lo);
        out.append(big_endian ? lo : hi);
    }
    return out;
}

// Accepts surrounding blanks, decimal numbers and hexadecimal ones after 0x, so 0x10 reads as 16.
// The return value tells whether the text was a number.
bool number(const std::string& text, double& out) {
    const QString s = QString::fromStdString(text).trimmed();
    bool ok = false;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        out = double(s.mid(2).toULongLong(&ok, 16));
        return ok;
    }
    out = s.toDouble(&ok);
    return ok;
}

}  // namespace

// One way for an event to belong to a rule's log source. The lists and conditions must hold
// together, an empty one asks for nothing, and a Source left at its defaults accepts any event;
// see source_holds(). renames leads from the field name a rule uses to the name the event carries.
struct ReferenceRules::Source {
    std::string category;
    std::string service;
    std::vector<std::string> channels;
    std::vector<std::string> providers;
    std::vector<std::string> ids;
    std::map<std::string, std::string> conditions;
    std::map<std::string, std::string> renames;
};

namespace {

struct Value {
    enum class Kind { Pattern, Regex, Cidr, Compare, Ref };
    Kind kind = Kind::Pattern;
    Tokens tokens;  // lower-case unless cased
    std::shared_ptr<RE2> regex;
    detection::Network network;
    std::string op;
    double number = 0;
    std::string ref;
    std::string ref_mode;  // "", contains, startswith, endswith
};

// One field test of a selection. null and exists_test each settle the item without its values;
// otherwise one value has to hold, or each of them when all is set.
struct Item {
    std::string field;  // empty: keywords
    bool null = false;
    bool exists_test = false;
    bool exists = false;
    bool all = false;
    bool cased = false;
    std::vector<Value> values;
};

struct Selection {
    std::string name;
    // The items of one inner list must hold together; one such list is enough for the selection.
    std::vector<std::vector<Item>> alternatives;
};

}  // namespace

struct ReferenceRules::Rule {
    std::vector<Source> sources;
    std::vector<Selection> selections;
    std::vector<std::string> conditions;
};

namespace {

// Splits the key at its bars into the field and its modifiers, then builds the values. For example
// Image|endswith with the value \cmd.exe gives the field Image and the pattern *\cmd.exe, folded
// to lower case. Returns false with a short error for a regex RE2 rejects or a network that does
// not parse.
bool read_item(const std::string& key, const YAML::Node& value, Item& item, std::string& error) {
    std::vector<std::string> mods;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = key.find('|', start);
        mods.push_back(
            key.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    item.field = mods.front();
    mods.erase(mods.begin());
    const auto has = [&](const char* m) {
        return std::find(mods.begin(), mods.end(), m) != mods.end();
    };
    item.all = has("all");
    item.cased = has("cased");
    if (value.IsNull()) {
        item.null = true;
        return true;
    }
    std::vector<std::string> raw;
    if (value.IsSequence()) {
        for (const YAML::Node& v : value) {
            raw.push_back(v.Scalar());
        }
    } else {
        raw.push_back(value.Scalar());
    }
    if (has("exists")) {
        item.exists_test = true;
        item.exists = lower(raw.front()) == "true";
        return true;
    }
    const bool placed = has("contains") || has("startswith") || has("endswith");
    for (const std::string& text : raw) {
        Value v;
        if (has("re")) {
            RE2::Options options;
            options.set_log_errors(false);
            options.set_case_sensitive(!has("i"));
            options.set_dot_nl(has("s"));
            v.kind = Value::Kind::Regex;
            // Held by a shared_ptr because Value is copied along with its item, while an RE2
            // cannot be copied.
            v.regex = std::make_shared<RE2>(has("m") ? "(?m)" + text : text, options);
            if (!v.regex->ok()) {
                error = "regex";
                return false;
            }
            item.values.push_back(v);
            continue;
        }
        if (has("cidr")) {
            v.kind = Value::Kind::Cidr;
            if (!detection::parse_network(text, v.network)) {
                error = "cidr";
                return false;
            }
            item.values.push_back(v);
            continue;
        }
        if (has("gt") || has("gte") || has("lt") || has("lte")) {
            v.kind = Value::Kind::Compare;
            v.op = has("gt") ? "gt" : has("gte") ? "gte" : has("lt") ? "lt" : "lte";
            number(text, v.number);
            item.values.push_back(v);
            continue;
        }
        if (has("fieldref")) {
            v.kind = Value::Kind::Ref;
            v.ref = text;
            v.ref_mode = has("contains")     ? "contains"
                         : has("startswith") ? "startswith"
                         : has("endswith")   ? "endswith"
                                             : "";
            item.values.push_back(v);
            continue;
        }
        std::vector<Tokens> patterns{sigma_tokens(text)};
        // Modifiers work in the order written, each on the patterns the one before left:
        // wide|base64offset|contains first widens the text, then encodes it at three offsets, then
        // puts a star on both sides of each result. Names that change no text, such as all or
        // cased, pass the patterns on.
        for (const std::string& m : mods) {
            std::vector<Tokens> next;
            for (const Tokens& p : patterns) {
                const QByteArray bytes = token_bytes(p);
                if (m == "contains") {
                    Tokens q{-2};
                    q.insert(q.end(), p.begin(), p.end());
                    q.push_back(-2);
                    next.push_back(q);
                } else if (m == "startswith") {
                    Tokens q = p;
                    q.push_back(-2);
                    next.push_back(q);
                } else if (m == "endswith") {
                    Tokens q{-2};
                    q.insert(q.end(), p.begin(), p.end());
                    next.push_back(q);
                } else if (m == "windash") {
                    for (const Tokens& w : windash(p)) {
                        next.push_back(w);
                    }
                } else if (m == "base64") {
                    next.push_back(literal_tokens(bytes.toBase64()));
                } else if (m == "base64offset") {
                    // Sigma's definition: after 0, 1 or 2 filler bytes, without the characters
                    // the filler and the unknown next bytes change.
                    const int starts[3] = {0, 2, 3};
                    // With foo, shift 0 gives Zm9v whole. Shift 1 encodes to IGZvbw==, loses 2
                    // characters in front and, as 4 % 3 is 1, 3 at the end, which leaves Zvb.
                    // Shift 2 encodes to ICBmb28=, loses 3 and 2, and leaves mb2. Whatever stands
                    // around foo, its base64 form contains one of the three.
                    const int end_cuts[3] = {0, 3, 2};
                    for (int shift = 0; shift < 3; ++shift) {
                        const QByteArray encoded = (QByteArray(shift, ' ') + bytes).toBase64();
                        const int cut = end_cuts[(bytes.size() + shift) % 3];
                        next.push_back(literal_tokens(
                            encoded.mid(starts[shift], encoded.size() - starts[shift] - cut)));
                    }
                } else if (m == "utf16le" || m == "wide") {
                    next.push_back(literal_tokens(utf16(bytes, false)));
                } else if (m == "utf16be") {
                    next.push_back(literal_tokens(utf16(bytes, true)));
                } else if (m == "utf16") {
                    next.push_back(literal_tokens(QByteArray("\xFF\xFE", 2) + utf16(bytes, false)));
                } else {
                    next.push_back(p);
                }
            }
            patterns = next;
        }
        for (Tokens& p : patterns) {
            // A keyword without a placing modifier may stand anywhere in a text, so it gets a star
            // on both sides.
            if (item.field.empty() && !placed) {
                p.insert(p.begin(), -2);
                p.push_back(-2);
            }
            // Done after the modifiers because it is the finished pattern, base64 output included,
            // that meets the lower-case text. Wildcards are negative and fall outside the range.
            if (!item.cased) {
                for (int& t : p) {
                    if (t >= 'A' && t <= 'Z') {
                        t = t - 'A' + 'a';
                    }
                }
            }
            Value pv;
            pv.tokens = p;
            item.values.push_back(pv);
        }
    }
    return true;
}

bool read_map(const YAML::Node& map, std::vector<Item>& items, std::string& error) {
    for (const auto& pair : map) {
        Item item;
        if (!read_item(pair.first.Scalar(), pair.second, item, error)) {
            return false;
        }
        items.push_back(item);
    }
    return true;
}

// The texts of a field, as they are and in lower case.
struct Texts {
    std::vector<const std::string*> raw;
    std::vector<const std::string*> low;
};

// Collects pointers into the event, so the event has to outlive the result. raw and low run in
// step, index for index. A system name gives at most one text; a data name may occur several times
// and gives them all, and no text means the field is absent.
Texts texts_of(const ReferenceEvent& event, const ReferenceRules::Source& source,
               const std::string& field) {
    const auto renamed = source.renames.find(field);
    const std::string name = renamed == source.renames.end() ? field : renamed->second;
    Texts texts;
    if (is_system_name(name)) {
        const auto found = event.system.find(name);
        if (found != event.system.end()) {
            texts.raw.push_back(&found->second);
            texts.low.push_back(&event.system_lower.at(name));
        }
    } else {
        for (std::size_t k = 0; k < event.data.size(); ++k) {
            if (event.data[k].first == name) {
                texts.raw.push_back(&event.data[k].second);
                texts.low.push_back(&event.data_lower[k]);
            }
        }
    }
    return texts;
}

// Tests one text of a field. A pattern sees the lower-case text unless the item is cased, while a
// regex sees the raw text, its case handling having been fixed when it was compiled.
bool value_holds(const Value& v, const Item& item, const std::string& raw, const std::string& low,
                 const ReferenceEvent& event, const ReferenceRules::Source& source) {
    switch (v.kind) {
        case Value::Kind::Pattern:
            return pattern_match(v.tokens, item.cased ? raw : low);
        case Value::Kind::Regex:
            return RE2::PartialMatch(raw, *v.regex);
        case Value::Kind::Cidr: {
            std::array<std::uint8_t, 16> address;
            return detection::parse_address(raw, address) &&
                   detection::in_network(v.network, address);
        }
        case Value::Kind::Compare: {
            double n = 0;
            if (!number(raw, n)) {
                return false;
            }
            return v.op == "gt"    ? n > v.number
                   : v.op == "gte" ? n >= v.number
                   : v.op == "lt"  ? n < v.number
                                   : n <= v.number;
        }
        case Value::Kind::Ref: {
            // The other field goes through the same renaming. One of its texts is enough, and when
            // it is absent the value does not hold.
            const Texts other = texts_of(event, source, v.ref);
            for (std::size_t k = 0; k < other.raw.size(); ++k) {
                const std::string& a = item.cased ? raw : low;
                const std::string& b = item.cased ? *other.raw[k] : *other.low[k];
                // a is the tested field and b the referenced one, so with startswith the tested
                // text has to begin with the other.
                const bool held =
                    v.ref_mode == "contains"     ? a.find(b) != std::string::npos
                    : v.ref_mode == "startswith" ? a.rfind(b, 0) == 0
                    : v.ref_mode == "endswith"
                        ? a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0
                        : a == b;
                if (held) {
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

bool item_holds(const Item& item, const ReferenceEvent& event,
                const ReferenceRules::Source& source) {
    Texts texts;
    // A keyword item has no field and looks through the data texts, not the system part.
    if (item.field.empty()) {
        for (std::size_t k = 0; k < event.data.size(); ++k) {
            texts.raw.push_back(&event.data[k].second);
            texts.low.push_back(&event.data_lower[k]);
        }
    } else {
        texts = texts_of(event, source, item.field);
    }
    if (item.null) {
        return texts.raw.empty() || std::any_of(texts.raw.begin(), texts.raw.end(),
                                                [](const std::string* t) { return t->empty(); });
    }
    if (item.exists_test) {
        // With exists true the field has to be there, with exists false it must be absent; an
        // empty text counts as there.
        return texts.raw.empty() != item.exists;
    }
    const auto found = [&](const Value& v) {
        for (std::size_t k = 0; k < texts.raw.size(); ++k) {
            if (value_holds(v, item, *texts.raw[k], *texts.low[k], event, source)) {
                return true;
            }
        }
        return false;
    };
    // Each value may be met by a different text: for keywords under all, one data item can hold
    // the first word and another the second.
    if (item.all) {
        return std::all_of(item.values.begin(), item.values.end(), found);
    }
    return std::any_of(item.values.begin(), item.values.end(), found);
}

// Evaluates a condition text straight from its words.
class ConditionReader {
public:
    // Splits the text at blanks and makes each bracket a word of its own, so not(a or b) gives the
    // six words not ( a or b ). The reader keeps references to the selections and to holds, which
    // have to outlive it.
    ConditionReader(const std::string& text, const std::vector<Selection>& selections,
                    const std::function<bool(std::size_t)>& holds)
        : selections_(selections), holds_(holds) {
        std::string word;
        for (const char c : text) {
            if (c == '(' || c == ')' || c == ' ' || c == '\t' || c == '\n') {
                if (!word.empty()) {
                    words_.push_back(word);
                    word.clear();
                }
                if (c == '(' || c == ')') {
                    words_.push_back(std::string(1, c));
                }
            } else {
                word += c;
            }
        }
        if (!word.empty()) {
            words_.push_back(word);
        }
    }

    bool value() { return any(); }

private:
    std::string peek() const { return at_ < words_.size() ? lower(words_[at_]) : std::string(); }

    // or binds loosest, then and, then not: a or not b and c reads as a or ((not b) and c).
    bool any() {
        bool result = every();
        while (peek() == "or") {
            ++at_;
            // Read before it is combined: with the call placed behind result ||, it would be
            // skipped once result is true, and at_ would stop in front of unread words. every()
            // does the same for and.
            const bool next = every();
            result = result || next;
        }
        return result;
    }
    bool every() {
        bool result = single();
        while (peek() == "and") {
            ++at_;
            const bool next = single();
            result = result && next;
        }
        return result;
    }
    bool single() {
        const std::string word = peek();
        // From here on at_ - 1 is the word just read. The name comparison at the end uses it in
        // its own spelling, while the keywords are compared in lower case.
        ++at_;
        if (word == "not") {
            return !single();
        }
        if (word == "(") {
            const bool inner = any();
            ++at_;  // ")"
            return inner;
        }
        // The word after the one just read tells a count from a name: in all of sel_* the count is
        // all, and any other count, such as 1, asks for at least one.
        if (peek() == "of") {
            ++at_;
            const std::string what = words_[at_++];
            bool all = word == "all";
            bool result = all;
            for (std::size_t i = 0; i < selections_.size(); ++i) {
                const std::string& name = selections_[i].name;
                // them leaves out selections whose name starts with an underscore; a pattern such
                // as sel_* takes each name it matches.
                const bool named =
                    what == "them" ? name[0] != '_' : wildcard_match(sigma_tokens(what), name);
                if (named) {
                    result = all ? (result && holds_(i)) : (result || holds_(i));
                }
            }
            return result;
        }
        for (std::size_t i = 0; i < selections_.size(); ++i) {
            if (selections_[i].name == words_[at_ - 1]) {
                return holds_(i);
            }
        }
        return false;
    }

    std::vector<std::string> words_;
    std::size_t at_ = 0;
    const std::vector<Selection>& selections_;
    const std::function<bool(std::size_t)>& holds_;
};

bool same_text(const std::string& a, const std::string& b) {
    return lower(a) == lower(b);
}

// Channels and providers compare without regard to case, event ids as exact text, and each
// condition needs a data item with its name and value. A system name the event lacks is compared
// as an empty text.
bool source_holds(const ReferenceRules::Source& source, const ReferenceEvent& event) {
    static const std::string none;
    const auto system = [&](const char* name) -> const std::string& {
        const auto found = event.system.find(name);
        return found == event.system.end() ? none : found->second;
    };
    const auto listed = [](const std::vector<std::string>& list, const std::string& value) {
        return list.empty() || std::any_of(list.begin(), list.end(), [&](const std::string& x) {
                   return same_text(x, value);
               });
    };
    if (!listed(source.channels, system("Channel")) ||
        !listed(source.providers, system("Provider_Name")) ||
        (!source.ids.empty() &&
         std::find(source.ids.begin(), source.ids.end(), system("EventID")) == source.ids.end())) {
        return false;
    }
    for (const auto& [field, value] : source.conditions) {
        bool found = false;
        for (const auto& [n, v] : event.data) {
            found = found || (n == field && same_text(v, value));
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Reads two kinds of entries: one with category, conditions and rewrite becomes a category source,
// and one for the product windows with service and sources becomes a service with its channels.
// Others are passed over. LoadFile throws when the file cannot be read or parsed.
ReferenceRules::ReferenceRules(const std::string& mapping) {
    const YAML::Node sources = YAML::LoadFile(mapping)["logsources"];
    const auto channels = [](const YAML::Node& list) {
        std::vector<std::string> out;
        for (const YAML::Node& s : list) {
            const std::string text = s.Scalar();
            // Cuts off the 12 characters of the prefix, so WinEventLog:Security gives Security; a
            // source without the prefix is left out.
            if (text.rfind("WinEventLog:", 0) == 0) {
                out.push_back(text.substr(12));
            }
        }
        return out;
    };
    for (const auto& entry : sources) {
        const YAML::Node& e = entry.second;
        if (e["category"] && e["conditions"] && e["rewrite"]) {
            Source s;
            s.category = e["category"].Scalar();
            s.service = e["rewrite"]["service"].Scalar();
            for (const auto& c : e["conditions"]) {
                if (c.first.Scalar() == "EventID") {
                    if (c.second.IsSequence()) {
                        for (const auto& id : c.second) {
                            s.ids.push_back(id.Scalar());
                        }
                    } else {
                        s.ids.push_back(c.second.Scalar());
                    }
                } else {
                    s.conditions[c.first.Scalar()] = c.second.Scalar();
                }
            }
            if (e["fieldmappings"]) {
                for (const auto& f : e["fieldmappings"]) {
                    s.renames[f.first.Scalar()] = f.second.Scalar();
                }
            }
            categories_.push_back(s);
        } else if (e["service"] && e["sources"] && e["product"] &&
                   e["product"].Scalar() == "windows") {
            services_[e["service"].Scalar()] = channels(e["sources"]);
        }
    }
    // What the taxonomy alone names.
    Source kernel_file;
    // One object serves for two entries, as push_back copies it. It names no service, so it gets
    // no channels below and the provider alone selects its events.
    kernel_file.providers = {"Microsoft-Windows-Kernel-File"};
    kernel_file.category = "file_access";
    categories_.push_back(kernel_file);
    kernel_file.category = "file_rename";
    categories_.push_back(kernel_file);
    Source clipboard;
    clipboard.category = "clipboard_capture";
    clipboard.service = "sysmon";
    clipboard.ids = {"24"};
    categories_.push_back(clipboard);
    services_["dns-server"] = {"DNS Server"};
    services_["dns-server-analytic"] = {"Microsoft-Windows-DNS-Server/Analytical"};
    services_["dns-server-audit"] = {"Microsoft-Windows-DNS-Server/Audit"};
    services_["driver-framework"] = {"Microsoft-Windows-DriverFrameworks-UserMode/Operational"};
    // Runs last, since a category entry may come before the entry of its service, and the entries
    // added above need their channels as well.
    for (Source& s : categories_) {
        if (!s.service.empty()) {
            s.channels = services_[s.service];
        }
    }
}

ReferenceRules::~ReferenceRules() = default;

std::size_t ReferenceRules::size() const {
    return rules_.size();
}

// The rule is stored only at the end, so a false return leaves the rules as they were. The index
// that matches() takes therefore counts accepted rules only, from 0.
bool ReferenceRules::add(const YAML::Node& document, std::string& error) {
    auto rule = std::make_unique<Rule>();
    const YAML::Node logsource = document["logsource"];
    const std::string product = logsource["product"] ? logsource["product"].Scalar() : "";
    const std::string category = logsource["category"] ? logsource["category"].Scalar() : "";
    const std::string service = logsource["service"] ? logsource["service"].Scalar() : "";
    if (!product.empty() && product != "windows") {
        error = "product";
        return false;
    }
    if (!category.empty()) {
        for (const Source& s : categories_) {
            // A category can have several entries, and the rule gets all that fit; a service given
            // as well narrows them down.
            if (s.category == category && (service.empty() || s.service == service)) {
                rule->sources.push_back(s);
            }
        }
    } else if (!service.empty()) {
        const auto found = services_.find(service);
        if (found != services_.end()) {
            Source s;
            s.channels = found->second;
            rule->sources.push_back(s);
        }
    } else {
        // A rule that names neither category nor service gets one unrestricted source; without it
        // the check below would refuse the rule.
        rule->sources.push_back(Source{});
    }
    if (rule->sources.empty()) {
        error = "logsource";
        return false;
    }
    for (const auto& pair : document["detection"]) {
        const std::string name = pair.first.Scalar();
        if (name == "condition") {
            if (pair.second.IsSequence()) {
                for (const auto& c : pair.second) {
                    rule->conditions.push_back(c.Scalar());
                }
            } else {
                rule->conditions.push_back(pair.second.Scalar());
            }
            continue;
        }
        Selection selection{name, {}};
        const YAML::Node& value = pair.second;
        if (value.IsMap()) {
            selection.alternatives.emplace_back();
            if (!read_map(value, selection.alternatives.back(), error)) {
                return false;
            }
        } else {
            std::vector<std::string> keywords;
            const auto add_keywords = [&](const YAML::Node& list) {
                Item item;
                if (!read_item("", list, item, error)) {
                    return false;
                }
                selection.alternatives.push_back({item});
                return true;
            };
            if (value.IsScalar()) {
                if (!add_keywords(value)) {
                    return false;
                }
            } else {
                // In a mixed list each map becomes an alternative of its own, while the plain
                // words are gathered into one keyword item and together make one more alternative.
                YAML::Node scalars(YAML::NodeType::Sequence);
                for (const YAML::Node& v : value) {
                    if (v.IsMap()) {
                        selection.alternatives.emplace_back();
                        if (!read_map(v, selection.alternatives.back(), error)) {
                            return false;
                        }
                    } else {
                        scalars.push_back(v);
                    }
                }
                if (scalars.size() > 0 && !add_keywords(scalars)) {
                    return false;
                }
            }
        }
        rule->selections.push_back(selection);
    }
    rules_.push_back(std::move(rule));
    return true;
}

// index must be below size(); it is not checked here.
bool ReferenceRules::matches(std::size_t index, const ReferenceEvent& event) const {
    const Rule& rule = *rules_[index];
    // Each source is tried on its own because its renames belong to it: the selections read their
    // fields through the source that held. One condition under one source is enough.
    for (const Source& source : rule.sources) {
        if (!source_holds(source, event)) {
            continue;
        }
        // A named std::function, because ConditionReader takes a reference to one and keeps it
        // while it reads.
        const std::function<bool(std::size_t)> holds = [&](std::size_t s) {
            for (const std::vector<Item>& items : rule.selections[s].alternatives) {
                if (std::all_of(items.begin(), items.end(), [&](const Item& item) {
                        return item_holds(item, event, source);
                    })) {
                    return true;
                }
            }
            return false;
        };
        for (const std::string& condition : rule.conditions) {
            if (ConditionReader(condition, rule.selections, holds).value()) {
                return true;
            }
        }
    }
    return false;
}

// Walks the XML once with a stack of open elements: position 0 is the root, 1 a part of it such as
// System or EventData, 2 an item in that part. Returns false for malformed XML or an event without
// EventID, and out may be partly filled then.
bool reference_event(const std::string& xml, ReferenceEvent& out) {
    out = {};
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    struct Open {
        QString name;
        QString text;  // its own text, not its children's
        bool has_child = false;
    };
    std::vector<Open> open;
    int unnamed = 0;
    const auto put = [&](const char* name, QStringView value) {
        out.system[name] = value.toString().toStdString();
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (!open.empty()) {
                // Marks the parent, so that below UserData only the innermost elements give a data
                // item from their text.
                open.back().has_child = true;
            }
            open.push_back({reader.name().toString(), {}, false});
            const QXmlStreamAttributes a = reader.attributes();
            if (open.size() == 3 && open[1].name == QLatin1String("System")) {
                const QString& name = open.back().name;
                if (name == QLatin1String("Provider")) {
                    put("Provider_Name", a.value(QLatin1String("Name")));
                } else if (name == QLatin1String("Execution")) {
                    if (a.hasAttribute(QLatin1String("ProcessID"))) {
                        put("Execution_ProcessID", a.value(QLatin1String("ProcessID")));
                    }
                    if (a.hasAttribute(QLatin1String("ThreadID"))) {
                        put("Execution_ThreadID", a.value(QLatin1String("ThreadID")));
                    }
                } else if (name == QLatin1String("Security") &&
                           !a.value(QLatin1String("UserID")).isEmpty()) {
                    put("Security_UserID", a.value(QLatin1String("UserID")));
                } else if (name == QLatin1String("Correlation") &&
                           !a.value(QLatin1String("ActivityID")).isEmpty()) {
                    put("Correlation_ActivityID", a.value(QLatin1String("ActivityID")));
                }
            }
            // Attributes of the data's elements are data items too, named "@" and their name:
            // of EventData and its items (an item's Name aside), of a UserData payload element
            // and everything below it.
            const bool data_element =
                (open.size() == 2 && open[1].name == QLatin1String("EventData")) ||
                (open.size() == 3 && open[1].name == QLatin1String("EventData")) ||
                (open.size() >= 3 && open[1].name == QLatin1String("UserData"));
            if (data_element) {
                for (const QXmlStreamAttribute& attribute : a) {
                    if (open.size() == 3 && open[1].name == QLatin1String("EventData") &&
                        attribute.namespaceUri().isEmpty() &&
                        attribute.name() == QLatin1String("Name")) {
                        continue;
                    }
                    out.data.emplace_back("@" + attribute.qualifiedName().toString().toStdString(),
                                          attribute.value().toString().toStdString());
                }
            }
            if (open.size() == 3 && open[1].name == QLatin1String("EventData")) {
                // Its name travels in its text slot's place until it ends.
                QString item = a.value(QLatin1String("Name")).toString();
                if (open.back().name == QLatin1String("Binary")) {
                    item = QStringLiteral("Binary");
                } else if (item.isEmpty()) {
                    // Unnamed items are numbered from 1 among themselves: an item named A followed
                    // by two without a name gives A, 1 and 2. Binary keeps its own name and takes
                    // no number.
                    item = QString::number(++unnamed);
                }
                open.back().name = item;
            }
        } else if (token == QXmlStreamReader::Characters && !open.empty()) {
            // The reader may deliver one text in several pieces, for example around a CDATA
            // section, so they are added up.
            open.back().text += reader.text();
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            const Open done = open.back();
            // Taken before the pop: depth counts the element that ends, while open[1] below is the
            // part it lies in, still on the stack when depth is 3 or more.
            const std::size_t depth = open.size();
            open.pop_back();
            if (depth == 3 && open[1].name == QLatin1String("System")) {
                const std::string name = done.name.toStdString();
                if (is_system_name(name) && name != "Provider_Name") {
                    out.system[name] = done.text.trimmed().toStdString();
                }
            } else if (depth == 3 && open[1].name == QLatin1String("EventData")) {
                out.data.emplace_back(done.name.toStdString(), done.text.toStdString());
            } else if (depth >= 4 && open[1].name == QLatin1String("UserData") && !done.has_child) {
                // Depth 4 is the first level below the payload element, so a payload element with
                // two leaves gives two data items.
                out.data.emplace_back(done.name.toStdString(), done.text.toStdString());
            }
        }
    }
    // Built at the end, when no more items are added, so that data_lower[k] is the twin of data[k]
    // and system_lower has the same keys as system. texts_of() relies on both.
    for (const auto& [name, value] : out.system) {
        out.system_lower[name] = lower(value);
    }
    for (const auto& [name, value] : out.data) {
        out.data_lower.push_back(lower(value));
    }
    return !reader.hasError() && out.system.count("EventID") > 0;
}

}  // namespace ravelstone::test
