/*
 * Reads a plain event's XML in one forward pass and passes each element, attribute and piece of
 * text on to an EventTree as it meets it, giving up at the first construct outside its subset.
 * Both entry points build a one-use Parser, whose run() sends every '<' to markup() and everything
 * else to text(); each moves the shared position p_ on. Character tests come from a byte table for
 * ASCII and from utf8_length() for the rest. A stack of open names checks that tags match, and
 * rewritten values pass through one scratch string. Because the tree is filled along the way, a
 * refusal leaves it half built.
 */
#include "platform/offline/fast_event_parser.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/offline/event_tree.h"
#include "platform/xml_bounds.h"

namespace ravelstone::platform::offline {
namespace {

// The general reader's depth limit: deeper events are its to refuse.
constexpr std::size_t kMaxDepth = 128;

constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// ':' is in neither name test, so a prefixed name such as "a:b" ends at "a", and the tag is then
// refused because ':' fits nothing that may follow.
constexpr bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

constexpr bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The bytes each scanning loop passes over without a second look: name characters; printable
// ASCII that ends no text ('<', '&', and ']' of "]]>"); printable ASCII that ends no attribute
// value (either quote, '<', '&').
enum ByteClass : std::uint8_t { kNameByte = 1, kTextByte = 2, kValueByte = 4 };

// One byte may carry several bits: 'A' gets all three (7), ']' only kValueByte (4), '"' only
// kTextByte (2). Control characters, DEL and bytes from 0x80 up get 0, so they stop every scanning
// loop and are looked at singly.
constexpr std::array<std::uint8_t, 256> make_byte_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool printable = c >= 0x20 && c < 0x7F && c != '<' && c != '&';
        classes[static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>((is_name_char(static_cast<char>(c)) ? kNameByte : 0) |
                                      (printable && c != ']' ? kTextByte : 0) |
                                      (printable && c != '\'' && c != '"' ? kValueByte : 0));
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = make_byte_classes();

// Moves `p` past the bytes of class `wanted`.
std::size_t skip_class(std::string_view x, std::size_t p, std::uint8_t wanted) {
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise become a negative
    // number and index far outside the table.
    while (p < x.size() && (kByteClasses[static_cast<unsigned char>(x[p])] & wanted) != 0) {
        ++p;
    }
    return p;
}

// Names beginning with "xml" in any case are reserved; only the default namespace declaration
// is taken here.
bool is_reserved_name(std::string_view name) {
    // Setting bit 0x20 folds ASCII capitals to small letters, 'X' (0x58) to 'x' (0x78). "xmlns"
    // matches as well, so start_tag() must test for it before calling this.
    return name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' &&
           (name[2] | 0x20) == 'l';
}

// The namespaces that no default declaration may name.
bool is_reserved_uri(std::string_view uri) {
    return uri == "http://www.w3.org/XML/1998/namespace" || uri == "http://www.w3.org/2000/xmlns/";
}

// Code points taken as they stand: XML characters other than the noncharacters, on which XML
// readers differ.
bool is_plain_char(std::uint32_t c) {
    if (c < 0x20) {
        return c == '\t' || c == '\n' || c == '\r';
    }
    // DEL, the surrogates, the FDD0 to FDEF noncharacters and anything past the last code point
    // are turned down.
    if (c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF) || c > 0x10FFFF) {
        return false;
    }
    // Catches the last two code points of every plane at once: 0xFFFE, 0xFFFF, 0x1FFFE and 0x1FFFF
    // all give 0xFFFE under this mask.
    return (c & 0xFFFE) != 0xFFFE;
}

// The length of the well-formed UTF-8 sequence of a plain character at `p`, or 0.
std::size_t utf8_length(std::string_view x, std::size_t p) {
    // The lead byte fixes the length, its payload bits and the least value that needs that length.
    // Leads 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only values past
    // 0x10FFFF, so they give 0 along with stray continuation bytes.
    const auto lead = static_cast<unsigned char>(x[p]);
    std::size_t length = 0;
    std::uint32_t c = 0;
    std::uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (p + length > x.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(x[p + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (next & 0x3Fu);
    }
    // For E2 82 AC, c goes 0x2, 0x82, 0x20AC, which is at least 0x800, so the length is 3. E0 80
    // 80 comes to 0, below `least`, and is refused as overlong.
    return c >= least && is_plain_char(c) ? length : 0;
}

// Does not check `c`: the caller must have ruled out surrogates and values above 0x10FFFF, as
// reference() does through is_plain_char(). For example, 0xE9 becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Good for one run() only, since the position, depth and flags are not reset. It keeps a view of
// the text and a reference to the tree, so both must outlive it.
class Parser final {
public:
    Parser(std::string_view xml, EventTree& tree, bool head_only = false)
        : x_(xml), tree_(tree), head_only_(head_only) {}

    bool run() {
        tree_.clear();
        // The first byte must already be '<', so leading white space or a byte order mark is
        // refused.
        if (x_.empty() || x_.front() != '<') {
            return false;
        }
        while (p_ < x_.size()) {
            if (x_[p_] == '<') {
                if (!markup()) {
                    return false;
                }
                // Set by the tag that closed System, so p_ stands just past that tag. The root is
                // the one element still open, and a single end_element() balances the tree.
                if (head_done_) {
                    tree_.end_element();  // the root, left open
                    tree_.set_names_plain(!nested_declaration_);
                    return true;
                }
            } else if (depth_ == 0 || !text()) {
                // This holds for white space too: even one line feed after the root's end tag
                // makes the event Unsupported.
                return false;  // text outside the element, or text not taken here
            }
        }
        // Input that ends early is caught here: after a root and an unclosed child, depth_ is
        // still 2.
        if (depth_ != 0 || tree_.size() == 0) {
            return false;
        }
        tree_.set_names_plain(!nested_declaration_);
        return true;
    }

    // Where reading stopped.
    std::size_t position() const { return p_; }

private:
    // substr() shortens itself near the end of the text, so a marker cut off there simply does not
    // match and no bounds check is needed. It does require p_ to be no greater than the size.
    bool at(std::string_view marker) const { return x_.substr(p_, marker.size()) == marker; }

    // Tells whether it passed anything, which start_tag() uses to insist on white space before
    // each attribute.
    bool skip_spaces() {
        const std::size_t from = p_;
        while (p_ < x_.size() && is_space(x_[p_])) {
            ++p_;
        }
        return p_ > from;
    }

    bool name(std::string_view& out) {
        if (p_ >= x_.size() || !is_name_start(x_[p_])) {
            return false;
        }
        const std::size_t from = p_;
        p_ = skip_class(x_, p_ + 1, kNameByte);
        out = x_.substr(from, p_ - from);
        return true;
    }

    // The order counts: a CDATA section also begins with "<!", so it has to be recognised before
    // that prefix is refused.
    bool markup() {
        if (at("</")) {
            return end_tag();
        }
        if (at("<![CDATA[")) {
            return cdata();
        }
        if (at("<!") || at("<?")) {
            return false;  // comments, declarations and instructions go the general way
        }
        return start_tag();
    }

    bool start_tag() {
        ++p_;
        std::string_view element;
        // The depth test also guards open_, which has kMaxDepth entries: a 129th nested element is
        // refused before it could be stored past the end.
        if (!name(element) || is_reserved_name(element) || depth_ >= kMaxDepth) {
            return false;
        }
        // Must be read before begin_element(), after which the tree is no longer empty. At depth 0
        // it tells the root from a second top-level element, which is refused.
        const bool is_root = tree_.size() == 0;
        if (depth_ == 0 && (!is_root || element != "Event")) {
            return false;
        }
        tree_.begin_element(element);
        open_[depth_++] = element;
        bool declared = false;
        std::size_t attributes = 0;
        for (;;) {
            const bool spaced = skip_spaces();
            if (p_ >= x_.size()) {
                return false;
            }
            if (x_[p_] == '>') {
                ++p_;
                break;
            }
            if (x_[p_] == '/') {
                if (!at("/>")) {
                    return false;
                }
                p_ += 2;
                tree_.end_element();
                --depth_;
                // depth_ has already dropped, so 1 means a direct child of the root. An empty
                // System element ends a head-only run just as an end tag does, while a System
                // nested deeper does not.
                head_done_ = head_only_ && depth_ == 1 && element == "System";
                break;
            }
            std::string_view attribute;
            // Past the limits the general reader refuses the event, and so decides on it.
            if (!spaced || !name(attribute) || ++attributes > kMaxElementAttributes) {
                return false;
            }
            skip_spaces();
            if (p_ >= x_.size() || x_[p_] != '=') {
                return false;
            }
            ++p_;
            skip_spaces();
            std::string_view value;
            if (!attribute_value(value)) {
                return false;
            }
            // Declarations are not given to the tree as attributes, so `declared` has to catch a
            // second one in the same tag.
            if (attribute == "xmlns") {
                // Only the root's namespace is checked: elements below it, such as the
                // provider's own element in UserData, may declare another.
                if (declared || (is_root ? value != kEventNamespace : is_reserved_uri(value)) ||
                    ++declarations_ > kMaxNamespaceDeclarations) {
                    return false;
                }
                declared = true;
                nested_declaration_ = nested_declaration_ || !is_root;
            } else if (is_reserved_name(attribute)) {
                return false;
            } else {
                // `value` may be a view of scratch_, which the next rewritten value overwrites, so
                // it is handed over before the loop goes on.
                tree_.add_attribute(attribute, value);
            }
        }
        // Both checks wait for the tag's end because attributes come in any order: the root must
        // have declared its namespace somewhere among them, and a repeat shows only once they have
        // been gathered.
        return (declared || !is_root) && !tree_.has_repeated_attribute();
    }

    bool end_tag() {
        p_ += 2;
        std::string_view element;
        if (!name(element)) {
            return false;
        }
        skip_spaces();
        // depth_ is tested before open_[depth_ - 1], since at depth 0 the index would wrap around.
        // White space before '>' is accepted.
        if (p_ >= x_.size() || x_[p_] != '>' || depth_ == 0 || open_[depth_ - 1] != element) {
            return false;
        }
        ++p_;
        tree_.end_element();
        --depth_;
        head_done_ = head_only_ && depth_ == 1 && element == "System";
        return true;
    }

    // A quoted value, its references replaced and its white space normalised as XML wants:
    // each tab, line feed, carriage return or CR LF pair written as such becomes one space.
    bool attribute_value(std::string_view& out) {
        // Works in two steps: it first finds the closing quote, checking each character and noting
        // whether anything needs replacing, and then builds a rewritten copy only if something
        // does.
        if (p_ >= x_.size() || (x_[p_] != '\'' && x_[p_] != '"')) {
            return false;
        }
        const char quote = x_[p_++];
        const std::size_t from = p_;
        bool plain = true;
        for (;;) {
            p_ = skip_class(x_, p_, kValueByte);
            if (p_ >= x_.size() || x_[p_] == quote) {
                break;
            }
            const auto c = static_cast<unsigned char>(x_[p_]);
            // The printable bytes that stop the scan are '<', '&' and the quote not in use. That
            // other quote is ordinary content and leaves `plain` as it was.
            if (c >= 0x20 && c < 0x7F) {
                if (c == '<') {
                    return false;
                }
                plain = plain && c != '&';
                ++p_;
            } else if (c < 0x80) {
                if (!is_plain_char(c)) {
                    return false;
                }
                plain = false;
                ++p_;
            } else {
                const std::size_t length = utf8_length(x_, p_);
                if (length == 0) {
                    return false;
                }
                p_ += length;
            }
        }
        if (p_ >= x_.size()) {
            return false;
        }
        // References are resolved within `raw` alone, so the search for a ';' cannot run past the
        // closing quote.
        const std::string_view raw = x_.substr(from, p_ - from);
        ++p_;
        if (plain) {
            out = raw;
            return true;
        }
        scratch_.clear();
        for (std::size_t k = 0; k < raw.size();) {
            const char c = raw[k];
            if (c == '&') {
                if (!reference(raw, k, scratch_)) {
                    return false;
                }
            } else if (c == '\r') {
                scratch_ += ' ';
                k += k + 1 < raw.size() && raw[k + 1] == '\n' ? 2 : 1;
            } else {
                // Only white space written as such is turned into spaces. A line feed given as
                // "&#10;" went through reference() and stays a line feed.
                scratch_ += c == '\t' || c == '\n' ? ' ' : c;
                ++k;
            }
        }
        // This view holds only until scratch_ is next changed, whereas a plain value is a view of
        // the input itself.
        out = scratch_;
        return true;
    }

    // Replaces the reference at `x[k]` ('&') and moves past it.
    static bool reference(std::string_view x, std::size_t& k, std::string& out) {
        // At most 11 characters may stand between '&' and ';'. The longest needed form,
        // "#x10FFFF", has 8; a reference padded with more zeros than fit is left to the general
        // reader.
        const std::size_t semicolon = x.find(';', k + 1);
        if (semicolon == std::string_view::npos || semicolon - k > 12) {
            return false;
        }
        const std::string_view entity = x.substr(k + 1, semicolon - k - 1);
        // `k` moves on before the entity is decoded, so after a failure it no longer points at the
        // '&'. In text() it is p_ itself.
        k = semicolon + 1;
        if (entity == "amp") {
            out += '&';
        } else if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() >= 2 && entity[0] == '#') {
            // Only a small 'x' marks hexadecimal. In "&#X41;" the 'X' is read as a decimal digit
            // and refused.
            const bool hex = entity[1] == 'x';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty()) {
                return false;
            }
            std::uint32_t c = 0;
            for (const char d : digits) {
                std::uint32_t v = 0;
                if (d >= '0' && d <= '9') {
                    v = static_cast<std::uint32_t>(d - '0');
                } else if (hex && d >= 'a' && d <= 'f') {
                    v = static_cast<std::uint32_t>(d - 'a' + 10);
                } else if (hex && d >= 'A' && d <= 'F') {
                    v = static_cast<std::uint32_t>(d - 'A' + 10);
                } else {
                    return false;
                }
                c = c * (hex ? 16 : 10) + v;
                // Tested after every digit, so `c` never grows enough to wrap. Tested only at the
                // end, "&#4294967361;" would wrap to 65 and pass for 'A'.
                if (c > 0x10FFFF) {
                    return false;
                }
            }
            if (!is_plain_char(c)) {
                return false;
            }
            append_utf8(out, c);
        } else {
            return false;  // undeclared entities are the general reader's to refuse
        }
        return true;
    }

    // Character data up to the next markup, with line ends normalised (CR LF and lone CR give
    // LF) and references replaced.
    bool text() {
        std::size_t from = p_;
        // Appends the stretch from `from` up to p_. One run of text can reach the tree in pieces:
        // "a&amp;b" arrives as "a", "&" and "b".
        auto flush = [&] { tree_.append_text(x_.substr(from, p_ - from)); };
        while (p_ < x_.size()) {
            p_ = skip_class(x_, p_, kTextByte);
            if (p_ >= x_.size()) {
                break;
            }
            const auto c = static_cast<unsigned char>(x_[p_]);
            if (c >= 0x20 && c < 0x7F) {
                if (c == '<') {
                    break;
                }
                if (c == '&') {
                    flush();
                    scratch_.clear();
                    if (!reference(x_, p_, scratch_)) {
                        return false;
                    }
                    tree_.append_text(scratch_);
                    // The next stretch starts after the reference; otherwise its raw characters
                    // would be appended as well.
                    from = p_;
                    continue;
                }
                // ']' is left out of kTextByte so that it stops here. Alone it is ordinary text,
                // but XML forbids "]]>" in character data.
                if (c == ']' && at("]]>")) {
                    return false;
                }
                ++p_;
            } else if (!plain_control_or_utf8(from)) {
                return false;
            }
        }
        flush();
        return true;
    }

    // A character outside printable ASCII at `p_`: tab and LF as they stand, CR normalised,
    // well-formed UTF-8 of a plain character as it stands. `from` is where the text not yet
    // appended starts.
    bool plain_control_or_utf8(std::size_t& from) {
        const auto c = static_cast<unsigned char>(x_[p_]);
        if (c == '\r') {
            tree_.append_text(x_.substr(from, p_ - from));
            tree_.append_text("\n");
            // A CR LF pair is passed over whole, so it gives one line feed, not two. `from` then
            // moves past it to keep the raw CR out of the next stretch.
            p_ += at("\r\n") ? 2 : 1;
            from = p_;
            return true;
        }
        if (c < 0x80) {
            ++p_;
            return is_plain_char(c);
        }
        // A length of 0 leaves p_ where it is and is reported as a refusal, so the callers' loops
        // cannot spin on a bad byte.
        const std::size_t length = utf8_length(x_, p_);
        p_ += length;
        return length > 0;
    }

    bool cdata() {
        if (depth_ == 0) {
            return false;
        }
        p_ += 9;
        // The section ends at the first "]]>". Up to there '<' and '&' are ordinary characters,
        // and no reference is replaced.
        const std::size_t end = x_.find("]]>", p_);
        if (end == std::string_view::npos) {
            return false;
        }
        std::size_t from = p_;
        while (p_ < end) {
            const auto c = static_cast<unsigned char>(x_[p_]);
            if (c >= 0x20 && c < 0x7F) {
                ++p_;
            } else if (!plain_control_or_utf8(from)) {
                return false;
            }
        }
        if (p_ != end) {
            return false;  // a multi-byte sequence ran into the terminator
        }
        tree_.append_text(x_.substr(from, p_ - from));
        p_ = end + 3;
        return true;
    }

    std::string_view x_;
    EventTree& tree_;
    const bool head_only_;
    bool head_done_ = false;
    bool nested_declaration_ = false;  // an element below the root declares a namespace
    // Counted over the whole event, unlike the attribute count, which starts again with each tag.
    std::size_t declarations_ = 0;
    std::size_t p_ = 0;
    std::size_t depth_ = 0;
    // Names of the elements now open, outermost first, as views of the input. Only the entries
    // below depth_ mean anything.
    std::array<std::string_view, kMaxDepth> open_{};
    // Shared by attribute values and references in text, so one buffer's capacity serves the whole
    // event.
    std::string scratch_;
};

}  // namespace

FastParse parse_event_xml_fast(std::string_view xml, EventTree& tree) {
    Parser parser(xml, tree);
    return parser.run() ? FastParse::Parsed : FastParse::Unsupported;
}

FastParse parse_event_head_fast(std::string_view xml, EventTree& tree, std::size_t& end) {
    Parser parser(xml, tree, true);
    if (!parser.run()) {
        return FastParse::Unsupported;
    }
    // Written only on success: after Unsupported, `end` keeps whatever the caller had in it.
    end = parser.position();
    return FastParse::Parsed;
}

}  // namespace ravelstone::platform::offline
