#pragma once

#include <cstddef>
#include <string_view>

namespace ravelstone::platform::offline {

class EventTree;

enum class FastParse { Parsed, Unsupported };

// Builds the tree of a plain event straight from its UTF-8 bytes, without the general XML
// reader's conversion to UTF-16. It takes what exported events are made of: names of ASCII
// letters, digits, '_', '-' and '.' without prefixes; namespaces set by default declarations
// only (the root's the event namespace); text and attribute values of valid UTF-8 with the five
// predefined entities, character references and CDATA sections. Anything else (comments,
// processing instructions, prefixes, other namespaces, elements or events past the attribute
// limits of platform/xml_bounds.h, any malformation) gives Unsupported and
// the tree in no particular state: the caller then leaves the event to the general reader,
// which alone decides what is an error. Parsed is said only of text that the general reader
// accepts and builds the same tree from.
FastParse parse_event_xml_fast(std::string_view xml, EventTree& tree);

// The same, but ends at the close of the root's first System child: the tree then holds the
// root with everything up to and including that element, and `end` tells where the text not
// looked at begins (the text's end when no System child was read: the whole event was). That
// rest may still prove malformed. For deciding what to pass over: an event the head rules out is
// ruled out whatever follows, as malformed text would be too.
FastParse parse_event_head_fast(std::string_view xml, EventTree& tree, std::size_t& end);

}  // namespace ravelstone::platform::offline
