#pragma once

#include <string_view>

#include "platform/event_platform.h"

namespace ravelstone::platform::offline {

class EventTree;

// The fields a reader's sieve tests, read from the parsed tree of `xml` as the reader reads them
// from the text: the first element of each kind in its place, and only the text before an
// element's first child. The tree keeps local names only, so unless it says its names are plain
// another element or attribute could carry the name the reader looks for: then only `xml` is
// given. A field whose text is more than the plain form (a Level with blanks or a sign, a
// Message with child elements) is left out too. With `content` given, it is filled and pointed
// at when the names allow (see content_from_tree).
SieveFields sieve_fields(std::string_view xml, const EventTree& tree,
                         EventContent* content = nullptr);

}  // namespace ravelstone::platform::offline
