/*
 * Turns condition texts into one flat vector of nodes that refer to each other by index. Each text
 * is cut into tokens, then a recursive-descent parser consumes them left to right and appends
 * nodes, children before the node that joins them. The parsers for successive texts share the same
 * output and error string, so root indices from earlier texts stay valid while later ones are
 * added. The first failure stops everything with a reason, and the nodes built so far stay in the
 * output.
 */
#include "detection/condition.h"

#include "detection/sigma_text.h"

namespace ravelstone::detection {

namespace {

// The text is a view into the condition string, so that string must outlive the tokens.
struct Token {
    enum class Kind : unsigned char { Word, Open, Close, Pipe, End };
    Kind kind = Kind::End;
    std::string_view text;
};

// Whitespace only separates, and "(", ")" and "|" end a word even without a space: "(sel1)|" gives
// Open, Word, Close, Pipe, End. No input is rejected here.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
        } else if (c == '(' || c == ')' || c == '|') {
            tokens.push_back(
                {c == '(' ? Token::Kind::Open : (c == ')' ? Token::Kind::Close : Token::Kind::Pipe),
                 text.substr(at, 1)});
            ++at;
        } else {
            const std::size_t start = at;
            while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\n' &&
                   text[at] != '\r' && text[at] != '(' && text[at] != ')' && text[at] != '|') {
                ++at;
            }
            tokens.push_back({Token::Kind::Word, text.substr(start, at - start)});
        }
    }
    // The parser relies on this closing End token: it can read the current token without a bounds
    // check, and one past any Word.
    tokens.push_back({Token::Kind::End, {}});
    return tokens;
}

// Only the token is folded, so the keyword must be passed in its folded form. Keywords thus match
// in any case, unlike search identifiers, which are compared exactly.
bool is_word(const Token& token, std::string_view word) {
    return token.kind == Token::Kind::Word && folded(token.text) == word;
}

// Good for one text, since the position is never reset. It keeps references to the identifiers,
// output and error, which must outlive it.
class Parser {
public:
    Parser(std::vector<Token> tokens, const std::vector<std::string>& identifiers, Condition& out,
           std::string& error)
        : tokens_(std::move(tokens)), identifiers_(identifiers), out_(out), error_(error) {}

    bool parse(std::uint32_t& node) {
        if (!expression(node, 0)) {
            return false;
        }
        // A complete expression may still be followed by tokens, as in "a b", where parsing stops
        // at "b".
        if (tokens_[at_].kind != Token::Kind::End) {
            return fail(tokens_[at_].kind == Token::Kind::Pipe
                            ? "aggregations in the condition (\"|\") are not supported"
                            : "unexpected \"" + std::string(tokens_[at_].text) +
                                  "\" in the condition");
        }
        return true;
    }

private:
    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }

    // Returns an index because a later push_back may move the nodes, which would break pointers or
    // references to them.
    std::uint32_t add(ConditionNode node) {
        out_.nodes.push_back(std::move(node));
        return std::uint32_t(out_.nodes.size() - 1);
    }

    bool expression(std::uint32_t& node, std::size_t depth) {
        return binary(node, depth, "or", ConditionNode::Op::Or);
    }

    // Serves both precedence levels: operands of "or" are "and" chains, and operands of "and" are
    // unary terms. So "a or b and c" becomes Or(a, And(b, c)).
    bool binary(std::uint32_t& node, std::size_t depth, std::string_view word,
                ConditionNode::Op op) {
        std::uint32_t first = 0;
        if (!(op == ConditionNode::Op::Or ? binary(first, depth, "and", ConditionNode::Op::And)
                                          : unary(first, depth))) {
            return false;
        }
        // A lone operand passes through without a wrapping node.
        if (!is_word(tokens_[at_], word)) {
            node = first;
            return true;
        }
        // A chain stays flat: "a or b or c" is one Or with three children, and its length does not
        // add to the depth.
        ConditionNode joined{op, 0, {first}};
        while (is_word(tokens_[at_], word)) {
            ++at_;
            std::uint32_t next = 0;
            if (!(op == ConditionNode::Op::Or ? binary(next, depth, "and", ConditionNode::Op::And)
                                              : unary(next, depth))) {
                return false;
            }
            joined.children.push_back(next);
        }
        node = add(std::move(joined));
        return true;
    }

    // Depth grows only through "not" and parentheses, which bounds the recursion. "not" takes just
    // the next term, so "not a and b" is And(Not(a), b).
    bool unary(std::uint32_t& node, std::size_t depth) {
        if (depth >= kMaxConditionDepth) {
            return fail("the condition is nested too deeply");
        }
        const Token& token = tokens_[at_];
        if (is_word(token, "not")) {
            ++at_;
            std::uint32_t inner = 0;
            if (!unary(inner, depth + 1)) {
                return false;
            }
            node = add({ConditionNode::Op::Not, 0, {inner}});
            return true;
        }
        if (token.kind == Token::Kind::Open) {
            ++at_;
            if (!expression(node, depth + 1)) {
                return false;
            }
            if (tokens_[at_].kind != Token::Kind::Close) {
                return fail("a parenthesis in the condition is not closed");
            }
            ++at_;
            return true;
        }
        if (token.kind != Token::Kind::Word) {
            return fail(token.kind == Token::Kind::End
                            ? "the condition ends too early"
                            : "unexpected \"" + std::string(token.text) + "\" in the condition");
        }
        // Tested before the keyword and identifier checks, so "all" or "1" can still name an
        // identifier when no "of" follows.
        if (is_word(tokens_[at_ + 1], "of")) {
            return quantified(node);
        }
        const std::string_view word = token.text;
        if (is_word(token, "and") || is_word(token, "or") || is_word(token, "of") ||
            is_word(token, "them")) {
            return fail("unexpected \"" + std::string(word) + "\" in the condition");
        }
        if (is_word(token, "near")) {
            return fail("\"near\" in the condition is not supported");
        }
        // With duplicate names, the first one wins.
        for (std::size_t i = 0; i < identifiers_.size(); ++i) {
            if (identifiers_[i] == word) {
                ++at_;
                node = add({ConditionNode::Op::Ref, std::uint32_t(i), {}});
                return true;
            }
        }
        return fail("the condition names \"" + std::string(word) +
                    "\", which is not a search identifier");
    }

    bool quantified(std::uint32_t& node) {
        const Token& count = tokens_[at_];
        const bool all = is_word(count, "all");
        if (!all && !is_word(count, "1") && !is_word(count, "any")) {
            return fail("\"" + std::string(count.text) +
                        " of\" is not supported (only \"1 of\" and \"all of\")");
        }
        // Skips the count and "of". Both are words, so the position reaches at most the End token.
        at_ += 2;
        const Token& what = tokens_[at_];
        if (what.kind != Token::Kind::Word) {
            return fail("\"of\" in the condition names nothing");
        }
        ++at_;
        // "1 of" and "any of" become Or, "all of" becomes And, even when a single identifier
        // matches.
        ConditionNode joined{all ? ConditionNode::Op::And : ConditionNode::Op::Or, 0, {}};
        if (is_word(what, "them")) {
            for (std::size_t i = 0; i < identifiers_.size(); ++i) {
                // "them" leaves out empty names and those starting with an underscore; the pattern
                // branch has no such exclusion.
                if (!identifiers_[i].empty() && identifiers_[i][0] != '_') {
                    joined.children.push_back(add({ConditionNode::Op::Ref, std::uint32_t(i), {}}));
                }
            }
        } else {
            const Pattern pattern = parse_pattern(what.text);
            for (std::size_t i = 0; i < identifiers_.size(); ++i) {
                if (glob_match(pattern, identifiers_[i])) {
                    joined.children.push_back(add({ConditionNode::Op::Ref, std::uint32_t(i), {}}));
                }
            }
        }
        if (joined.children.empty()) {
            return fail("\"" + std::string(what.text) +
                        "\" in the condition names no search identifier");
        }
        node = add(std::move(joined));
        return true;
    }

    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    const std::vector<std::string>& identifiers_;
    Condition& out_;
    std::string& error_;
};

}  // namespace

bool parse_condition(const std::vector<std::string>& texts,
                     const std::vector<std::string>& identifiers, Condition& out,
                     std::string& error) {
    out = {};
    if (texts.empty()) {
        error = "the detection has no condition";
        return false;
    }
    std::vector<std::uint32_t> roots;
    for (const std::string& text : texts) {
        // Checked before tokenizing, so an overlong text costs no further work.
        if (text.size() > kMaxConditionLength) {
            error = "the condition is longer than " + std::to_string(kMaxConditionLength) +
                    " characters";
            return false;
        }
        Parser parser(tokenize(text), identifiers, out, error);
        std::uint32_t root = 0;
        if (!parser.parse(root)) {
            return false;
        }
        roots.push_back(root);
    }
    if (roots.size() == 1) {
        out.root = roots.front();
    } else {
        // Two texts with roots 0 and 3 get a new Or node over {0, 3}, which becomes the root.
        out.nodes.push_back({ConditionNode::Op::Or, 0, roots});
        out.root = std::uint32_t(out.nodes.size() - 1);
    }
    return true;
}

}  // namespace ravelstone::detection
