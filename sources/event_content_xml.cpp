/*
 * Turns the XML of a rendered event into an EventContent, and stores and restores that content in
 * compressed form. The reader makes one forward pass with a stack of open elements: a start tag
 * settles an element's role and saves its attributes, character data gathers on the innermost
 * element, and the end tag writes the field or item. A DataItemBudget shared by the whole pass
 * decides when items below a payload, and attributes, fall back to short names. Packing drops both
 * the XML and the data items, so the accessors at the end unpack the text and run the same pass
 * again to get the items back.
 */
#include "sources/event_content_xml.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <charconv>
#include <vector>

#include "platform/event_platform.h"
#include "platform/xml_bounds.h"
#include "sources/event_xml.h"
#include "sources/packed_text.h"

namespace ravelstone::sources {

namespace {

// Accepts decimal, or hexadecimal after 0x, with blanks around it: "0x8020" gives 32800. The whole
// text must be one number that fits T, so "12a", a bare "0x", an empty text and an overflow all
// give nothing.
template <typename T>
std::optional<T> parse_number(QStringView text) {
    const std::string ascii = text.trimmed().toString().toStdString();
    // A view into `ascii`, which therefore has to outlive the parsing.
    std::string_view digits = ascii;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    T value{};
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // from_chars stops quietly at the first character it can't use, so the end pointer has to be
    // compared to notice trailing text.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::string attribute(const QXmlStreamAttributes& attributes, QStringView name) {
    for (const QXmlStreamAttribute& a : attributes) {
        // Only an attribute without a namespace matches. A missing attribute and an empty one look
        // the same to the caller, since both give an empty string.
        if (a.namespaceUri().isEmpty() && a.name() == name) {
            return a.value().toString().toStdString();
        }
    }
    return {};
}

// Where an element stands in the event. Other also covers the children of System and EventData and
// everything below a payload element; those are told apart by their parent's place or by the
// element at index 2 of the stack.
enum class Place { Other, Root, System, EventData, UserData, Payload };

// An attribute that becomes a data item: its name as written (a prefix kept) and its value.
struct PendingAttribute {
    std::string name;
    std::string value;
};

// What an element's attributes are items of, which names them: none; an EventData/Data item
// or EventData/Binary (after that item, by its name); the EventData element or a UserData
// payload element ("@name"); an element below a payload element (by its path). The last two
// give theirs before their first child, or at their end when they have none.
enum class Owner { None, Data, Binary, Plain, Path };

// Per open element: where it stands, its local name, the text gathered so far, and whether it
// holds a child element (only leaves of UserData become items). Below a UserData payload also
// its name in UTF-8 and the size of its path below the payload. Attributes that become items
// wait in `attributes` until they are named.
struct Open {
    Place place;
    QString name;
    QString text;
    bool has_child = false;
    std::string utf8_name;
    // In bytes of UTF-8, separators included; stays 0 for the payload element and everything
    // outside it.
    std::size_t path_size = 0;
    Owner owner = Owner::None;
    std::vector<PendingAttribute> attributes;
};

// Runs at a field's end tag, when its text is complete. The attributes come from the caller
// because the reader offers them only at the start tag. When a field appears twice, the later one
// overwrites the earlier.
void take_system_field(platform::EventContent& content, const QString& name, const QString& text,
                       const QXmlStreamAttributes& attributes) {
    const auto attr = [&](QStringView key) { return attribute(attributes, key); };
    if (name == u"Computer") {
        content.computer = text.toStdString();
    } else if (name == u"EventRecordID") {
        content.record_id = parse_number<std::uint64_t>(text);
    } else if (name == u"Keywords") {
        // Unlike the fields below, unreadable text here leaves the earlier value standing instead
        // of clearing it.
        if (const auto value = parse_number<std::uint64_t>(text)) {
            content.keywords = value;
        }
    } else if (name == u"Task") {
        content.task = parse_number<std::uint32_t>(text);
    } else if (name == u"Opcode") {
        content.opcode = parse_number<std::uint32_t>(text);
    } else if (name == u"Version") {
        content.version = parse_number<std::uint32_t>(text);
    } else if (name == u"EventID") {
        const std::string qualifiers = attr(u"Qualifiers");
        if (!qualifiers.empty()) {
            content.qualifiers = parse_number<std::uint32_t>(QString::fromStdString(qualifiers));
        }
    }
}

// Runs at the start tag, since these fields say everything in their attributes and need no text. A
// number that is missing or unreadable becomes nullopt, a missing string an empty one.
void take_system_attributes(platform::EventContent& content, const QString& name,
                            const QXmlStreamAttributes& attributes) {
    const auto number = [&](QStringView key) {
        const std::string text = attribute(attributes, key);
        return text.empty() ? std::nullopt
                            : parse_number<std::uint32_t>(QString::fromStdString(text));
    };
    if (name == u"Execution") {
        content.process_id = number(u"ProcessID");
        content.thread_id = number(u"ThreadID");
    } else if (name == u"Security") {
        content.user_sid = attribute(attributes, u"UserID");
    } else if (name == u"Correlation") {
        content.activity_id = attribute(attributes, u"ActivityID");
    }
}

// The path of an element below a UserData payload element: the names of `open[3]` (the
// payload's child, below the root, UserData and the payload) to `open[last]`, joined by '/'.
std::string element_path(const std::vector<Open>& open, std::size_t last) {
    std::string path;
    // path_size was summed up at the start tags, so the path is built with a single allocation at
    // most.
    path.reserve(open[last].path_size);
    for (std::size_t k = 3; k <= last; ++k) {
        if (k > 3) {
            path += '/';
        }
        path += open[k].utf8_name;
    }
    return path;
}

// The attributes of an element that are data items. `Name` of an EventData/Data element names
// its item and is none of them.
std::vector<PendingAttribute> item_attributes(const QXmlStreamAttributes& attributes,
                                              bool skip_name) {
    std::vector<PendingAttribute> out;
    for (const QXmlStreamAttribute& a : attributes) {
        if (skip_name && a.namespaceUri().isEmpty() && a.name() == u"Name") {
            continue;
        }
        out.push_back(
            {a.qualifiedName().toString().toStdString(), a.value().toString().toStdString()});
    }
    return out;
}

// The items of the attributes waiting on `open[at]`, in document order: the owner's name, "/@"
// and the attribute's while the budget lets, else "@" and the attribute's ("@" and the
// attribute's always for an owner without a name).
void take_attributes(std::vector<Open>& open, std::size_t at, platform::EventContent& content,
                     platform::DataItemBudget& budget) {
    Open& element = open[at];
    // Makes a second call for the same element harmless: an element with children gives its
    // attributes at its first child, and its end tag calls again.
    if (element.attributes.empty()) {
        return;
    }
    std::string owner;
    if (element.owner == Owner::Data) {
        // The Data item was added at the start tag and nothing below a Data element adds items, so
        // it is still the last one here.
        owner = content.data.back().name;
    } else if (element.owner == Owner::Binary) {
        owner = "Binary";
    } else if (element.owner == Owner::Path) {
        owner = element_path(open, at);
    }
    for (PendingAttribute& a : element.attributes) {
        // Sizes of the short and the full name. For attribute Attr on Outer/Inner, `own` is 5
        // ("@Attr") and `full` is 11 + 1 + 5 = 17 ("Outer/Inner/@Attr").
        const std::size_t own = 1 + a.name.size();
        const std::size_t full = owner.empty() ? own : owner.size() + 1 + own;
        std::string name;
        // The budget is asked first, so it hears of this item even when the owner has no name and
        // the answer changes nothing.
        if (budget.keeps_full_name(full, own, a.value.size()) && !owner.empty()) {
            name = owner + '/';
        }
        name += '@';
        name += a.name;
        content.data.push_back({std::move(name), std::move(a.value)});
    }
    // Swapping gives the memory back while the element may stay open for long, and leaves the list
    // empty for the check at the top.
    std::vector<PendingAttribute>().swap(element.attributes);
}

}  // namespace

platform::EventContent content_from_event_xml(std::string_view xml) {
    platform::EventContent content;
    // A text over the limit gives wholly empty content, without even its `xml`; one refused by the
    // attribute check below still keeps it.
    if (xml.size() > max_event_xml_bytes) {
        return content;
    }
    content.xml = std::string(xml);
    if (!platform::attributes_within_bounds(xml)) {
        return content;
    }
    const QString ns = QString::fromLatin1(event_namespace);
    QXmlStreamReader reader(QString::fromUtf8(xml.data(), static_cast<qsizetype>(xml.size())));
    std::vector<Open> open;
    // One set is enough: only direct children of System replace it, and such a child ends before
    // its next sibling starts.
    QXmlStreamAttributes system_field_attributes;
    // Counts named Data elements too, so an unnamed one after two named ones is called "3".
    std::size_t data_position = 0;
    platform::DataItemBudget budget;

    // On malformed text the reader reports an error and atEnd turns true, so the loop ends with
    // what was gathered. A Data item whose end tag was never reached stays in the list with an
    // empty value.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            // Built-in entities such as &amp; arrive as ordinary characters; only references the
            // reader can't resolve come here.
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                // Declarations and entities are never honoured in outside input.
                return content;
            case QXmlStreamReader::StartElement: {
                const QString name = reader.name().toString();
                // The namespace matters only for the root's children. The root's own name is not
                // checked, and payload elements may be in any namespace.
                const bool ours = reader.namespaceUri() == ns;
                Place place = Place::Other;
                Owner owner = Owner::None;
                if (open.empty()) {
                    place = Place::Root;
                } else {
                    Open& parent = open.back();
                    // Must run before has_child is set and before the new element adds anything,
                    // so that the parent's attributes precede its children's items.
                    if (!parent.has_child &&
                        (parent.owner == Owner::Plain || parent.owner == Owner::Path)) {
                        take_attributes(open, open.size() - 1, content, budget);
                    }
                    parent.has_child = true;
                    if (parent.place == Place::Root && ours) {
                        if (name == u"System") {
                            place = Place::System;
                        } else if (name == u"EventData") {
                            place = Place::EventData;
                            owner = Owner::Plain;
                        } else if (name == u"UserData") {
                            place = Place::UserData;
                        }
                    } else if (parent.place == Place::UserData) {
                        place = Place::Payload;
                        owner = Owner::Plain;
                    } else if (parent.place == Place::System) {
                        take_system_attributes(content, name, reader.attributes());
                        system_field_attributes = reader.attributes();
                    } else if (parent.place == Place::EventData && name == u"Data") {
                        ++data_position;
                        std::string data_name = attribute(reader.attributes(), u"Name");
                        if (data_name.empty()) {
                            data_name = std::to_string(data_position);
                        }
                        // Added now with an empty value, which the end tag fills in, because the
                        // name has to be taken while the attributes are at hand.
                        content.data.push_back({std::move(data_name), {}});
                        owner = Owner::Data;
                    } else if (parent.place == Place::EventData && name == u"Binary") {
                        owner = Owner::Binary;
                    }
                }
                Open element{place, name, {}, false, {}, 0, owner, {}};
                // The new element is not on the stack yet, so three open elements mean it will sit
                // at index 3 or deeper, below the payload.
                if (open.size() >= 3 && open[2].place == Place::Payload) {
                    element.utf8_name = name.toStdString();
                    const std::size_t above = open.back().path_size;
                    // No separator is counted directly below the payload: Outer has size 5, and
                    // Inner within it 5 + 1 + 5 = 11.
                    element.path_size = above + (above > 0 ? 1 : 0) + element.utf8_name.size();
                    element.owner = Owner::Path;
                }
                if (element.owner != Owner::None) {
                    element.attributes =
                        item_attributes(reader.attributes(), element.owner == Owner::Data);
                }
                open.push_back(std::move(element));
                break;
            }
            case QXmlStreamReader::Characters:
                if (!open.empty()) {
                    // Appended, because the reader may deliver one element's text in several
                    // pieces, for instance around child elements.
                    open.back().text += reader.text();
                }
                break;
            case QXmlStreamReader::EndElement: {
                if (open.empty()) {
                    break;
                }
                // The root has no parent and gives no item; leaving here keeps the index of the
                // parent below valid.
                if (open.size() == 1) {
                    open.pop_back();
                    break;
                }
                const Open& element = open.back();
                const Place parent = open[open.size() - 2].place;
                if (parent == Place::System) {
                    take_system_field(content, element.name, element.text, system_field_attributes);
                } else if (parent == Place::EventData) {
                    if (element.name == u"Data" && element.owner == Owner::Data) {
                        platform::DataItem& item = content.data.back();
                        item.value = element.text.toStdString();
                        // The answer is ignored because this name is never shortened; the call
                        // only lets the budget know the item's size.
                        budget.keeps_full_name(item.name.size(), item.name.size(),
                                               item.value.size());
                    } else if (element.name == u"Binary") {
                        platform::DataItem item{"Binary", element.text.toStdString()};
                        budget.keeps_full_name(item.name.size(), item.name.size(),
                                               item.value.size());
                        content.data.push_back(std::move(item));
                    }
                } else if (!element.has_child && element.place == Place::Other && open.size() > 3 &&
                           open[2].place == Place::Payload) {
                    // A leaf somewhere below a UserData payload element.
                    std::string value = element.text.toStdString();
                    // The budget decides on sizes alone, so a path that would be refused is never
                    // built.
                    std::string name =
                        budget.keeps_full_name(element.path_size, element.utf8_name.size(),
                                               value.size())
                            ? element_path(open, open.size() - 1)
                            : element.utf8_name;
                    content.data.push_back({std::move(name), std::move(value)});
                }
                // Comes after the element's own item and before the pop, since the names are
                // worked out from the open elements.
                take_attributes(open, open.size() - 1, content, budget);
                open.pop_back();
                break;
            }
            default:
                break;
        }
    }
    return content;
}

platform::EventContent packed_for_row(platform::EventContent content) {
    // Without XML the data items could not be read back, so they must stay.
    if (content.xml.empty()) {
        return content;
    }
    // From here on a non-empty packed_xml is what tells the accessors below to unpack. The System
    // fields stay as they are and can be read without unpacking.
    content.packed_xml = pack_text(content.xml);
    if (content.packed_xml.empty()) {
        return content;  // kept as read
    }
    // Swapped out rather than assigned: assigning an empty string keeps the old buffer.
    std::string().swap(content.xml);
    std::vector<platform::DataItem>().swap(content.data);
    return content;
}

std::string event_xml(const platform::EventContent& content) {
    if (content.packed_xml.empty()) {
        return content.xml;
    }
    // qUncompress expects the layout qCompress writes, so pack_text has to keep to it. Damaged
    // bytes give an empty array, and so an empty string.
    const QByteArray xml = qUncompress(reinterpret_cast<const uchar*>(content.packed_xml.data()),
                                       static_cast<qsizetype>(content.packed_xml.size()));
    return xml.toStdString();
}

std::vector<platform::DataItem> event_data(const platform::EventContent& content) {
    if (content.packed_xml.empty()) {
        return content.data;
    }
    // Each call unpacks and parses the whole event again; a caller that needs the items more than
    // once should hold on to the result.
    return content_from_event_xml(event_xml(content)).data;
}

platform::EventContent content_from_classic_record(const platform::ClassicRecord& record) {
    if (!record.xml.empty()) {
        // The XML wins outright: the record's own computer, number, strings and SID are not
        // consulted, only its file is added.
        platform::EventContent content = content_from_event_xml(record.xml);
        if (record.file) {
            content.file = *record.file;
        }
        return content;
    }
    platform::EventContent content;
    content.computer = record.computer;
    content.record_id = record.record_number;
    // For example, 0x40001B7C gives 0x4000, which is 16384.
    content.qualifiers = record.event_id >> 16;
    content.user_sid = record.user_sid.value_or(std::string());
    if (record.file) {
        content.file = *record.file;
    }
    content.data.reserve(record.strings.size());
    for (std::size_t i = 0; i < record.strings.size(); ++i) {
        // Numbered from 1, like unnamed Data elements, so the same name finds an item from either
        // source.
        content.data.push_back({std::to_string(i + 1), record.strings[i]});
    }
    return content;
}

}  // namespace ravelstone::sources
