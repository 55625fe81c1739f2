/*
 * Decides whether a field's text passes one compiled test, with the address, network and number
 * parsers those tests need. test_text picks the comparison by the test's kind, while tests against
 * a second field go through test_reference; both use find_text for plain comparisons. Addresses of
 * either family become 16 bytes, so one masked comparison in in_network serves both. Text that
 * does not parse as the test needs makes the test false, and no state is kept between calls.
 */
#include "detection/value_test.h"

#include <re2/re2.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ravelstone::detection {

namespace {

// Needs exactly four decimal parts and nothing after them. Leading zeros do not mean octal: "010"
// is 10. `out` may be partly written when this fails.
bool parse_ipv4(std::string_view text, std::uint8_t out[4]) {
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') {
                return false;
            }
            ++at;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // Stopping at three digits keeps `value` small; a fourth digit is left over and fails the
        // check for '.' or for the end of the text.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            value = value * 10 + unsigned(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || value > 255) {
            return false;
        }
        out[part] = std::uint8_t(value);
    }
    return at == text.size();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char f = fold_ascii(c);
    if (f >= 'a' && f <= 'f') {
        return f - 'a' + 10;
    }
    return -1;
}

// Groups go to `head` until a "::" is seen and to `tail` afterwards; the gap is filled with zeros
// only once both counts are known. `out` is left untouched on failure.
bool parse_ipv6(std::string_view text, std::array<std::uint8_t, 16>& out) {
    // Groups before and after a "::", and an IPv4 tail.
    std::vector<unsigned> head;
    std::vector<unsigned> tail;
    bool gap = false;
    std::size_t at = 0;
    if (text.substr(0, 2) == "::") {
        gap = true;
        at = 2;
    }
    std::uint8_t v4[4];
    bool has_v4 = false;
    while (at < text.size()) {
        std::vector<unsigned>& groups = gap ? tail : head;
        std::size_t end = at;
        while (end < text.size() && text[end] != ':') {
            ++end;
        }
        const std::string_view group = text.substr(at, end - at);
        if (group.find('.') != std::string_view::npos) {
            // A dotted IPv4 part may only come last; it stands for two groups in the count below.
            if (end != text.size() || !parse_ipv4(group, v4)) {
                return false;
            }
            has_v4 = true;
            at = end;
            break;
        }
        if (group.empty() || group.size() > 4) {
            return false;
        }
        unsigned value = 0;
        for (const char c : group) {
            const int d = hex_digit(c);
            if (d < 0) {
                return false;
            }
            value = value * 16 + unsigned(d);
        }
        groups.push_back(value);
        at = end;
        if (at < text.size()) {
            ++at;  // the ':'
            // A second ':' opens the gap, allowed once. A single ':' at the very end is refused,
            // while "1::" is fine because its gap has been noted before the text runs out.
            if (at < text.size() && text[at] == ':') {
                if (gap) {
                    return false;
                }
                gap = true;
                ++at;
            } else if (at == text.size()) {
                return false;
            }
        }
    }
    const std::size_t groups = head.size() + tail.size() + (has_v4 ? 2 : 0);
    // Without a gap all eight groups must be written out; with one, at most seven, so that "::"
    // stands for at least one zero group.
    if (groups > 8 || (!gap && groups != 8) || (gap && groups == 8)) {
        return false;
    }
    out.fill(0);
    std::size_t k = 0;
    for (const unsigned g : head) {
        out[k++] = std::uint8_t(g >> 8);
        out[k++] = std::uint8_t(g & 0xFF);
    }
    k = 16 - tail.size() * 2 - (has_v4 ? 4 : 0);
    for (const unsigned g : tail) {
        out[k++] = std::uint8_t(g >> 8);
        out[k++] = std::uint8_t(g & 0xFF);
    }
    if (has_v4) {
        for (int i = 0; i < 4; ++i) {
            out[k++] = v4[i];
        }
    }
    return true;
}

// `kind` is passed apart from `test` because a FieldRef test keeps its comparison in `ref_kind`.
// An empty needle is a prefix, a suffix and a part of any text, but equals only an empty one.
bool find_text(const ValueTest& test, std::string_view text, std::string_view needle,
               ValueTest::Kind kind) {
    switch (kind) {
        case ValueTest::Kind::Exact:
            return text == needle;
        case ValueTest::Kind::Prefix:
            return text.substr(0, needle.size()) == needle;
        case ValueTest::Kind::Suffix:
            // The size check must come first: without it the subtraction would wrap around and
            // substr would throw.
            return text.size() >= needle.size() &&
                   text.substr(text.size() - needle.size()) == needle;
        case ValueTest::Kind::Contains:
            return text.find(needle) != std::string_view::npos;
        default:
            (void)test;
            return false;
    }
}

}  // namespace

bool parse_address(std::string_view text, std::array<std::uint8_t, 16>& out) {
    std::uint8_t v4[4];
    if (parse_ipv4(text, v4)) {
        out.fill(0);
        out[10] = 0xFF;
        out[11] = 0xFF;
        for (int i = 0; i < 4; ++i) {
            out[12 + i] = v4[i];
        }
        return true;
    }
    // A zone ("%eth0") names an interface, not part of the address.
    const std::size_t zone = text.find('%');
    return parse_ipv6(text.substr(0, zone), out);
}

bool parse_network(std::string_view text, Network& out) {
    const std::size_t slash = text.find('/');
    const std::string_view address = text.substr(0, slash);
    std::uint8_t v4[4];
    const bool is_v4 = parse_ipv4(address, v4);
    if (!parse_address(address, out.address)) {
        return false;
    }
    const unsigned full = is_v4 ? 32 : 128;
    unsigned prefix = full;
    if (slash != std::string_view::npos) {
        const std::string_view bits = text.substr(slash + 1);
        if (bits.empty() || bits.size() > 3) {
            return false;
        }
        prefix = 0;
        for (const char c : bits) {
            if (c < '0' || c > '9') {
                return false;
            }
            prefix = prefix * 10 + unsigned(c - '0');
        }
        if (prefix > full) {
            return false;
        }
    }
    // An IPv4 prefix counts from behind the 96 mapped bits, so /8 is stored as 104.
    out.prefix = is_v4 ? prefix + 96 : prefix;
    return true;
}

bool in_network(const Network& network, const std::array<std::uint8_t, 16>& address) {
    unsigned bits = network.prefix;
    for (std::size_t i = 0; i < 16 && bits > 0; ++i) {
        const unsigned take = bits >= 8 ? 8 : bits;
        const std::uint8_t mask = std::uint8_t(0xFF00u >> take);
        if ((network.address[i] & mask) != (address[i] & mask)) {
            return false;
        }
        bits -= take;
    }
    return true;
}

bool parse_number(std::string_view text, double& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 64) {
        return false;
    }
    // "0x1F" gives 1 * 16 + 15 = 31. A bare "0x" or a signed "-0x10" falls through and is refused
    // for its 'x'. The length limit above keeps the sum far inside a double's range, though
    // integers beyond 2^53 may be rounded.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        double value = 0;
        for (const char c : text.substr(2)) {
            const int d = hex_digit(c);
            if (d < 0) {
                return false;
            }
            value = value * 16 + d;
        }
        out = value;
        return true;
    }
    // strtod also takes "inf", "nan" and hex floats; only plain decimal numbers count.
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            return false;
        }
    }
    // strtod needs a terminated string, which a view does not promise. It reports a range error
    // only through errno, so errno is cleared first; the end check refuses leftovers as in "1-2".
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

bool test_text(const ValueTest& test, std::string_view text, std::string_view folded_text) {
    // `folded_text` must be the folded copy of `text`, as the test's own text was folded when it
    // is not `cased`. The regex, network and number tests below read `text` itself.
    const std::string_view subject = test.cased ? text : folded_text;
    switch (test.kind) {
        case ValueTest::Kind::Exact:
        case ValueTest::Kind::Prefix:
        case ValueTest::Kind::Suffix:
        case ValueTest::Kind::Contains:
            return find_text(test, subject, test.text, test.kind);
        case ValueTest::Kind::Glob:
            return glob_match(test.glob, subject);
        case ValueTest::Kind::Regex:
            // Finds the expression anywhere in the text unless it carries its own anchors. `regex`
            // must be set for this kind, as it is dereferenced unchecked.
            return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *test.regex);
        case ValueTest::Kind::Cidr: {
            std::array<std::uint8_t, 16> address;
            return parse_address(text, address) && in_network(test.network, address);
        }
        case ValueTest::Kind::Less:
        case ValueTest::Kind::LessEqual:
        case ValueTest::Kind::Greater:
        case ValueTest::Kind::GreaterEqual: {
            double value = 0;
            // Text that is no number fails every comparison, so "abc" is neither less than 5 nor
            // greater than or equal to it.
            if (!parse_number(text, value)) {
                return false;
            }
            switch (test.kind) {
                case ValueTest::Kind::Less:
                    return value < test.number;
                case ValueTest::Kind::LessEqual:
                    return value <= test.number;
                case ValueTest::Kind::Greater:
                    return value > test.number;
                default:
                    return value >= test.number;
            }
        }
        case ValueTest::Kind::FieldRef:
            // The other field's text is not at hand here; such a test is answered by
            // test_reference.
            return false;
    }
    return false;
}

// Both texts must be taken from the same side, both folded or both as they stand, or differences
// in case would decide the result.
bool test_reference(const ValueTest& test, std::string_view field, std::string_view field_folded,
                    std::string_view other, std::string_view other_folded) {
    return test.cased ? find_text(test, field, other, test.ref_kind)
                      : find_text(test, field_folded, other_folded, test.ref_kind);
}

}  // namespace ravelstone::detection
