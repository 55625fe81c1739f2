// The tree of an event built straight from its template's values must be the tree that reading
// its rendered XML builds, whenever the reader says it could build it: on hand-built records
// (fields written as literals, NULL and empty values, non-ASCII text, unnamed data items,
// UserData) and on every record of the shared real samples. Where it cannot build it exactly,
// it must say so (references, line ends, arrays, nested Binary XML, namespaces, prefixes).
#include <QtTest>

#include <functional>
#include <string>
#include <vector>

#include "platform/offline/classic_record.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx/folded_search.h"
#include "platform/offline/fast_event_parser.h"
#include "platform/offline/value_tree.h"
#include "support/evtx_bytes.h"
#include "support/evtx_samples.h"

using namespace ravelstone::platform::offline;
using evtx::Chunk;
using evtx::EvtxFile;
using ravelstone::test::ChunkWriter;
using ravelstone::test::EvtxValue;

namespace {

using Body = std::function<void(ChunkWriter&)>;

// Adapter between the reader and the tree: each event the reader reports becomes the matching call
// on an EventTree. That is the same type parse_event_xml fills, so a built and a parsed tree can
// be described by the same code and compared as text.
class TreeOf final : public evtx::TreeSink {
public:
    // The tree is cleared first, so a tree used before can be handed in. The sink keeps a
    // reference, so the tree has to outlive it.
    explicit TreeOf(EventTree& tree) : tree_(tree) { tree_.clear(); }
    void open(std::string_view name) override { tree_.begin_element(name); }
    void attribute(std::string_view name, std::string_view value) override {
        tree_.add_attribute(name, value);
    }
    // One element's text may arrive in several pieces, such as a literal followed by a
    // substitution, hence appending instead of setting.
    void text(std::string_view text) override { tree_.append_text(text); }
    void close() override { tree_.end_element(); }

private:
    EventTree& tree_;
};

// The tree below `id` written out, every element with its attributes and its whole text.
void describe(const EventTree& tree, EventTree::NodeId id, std::string& out) {
    // An element Data with attribute Name x and text v comes out as Data Name=[x] text=[v] between
    // angle brackets, then its children, then a closing mark. The square brackets make an empty
    // value visible.
    out += '<';
    out += tree.name(id);
    // Attributes are written in the order the tree holds them, so two trees that differ only in
    // attribute order count as different.
    for (std::size_t k = 0; k < tree.attribute_count(id); ++k) {
        const EventTree::Attribute attribute = tree.attribute_at(id, k);
        out += ' ';
        out += attribute.name;
        out += "=[";
        out += attribute.value;
        out += ']';
    }
    out += " text=[";
    out += tree.value(id);
    out += "]>";
    // Children follow the sibling links in order, and each is written inside its parent's marks,
    // so order and nesting are both compared. An element's text is written before its children;
    // where it stood between them is not compared.
    for (EventTree::NodeId c = tree.node(id).first_child; c != EventTree::kNone;
         c = tree.node(c).next_sibling) {
        describe(tree, c, out);
    }
    out += "</>";
}

std::string described(const EventTree& tree) {
    std::string out;
    // A tree without nodes has no root to start from and is described as an empty string.
    if (tree.size() > 0) {
        describe(tree, tree.root(), out);
    }
    return out;
}

// Records whose head alone was built (and differs from the whole).
std::size_t heads_alone = 0;

// Builds record `k` from its values; when that succeeds, checks it against its rendering and
// says true.
bool built_as_rendered(Chunk& chunk, std::size_t k, const std::string& where) {
    // Returning false means that the reader declined the record, which is no failure here; the
    // caller decides whether that was expected. A mismatch is reported through qFail and still
    // returns true, because the record was built. QVERIFY does not fit, as its bare return cannot
    // leave a function that returns bool.
    EventTree built;
    TreeOf sink(built);
    if (!chunk.build_tree(k, sink)) {
        return false;
    }
    std::string xml;
    std::string error;
    // A record that can be built must also render, otherwise there is nothing to hold the built
    // tree against.
    if (!chunk.render_xml(k, xml, error)) {
        QTest::qFail((where + ": built but does not render: " + error).c_str(), __FILE__, __LINE__);
        return true;
    }
    EventTree parsed;
    // The rendering of a built record must parse and have plain names. Records with prefixed names
    // are expected to be declined before this point.
    if (!parse_event_xml(xml, parsed, error) || !parsed.names_plain()) {
        QTest::qFail((where + ": built but its XML is not plain: " + xml).c_str(), __FILE__,
                     __LINE__);
        return true;
    }
    // The depth is checked apart from the text: an element left open by a missing close would not
    // show in the description.
    if (built.depth() != 0 || described(built) != described(parsed)) {
        QTest::qFail((where + ": trees differ\n built: " + described(built) +
                      "\nparsed: " + described(parsed) + "\n   xml: " + xml)
                         .c_str(),
                     __FILE__, __LINE__);
    }
    // The head alone, where the record allows it, is the head a reader reads; else the whole.
    EventTree head;
    // A second build of the same record, this time asking for the head alone, goes into its own
    // tree so that the whole one stays available for comparison.
    TreeOf head_sink(head);
    EventTree parsed_head;
    std::size_t end = 0;
    // Since the whole tree could be built, the head build must succeed too. Its result may match
    // either the head the fast parser reads from the XML or the whole parsed tree; a tree cut
    // anywhere else fails.
    if (!chunk.build_tree(k, head_sink, true) ||
        parse_event_head_fast(xml, parsed_head, end) != FastParse::Parsed ||
        (described(head) != described(parsed_head) && described(head) != described(parsed))) {
        QTest::qFail((where + ": the head differs\n built: " + described(head) +
                      "\nparsed: " + described(parsed_head) + "\n   xml: " + xml)
                         .c_str(),
                     __FILE__, __LINE__);
    }
    // Heads equal to the whole tree are accepted above but not counted here. The count lets
    // real_samples_build_as_they_render require that heads are really cut short and not just
    // returned whole.
    if (described(head) != described(parsed)) {
        ++heads_alone;
    }
    return true;
}

// <name>%index</name>.
void data_element(ChunkWriter& w, std::u16string_view name, std::uint16_t index, std::uint8_t type,
                  bool optional = false) {
    // The flag says whether attributes follow the name; here none do, so the start tag is closed
    // at once. Content may be written only after that.
    w.open_element(name, false);
    w.close_start_tag();
    // The index is the value's place in the list given to the instance. The type is the one the
    // template declares, while the value brings its own: the array case puts a list of strings in
    // a slot declared 0x01.
    w.substitution(index, type, optional);
    w.end_element();
}

// <Data Name='name'>%index</Data>.
void named_data(ChunkWriter& w, std::u16string_view name, std::uint16_t index, std::uint8_t type,
                bool optional = false) {
    // The item's name is literal text of the template; only its content comes from the values.
    // Records sharing the template therefore share the names.
    w.open_element(u"Data", true);
    w.attribute(u"Name");
    w.text(name);
    w.close_start_tag();
    w.substitution(index, type, optional);
    w.end_element();
}

// <Event xmlns='…'> + `inside` + </Event>, or without the declaration.
Body event_of(const Body& inside, bool declared = true) {
    // The returned body runs after this call has ended, so it holds its own copies of both
    // arguments.
    return [inside, declared](ChunkWriter& w) {
        w.open_element(u"Event", declared);
        // The same flag told open_element that an attribute follows, so the two must agree:
        // announced and written, or neither.
        if (declared) {
            w.attribute(u"xmlns");
            w.text(u"http://schemas.microsoft.com/win/2004/08/events/event");
        }
        w.close_start_tag();
        inside(w);
        w.end_element();
    };
}

// A System element as Security events have it: Provider Name and Guid, EventID, Level,
// Keywords, TimeCreated, EventRecordID, Computer, Security UserID, all substitutions 0-7.
void system_of_values(ChunkWriter& w) {
    // The slot numbers here and the order of system_values() have to match, and items added by the
    // cases start at slot 8. Inserting a System field means renumbering all of them.
    w.open_element(u"System", false);
    w.close_start_tag();
    w.open_element(u"Provider", true);
    w.attribute(u"Name");
    w.substitution(0, 0x01, false);
    // Provider, TimeCreated and Security have attributes but no content, so they end with
    // close_empty_element instead of a closed start tag and end_element.
    w.close_empty_element();
    data_element(w, u"EventID", 1, 0x06);
    data_element(w, u"Level", 2, 0x04);
    data_element(w, u"Keywords", 3, 0x15);
    w.open_element(u"TimeCreated", true);
    w.attribute(u"SystemTime");
    w.substitution(4, 0x11, false);
    w.close_empty_element();
    data_element(w, u"EventRecordID", 5, 0x0A);
    data_element(w, u"Computer", 6, 0x01);
    w.open_element(u"Security", true);
    w.attribute(u"UserID");
    // Optional, unlike the other System slots, because system_values() puts NULL here.
    w.substitution(7, 0x13, true);
    w.close_empty_element();
    w.end_element();
}

// The position in this list is the slot number in system_of_values: 0 is the provider name, 4 the
// time, 7 the user id. The provider is a parameter because it lands in an attribute value, which
// some cases need to vary.
std::vector<EvtxValue> system_values(std::u16string_view provider = u"Microsoft-Windows-Security") {
    return {EvtxValue::string(provider),
            EvtxValue::u16(4624),
            EvtxValue::u8(0),
            EvtxValue::of(0x15, {0, 0, 0, 0, 0, 0, 0x20, 0x80}),
            EvtxValue::filetime(133'000'000'000'000'000ull),
            EvtxValue::u64(77),
            EvtxValue::string(u"HOST.example"),
            EvtxValue::null()};
}

// One table row. `body` writes the content of a single record, between the fragment header and its
// end; `builds` says whether the reader must build the tree or must decline, and both answers are
// checked.
struct Case {
    const char* name;
    Body body;
    bool builds;
};

// Appended values take the next slots: after the eight System values, the first of `more` is slot
// 8. Both lists are taken by value, so the caller's are left as they were.
std::vector<EvtxValue> with(std::vector<EvtxValue> values, std::vector<EvtxValue> more) {
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

// The list is made anew on every call, once for the rows and again inside the test, so its order
// must not depend on anything that changes between calls.
std::vector<Case> cases() {
    const auto instance = [](const char* key, Body inside, std::vector<EvtxValue> values,
                             bool declared = true) -> Body {
        // Everything is captured by copy because the body runs after cases() has returned. `key`
        // is copied as a pointer, so it has to be a string literal or something that lives as
        // long.
        return [=](ChunkWriter& w) { w.instance(key, event_of(inside, declared), values); };
    };
    // The template most cases share under the key "a". Slots 8 and 9 are required items and slot
    // 10 is optional, so a NULL note can drop its element while the others stay.
    const Body system_data = [](ChunkWriter& w) {
        system_of_values(w);
        w.open_element(u"EventData", false);
        w.close_start_tag();
        named_data(w, u"TargetUserName", 8, 0x01);
        named_data(w, u"LogonType", 9, 0x08);
        named_data(w, u"Note", 10, 0x01, true);
        w.end_element();
    };
    // Fills the three slots of system_data in order: the user in 8, the number 3 in 9, the note in
    // 10.
    const auto data = [&](std::u16string user, EvtxValue note) {
        return with(system_values(), {EvtxValue::string(user), EvtxValue::u32(3), note});
    };
    std::vector<Case> out;
    out.push_back(
        {"plain", instance("a", system_data, data(u"alice", EvtxValue::string(u"n"))), true});
    out.push_back({"NULL optional item left out",
                   instance("a", system_data, data(u"alice", EvtxValue::null())), true});
    // Empty strings in a required slot and in an optional one, as a contrast to the NULL of the
    // case before. Whatever becomes of each item, the built and the parsed tree must show the
    // same.
    out.push_back(
        {"empty item", instance("a", system_data, data(u"", EvtxValue::string(u""))), true});
    // Besides letters that take two bytes in UTF-8, the name holds U+1F600, a surrogate pair in
    // UTF-16 and four bytes in UTF-8, so pairs have to be joined when the text is converted.
    out.push_back({"non-ASCII text",
                   instance("a", system_data,
                            data(u"J\u00f6rg \u00c9MILE \u0130stanbul \U0001F600",
                                 EvtxValue::string(u"\u00df"))),
                   true});
    // The provider name is an attribute value, so this checks the conversion there and not only in
    // element text.
    out.push_back({"non-ASCII provider",
                   [=](ChunkWriter& w) {
                       w.instance(
                           "a", event_of(system_data),
                           with(system_values(u"Pr\u00fcfung"),
                                {EvtxValue::string(u"x"), EvtxValue::u32(3), EvtxValue::null()}));
                   },
                   true});
    // Rendering escapes them, and reading the XML gives them back as they were.
    out.push_back(
        {"escaped characters in a value",
         instance("a", system_data, data(u"a&b<c>d'e\"f]]>g", EvtxValue::string(u"&amp;"))), true});
    // XML readers turn a literal CR LF or a lone CR into a line feed. The record must build, and
    // its line ends must agree with those read back from the rendering.
    out.push_back({"a line end in a value",
                   instance("a", system_data, data(u"a\r\nb\rc", EvtxValue::null())), true});
    // U+FDD0 is a Unicode noncharacter. The reader has to leave such a record to rendering, and it
    // must still render.
    out.push_back({"a character XML readers differ on",
                   instance("a", system_data, data(u"a\uFDD0b", EvtxValue::null())), false});
    out.push_back(
        {"DEL in a value", instance("a", system_data, data(u"a\x7F", EvtxValue::null())), false});
    // The reference stands for a plain letter A: it is the construct in the template that makes
    // the reader decline, not the character.
    out.push_back({"a literal reference in the template",
                   instance(
                       "ref",
                       [](ChunkWriter& w) {
                           system_of_values(w);
                           w.open_element(u"EventData", false);
                           w.close_start_tag();
                           w.open_element(u"Data", false);
                           w.close_start_tag();
                           w.char_reference(0x41);
                           w.end_element();
                           w.end_element();
                       },
                       system_values()),
                   false});
    // In element text a line feed and a tab pass through an XML reader unchanged, so nothing
    // stands in the way of building.
    out.push_back({"a line feed in a value",
                   instance("a", system_data, data(u"a\nb\tc", EvtxValue::null())), true});
    // In an attribute value an XML reader turns a literal tab into a space, unlike in element
    // text. The built attribute must equal what comes back from the rendering.
    out.push_back({"a tab in an attribute value",
                   [=](ChunkWriter& w) {
                       w.instance(
                           "a", event_of(system_data),
                           with(system_values(u"a\tb"),
                                {EvtxValue::string(u"x"), EvtxValue::u32(3), EvtxValue::null()}));
                   },
                   true});
    // Slot 8 holds two strings, so one substitution no longer stands for one text and the reader
    // must decline.
    out.push_back({"an array value",
                   instance("a", system_data,
                            with(system_values(), {EvtxValue::strings({u"a", u"b"}),
                                                   EvtxValue::u32(3), EvtxValue::null()})),
                   false});
    // The element is written straight into the value, without a template. The slot is declared
    // 0x01 all the same, so the reader has to go by the value's own type.
    out.push_back({"a Binary XML value",
                   instance("a", system_data,
                            with(system_values(), {EvtxValue::binxml([](ChunkWriter& w) {
                                                       w.open_element(u"X", true, false);
                                                       w.attribute(u"A");
                                                       w.text(u"\u00e9");
                                                       w.close_start_tag();
                                                       w.text(u"inner");
                                                       w.end_element();
                                                   }),
                                                   EvtxValue::u32(3), EvtxValue::null()})),
                   true});
    // Like the case before, but the attribute is a namespace declaration, which changes the names
    // of the elements below it; that is enough to decline.
    out.push_back({"a Binary XML value declaring a namespace",
                   instance("a", system_data,
                            with(system_values(), {EvtxValue::binxml([](ChunkWriter& w) {
                                                       w.open_element(u"X", true, false);
                                                       w.attribute(u"xmlns");
                                                       w.text(u"urn:other");
                                                       w.close_empty_element();
                                                   }),
                                                   EvtxValue::u32(3), EvtxValue::null()})),
                   false});
    // The inner template numbers its own values from 0: its slot 0 is the text and its slot 1 a
    // NULL optional item, whose element is left out. The keys differ because the two definitions
    // do.
    out.push_back(
        {"a nested template",
         instance("outer", system_data,
                  with(system_values(), {EvtxValue::binxml([](ChunkWriter& w) {
                                             w.fragment_header();
                                             w.instance("inner",
                                                        [](ChunkWriter& d) {
                                                            d.open_element(u"Payload", false);
                                                            d.close_start_tag();
                                                            named_data(d, u"Inner", 0, 0x01);
                                                            named_data(d, u"Gone", 1, 0x01, true);
                                                            d.end_element();
                                                        },
                                                        {EvtxValue::string(u"deep \u0130"),
                                                         EvtxValue::null()});
                                             w.end_of_fragment();
                                         }),
                                         EvtxValue::u32(3), EvtxValue::null()})),
         true});
    // Here the provider and event id are text of the template, so the values do not begin with the
    // System list: slot 0 is the level, 1 and 2 are the items, 3 the binary. A reader that took
    // fields from values alone would miss the literals.
    out.push_back({"System fields written as literals",
                   instance("literal",
                            [](ChunkWriter& w) {
                                w.open_element(u"System", false);
                                w.close_start_tag();
                                w.open_element(u"Provider", true);
                                w.attribute(u"Name");
                                w.text(u"Literal-Provider");
                                w.close_empty_element();
                                w.open_element(u"EventID", true);
                                w.attribute(u"Qualifiers");
                                w.text(u"16384");
                                w.close_start_tag();
                                w.text(u"7036");
                                w.end_element();
                                data_element(w, u"Level", 0, 0x04);
                                w.end_element();
                                w.open_element(u"EventData", false);
                                w.close_start_tag();
                                // These two Data items have no Name attribute, so only their order
                                // tells them apart.
                                data_element(w, u"Data", 1, 0x01);
                                data_element(w, u"Data", 2, 0x01);
                                w.open_element(u"Binary", false);
                                w.close_start_tag();
                                w.substitution(3, 0x0E, false);
                                w.end_element();
                                w.end_element();
                            },
                            {EvtxValue::u8(4), EvtxValue::string(u"unnamed one"),
                             EvtxValue::string(u"two"), EvtxValue::of(0x0E, {0xAB, 0x01})}),
                   true});
    // Slot 9 is optional and NULL, so Leaf goes while Inner, its parent, remains without children.
    out.push_back({"UserData",
                   instance(
                       "user",
                       [](ChunkWriter& w) {
                           system_of_values(w);
                           w.open_element(u"UserData", false);
                           w.close_start_tag();
                           w.open_element(u"LogFileCleared", false);
                           w.close_start_tag();
                           data_element(w, u"SubjectUserName", 8, 0x01);
                           w.open_element(u"Inner", false);
                           w.close_start_tag();
                           data_element(w, u"Leaf", 9, 0x08, true);
                           w.end_element();
                           w.end_element();
                           w.end_element();
                       },
                       with(system_values(), {EvtxValue::string(u"bob"), EvtxValue::null()})),
                   true});
    out.push_back(
        {"NULL optional System field",
         instance("a", system_data,
                  [] {
                      auto values = with(system_values(), {EvtxValue::string(u"x"),
                                                           EvtxValue::u32(3), EvtxValue::null()});
                      // The reverse of the other cases: slot 7, optional and NULL there, gets a
                      // value, so the UserID attribute appears, and slot 3, which is not optional,
                      // gets NULL.
                      values[7] = EvtxValue::of(0x13, {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0});
                      values[3] = EvtxValue::null();
                      return values;
                  }()),
         true});
    // The last argument leaves out the xmlns attribute. The definition differs from the one under
    // "a", so it gets a key of its own.
    out.push_back({"no namespace declaration",
                   instance("bare", system_data, data(u"x", EvtxValue::null()), false), false});
    out.push_back({"CDATA in the template",
                   instance(
                       "cdata",
                       [](ChunkWriter& w) {
                           system_of_values(w);
                           w.open_element(u"EventData", false);
                           w.close_start_tag();
                           w.open_element(u"Data", false);
                           w.close_start_tag();
                           w.cdata(u"raw");
                           w.end_element();
                           w.end_element();
                       },
                       system_values()),
                   false});
    out.push_back({"a prefixed name",
                   instance(
                       "prefix",
                       [](ChunkWriter& w) {
                           system_of_values(w);
                           w.open_element(u"x:Data", false);
                           w.close_empty_element();
                       },
                       system_values()),
                   false});
    // Repeated attribute names are not well-formed XML, so no parsed tree could serve for
    // comparison. The reader must decline, and the rendering is not parsed.
    out.push_back({"repeated attribute names",
                   instance(
                       "repeat",
                       [](ChunkWriter& w) {
                           system_of_values(w);
                           w.open_element(u"Data", true);
                           w.attribute(u"Name");
                           w.text(u"a");
                           w.attribute(u"Name");
                           w.text(u"b");
                           w.close_empty_element();
                       },
                       system_values()),
                   false});
    return out;
}

// An event of System (values 0-7) and `inside`, whose values follow System's.
Body event(const char* key, Body inside, std::vector<EvtxValue> more) {
    // Shorthand for the tables below: `inside` writes what follows System, and its own values
    // start at slot 8. All is copied, since the body runs later.
    return [=](ChunkWriter& w) {
        w.instance(key, event_of([=](ChunkWriter& v) {
                       system_of_values(v);
                       inside(v);
                   }),
                   with(system_values(), more));
    };
}

// <name> without attributes, its content to follow.
void open(ChunkWriter& w, std::u16string_view name) {
    w.open_element(name, false);
    w.close_start_tag();
}

// Events whose first insertion string a tree cut after the first Data item must still give.
std::vector<Case> first_item_cases() {
    std::vector<Case> out;
    // `builds` says here whether the cut tree is smaller than the whole one.
    out.push_back(
        {"items after the first",
         event("items",
               [=](ChunkWriter& w) {
                   // The cut belongs after First; Second and the whole of UserData may be missing
                   // from the cut tree.
                   open(w, u"EventData");
                   named_data(w, u"First", 8, 0x01);
                   named_data(w, u"Second", 9, 0x01);
                   w.end_element();
                   open(w, u"UserData");
                   data_element(w, u"After", 10, 0x01);
                   w.end_element();
               },
               {EvtxValue::string(u"one"), EvtxValue::string(u"two"), EvtxValue::string(u"three")}),
         true});
    // The Binary is the first child of EventData but not a Data item. A cut after the first child
    // would come too early and lose the string "first".
    out.push_back({"a Binary before the first Data",
                   event("binary",
                         [=](ChunkWriter& w) {
                             open(w, u"EventData");
                             data_element(w, u"Binary", 8, 0x0E);
                             data_element(w, u"Data", 9, 0x01);
                             data_element(w, u"Data", 10, 0x01);
                             w.end_element();
                         },
                         {EvtxValue::of(0x0E, {0xAB, 0xCD}), EvtxValue::string(u"first"),
                          EvtxValue::string(u"second")}),
                   true});
    // Nothing follows the one Data element, so a cut tree smaller than the whole must lack that
    // element. The string in the second EventData therefore must not count as the first string of
    // the whole tree either.
    out.push_back({"an empty EventData, then another",
                   event("empty",
                         [=](ChunkWriter& w) {
                             w.open_element(u"EventData", false);
                             w.close_empty_element();
                             open(w, u"EventData");
                             data_element(w, u"Data", 8, 0x01);
                             w.end_element();
                         },
                         {EvtxValue::string(u"not the first string")}),
                   true});
    // The item's text continues with "b" after the inner element X closes, so the cut has to wait
    // for the end of the Data item itself, not for the first element that ends.
    out.push_back({"an element inside the first item",
                   event("inner",
                         [=](ChunkWriter& w) {
                             open(w, u"EventData");
                             open(w, u"Data");
                             w.text(u"a");
                             data_element(w, u"X", 8, 0x01);
                             w.text(u"b");
                             w.end_element();
                             data_element(w, u"Data", 9, 0x01);
                             w.end_element();
                         },
                         {EvtxValue::string(u"inner"), EvtxValue::string(u"second")}),
                   true});
    // Without EventData there is no first item to cut after, so the cut tree must be as large as
    // the whole one.
    out.push_back({"UserData alone",
                   event("user",
                         [=](ChunkWriter& w) {
                             open(w, u"UserData");
                             open(w, u"Payload");
                             data_element(w, u"A", 8, 0x01);
                             w.end_element();
                             w.end_element();
                         },
                         {EvtxValue::string(u"leaf")}),
                   false});
    return out;
}

// Records for may_hold: `needles` looked for in a Security-like event, and whether the record
// may hold them all. Where it says no, no data item's text holds one of them.
struct HoldCase {
    const char* name;
    Body body;
    std::vector<std::string> needles;
    // True is no promise: the array row expects it although no item holds "admin". A wrong false
    // is what would make a search lose records.
    bool may_hold;
};

std::vector<HoldCase> hold_cases() {
    // <EventData><Data Name='User'>%8</Data><Data Name='Type'>%9</Data></EventData>
    const Body items = [=](ChunkWriter& w) {
        open(w, u"EventData");
        named_data(w, u"User", 8, 0x01);
        named_data(w, u"Type", 9, 0x08);
        w.end_element();
    };
    // The name goes to slot 8 and the number 3 to slot 9, so a row can look for text in either
    // item.
    const auto user = [&](std::u16string name) {
        return event("items", items, {EvtxValue::string(name), EvtxValue::u32(3)});
    };
    // The same items in a Binary XML value in the root's content, as Security events have them.
    const auto nested = [&](std::u16string name) {
        // Copies of `items` and `name` go into the returned body, because it runs after
        // hold_cases() has returned.
        return [=](ChunkWriter& w) {
            w.instance("outer", event_of([=](ChunkWriter& v) {
                           system_of_values(v);
                           v.substitution(8, 0x21, false);
                       }),
                       with(system_values(), {EvtxValue::binxml([=](ChunkWriter& d) {
                                // The inner instance has its own value list, but `items` refers to
                                // slots 8 and 9. Eight NULLs fill slots 0 to 7 so that the name
                                // and the number land where the template looks for them.
                                d.instance("inner", items,
                                           {EvtxValue::null(), EvtxValue::null(), EvtxValue::null(),
                                            EvtxValue::null(), EvtxValue::null(), EvtxValue::null(),
                                            EvtxValue::null(), EvtxValue::null(),
                                            EvtxValue::string(name), EvtxValue::u32(3)});
                            })}));
        };
    };
    // Needles may lie in different items: "ali" is in User and "3" in Type, so both are held; with
    // "alice" and "bob" one is missing, which is enough for a no. Text in System or in a Name
    // attribute does not count. U+212A folds to k, which makes "kelvin" a match. In "aaab", "aab"
    // fails at the first letter and matches at the second, so the search must not skip past
    // letters already compared.
    return {
        {"in a string item, in another case", user(u"ADMINistrator"), {"admin"}, true},
        {"in no item", user(u"alice"), {"admin"}, false},
        {"every needle or none", user(u"alice"), {"alice", "bob"}, false},
        {"in a number item as written", user(u"alice"), {"ali", "3"}, true},
        {"only in System fields", user(u"alice"), {"host.example"}, false},
        {"in an attribute only", user(u"alice"), {"user"}, false},
        {"beyond ASCII: folding decides", user(u"\u212Aelvin"), {"kelvin"}, true},
        {"a needle overlapping itself", user(u"aaab"), {"aab"}, true},
        {"in a nested document", nested(u"administrator"), {"admin"}, true},
        {"in no item of a nested document", nested(u"alice"), {"admin"}, false},
        {"across two pieces of one item",
         event("pieces",
               [=](ChunkWriter& w) {
                   // The item's text is the literal "ad" followed by the value "min". Neither
                   // piece holds "admin" alone, so looking at each by itself and answering no
                   // would be wrong.
                   open(w, u"EventData");
                   open(w, u"Data");
                   w.text(u"ad");
                   w.substitution(8, 0x01, false);
                   w.end_element();
                   w.end_element();
               },
               {EvtxValue::string(u"min")}),
         {"admin"},
         true},
        {"in a UserData leaf",
         event("user",
               [=](ChunkWriter& w) {
                   // Without EventData, the leaves of UserData are the items to look in.
                   open(w, u"UserData");
                   open(w, u"Payload");
                   data_element(w, u"Name", 8, 0x01);
                   w.end_element();
                   w.end_element();
               },
               {EvtxValue::string(u"administrator")}),
         {"admin"},
         true},
        {"in an array",
         event("items", items, {EvtxValue::strings({u"x"}), EvtxValue::u32(3)}),
         {"admin"},
         true},
    };
}

// One row per case, each naming the case's index.
template <typename Cases>
void index_rows(const Cases& cases) {
    // The rows hold an index instead of the case, so the case types need not be known to Qt's
    // meta-type system. The test looks the case up again in a newly made list.
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        QTest::newRow(cases[i].name) << static_cast<int>(i);
    }
}

// Writes a file of one chunk with one record in memory and loads it into the caller's `chunk`,
// which is also returned. The opened file is gone when this returns, so the tests rely on a loaded
// chunk being usable without it.
Chunk& loaded(Chunk& chunk, const Body& body) {
    ChunkWriter writer;
    // The calls must nest in this order: the record encloses the fragment, and the fragment
    // encloses the body. Bodies therefore write neither of the outer parts themselves.
    writer.begin_record(1);
    writer.fragment_header();
    body(writer);
    writer.end_of_fragment();
    writer.end_record();
    auto opened = EvtxFile::open_bytes(ravelstone::test::evtx_file({writer.finish()}));
    std::string error;
    if (!opened.file || !opened.file->load_chunk(0, chunk, error)) {
        QTest::qFail(("the chunk does not load: " + error).c_str(), __FILE__, __LINE__);
    }
    return chunk;
}

}  // namespace

// Checks trees built from values against rendering on hand-made tables and then on real files.
// Each table test gets its rows from the slot of the same name ending in _data, which Qt Test runs
// first; the row's index then picks the case from a fresh copy of the list. The tables pin down
// single constructs, including those the reader must decline, while the sample run checks that
// declining stays the exception.
class EvtxValueTreesTest final : public QObject {
    Q_OBJECT

private slots:
    void built_trees_are_the_rendered_trees_data() { index_rows(cases()); }

    void built_trees_are_the_rendered_trees() {
        QFETCH(int, index);
        const Case c = cases()[static_cast<std::size_t>(index)];
        ChunkWriter writer;
        // Twice: the second record uses the definition the first one wrote.
        for (std::uint64_t id = 1; id <= 2; ++id) {
            writer.begin_record(id);
            writer.fragment_header();
            c.body(writer);
            writer.end_of_fragment();
            writer.end_record();
        }
        auto opened = EvtxFile::open_bytes(ravelstone::test::evtx_file({writer.finish()}));
        QVERIFY(opened.file);
        Chunk chunk;
        std::string error;
        QVERIFY2(opened.file->load_chunk(0, chunk, error), error.c_str());
        QCOMPARE(chunk.records().size(), std::size_t{2});
        // The second record comes first, so its template definition has to be found in the other
        // record before that one was read. The condition tests k and then lowers it, giving 1 and
        // 0 without the unsigned index wrapping.
        for (std::size_t k = 2; k-- > 0;) {
            std::string xml;
            // Rendering is required of every case, also of those that must not build:
            // built_as_rendered returns before it renders when the reader declines.
            QVERIFY2(chunk.render_xml(k, xml, error), error.c_str());
            // This fails in both directions, so a reader that starts to build a construct it
            // should decline is noticed as well.
            QCOMPARE(built_as_rendered(chunk, k, c.name), c.builds);
        }
    }

    // A tree cut after the first Data item gives the classic record's fields and its first
    // string as the whole tree does.
    void first_item_trees_give_the_first_string_data() { index_rows(first_item_cases()); }

    void first_item_trees_give_the_first_string() {
        QFETCH(int, index);
        const Case c = first_item_cases()[static_cast<std::size_t>(index)];
        Chunk chunk;
        loaded(chunk, c.body);
        QCOMPARE(chunk.records().size(), std::size_t{1});
        EventTree whole;
        EventTree cut;
        QVERIFY(build_value_tree(chunk, 0, whole, TreeExtent::whole));
        QVERIFY(build_value_tree(chunk, 0, cut, TreeExtent::first_item));
        // Where `builds` is false the cut tree must not be smaller; where it is true an uncut tree
        // fails, even if every field below agrees.
        QCOMPARE(cut.size() < whole.size(), c.builds);
        const auto from_whole = to_classic_record(whole);
        const auto from_cut = to_classic_record(cut);
        QVERIFY(from_whole && from_cut);
        QCOMPARE(from_cut->time_generated, from_whole->time_generated);
        QCOMPARE(from_cut->event_type, from_whole->event_type);
        QCOMPARE(from_cut->event_id, from_whole->event_id);
        QCOMPARE(from_cut->source, from_whole->source);
        QCOMPARE(from_cut->computer, from_whole->computer);
        QCOMPARE(from_cut->record_number, from_whole->record_number);
        QCOMPARE(from_cut->user_sid, from_whole->user_sid);
        // Only emptiness and the first string are compared, as the later strings may lie beyond
        // the cut.
        QCOMPARE(from_cut->strings.empty(), from_whole->strings.empty());
        // Both lists are now known to be empty or filled alike, so one check covers both front()
        // calls, which need a non-empty list.
        if (!from_whole->strings.empty()) {
            QCOMPARE(from_cut->strings.front(), from_whole->strings.front());
        }
    }

    // A record is passed over for a needle only when no data item's text holds it.
    void may_hold_tells_what_items_hold_data() { index_rows(hold_cases()); }

    void may_hold_tells_what_items_hold() {
        QFETCH(int, index);
        const HoldCase c = hold_cases()[static_cast<std::size_t>(index)];
        Chunk chunk;
        loaded(chunk, c.body);
        QCOMPARE(chunk.records().size(), std::size_t{1});
        std::vector<evtx::FoldedNeedle> needles;
        for (const std::string& text : c.needles) {
            needles.emplace_back(text);
        }
        QCOMPARE(chunk.may_hold(0, needles), c.may_hold);
        // With no needles nothing can be missing, so the answer must be yes for each record in the
        // table.
        QVERIFY(chunk.may_hold(0, {}));
    }

    void real_samples_build_as_they_render() {
        // Without samples both counts would stay 0 and the final check, 0 > 0, would fail, so the
        // test is skipped instead.
        if (ravelstone::test::evtx_sample_files().empty()) {
            QSKIP("the shared .evtx samples are absent");
        }
        std::size_t built = 0;
        std::size_t total = 0;
        for (const std::string& path : ravelstone::test::evtx_sample_files()) {
            const auto opened = EvtxFile::open(path);
            QVERIFY(opened.file);
            Chunk chunk;
            std::string error;
            for (std::size_t i = 0; i < opened.file->chunk_count(); ++i) {
                // Some samples contain chunks that cannot be loaded; they are passed over and
                // their records enter neither count.
                if (!opened.file->load_chunk(i, chunk, error)) {
                    continue;
                }
                for (std::size_t k = chunk.records().size(); k-- > 0;) {
                    // Counted before the attempt, so declined records weigh in the total that
                    // `built` is measured against.
                    ++total;
                    if (built_as_rendered(chunk, k, path + " record " + std::to_string(k))) {
                        ++built;
                    }
                    // built_as_rendered reports a mismatch but cannot end this test itself.
                    // Stopping here keeps the first differing record from being buried under more
                    // of them.
                    if (QTest::currentTestFailed()) {
                        return;
                    }
                }
            }
        }
        qInfo("built from values: %zu of %zu records, %zu heads alone", built, total, heads_alone);
        // Declining is allowed for any single record, so without this floor a reader that declined
        // everything would pass. The division rounds down: of 5 records at least 3 must be built.
        QVERIFY(built > total / 2);
        // The same kind of floor for heads: handing back the whole tree is accepted per record,
        // but more than half must really be cut.
        QVERIFY(heads_alone > built / 2);
    }
};

// Runs the tests with a core application and no GUI. The class with Q_OBJECT is defined in this
// source file, so the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(EvtxValueTreesTest)
#include "test_evtx_value_trees.moc"
