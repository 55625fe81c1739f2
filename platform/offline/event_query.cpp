/*
 * Compiles an XPath-like event filter and tests event trees against it. EventQuery::parse runs
 * tokenize, then Parser, which builds a tree of QueryExpr nodes; from that tree collect_bounds
 * derives a time range that matching events must lie in, and system_only tells whether the filter
 * reads nothing outside System. matches walks the tree with an Evaluator, starting at the event
 * element. The current time is fixed when the query is parsed, so each event is measured against
 * the same instant. Values passed around during evaluation are views into the event tree and the
 * query, and both must outlive them.
 */
#include "platform/offline/event_query.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/offline/event_tree.h"

namespace ravelstone::platform::offline {

enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge };

// One step of a path. An element step keeps the children with its name for which all its
// predicates hold; an attribute step carries no predicates and ends its path.
struct QueryStep {
    bool attribute = false;
    std::string name;  // "*" matches any name
    std::vector<std::unique_ptr<QueryExpr>> predicates;
};

// A node of the parsed filter; `kind` decides which fields count. Or and And have two or more
// operands, Compare and Band exactly two, TimeDiff one. Path uses `steps`, Number uses `number`,
// and String uses `text` with `instant`.
struct QueryExpr {
    enum class Kind { Or, And, Compare, Path, Number, String, Band, TimeDiff };
    Kind kind = Kind::Path;
    CompareOp op = CompareOp::Eq;
    std::vector<std::unique_ptr<QueryExpr>> operands;
    std::vector<QueryStep> steps;
    long double number = 0;
    std::string text;
    // String: the text read as an instant once, for comparisons with SystemTime.
    std::optional<Ticks> instant;
};

namespace {

// ---- Reading the text -----------------------------------------------------------------------

enum class Tok {
    LBracket,
    RBracket,
    LParen,
    RParen,
    Slash,
    At,
    Star,
    Comma,
    Minus,
    Op,
    Number,
    String,
    Name,
    End
};

// `text` holds a name, the digits of a number, or a string without its quotes. `op` has meaning
// for Tok::Op alone.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    CompareOp op = CompareOp::Eq;
};

// Bytes from 0x80 up count as letters, so names in UTF-8 pass through whole without being decoded.
bool is_name_start(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

// A hyphen inside a name belongs to it: `a-1` is one name, not a subtraction.
bool is_name_char(unsigned char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Splits the whole text before any parsing. Keywords and function names come out as plain names,
// because only their position tells them from element names.
bool tokenize(std::string_view text, std::vector<Token>& tokens, std::string& error) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        Token token;
        const std::size_t start = i;
        switch (c) {
            case '[':
                token.kind = Tok::LBracket;
                ++i;
                break;
            case ']':
                token.kind = Tok::RBracket;
                ++i;
                break;
            case '(':
                token.kind = Tok::LParen;
                ++i;
                break;
            case ')':
                token.kind = Tok::RParen;
                ++i;
                break;
            case '/':
                token.kind = Tok::Slash;
                ++i;
                break;
            case '@':
                token.kind = Tok::At;
                ++i;
                break;
            case '*':
                token.kind = Tok::Star;
                ++i;
                break;
            case ',':
                token.kind = Tok::Comma;
                ++i;
                break;
            case '-':
                token.kind = Tok::Minus;
                ++i;
                break;
            case '=':
                token.kind = Tok::Op;
                token.op = CompareOp::Eq;
                ++i;
                break;
            case '!':
                if (i + 1 >= text.size() || text[i + 1] != '=') {
                    error = "unexpected '!'";
                    return false;
                }
                token.kind = Tok::Op;
                token.op = CompareOp::Ne;
                i += 2;
                break;
            case '<':
            case '>': {
                const bool equal = i + 1 < text.size() && text[i + 1] == '=';
                token.kind = Tok::Op;
                token.op = c == '<' ? (equal ? CompareOp::Le : CompareOp::Lt)
                                    : (equal ? CompareOp::Ge : CompareOp::Gt);
                i += equal ? 2 : 1;
                break;
            }
            case '\'':
            case '"': {
                // There are no escapes: the string runs to the next quote of the same kind, so a
                // text holding one kind of quote must be written in the other.
                const auto close = text.find(static_cast<char>(c), i + 1);
                if (close == std::string_view::npos) {
                    error = "unterminated string";
                    return false;
                }
                token.kind = Tok::String;
                token.text = std::string(text.substr(i + 1, close - i - 1));
                i = close + 1;
                break;
            }
            default:
                // Accepts `12`, `1.5`, `.5` and `5.`, with one point at most: `1.2.3` becomes the
                // two numbers `1.2` and `.3`, which the parser then refuses. Signs and exponents
                // are not part of a number.
                if ((c >= '0' && c <= '9') ||
                    (c == '.' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')) {
                    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                        ++i;
                    }
                    if (i < text.size() && text[i] == '.') {
                        ++i;
                        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                            ++i;
                        }
                    }
                    token.kind = Tok::Number;
                } else if (is_name_start(c)) {
                    while (i < text.size() && is_name_char(static_cast<unsigned char>(text[i]))) {
                        ++i;
                    }
                    token.kind = Tok::Name;
                } else {
                    error = std::string("unexpected character '") + static_cast<char>(c) + "'";
                    return false;
                }
                token.text = std::string(text.substr(start, i - start));
                break;
        }
        tokens.push_back(std::move(token));
    }
    // The closing End token lets the parser look at the current token, and one past a name,
    // without checking the range.
    tokens.push_back(Token{});
    return true;
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Recursive descent, one method per level of binding: parse_or, parse_and, parse_compare,
// parse_primary, from loosest to tightest. Each method leaves `pos_` on the first token it didn't
// use. After a false return the parser must be dropped, since position and depth are not restored.
class Parser final {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // The selector and its predicates, joined into one expression (null: no predicate).
    bool parse_query(std::unique_ptr<QueryExpr>& filter) {
        // An empty or blank query succeeds with `filter` left null, which matches every event.
        if (peek().kind == Tok::End) {
            return true;
        }
        if (!(peek().kind == Tok::Star || (peek().kind == Tok::Name && peek().text == "Event"))) {
            return fail("the query must select `*` or `Event`");
        }
        ++pos_;
        std::vector<std::unique_ptr<QueryExpr>> predicates;
        if (!parse_predicates(predicates)) {
            return false;
        }
        if (peek().kind != Tok::End) {
            return fail("unexpected text after the selector");
        }
        filter = join_and(std::move(predicates));
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // XPath nests predicates inside predicates; a limit keeps a hostile text from exhausting
    // the stack of the thread that parses it.
    static constexpr int kMaxNesting = 64;

    const Token& peek() const { return tokens_[pos_]; }

    bool fail(std::string message) {
        // The first message stays, as it comes from the place where parsing stopped.
        if (error_.empty()) {
            error_ = std::move(message);
        }
        return false;
    }

    bool expect(Tok kind, const char* what) {
        if (peek().kind != kind) {
            return fail(std::string("expected ") + what);
        }
        ++pos_;
        return true;
    }

    static std::unique_ptr<QueryExpr> join_and(std::vector<std::unique_ptr<QueryExpr>> parts) {
        if (parts.empty()) {
            return nullptr;
        }
        // A lone part is handed on without a wrapper, so callers can still see its kind; the check
        // for Number in parse_predicates relies on this.
        if (parts.size() == 1) {
            return std::move(parts.front());
        }
        auto joined = std::make_unique<QueryExpr>();
        joined->kind = QueryExpr::Kind::And;
        joined->operands = std::move(parts);
        return joined;
    }

    bool parse_predicates(std::vector<std::unique_ptr<QueryExpr>>& predicates) {
        while (peek().kind == Tok::LBracket) {
            ++pos_;
            std::unique_ptr<QueryExpr> expr;
            if (!parse_or(expr)) {
                return false;
            }
            // In XPath `[2]` means the second node. Taken as a truth value it would hold for each
            // node, so it is refused, also when written `[(2)]`.
            if (expr->kind == QueryExpr::Kind::Number) {
                return fail("position predicates are not supported");
            }
            if (!expect(Tok::RBracket, "']'")) {
                return false;
            }
            predicates.push_back(std::move(expr));
        }
        return true;
    }

    bool parse_or(std::unique_ptr<QueryExpr>& out) {
        // Parentheses, predicates and function arguments all recurse through here, so this one
        // counter limits every kind of nesting: 64 levels pass, the 65th fails. The limit also
        // bounds the recursion of the later walks over the tree.
        if (++depth_ > kMaxNesting) {
            return fail("the query nests too deeply");
        }
        std::vector<std::unique_ptr<QueryExpr>> parts(1);
        if (!parse_and(parts.back())) {
            return false;
        }
        // Here `or` can only be the operator; where an operand is expected, parse_primary takes
        // the same word as an element name. The match is case sensitive.
        while (peek().kind == Tok::Name && peek().text == "or") {
            ++pos_;
            parts.emplace_back();
            if (!parse_and(parts.back())) {
                return false;
            }
        }
        // Given back on success, so that predicates side by side don't add up as if they were
        // nested.
        --depth_;
        if (parts.size() == 1) {
            out = std::move(parts.front());
        } else {
            out = std::make_unique<QueryExpr>();
            out->kind = QueryExpr::Kind::Or;
            out->operands = std::move(parts);
        }
        return true;
    }

    bool parse_and(std::unique_ptr<QueryExpr>& out) {
        std::vector<std::unique_ptr<QueryExpr>> parts(1);
        if (!parse_compare(parts.back())) {
            return false;
        }
        while (peek().kind == Tok::Name && peek().text == "and") {
            ++pos_;
            parts.emplace_back();
            if (!parse_compare(parts.back())) {
                return false;
            }
        }
        out = join_and(std::move(parts));
        return true;
    }

    bool parse_compare(std::unique_ptr<QueryExpr>& out) {
        std::unique_ptr<QueryExpr> left;
        if (!parse_primary(left)) {
            return false;
        }
        // Without an operator the operand stands alone and is judged by truth(): `[System]` holds
        // when such an element exists.
        if (peek().kind != Tok::Op) {
            out = std::move(left);
            return true;
        }
        const CompareOp op = peek().op;
        ++pos_;
        std::unique_ptr<QueryExpr> right;
        if (!parse_primary(right)) {
            return false;
        }
        // `a = b = c` is refused, but a comparison in parentheses may be an operand: `(a = b) = (c
        // = d)` parses.
        if (peek().kind == Tok::Op) {
            return fail("chained comparisons are not supported");
        }
        out = std::make_unique<QueryExpr>();
        out->kind = QueryExpr::Kind::Compare;
        out->op = op;
        out->operands.push_back(std::move(left));
        out->operands.push_back(std::move(right));
        return true;
    }

    // Reads the digits by hand, so the locale has no say in the decimal point. For `12.5` the
    // value reaches 12, the point sets `scale` to 1, and the 5 adds 5 * 0.1. The tokenizer has
    // made sure that `text` holds digits and at most one point.
    bool parse_number(std::unique_ptr<QueryExpr>& out, bool negative) {
        const std::string& text = peek().text;
        long double value = 0;
        long double scale = 0;
        for (const char c : text) {
            if (c == '.') {
                scale = 1;
            } else if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                scale /= 10;
                value += (c - '0') * scale;
            }
        }
        ++pos_;
        out = std::make_unique<QueryExpr>();
        out->kind = QueryExpr::Kind::Number;
        out->number = negative ? -value : value;
        return true;
    }

    bool parse_primary(std::unique_ptr<QueryExpr>& out) {
        const Token& token = peek();
        switch (token.kind) {
            case Tok::LParen: {
                ++pos_;
                if (!parse_or(out)) {
                    return false;
                }
                return expect(Tok::RParen, "')'");
            }
            case Tok::Number:
                return parse_number(out, false);
            // A minus is accepted only as the sign of a literal number directly after it.
            case Tok::Minus:
                ++pos_;
                if (peek().kind != Tok::Number) {
                    return fail("arithmetic is not supported");
                }
                return parse_number(out, true);
            case Tok::String:
                out = std::make_unique<QueryExpr>();
                out->kind = QueryExpr::Kind::String;
                out->text = token.text;
                // Read once here rather than for each event. It stays empty when the text is no
                // time, which is no error, since the string may be compared with something else.
                out->instant = parse_system_time(out->text);
                ++pos_;
                return true;
            case Tok::Name:
                // A name directly before '(' is a function call; white space between them makes no
                // difference, as the tokenizer dropped it.
                if (tokens_[pos_ + 1].kind == Tok::LParen) {
                    return parse_function(out);
                }
                return parse_path(out);
            case Tok::At:
            case Tok::Star:
                return parse_path(out);
            default:
                return fail("expected a value, a path or '('");
        }
    }

    bool parse_function(std::unique_ptr<QueryExpr>& out) {
        const std::string name = lower_ascii(peek().text);
        out = std::make_unique<QueryExpr>();
        std::size_t arity = 0;
        if (name == "band") {
            out->kind = QueryExpr::Kind::Band;
            arity = 2;
        } else if (name == "timediff") {
            out->kind = QueryExpr::Kind::TimeDiff;
            arity = 1;
        } else {
            return fail("unsupported function " + peek().text + "()");
        }
        // Skips the name and the '(' that parse_primary has already seen. The number of arguments
        // is fixed, so a second one for timediff fails at the expected ')'.
        pos_ += 2;
        for (std::size_t i = 0; i < arity; ++i) {
            if (i > 0 && !expect(Tok::Comma, "','")) {
                return false;
            }
            out->operands.emplace_back();
            if (!parse_or(out->operands.back())) {
                return false;
            }
        }
        return expect(Tok::RParen, "')'");
    }

    bool parse_path(std::unique_ptr<QueryExpr>& out) {
        out = std::make_unique<QueryExpr>();
        out->kind = QueryExpr::Kind::Path;
        for (;;) {
            QueryStep step;
            if (peek().kind == Tok::At) {
                ++pos_;
                step.attribute = true;
            }
            if (peek().kind == Tok::Star) {
                step.name = "*";
            } else if (peek().kind == Tok::Name) {
                step.name = peek().text;
            } else {
                return fail("expected a name");
            }
            ++pos_;
            // Predicates after an attribute are not read here; their '[' is left over and makes
            // the caller fail.
            if (!step.attribute && !parse_predicates(step.predicates)) {
                return false;
            }
            const bool attribute = step.attribute;
            out->steps.push_back(std::move(step));
            if (peek().kind != Tok::Slash) {
                return true;
            }
            // Keeps attributes in last place, which select() relies on: it returns as soon as it
            // meets one.
            if (attribute) {
                return fail("an attribute has no children");
            }
            ++pos_;
        }
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::string error_;
};

// ---- Evaluating -----------------------------------------------------------------------------

struct Item {
    std::string_view text;
    bool is_time = false;  // a SystemTime attribute: compared as an instant
    // The text read as an instant already (a literal's), or null.
    const std::optional<Ticks>* instant = nullptr;
};

// The result of evaluating one expression; only the field that fits `type` has meaning. Boolean is
// the default, so the logical kinds in eval() need to set nothing but `boolean`.
struct Value {
    enum class Type { Nodes, Number, String, Boolean };
    Type type = Type::Boolean;
    std::vector<Item> nodes;
    long double number = 0;
    std::string_view text;
    const std::optional<Ticks>* instant = nullptr;  // String: as QueryExpr::instant
    bool boolean = false;
};

// Gives NaN for text that is no number, including empty text, a leading plus sign and exponents
// such as `1e3`. White space around the number is ignored.
long double to_number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r')) {
        text.remove_suffix(1);
    }
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    // Event XML writes masks such as Keywords in hexadecimal: `0x10` gives 16. Trailing characters
    // or a value past 64 bits give NaN, and so does a sign before the prefix.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t value = 0;
        const auto [end, error] =
            std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
        return error == std::errc() && end == text.data() + text.size()
                   ? static_cast<long double>(value)
                   : nan;
    }
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Without this test a lone `.` or `-` would pass through the loop and count as 0.
    if (text.empty() || text == ".") {
        return nan;
    }
    long double value = 0;
    long double scale = 0;
    for (const char c : text) {
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                scale /= 10;
                value += (c - '0') * scale;
            }
        } else {
            return nan;
        }
    }
    return negative ? -value : value;
}

// When either side is NaN, every operator gives false except Ne, which gives true. Text that is no
// number is therefore unequal to any number, but neither below nor above it.
template <typename T>
bool apply(CompareOp op, const T& a, const T& b) {
    switch (op) {
        case CompareOp::Eq:
            return a == b;
        case CompareOp::Ne:
            return a != b;
        case CompareOp::Lt:
            return a < b;
        case CompareOp::Le:
            return a <= b;
        case CompareOp::Gt:
            return a > b;
        case CompareOp::Ge:
            return a >= b;
    }
    return false;
}

// The operator to use when the two sides trade places: `5 < x` becomes `x > 5`. Equality and
// inequality stay as they are.
CompareOp mirrored(CompareOp op) {
    switch (op) {
        case CompareOp::Lt:
            return CompareOp::Gt;
        case CompareOp::Le:
            return CompareOp::Ge;
        case CompareOp::Gt:
            return CompareOp::Lt;
        case CompareOp::Ge:
            return CompareOp::Le;
        default:
            return op;
    }
}

bool is_equality(CompareOp op) {
    return op == CompareOp::Eq || op == CompareOp::Ne;
}

bool truth(const Value& v) {
    switch (v.type) {
        case Value::Type::Nodes:
            // Existence is what counts: an element with empty text is still true.
            return !v.nodes.empty();
        case Value::Type::Number:
            return v.number != 0 && !std::isnan(v.number);
        case Value::Type::String:
            return !v.text.empty();
        case Value::Type::Boolean:
            return v.boolean;
    }
    return false;
}

// Two texts, at least one of them a node's. SystemTime compares as an instant.
bool compare_texts(CompareOp op, const Item& a, const Item& b) {
    // If either side can't be read as a time, the comparison is false, even for `!=`. A literal
    // brings its instant from the parser, and a pointer to an empty one means that its text was no
    // time.
    if (a.is_time || b.is_time) {
        const auto x = a.instant ? *a.instant : parse_system_time(a.text);
        const auto y = b.instant ? *b.instant : parse_system_time(b.text);
        return x && y && apply(op, *x, *y);
    }
    // Equality is by exact text, order by number. A node with the text `04` equals the number 4
    // but not the string '4', while `>= '4'` holds for it.
    if (is_equality(op)) {
        return apply(op, a.text, b.text);
    }
    return apply(op, to_number(a.text), to_number(b.text));
}

// One matching pair is enough. With nodes `a` and `b`, both `= 'a'` and `!= 'a'` hold; with no
// nodes nothing holds, `!=` included.
bool compare_nodes_with(CompareOp op, const std::vector<Item>& nodes, const Value& other) {
    for (const Item& item : nodes) {
        switch (other.type) {
            case Value::Type::Nodes:
                for (const Item& o : other.nodes) {
                    if (compare_texts(op, item, o)) {
                        return true;
                    }
                }
                break;
            case Value::Type::Number:
                if (apply(op, to_number(item.text), other.number)) {
                    return true;
                }
                break;
            case Value::Type::String:
                if (compare_texts(op, item, Item{other.text, false, other.instant})) {
                    return true;
                }
                break;
            // compare() settles Booleans before calling this, so the case is here for completeness
            // of the switch.
            case Value::Type::Boolean:
                break;
        }
    }
    return false;
}

bool compare(CompareOp op, const Value& a, const Value& b) {
    // A Boolean on either side turns both into 0 or 1 by truth(), so `(Level = 4) = 5` holds when
    // Level is 4. This must come before the node cases, which would look at the nodes' texts
    // instead.
    if (a.type == Value::Type::Boolean || b.type == Value::Type::Boolean) {
        return apply(op, truth(a) ? 1 : 0, truth(b) ? 1 : 0);
    }
    if (a.type == Value::Type::Nodes) {
        return compare_nodes_with(op, a.nodes, b);
    }
    if (b.type == Value::Type::Nodes) {
        // The nodes must be on the left for compare_nodes_with, so the operator turns round with
        // the sides.
        return compare_nodes_with(mirrored(op), b.nodes, a);
    }
    // Two strings are compared as text for equality only; any ordering makes numbers of them, so
    // `'a' < 'b'` is false.
    if (a.type == Value::Type::Number || b.type == Value::Type::Number || !is_equality(op)) {
        const long double x = a.type == Value::Type::Number ? a.number : to_number(a.text);
        const long double y = b.type == Value::Type::Number ? b.number : to_number(b.text);
        return apply(op, x, y);
    }
    return apply(op, a.text, b.text);
}

// An operand of band() as a bit mask, or nothing when the value is Boolean, missing, negative,
// fractional, not a number or too large.
std::optional<std::uint64_t> to_unsigned(const Value& v) {
    long double number = 0;
    if (v.type == Value::Type::Nodes) {
        if (v.nodes.empty()) {
            return std::nullopt;
        }
        // Only the first node counts here, unlike in comparisons, which try each of them.
        number = to_number(v.nodes.front().text);
    } else if (v.type == Value::Type::Number) {
        number = v.number;
    } else if (v.type == Value::Type::String) {
        number = to_number(v.text);
    } else {
        return std::nullopt;
    }
    // The bound is 2 to the power 64. The range must be checked before the cast below, as
    // converting a floating-point value that doesn't fit is undefined.
    if (std::isnan(number) || number < 0 || number >= 18446744073709551616.0L ||
        number != std::floor(number)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(number);
}

class Evaluator final {
public:
    Evaluator(const EventTree& tree, Ticks now) : tree_(tree), now_(now) {}

    // `context` is the element that paths start from: the event itself at the outermost level, and
    // the candidate child inside a step's predicate.
    Value eval(const QueryExpr& e, EventTree::NodeId context) const {
        Value v;
        switch (e.kind) {
            case QueryExpr::Kind::Or:
                // Operands are evaluated from left to right and stop at the first that decides the
                // result, for And as well.
                v.boolean = std::any_of(e.operands.begin(), e.operands.end(),
                                        [&](const auto& o) { return truth(eval(*o, context)); });
                return v;
            case QueryExpr::Kind::And:
                v.boolean = std::all_of(e.operands.begin(), e.operands.end(),
                                        [&](const auto& o) { return truth(eval(*o, context)); });
                return v;
            case QueryExpr::Kind::Compare:
                v.boolean =
                    compare(e.op, eval(*e.operands[0], context), eval(*e.operands[1], context));
                return v;
            case QueryExpr::Kind::Path:
                v.type = Value::Type::Nodes;
                v.nodes = select(e.steps, context);
                return v;
            case QueryExpr::Kind::Number:
                v.type = Value::Type::Number;
                v.number = e.number;
                return v;
            case QueryExpr::Kind::String:
                v.type = Value::Type::String;
                v.text = e.text;
                // Points into the query's own node, which outlives the value.
                v.instant = &e.instant;
                return v;
            case QueryExpr::Kind::Band: {
                v.type = Value::Type::Number;
                const auto a = to_unsigned(eval(*e.operands[0], context));
                const auto b = to_unsigned(eval(*e.operands[1], context));
                // An unusable operand gives NaN, which is false as a predicate. Otherwise any
                // shared bit makes it true: band of 6 and 3 is 2, while band of 4 and 3 is 0.
                v.number = a && b ? static_cast<long double>(*a & *b)
                                  : std::numeric_limits<long double>::quiet_NaN();
                return v;
            }
            // The age of a time: positive for the past, negative for the future. An event one hour
            // old is 36,000,000,000 ticks back and gives 3,600,000, so `timediff(@SystemTime) <=
            // 3600000` keeps the last hour. A missing or unreadable time gives NaN, for which such
            // a test fails.
            case QueryExpr::Kind::TimeDiff: {
                v.type = Value::Type::Number;
                v.number = std::numeric_limits<long double>::quiet_NaN();
                const Value arg = eval(*e.operands[0], context);
                std::optional<Ticks> t;
                if (arg.type == Value::Type::Nodes && !arg.nodes.empty()) {
                    t = parse_system_time(arg.nodes.front().text);
                } else if (arg.type == Value::Type::String) {
                    t = parse_system_time(arg.text);
                }
                if (t) {
                    v.number = static_cast<long double>(now_ - *t) / 10'000.0L;  // milliseconds
                }
                return v;
            }
        }
        return v;
    }

    bool holds(const QueryExpr& e, EventTree::NodeId context) const {
        return truth(eval(e, context));
    }

private:
    std::vector<Item> select(const std::vector<QueryStep>& steps, EventTree::NodeId context) const {
        // A query is matched once per event: its node lists keep their storage from event to
        // event, one pair per nesting of predicates (a step's predicates select again).
        struct NodeLists {
            std::vector<EventTree::NodeId> current, next;
        };
        // The pool holds pointers, not the lists themselves: a nested call may grow it, and the
        // references held by the calls around it must stay valid.
        thread_local std::vector<std::unique_ptr<NodeLists>> pool;
        thread_local std::size_t nesting = 0;
        if (nesting == pool.size()) {
            pool.push_back(std::make_unique<NodeLists>());
        }
        NodeLists& lists = *pool[nesting];
        // Steps back on each way out, including the early return for attributes and an exception;
        // otherwise later calls on this thread would start too deep in the pool.
        struct Nested {
            std::size_t& nesting;
            ~Nested() { --nesting; }
        } nested{++nesting};
        std::vector<EventTree::NodeId>& current = lists.current;
        std::vector<EventTree::NodeId>& next = lists.next;
        // The context is the starting point and is not matched itself: the first step already
        // picks among its children.
        current.assign(1, context);
        std::vector<Item> items;
        for (const QueryStep& step : steps) {
            if (step.attribute) {
                for (const auto id : current) {
                    for (std::size_t k = 0; k < tree_.attribute_count(id); ++k) {
                        const auto attribute = tree_.attribute_at(id, k);
                        if (step.name == "*" || attribute.name == step.name) {
                            // An attribute called SystemTime is marked as a time whatever element
                            // carries it; element texts further down are not.
                            items.push_back({attribute.value, attribute.name == "SystemTime"});
                        }
                    }
                }
                return items;
            }
            next.clear();
            for (const auto id : current) {
                for (auto child = tree_.node(id).first_child; child != EventTree::kNone;
                     child = tree_.node(child).next_sibling) {
                    // The name is tested first, so predicates run only on children that could be
                    // chosen. They use the child as their context and may enter select() again,
                    // with the next pair of lists.
                    if ((step.name == "*" || tree_.name(child) == step.name) &&
                        std::all_of(step.predicates.begin(), step.predicates.end(),
                                    [&](const auto& p) { return holds(*p, child); })) {
                        next.push_back(child);
                    }
                }
            }
            current.swap(next);
        }
        for (const auto id : current) {
            items.push_back({tree_.value(id), false});
        }
        return items;
    }

    const EventTree& tree_;
    Ticks now_;
};

// ---- Time bounds ----------------------------------------------------------------------------

void narrow(EventQuery::TimeBounds& bounds, CompareOp op, Ticks t) {
    switch (op) {
        case CompareOp::Eq:
            bounds.earliest = std::max(bounds.earliest, t);
            bounds.latest = std::min(bounds.latest, t);
            break;
        case CompareOp::Ge:
            bounds.earliest = std::max(bounds.earliest, t);
            break;
        case CompareOp::Gt:
            bounds.earliest = std::max(bounds.earliest, t + 1);
            break;
        case CompareOp::Le:
            bounds.latest = std::min(bounds.latest, t);
            break;
        case CompareOp::Lt:
            bounds.latest = std::min(bounds.latest, t - 1);
            break;
        // Excluding a single instant narrows neither end, so `any` stays as it was.
        case CompareOp::Ne:
            return;
    }
    bounds.any = true;
}

// Joins the enclosing steps with the path's own, so `System[TimeCreated[@SystemTime > '...']]` and
// `System/TimeCreated/@SystemTime > '...'` are both recognised. Predicates within the path are
// ignored, as they can only restrict the match further.
bool is_time_path(const std::vector<std::string>& context, const QueryExpr& path) {
    std::vector<std::string> names = context;
    for (const QueryStep& step : path.steps) {
        names.push_back(step.attribute ? "@" + step.name : step.name);
    }
    return names == std::vector<std::string>{"System", "TimeCreated", "@SystemTime"};
}

// Walks only what every match must satisfy: conjunctions and the predicates of element steps
// that must exist. `context` names the elements from Event down to the expression.
void collect_bounds(const QueryExpr& e, std::vector<std::string> context,
                    EventQuery::TimeBounds& bounds) {
    switch (e.kind) {
        case QueryExpr::Kind::And:
            // Each operand gets its own copy of `context`, so names added under one don't reach
            // the next.
            for (const auto& operand : e.operands) {
                collect_bounds(*operand, context, bounds);
            }
            return;
        case QueryExpr::Kind::Path:
            for (const QueryStep& step : e.steps) {
                // Past a `*` the element's name is unknown, so the walk stops; bounds found in
                // earlier steps remain, since those steps must match anyway.
                if (step.attribute || step.name == "*") {
                    return;
                }
                context.push_back(step.name);
                for (const auto& predicate : step.predicates) {
                    collect_bounds(*predicate, context, bounds);
                }
            }
            return;
        case QueryExpr::Kind::Compare: {
            const QueryExpr* path = e.operands[0].get();
            const QueryExpr* literal = e.operands[1].get();
            CompareOp op = e.op;
            // With the literal on the left, as in `'...' <= @SystemTime`, the sides are swapped
            // and the operator is mirrored to match.
            if (path->kind != QueryExpr::Kind::Path) {
                std::swap(path, literal);
                op = mirrored(op);
            }
            if (path->kind == QueryExpr::Kind::Path && literal->kind == QueryExpr::Kind::String &&
                is_time_path(context, *path)) {
                if (const auto t = parse_system_time(literal->text)) {
                    narrow(bounds, op, *t);
                }
            }
            return;
        }
        // An Or gives no bound, because an event may match through either branch. Leaving the
        // range wider loses no match.
        default:
            return;
    }
}

// Whether every path that `expr`, evaluated on the event element, reads starts at System.
bool system_only(const QueryExpr& expr) {
    // Predicates on the path need no check: they are evaluated on System or on elements below it.
    // A first step of `*` might select something else and gives false, while literals read nothing
    // and give true.
    if (expr.kind == QueryExpr::Kind::Path) {
        return !expr.steps.empty() && !expr.steps.front().attribute &&
               expr.steps.front().name == "System";
    }
    for (const auto& operand : expr.operands) {
        if (!system_only(*operand)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Defined here, where QueryExpr is a complete type, which destroying the filter requires.
EventQuery::~EventQuery() = default;

EventQuery::ParseResult EventQuery::parse(std::string_view text, Ticks now) {
    std::vector<Token> tokens;
    std::string error;
    if (!tokenize(text, tokens, error)) {
        return {nullptr, error};
    }
    Parser parser(std::move(tokens));
    std::unique_ptr<QueryExpr> filter;
    if (!parser.parse_query(filter)) {
        return {nullptr, parser.error()};
    }
    std::unique_ptr<EventQuery> query(new EventQuery());
    query->now_ = now;
    if (filter) {
        // Both walks need the filter, so they run before it is moved into the query. Without a
        // filter the bounds and the flag keep their defaults.
        collect_bounds(*filter, {}, query->bounds_);
        query->system_only_ = system_only(*filter);
    }
    query->filter_ = std::move(filter);
    return {std::move(query), {}};
}

bool EventQuery::matches(const EventTree& tree) const {
    // The event element is the context, so the filter's paths begin with its children, such as
    // System.
    return !filter_ || Evaluator(tree, now_).holds(*filter_, tree.root());
}

}  // namespace ravelstone::platform::offline
