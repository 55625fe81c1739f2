#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/event_content.h"

namespace ravelstone::platform {
struct ClassicRecord;
}

namespace ravelstone::sources {

// The System fields and data of one rendered event (elements in the event namespace):
// EventData/Data items in document order, an unnamed one named by its position ("1", "2", …);
// EventData/Binary as "Binary"; else each leaf element below the UserData payload element,
// named by its path below that element ("Param1", "Outer/Inner"). Attributes are items too, by
// their name as written after "@", following their element's own item (or before its
// children's): "Outer/Inner/@Attr" below a payload element, "@Attr" of the payload element or
// of EventData, "Item/@Attr" of an EventData/Data item named Item (its Name aside) and
// "Binary/@Attr". '@' stands in no element's name, so the two kinds never share a name. Paths go
// as far as platform::DataItemBudget lets, then each item has its own name alone ("Inner",
// "@Attr"). `xml` is kept in the result.
// Text that is not well-formed gives what was read before the fault; text past the attribute
// limits of platform/xml_bounds.h gives nothing but `xml`.
platform::EventContent content_from_event_xml(std::string_view xml);

// The content as a result row keeps it: the XML compressed, the data left to be read back from
// it. Content without XML is kept as it is.
platform::EventContent packed_for_row(platform::EventContent content);

// The data items and the XML of content, packed or not.
std::vector<platform::DataItem> event_data(const platform::EventContent& content);
std::string event_xml(const platform::EventContent& content);

// What a classic record says beyond its row. With its XML (collected logs) the event's whole
// content, as content_from_event_xml reads it; else its insertion strings numbered "1", "2", …,
// the computer name, the record number, the qualifiers (the high 16 bits of the EventID field)
// and the user SID. The file, when the record names one.
platform::EventContent content_from_classic_record(const platform::ClassicRecord& record);

}  // namespace ravelstone::sources
