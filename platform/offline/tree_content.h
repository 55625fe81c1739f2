#pragma once

#include "platform/event_content.h"

namespace ravelstone::platform::offline {

class EventTree;

// The System fields and data of a parsed event by the rules the readers apply to its XML text
// (sources::content_from_event_xml): an element's text is its own, its children's left out;
// EventData/Data items in order, unnamed ones numbered; EventData/Binary; leaves below each
// UserData payload element by their path; the attributes of all these, of EventData and of the
// payload elements, after "@" — each as far as DataItemBudget lets. The tree keeps local names
// only, so it must come from text whose names are all plain (no namespace but the root's, no xml:
// prefix). False, with `content` unfinished, when a number field holds text beyond ASCII, which the
// readers trim by rules of their own; the XML has to be read then. Every System field and the data
// are set anew, reusing `content`'s storage; `file`, `xml` and `packed_xml` are left alone.
bool content_from_tree(const EventTree& tree, EventContent& content);

}  // namespace ravelstone::platform::offline
