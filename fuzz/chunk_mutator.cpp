#include "chunk_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "chunk_model.h"

namespace ravelstone::fuzz {
namespace {

using Rng = std::mt19937;

std::size_t below(Rng& rng, std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}
bool one_in(Rng& rng, std::size_t n) {
    return below(rng, n) == 0;
}
// 1 .. max, every power of two equally likely: small counts often, huge ones regularly.
std::size_t some(Rng& rng, std::size_t max) {
    if (max <= 1) {
        return 1;
    }
    int bits = 0;
    while ((std::size_t{1} << (bits + 1)) <= max) {
        ++bits;
    }
    const std::size_t top = std::min(max, std::size_t{2} << below(rng, bits + 1));
    return 1 + below(rng, top);
}

// Half the time as many as the scale allows: the costly shapes need several counts large at once.
std::size_t big(Rng& rng, std::size_t max) {
    return one_in(rng, 2) ? max / 2 + below(rng, max / 2 + 1) : some(rng, max);
}

void push16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void push32(Bytes& b, std::uint32_t v) {
    push16(b, static_cast<std::uint16_t>(v));
    push16(b, static_cast<std::uint16_t>(v >> 16));
}
void push64(Bytes& b, std::uint64_t v) {
    push32(b, static_cast<std::uint32_t>(v));
    push32(b, static_cast<std::uint32_t>(v >> 32));
}

// Where things are in a model, collected afresh for each mutation (pointers go stale once the
// model changes).
struct Sites {
    std::vector<std::pair<std::vector<Node>*, std::size_t>> slots;  // elements and instances
    std::vector<Node*> elements;
    std::vector<Node*> instances;
    std::vector<Value*> values;
    std::vector<Node*> substitutions;
    std::vector<Node*> texts;
    std::vector<std::u16string*> names;

    void list(std::vector<Node>& nodes) {
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            if (nodes[k].kind == Node::kElement || nodes[k].kind == Node::kInstance) {
                slots.emplace_back(&nodes, k);
            }
            node(nodes[k]);
        }
    }
    void node(Node& n) {
        switch (n.kind) {
            case Node::kElement:
                elements.push_back(&n);
                names.push_back(&n.name);
                for (Node& a : n.attributes) {
                    names.push_back(&a.name);
                    list(a.children);
                }
                list(n.children);
                break;
            case Node::kSubstitution:
                substitutions.push_back(&n);
                break;
            case Node::kText:
            case Node::kCdata:
                texts.push_back(&n);
                break;
            case Node::kInstance:
                instances.push_back(&n);
                for (Value& v : n.values) {
                    values.push_back(&v);
                    if (v.parsed) {
                        list(v.document);
                    }
                }
                break;
            default:
                break;
        }
    }
    Sites() = default;
    explicit Sites(ChunkModel& m) {
        for (Definition& d : m.definitions) {
            node(d.root);
        }
        for (Record& r : m.records) {
            list(r.document);
        }
    }
};

template <typename T>
T* pick(Rng& rng, std::vector<T*>& from) {
    return from.empty() ? nullptr : from[below(rng, from.size())];
}

std::u16string some_name(Rng& rng) {
    static const char16_t* const kNames[] = {u"Event",      u"System",    u"TimeCreated",
                                             u"SystemTime", u"EventData", u"Data",
                                             u"Name",       u"UserData",  u"a"};
    return kNames[below(rng, std::size(kNames))];
}

// The value of a type at the edges of its range (or of its size).
Bytes extreme(Rng& rng, std::uint8_t type) {
    Bytes b;
    switch (type & 0x7F) {
        case 0x01: {
            static const char16_t kUnits[] = {u'&', u'<',   u'>',   u'\'',  u'\r',  u'\t',
                                              0x01, 0xFFFF, 0xD800, 0xDC00, 0x20AC, u'x'};
            const std::uint16_t unit = kUnits[below(rng, std::size(kUnits))];
            for (std::size_t n = some(rng, 4096); n > 0; --n) {
                push16(b, unit);
            }
            break;
        }
        case 0x02:
            b.assign(some(rng, 8192), static_cast<std::uint8_t>(one_in(rng, 2) ? 0x80 : '&'));
            break;
        case 0x03:
        case 0x04:
            b.push_back(one_in(rng, 2) ? 0x80 : 0xFF);
            break;
        case 0x05:
        case 0x06:
            push16(b, one_in(rng, 2) ? 0x8000 : 0xFFFF);
            break;
        case 0x07:
        case 0x08:
        case 0x14:
        case 0x0B:
            push32(b, one_in(rng, 2) ? 0x80000000u : 0xFFFFFFFFu);
            break;
        case 0x0C: {
            static const std::uint64_t kBits[] = {0x7FEFFFFFFFFFFFFFull, 0x0000000000000001ull,
                                                  0xFFF0000000000000ull, 0x7FF8000000000001ull,
                                                  0x8000000000000000ull, 0xC7EFFFFFFFFFFFFFull};
            push64(b, kBits[below(rng, std::size(kBits))]);
            break;
        }
        case 0x09:
        case 0x0A:
        case 0x11:
        case 0x15:
            push64(b, one_in(rng, 2) ? 0x8000000000000000ull : ~0ull);
            break;
        case 0x0D:
            b.assign(1 + below(rng, 9), 0xFF);
            break;
        case 0x0E:
            b.assign(some(rng, 16384), 0xAB);
            break;
        case 0x0F:
            b.assign(16, 0xFF);
            break;
        case 0x10:
            b.assign(one_in(rng, 2) ? 4 : 8, 0xFF);
            break;
        case 0x12:
            // Every field 0xFFFF: the widest text a SYSTEMTIME can take.
            b.assign(one_in(rng, 4) ? 14 + below(rng, 4) : 16, 0xFF);
            break;
        case 0x13: {
            const std::size_t n = one_in(rng, 2) ? 255 : below(rng, 16);
            b.assign(8, 0xFF);
            b[0] = 0xFF;
            b[1] = static_cast<std::uint8_t>(n);
            for (std::size_t k = 0; k < n; ++k) {
                push32(b, 0xFFFFFFFFu);
            }
            break;
        }
        default:
            b.assign(below(rng, 32), 0xFF);
            break;
    }
    return b;
}

constexpr std::uint8_t kTypes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                   0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};

// An array value of `items` items, every item the same: an empty or extreme one.
Value array_value(Rng& rng, std::uint8_t item_type, std::size_t items) {
    Value v;
    v.type = static_cast<std::uint8_t>(item_type | 0x80);
    Bytes item;
    if (item_type == 0x01) {
        item = one_in(rng, 2) ? Bytes{} : extreme(rng, 0x01);
        item.resize(std::min<std::size_t>(item.size(), 2 * below(rng, 4)));
        push16(item, 0);
    } else if (item_type == 0x02) {
        item.assign(below(rng, 3), '&');
        item.push_back(0);
    } else if (item_type == 0x13) {
        item = Bytes{1, 0, 0, 0, 0, 0, 0, 5};
        if (one_in(rng, 2)) {
            item = extreme(rng, 0x13);
        }
    } else {
        item = extreme(rng, item_type);
    }
    for (std::size_t k = 0; k < items && v.bytes.size() + item.size() <= 65535; ++k) {
        v.bytes.insert(v.bytes.end(), item.begin(), item.end());
    }
    return v;
}

Node substitution(std::uint16_t index, std::uint8_t type, bool optional) {
    Node n;
    n.kind = Node::kSubstitution;
    n.index = index;
    n.type = type;
    n.optional = optional;
    return n;
}

// Roughly how many bytes of chunk a node takes, a quarter at a time.
std::size_t weight(const Node& n) {
    std::size_t w = 1 + n.text.size() / 2 + n.name.size() / 8;
    for (const Node& c : n.attributes) {
        w += weight(c);
    }
    for (const Node& c : n.children) {
        w += weight(c);
    }
    for (const Value& v : n.values) {
        w += 1 + v.bytes.size() / 4;
        for (const Node& d : v.document) {
            w += weight(d);
        }
    }
    return w;
}

// How many copies of something that heavy may be made: no more than a chunk could hold, so
// that a mutation never builds a tree of gigabytes only to find it does not fit.
std::size_t copies(std::size_t scale, std::size_t weight) {
    return std::max<std::size_t>(1, std::min(scale, 16384 / std::max<std::size_t>(weight, 1)));
}

// Renumbers record ids so that they rise, as a sound chunk's do.
void renumber(ChunkModel& m) {
    std::uint64_t id = m.records.front().id;
    for (Record& r : m.records) {
        r.id = id++;
    }
}

// One mutation; `scale` bounds how many of anything it adds (halved when the chunk overflows).
void mutate(ChunkModel& m, Rng& rng, std::size_t scale) {
    Sites s(m);
    // The last two (the costly shapes) twice as often as the others.
    const std::size_t which = below(rng, 20);
    switch (which < 18 ? which : which - 2) {
        case 0: {  // repeat an element or template instance in place
            if (s.slots.empty()) {
                break;
            }
            auto [list, k] = s.slots[below(rng, s.slots.size())];
            const Node copy = (*list)[k];
            list->insert(list->begin() + static_cast<std::ptrdiff_t>(k),
                         some(rng, copies(scale, weight(copy))), copy);
            break;
        }
        case 1: {  // repeat a record (small records that render a big definition)
            const std::size_t k = below(rng, m.records.size());
            const Record copy = m.records[k];
            std::size_t w = 1;
            for (const Node& n : copy.document) {
                w += weight(n);
            }
            m.records.insert(m.records.begin() + static_cast<std::ptrdiff_t>(k),
                             some(rng, copies(std::min<std::size_t>(scale, 2048), w)), copy);
            renumber(m);
            break;
        }
        case 2: {  // a value becomes an array of many items
            Value* v = pick(rng, s.values);
            if (v) {
                static const std::uint8_t kItems[] = {0x01, 0x01, 0x02, 0x13, 0x12, 0x11,
                                                      0x0F, 0x06, 0x0A, 0x0C, 0x10, 0x0D};
                *v = array_value(rng, kItems[below(rng, std::size(kItems))], some(rng, scale));
            }
            break;
        }
        case 3: {  // a value at the extremes of its type
            Value* v = pick(rng, s.values);
            if (v) {
                const std::uint8_t type =
                    one_in(rng, 2) && v->type != 0 && v->type != 0x21 && (v->type & 0x80) == 0
                        ? v->type
                        : kTypes[below(rng, std::size(kTypes))];
                *v = Value{};
                v->type = type;
                v->bytes = extreme(rng, type);
            }
            break;
        }
        case 4: {  // a value becomes Binary XML holding an element or instance of the chunk
            Value* v = pick(rng, s.values);
            if (!v || s.slots.empty()) {
                break;
            }
            auto [list, k] = s.slots[below(rng, s.slots.size())];
            Node inner = (*list)[k];
            if (one_in(rng, 3) && !s.elements.empty()) {
                inner = *pick(rng, s.elements);  // a definition's element, template-less now
            }
            Value nested;
            nested.type = 0x21;
            nested.parsed = true;
            nested.document.push_back(std::move(inner));
            if (one_in(rng, 4)) {
                nested.document.push_back(nested.document.front());
            }
            *v = std::move(nested);
            break;
        }
        case 5: {  // an instance uses another definition of the chunk
            Node* n = pick(rng, s.instances);
            if (n && !m.definitions.empty()) {
                n->definition = static_cast<std::uint32_t>(below(rng, m.definitions.size()));
            }
            break;
        }
        case 6: {  // a longer or new name
            std::u16string* name = pick(rng, s.names);
            if (!name) {
                break;
            }
            if (one_in(rng, 3)) {
                *name = some_name(rng);
            }
            static const char16_t kUnits[] = {u'x', 0xE9, 0x4E2D, u'_', u'9'};
            name->append(std::min<std::size_t>(some(rng, 1100), 1100 - name->size() % 1100),
                         kUnits[below(rng, std::size(kUnits))]);
            break;
        }
        case 7: {  // the last record grows to fill the chunk
            Bytes out;
            m.records.back().pad = 0;
            if (write_chunk(m, out, 65536)) {
                m.records.back().pad = static_cast<std::uint32_t>(
                    65536 - out.size() - (one_in(rng, 2) ? 0 : below(rng, 64)));
            }
            break;
        }
        case 8: {  // an element holds many substitutions of one value
            Node* e = pick(rng, s.elements);
            if (!e) {
                break;
            }
            const auto index = static_cast<std::uint16_t>(below(rng, one_in(rng, 8) ? 300 : 8));
            const Node sub = substitution(index, 0x81, one_in(rng, 2));
            std::vector<Node>& into = !e->attributes.empty() && one_in(rng, 3)
                                          ? e->attributes[below(rng, e->attributes.size())].children
                                          : e->children;
            e->empty = false;
            into.insert(into.end(), some(rng, scale / 4 + 1), sub);
            break;
        }
        case 9: {  // an element with many attributes
            Node* e = pick(rng, s.elements);
            if (!e) {
                break;
            }
            Node a;
            a.kind = Node::kAttribute;
            a.name = one_in(rng, 2) ? u"A" : some_name(rng);
            Node piece;
            piece.kind = Node::kText;
            piece.text = u"v";
            a.children.push_back(one_in(rng, 2)
                                     ? piece
                                     : substitution(static_cast<std::uint16_t>(below(rng, 8)), 0x01,
                                                    one_in(rng, 2)));
            e->attributes.insert(e->attributes.end(), some(rng, scale / 8 + 1), a);
            break;
        }
        case 10: {  // a substitution's index, type or kind
            Node* n = pick(rng, s.substitutions);
            if (!n) {
                break;
            }
            switch (below(rng, 3)) {
                case 0:
                    n->index = static_cast<std::uint16_t>(one_in(rng, 4) ? 0xFFFF : below(rng, 32));
                    break;
                case 1:
                    n->type = kTypes[below(rng, std::size(kTypes))] | (one_in(rng, 3) ? 0x80 : 0);
                    break;
                default:
                    n->optional = !n->optional;
                    break;
            }
            break;
        }
        case 11: {  // values added to or taken from an instance
            Node* n = pick(rng, s.instances);
            if (!n) {
                break;
            }
            if (!n->values.empty() && one_in(rng, 3)) {
                n->values.resize(below(rng, n->values.size()));
            } else {
                Value v = n->values.empty() ? Value{} : n->values[below(rng, n->values.size())];
                std::size_t w = 1 + v.bytes.size() / 4;
                for (const Node& d : v.document) {
                    w += weight(d);
                }
                n->values.insert(n->values.end(),
                                 some(rng, copies(std::min<std::size_t>(scale, 512), w)), v);
            }
            break;
        }
        case 12: {  // a value's bytes mutated by libFuzzer, or its type changed, or NULL
            Value* v = pick(rng, s.values);
            if (!v) {
                break;
            }
            if (one_in(rng, 4)) {
                *v = Value{};
                v->type = one_in(rng, 2) ? 0 : kTypes[below(rng, std::size(kTypes))];
                break;
            }
            if (v->parsed) {
                break;
            }
            if (one_in(rng, 3)) {
                v->type ^= static_cast<std::uint8_t>(1u << below(rng, 8));
                break;
            }
            Bytes room = v->bytes;
            room.resize(v->bytes.size() * 2 + 64);
            room.resize(LLVMFuzzerMutate(room.data(), v->bytes.size(), room.size()));
            v->bytes = std::move(room);
            break;
        }
        case 13: {  // a longer text
            Node* t = pick(rng, s.texts);
            if (t) {
                static const char16_t kUnits[] = {u'&', u'x', u']', u'>', 0xFFFF, 0x4E2D};
                const std::size_t room = 0xFFFF - std::min<std::size_t>(t->text.size(), 0xFFFF);
                t->text.append(std::min(room, some(rng, scale)),
                               kUnits[below(rng, std::size(kUnits))]);
            }
            break;
        }
        case 14: {  // an element copied into another one
            Node* from = pick(rng, s.elements);
            Node* to = pick(rng, s.elements);
            if (from && to) {
                const Node copy = *from;
                to->empty = false;
                to->children.insert(to->children.begin() + static_cast<std::ptrdiff_t>(
                                                               below(rng, to->children.size() + 1)),
                                    copy);
            }
            break;
        }
        case 15: {  // a value is the whole instance that holds it, one level deeper
            Node* n = pick(rng, s.instances);
            if (!n || n->values.empty()) {
                break;
            }
            Value nested;
            nested.type = 0x21;
            nested.parsed = true;
            nested.document.push_back(*n);
            n->values[below(rng, n->values.size())] = std::move(nested);
            break;
        }
        case 16: {  // an element with many substitutions of one big array, in a parent
            Node* n = pick(rng, s.instances);
            if (!n || m.definitions.empty()) {
                break;
            }
            Definition& d = m.definitions[n->definition % m.definitions.size()];
            Sites mine;
            mine.node(d.root);
            Node* parent = pick(rng, mine.elements);
            const auto index = static_cast<std::uint16_t>(below(rng, n->values.size() + 1));
            if (index == n->values.size()) {
                n->values.emplace_back();
            }
            n->values[index] = array_value(rng, one_in(rng, 3) ? 0x12 : 0x01, big(rng, scale));
            Node e;
            e.kind = Node::kElement;
            e.name = u"Data";
            e.children.assign(big(rng, scale / 8 + 1), substitution(index, 0x81, false));
            if (!one_in(rng, 4)) {
                // A NULL optional value in its content leaves the element out, after every
                // gate of it was looked at.
                const auto null = static_cast<std::uint16_t>(n->values.size());
                n->values.emplace_back();
                e.children.push_back(substitution(null, 0x01, true));
            }
            parent->empty = false;
            if (!one_in(rng, 4)) {
                parent->children.push_back(substitution(index, 0x81, false));  // repeats it
            }
            parent->children.insert(parent->children.end(), some(rng, 4), e);
            break;
        }
        default: {  // a template-less element of many attributes, substituted many times
            Node* n = pick(rng, s.instances);
            if (!n || m.definitions.empty()) {
                break;
            }
            Node e;
            e.kind = Node::kElement;
            e.name = u"E";
            e.empty = true;
            Node a;
            a.kind = Node::kAttribute;
            a.name = u"A";
            Node piece;
            piece.kind = Node::kText;
            piece.text = u"v";
            if (one_in(rng, 2)) {
                a.children.push_back(piece);  // else empty: left out, but read all the same
            }
            e.attributes.assign(big(rng, scale / 4 + 1), a);
            Value nested;
            nested.type = 0x21;
            nested.parsed = true;
            nested.document.push_back(std::move(e));
            const auto index = static_cast<std::uint16_t>(below(rng, n->values.size() + 1));
            if (index == n->values.size()) {
                n->values.emplace_back();
            }
            n->values[index] = std::move(nested);
            Node& root = m.definitions[n->definition % m.definitions.size()].root;
            root.empty = false;
            root.children.insert(root.children.end(), big(rng, scale / 16 + 1),
                                 substitution(index, 0x21, false));
            if (one_in(rng, 2)) {
                // One level more: every substitution renders the instance, which renders the
                // element at each of its own.
                Value outer;
                outer.type = 0x21;
                outer.parsed = true;
                outer.document.push_back(*n);
                n->values[index] = std::move(outer);
            }
            break;
        }
    }
}

// A small sound chunk to start from when the input is not one.
ChunkModel fresh_chunk() {
    ChunkModel m;
    m.header.assign(512, 0);
    std::memcpy(m.header.data(), "ElfChnk", 8);
    m.header[120] = 1;
    Definition d;
    d.guid[0] = 0x42;
    d.root.kind = Node::kElement;
    d.root.name = u"Event";
    Node system;
    system.kind = Node::kElement;
    system.name = u"System";
    Node time;
    time.kind = Node::kElement;
    time.name = u"TimeCreated";
    time.empty = true;
    Node attribute;
    attribute.kind = Node::kAttribute;
    attribute.name = u"SystemTime";
    attribute.children.push_back(substitution(0, 0x11, true));
    time.attributes.push_back(attribute);
    system.children.push_back(time);
    Node data;
    data.kind = Node::kElement;
    data.name = u"Data";
    data.children.push_back(substitution(1, 0x01, true));
    d.root.children = {system, data};
    m.definitions.push_back(d);
    Record r;
    r.id = 1;
    Node instance;
    instance.kind = Node::kInstance;
    Value filetime;
    filetime.type = 0x11;
    push64(filetime.bytes, 0x01d7375fbd70ad35ull);
    Value text;
    text.type = 0x01;
    push16(text.bytes, 'x');
    instance.values = {filetime, text};
    r.document.push_back(instance);
    m.records.push_back(r);
    return m;
}

}  // namespace

std::size_t mutate_chunk(std::uint8_t* data, std::size_t size, std::size_t max_size,
                         unsigned seed) {
    Rng rng(seed);
    // libFuzzer mutates its last output again a few times in a row: that chunk's tree is kept,
    // since reading a chunk costs more than running most of them.
    static Bytes last_bytes;
    static ChunkModel last_model;
    ChunkModel model;
    bool parsed = false;
    if (size == last_bytes.size() && size != 0 && std::memcmp(data, last_bytes.data(), size) == 0) {
        model = std::move(last_model);
        parsed = true;
    } else {
        parsed = parse_chunk(data, size, model);
    }
    last_bytes.clear();
    // A share of plain byte mutations keeps the checks themselves and damaged chunks in play.
    if (one_in(rng, 5) || (!parsed && !one_in(rng, 4))) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    if (!parsed) {
        model = fresh_chunk();
    }
    const std::size_t limit = std::min<std::size_t>(max_size, 65536);
    // Mostly modest growth, which keeps runs fast; now and then as much as the chunk holds.
    std::size_t scale = std::size_t{8} << below(rng, 13);
    for (int attempt = 0; attempt < 8; ++attempt, scale /= 4) {
        // The model is changed in place; after a mutation that does not fit, it is read again.
        if (attempt > 0 && !(parsed && parse_chunk(data, size, model))) {
            model = fresh_chunk();
        }
        for (std::size_t n = 1 + (one_in(rng, 3) ? below(rng, 4) : 0); n > 0; --n) {
            mutate(model, rng, scale + 1);
        }
        Bytes out;
        if (write_chunk(model, out, limit)) {
            std::memcpy(data, out.data(), out.size());
            last_bytes = std::move(out);
            last_model = std::move(model);
            return last_bytes.size();
        }
    }
    return LLVMFuzzerMutate(data, size, max_size);
}

std::size_t cross_chunks(const std::uint8_t* a, std::size_t a_size, const std::uint8_t* b,
                         std::size_t b_size, std::uint8_t* out, std::size_t max_size,
                         unsigned seed) {
    Rng rng(seed);
    ChunkModel first;
    ChunkModel second;
    if (!parse_chunk(a, a_size, first) || !parse_chunk(b, b_size, second)) {
        return 0;
    }
    const auto shift = static_cast<std::uint32_t>(first.definitions.size());
    first.definitions.insert(first.definitions.end(), second.definitions.begin(),
                             second.definitions.end());
    struct Shift {
        std::uint32_t by;
        void list(std::vector<Node>& nodes) {
            for (Node& n : nodes) {
                node(n);
            }
        }
        void node(Node& n) {
            if (n.kind == Node::kInstance) {
                n.definition += by;
                for (Value& v : n.values) {
                    list(v.document);
                }
            }
            list(n.children);
        }
    } move_to{shift};
    const std::size_t from = below(rng, second.records.size());
    const std::size_t count = 1 + below(rng, second.records.size() - from);
    for (std::size_t k = from; k < from + count; ++k) {
        Record r = second.records[k];
        move_to.list(r.document);
        first.records.insert(first.records.begin() +
                                 static_cast<std::ptrdiff_t>(below(rng, first.records.size() + 1)),
                             std::move(r));
    }
    renumber(first);
    Bytes bytes;
    if (!write_chunk(first, bytes, std::min<std::size_t>(max_size, 65536))) {
        return 0;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    return bytes.size();
}

std::size_t mutate_file(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed) {
    Rng rng(seed);
    constexpr std::size_t kFirst = 4096;
    if (size < kFirst + 512 || std::memcmp(data, "ElfFile", 8) != 0 || one_in(rng, 5)) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    const std::size_t chunks = (size - kFirst + 65535) / 65536;
    const std::size_t at = kFirst + 65536 * below(rng, chunks);
    const std::size_t old_size = std::min<std::size_t>(65536, size - at);
    Bytes chunk(data + at, data + at + old_size);
    chunk.resize(65536);
    const std::size_t n = mutate_chunk(chunk.data(), old_size, 65536, seed ^ 0x9E3779B9u);
    // A whole chunk stays 64 KiB, so the file keeps the size its header announces; only a
    // last chunk that was cut off already ends where its records do.
    const std::size_t new_size = old_size == 65536 ? 65536 : std::min<std::size_t>(n, 65536);
    if (at + new_size > max_size) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, 65536)),
              chunk.end(), 0);
    std::memcpy(data + at, chunk.data(), new_size);
    return at + old_size == size ? at + new_size : size;
}

}  // namespace ravelstone::fuzz
