#pragma once

// One compiled test of a Sigma value against one field text, and the item that joins a field's
// tests: `Field|modifiers: values`.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "detection/sigma_text.h"

namespace re2 {
class RE2;
}

namespace ravelstone::detection {

// An IPv4 or IPv6 network (IPv4 held as IPv4-mapped IPv6).
struct Network {
    std::array<std::uint8_t, 16> address{};
    unsigned prefix = 0;  // of the 128 bits
};

// Parses "10.0.0.0/8", "fe80::/10" or a bare address (a whole-length prefix).
bool parse_network(std::string_view text, Network& out);
// Parses an IPv4 or IPv6 address into 16 bytes.
bool parse_address(std::string_view text, std::array<std::uint8_t, 16>& out);
bool in_network(const Network& network, const std::array<std::uint8_t, 16>& address);

struct ValueTest {
    enum class Kind : unsigned char {
        Exact,     // the whole text
        Prefix,    // startswith
        Suffix,    // endswith
        Contains,  // anywhere
        Glob,      // wildcards inside
        Regex,
        Cidr,
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        FieldRef,  // compared with another field's text (`text` holds nothing; `ref` the field)
    };
    Kind kind = Kind::Exact;
    // Case-sensitive: `cased`, a regular expression (its own flags say), the number tests.
    bool cased = false;
    // Exact…Contains: the text to find, folded unless `cased`. FieldRef keeps which of them
    // applies in `ref_kind`.
    std::string text;
    Pattern glob;  // Glob, folded unless `cased`
    std::shared_ptr<const re2::RE2> regex;
    Network network;
    double number = 0;
    std::uint32_t ref = 0;  // FieldRef: the rule's field index
    Kind ref_kind = Kind::Exact;
};

// Matches one text (and its folded copy) against a test that needs no other field.
bool test_text(const ValueTest& test, std::string_view text, std::string_view folded_text);
// Whether `field` compares with `other` as a FieldRef test asks.
bool test_reference(const ValueTest& test, std::string_view field, std::string_view field_folded,
                    std::string_view other, std::string_view other_folded);
// The number a field's text stands for, as the comparison modifiers read it: decimal (sign,
// fraction and exponent allowed) or 0x-hex, blanks around allowed.
bool parse_number(std::string_view text, double& out);

struct FieldItem {
    enum class Kind : unsigned char {
        Values,   // at least one (or with `all` every) test holds for a text of the field
        Null,     // the field is absent or empty
        Exists,   // the field is present (`exists: true`) or absent (`exists: false`)
        Keyword,  // values against every data text (`field` unused)
    };
    Kind kind = Kind::Values;
    std::uint32_t field = 0;  // the rule's field index
    bool all = false;
    bool exists = true;  // Exists
    std::vector<ValueTest> tests;
};

}  // namespace ravelstone::detection
