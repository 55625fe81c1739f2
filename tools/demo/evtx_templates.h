/*
 * Builds and caches the element trees that ChunkEncoder writes out as template definitions. A
 * caller passes an event to system(), payload() or rendering(); each composes a text key from the
 * event properties that shape the tree, and find() returns the template cached under that key or
 * runs the matching builder. The builders intern names in the shared Names and grow a tree of
 * literals and numbered substitutions, so the values that follow an instance's head must use the
 * same numbering. Templates and name ids are kept as long as the Templates object, because the
 * per-chunk caches index by them.
 */
#pragma once

// The Binary XML templates of the demo's events, laid out as the Windows event service lays
// out its own: an outer template for Event/System whose last substitution is a nested Binary
// XML value holding the payload (EventData or UserData) as an instance of a second template,
// and for events with rendered text a RenderingInfo template instance after it in the same
// value, as forwarded events carry it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "event_writer.h"
#include "evtx_format.h"
#include "evtx_values.h"

namespace ravelstone::demo::evtx {

// Element and attribute names, interned: every chunk writes each one once.
class Names final {
public:
    struct Name {
        // Holds no terminator; the chunk encoder appends it. "Data" is kept as 8 bytes with units
        // = 4.
        std::string utf16;  // UTF-16LE code units
        std::uint16_t units;
        std::uint16_t hash;
    };

    // Returns the id of `name`, adding it on first sight. Ids are positions in names_, dense from
    // 0 and never reused, which lets the chunk encoder keep its offsets in a plain vector indexed
    // by id.
    std::uint32_t intern(std::string_view name) {
        const auto it = ids_.find(std::string(name));
        if (it != ids_.end()) {
            return it->second;
        }
        Bytes b(name.size() * 2);
        const std::size_t units = b.utf16(name);
        // The hash keeps only the low 16 bits of utf16Hash. That loses nothing for the chunk's
        // name table, whose bucket is hash % 64 and so depends on the low six bits alone.
        names_.push_back({std::string(reinterpret_cast<const char*>(b.data()), units * 2),
                          static_cast<std::uint16_t>(units),
                          static_cast<std::uint16_t>(utf16Hash(b.data(), units))});
        const auto id = static_cast<std::uint32_t>(names_.size() - 1);
        ids_.emplace(std::string(name), id);
        return id;
    }
    // The id must come from intern() on this object; it is not range-checked. The reference is
    // into a vector, so a later intern() of a new name may invalidate it.
    const Name& operator[](std::uint32_t id) const { return names_[id]; }
    std::size_t size() const { return names_.size(); }

private:
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<Name> names_;
};

// Literal text, or a substitution of the instance's value `index`.
struct Piece {
    bool substitution = false;
    std::string text;
    // Index and type count only when `substitution` is set, and text only when it is not.
    std::uint16_t index = 0;
    std::uint8_t type = 0;
    // Selects the optional substitution token instead of the plain one. An element's `dependency`
    // should refer to a piece of this sort.
    bool optional = false;

    static Piece literal(std::string text) { return {false, std::move(text), 0, 0, false}; }
    static Piece value(std::uint16_t index, std::uint8_t type, bool optional) {
        return {true, {}, index, type, optional};
    }
};

// Declared ahead because Content owns an Element while Element holds a vector of Content.
struct Element;

// One item of an element's content: a child element or a piece of character data.
struct Content {
    // Decides which kind of item this is: when set, the encoder descends into it and ignores
    // `piece`; when null, `piece` is written.
    std::unique_ptr<Element> element;
    Piece piece;
};

struct Element {
    std::uint32_t name = 0;
    // The optional substitution in the element's own content whose NULL value drops the
    // element, or 0xFFFF.
    std::uint16_t dependency = 0xFFFF;
    std::vector<std::pair<std::uint32_t, Piece>> attributes;
    std::vector<Content> content;

    // Returns the new child, not this element, so calls chained after it apply to the child. Each
    // child has its own heap allocation, so the reference stays good while further siblings are
    // appended; buildSystem relies on that when it holds on to `system`.
    Element& child(std::uint32_t childName, std::uint16_t dependsOn = 0xFFFF) {
        content.push_back({std::make_unique<Element>(), {}});
        Element& e = *content.back().element;
        e.name = childName;
        e.dependency = dependsOn;
        return e;
    }
    Element& add(Piece p) {
        content.push_back({nullptr, std::move(p)});
        return *this;
    }
    Element& attribute(std::uint32_t attributeName, Piece p) {
        attributes.emplace_back(attributeName, std::move(p));
        return *this;
    }
};

struct Template {
    // Equals the template's position in Templates::all_.
    std::uint32_t index = 0;  // dense number, for per-chunk bookkeeping
    std::array<std::uint8_t, 16> guid{};
    Element root;
};

// Value indexes of the outer template. Windows gives classic event sources a template of
// their own with Provider and Channel written out (the "literal" layout) and manifest
// providers one shared template with those as values.
struct SystemLayout {
    static constexpr std::uint16_t kLevel = 0, kOpcode = 1, kTask = 2, kEventId = 3,
                                   kQualifiers = 4, kKeywords = 5, kTimeCreated = 6,
                                   kActivityId = 7, kProcessId = 8, kThreadId = 9, kRecordId = 10,
                                   kVersion = 11, kUserId = 12;
    // Manifest layout.
    static constexpr std::uint16_t kRelatedActivityId = 13, kProviderName = 14, kProviderGuid = 15,
                                   kChannel = 16, kPayload = 17;
    // Literal layout: 13 to 17 stay NULL.
    static constexpr std::uint16_t kLiteralRelatedActivityId = 18, kLiteralPayload = 19;
};

// An event with a source name takes the literal layout even if it also has a provider GUID; the
// manifest layout needs a GUID and no source name. The key, the tree and the payload's value index
// all depend on this choice, so they must all ask here.
inline bool literalSystem(const Event& e) {
    return e.sourceName || !e.providerGuid;
}

class Templates final {
public:
    explicit Templates(std::string computer) : computer_(std::move(computer)) {}

    // The encoder must be given this same object, since the ids in the trees mean nothing in
    // another. It can go on growing as new templates are built.
    Names& names() { return names_; }

    // The computer name is in the key for both layouts because both trees spell it out. The
    // manifest layout adds nothing more, so all such events share one template; the literal one
    // adds each string it writes, for example "S\nPC1\nL\nDisk\n-\n-\nSystem" for provider Disk
    // with neither GUID nor source name.
    const Template& system(const Event& e) {
        key_.assign("S\n");
        key_ += computer_;
        if (literalSystem(e)) {
            key_ += "\nL\n";
            key_ += e.provider;
            key_ += '\n';
            key_ += e.providerGuid ? e.providerGuid : "-";
            key_ += '\n';
            key_ += e.sourceName ? e.sourceName : "-";
            key_ += '\n';
            key_ += e.channel;
        }
        return find(&Templates::buildSystem, e);
    }

    // The key describes the fields' order, kinds and names but not their values, so events that
    // differ only in values share a template.
    const Template& payload(const Event& e) {
        key_.assign("P\n");
        if (e.userData) {
            key_ += "U\n";
            key_ += e.userData;
            key_ += '\n';
            key_ += e.userDataNs;
        } else if (classicData(e)) {
            key_ += "C";
        }
        for (const Field& f : e.data) {
            key_ += '\n';
            // One letter per kind, then the name: a field named Port whose kind has the value 2
            // adds "\nCPort". The kind must be in the key because it sets the type declared in the
            // substitution.
            key_ += static_cast<char>('A' + static_cast<int>(f.kind));
            key_ += f.name ? f.name : "";
        }
        return find(&Templates::buildPayload, e);
    }

    // A constant key: the tree takes nothing from the event, so one template serves all. The
    // leading S, P or R keeps the three families apart in the one map.
    const Template& rendering(const Event& e) {
        key_.assign("R");
        return find(&Templates::buildRendering, e);
    }

    // Insertion strings of a classic event source: one Data element per string, written as
    // one string-array value, as the event log service stores them.
    static bool classicData(const Event& e) {
        // No fields at all is not classic data: buildPayload then yields an EventData element
        // without children. A single named field also rules it out, and each field gets its own
        // Data element.
        if (e.userData || e.data.empty()) {
            return false;
        }
        for (const Field& f : e.data) {
            if (f.name) {
                return false;
            }
        }
        return true;
    }

private:
    using Builder = void (Templates::*)(const Event&, Element&);

    // Expects key_ to be set by the caller just before. On a hit `e` is not looked at, so anything
    // a builder takes from the event must be part of the key, or a later event would get a tree
    // made for another. The returned reference survives later additions because all_ holds
    // pointers.
    const Template& find(Builder build, const Event& e) {
        const auto it = byKey_.find(key_);
        if (it != byKey_.end()) {
            return *it->second;
        }
        auto t = std::make_unique<Template>();
        t->index = static_cast<std::uint32_t>(all_.size());
        t->guid = guidOf(key_);
        (this->*build)(e, t->root);
        all_.push_back(std::move(t));
        byKey_.emplace(key_, all_.back().get());
        return *all_.back();
    }

    // A stable GUID per template: two FNV-1a passes over its key, finished by splitmix64.
    static std::array<std::uint8_t, 16> guidOf(std::string_view key) {
        // The second start value is the first with its 32-bit halves swapped, which makes the two
        // passes over the same bytes diverge.
        std::uint64_t a = 0xcbf29ce484222325ULL, b = 0x84222325cbf29ce4ULL;
        for (const char c : key) {
            a = (a ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
            b = (b ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        }
        std::array<std::uint8_t, 16> g{};
        for (int half = 0; half < 2; ++half) {
            // In FNV-1a the low bits of a product never depend on the higher ones. The shifts here
            // fold the high half down, so the GUID's first four bytes, which serve as the template
            // id, draw on the whole hash.
            std::uint64_t z = (half ? b : a) + 0x9e3779b97f4a7c15ULL;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            z ^= z >> 31;
            for (int i = 0; i < 8; ++i) {
                g[std::size_t(half * 8 + i)] = static_cast<std::uint8_t>(z >> (8 * i));
            }
        }
        return g;
    }

    std::uint32_t n(std::string_view name) { return names_.intern(name); }

    void buildSystem(const Event& e, Element& event) {
        using L = SystemLayout;
        const bool literal = literalSystem(e);
        const std::uint16_t payload = literal ? L::kLiteralPayload : L::kPayload;
        event.name = n("Event");
        // The payload sits at index 17 in the manifest layout and 19 in the literal one, so the
        // dependency and the substitution added at the end must use the same variable.
        event.dependency = payload;
        event.attribute(n("xmlns"),
                        Piece::literal("http://schemas.microsoft.com/win/2004/08/events/event"));
        Element& system = event.child(n("System"));
        Element& provider = system.child(n("Provider"));
        if (literal) {
            provider.attribute(n("Name"), Piece::literal(e.provider));
            if (e.providerGuid) {
                provider.attribute(n("Guid"), Piece::literal(e.providerGuid));
            }
            if (e.sourceName) {
                provider.attribute(n("EventSourceName"), Piece::literal(e.sourceName));
            }
        } else {
            provider.attribute(n("Name"), Piece::value(L::kProviderName, kString, true));
            provider.attribute(n("Guid"), Piece::value(L::kProviderGuid, kGuid, true));
        }
        // The dependency names the value in the element's content, not the one in its Qualifiers
        // attribute. Elements below whose values are all in attributes, such as Execution, keep
        // the default of no dependency.
        system.child(n("EventID"), L::kEventId)
            .attribute(n("Qualifiers"), Piece::value(L::kQualifiers, kUInt16, true))
            .add(Piece::value(L::kEventId, kUInt16, true));
        system.child(n("Version"), L::kVersion).add(Piece::value(L::kVersion, kUInt8, true));
        system.child(n("Level"), L::kLevel).add(Piece::value(L::kLevel, kUInt8, true));
        system.child(n("Task"), L::kTask).add(Piece::value(L::kTask, kUInt16, true));
        system.child(n("Opcode"), L::kOpcode).add(Piece::value(L::kOpcode, kUInt8, true));
        system.child(n("Keywords"), L::kKeywords).add(Piece::value(L::kKeywords, kHexInt64, true));
        system.child(n("TimeCreated"))
            .attribute(n("SystemTime"), Piece::value(L::kTimeCreated, kFileTime, true));
        system.child(n("EventRecordID"), L::kRecordId)
            .add(Piece::value(L::kRecordId, kUInt64, true));
        system.child(n("Correlation"))
            .attribute(n("ActivityID"), Piece::value(L::kActivityId, kGuid, true))
            .attribute(n("RelatedActivityID"),
                       Piece::value(literal ? L::kLiteralRelatedActivityId : L::kRelatedActivityId,
                                    kGuid, true));
        system.child(n("Execution"))
            .attribute(n("ProcessID"), Piece::value(L::kProcessId, kUInt32, true))
            .attribute(n("ThreadID"), Piece::value(L::kThreadId, kUInt32, true));
        if (literal) {
            system.child(n("Channel")).add(Piece::literal(e.channel));
        } else {
            system.child(n("Channel"), L::kChannel).add(Piece::value(L::kChannel, kString, true));
        }
        system.child(n("Computer")).add(Piece::literal(computer_));
        system.child(n("Security")).attribute(n("UserID"), Piece::value(L::kUserId, kSid, true));
        // Added after System, so the nested payload follows it inside Event.
        event.add(Piece::value(payload, kBinXml, true));
    }

    void buildPayload(const Event& e, Element& root) {
        if (e.userData) {
            root.name = n("UserData");
            Element& body = root.child(n(e.userData));
            body.attribute(n("xmlns"), Piece::literal(e.userDataNs));
            // Value i of the instance is field i, so the values must be written in the order of
            // e.data. Every field needs a name here, as it becomes the element's name.
            for (std::size_t i = 0; i < e.data.size(); ++i) {
                body.child(n(e.data[i].name))
                    .add(Piece::value(static_cast<std::uint16_t>(i), declaredType(e.data[i].kind),
                                      false));
            }
            return;
        }
        root.name = n("EventData");
        if (classicData(e)) {
            // The whole list of strings is the single value 0, however many fields there are.
            // Binary takes value 2; index 1 is not referenced but still holds its place in the
            // numbering.
            root.child(n("Data"), 0).add(Piece::value(0, kStringArray, true));
            root.child(n("Binary"), 2).add(Piece::value(2, 0x0e, true));
            return;
        }
        for (std::size_t i = 0; i < e.data.size(); ++i) {
            Element& data = root.child(n("Data"));
            // Reached with a null name when only some of the fields are named; Data then has no
            // Name attribute.
            if (e.data[i].name) {
                data.attribute(n("Name"), Piece::literal(e.data[i].name));
            }
            data.add(
                Piece::value(static_cast<std::uint16_t>(i), declaredType(e.data[i].kind), false));
        }
    }

    // The instance's values are message, level and channel, in that order. Only the level is
    // optional, and its element depends on it.
    void buildRendering(const Event&, Element& root) {
        root.name = n("RenderingInfo");
        root.attribute(n("Culture"), Piece::literal("en-US"));
        root.child(n("Message")).add(Piece::value(0, kString, false));
        root.child(n("Level"), 1).add(Piece::value(1, kString, true));
        root.child(n("Channel")).add(Piece::value(2, kString, false));
    }

    std::string computer_;
    Names names_;
    std::vector<std::unique_ptr<Template>> all_;
    // Points into the templates owned by all_.
    std::unordered_map<std::string, Template*> byKey_;
    // Scratch for the key of the lookup in progress, a member so that its storage is reused from
    // call to call. Each lookup overwrites it, so builders must not start another.
    std::string key_;
};

}  // namespace ravelstone::demo::evtx
