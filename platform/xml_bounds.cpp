/*
 * Scans the text once from left to right, without building a tree, and counts the attributes its
 * tags carry. The position p only moves forward, from one '<' to the next and over quoted values
 * inside a tag. The attribute count starts again with each tag, the declaration count runs through
 * the whole text, and the first to pass its limit gives false.
 */
#include "platform/xml_bounds.h"

namespace ravelstone::platform {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Ends a name token inside a tag.
bool ends_token(char c) {
    return is_space(c) || c == '=' || c == '>' || c == '/' || c == '\'' || c == '"' || c == '<';
}

// Takes xmlns and xmlns:a but not xmlnsa; the size test comes first, so name[5] exists when it is
// read.
bool is_declaration(std::string_view name) {
    return name.substr(0, 5) == "xmlns" && (name.size() == 5 || name[5] == ':');
}

}  // namespace

bool attributes_within_bounds(std::string_view xml) {
    std::size_t declarations = 0;
    std::size_t p = 0;
    // Leaves p just past the terminator, or at the end of the text when there is none.
    const auto skip_to = [&](std::string_view terminator) {
        const std::size_t found = xml.find(terminator, p);
        p = found == std::string_view::npos ? xml.size() : found + terminator.size();
        return found != std::string_view::npos;
    };
    for (;;) {
        p = xml.find('<', p);
        if (p == std::string_view::npos) {
            return true;
        }
        const std::string_view at = xml.substr(p);
        if (at.substr(0, 4) == "<!--") {
            p += 4;
            if (!skip_to("-->")) {
                return true;
            }
            continue;
        }
        if (at.substr(0, 9) == "<![CDATA[") {
            p += 9;
            if (!skip_to("]]>")) {
                return true;
            }
            continue;
        }
        if (at.substr(0, 2) == "<?") {
            p += 2;
            if (!skip_to("?>")) {
                return true;
            }
            continue;
        }
        if (at.substr(0, 2) == "<!") {
            return true;  // a DTD: the readers refuse it before any element after it
        }
        // A tag: every '=' outside quotes gives an attribute, named by the token before it.
        ++p;
        std::size_t attributes = 0;
        bool declaration = false;  // the last name token names a namespace declaration
        // A '<' also ends the tag; p stays on it, and the outer loop takes it as the next markup.
        while (p < xml.size() && xml[p] != '>' && xml[p] != '<') {
            const char c = xml[p];
            if (c == '\'' || c == '"') {
                // Quoted values are jumped whole, so a='x=1>2' counts one attribute and does not
                // end the tag.
                const std::size_t close = xml.find(c, p + 1);
                if (close == std::string_view::npos) {
                    return true;
                }
                p = close + 1;
            } else if (c == '=') {
                // The 256th attribute passes and the 257th is refused.
                if (++attributes > kMaxElementAttributes) {
                    return false;
                }
                if (declaration && ++declarations > kMaxNamespaceDeclarations) {
                    return false;
                }
                declaration = false;
                ++p;
            } else if (ends_token(c)) {
                // Blanks leave `declaration` as it is, so xmlns = 'u' still counts.
                ++p;
            } else {
                const std::size_t from = p;
                while (p < xml.size() && !ends_token(xml[p])) {
                    ++p;
                }
                declaration = is_declaration(xml.substr(from, p - from));
            }
        }
    }
}

}  // namespace ravelstone::platform
