#pragma once

// A Binary XML element compiled into a flat program: the literal XML text around the
// substitutions is rendered once, and each record only formats its values into the gaps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ravelstone::platform::offline::evtx {

enum class OpKind : std::uint8_t {
    nop,              // dropped when the program is finished
    literal,          // text[a, a + b)
    element_open,     // gates[a, a + b) decide whether the element exists and how often it
                      // repeats; c: its element_close (skipped past when omitted)
    element_close,    // a: its element_open, to repeat from
    attribute_begin,  // text[a, a + b) = " name='"; the attribute is dropped if nothing follows
    attribute_end,    // b: the prefix length of its attribute_begin
    substitution,     // text[a, a + b), then value `index`; c: frame slot of the element that
                      // owns it (the item of an array value)
    // Fused forms of the commonest shapes, one step each instead of three to five:
    text_element,     // <X ...>%index</X> with text[a, a + b) = "<X ...>", text[c, c + d) =
                      // "</X>": left out for a NULL optional value, repeated over an array
    attribute_value,  // text[a, a + b) = " name='", value `index`, "'": left out when NULL or
                      // empty; c: frame slot as for substitution
};

// Op flags.
inline constexpr std::uint8_t kOptional = 0x1;     // optional substitution (token 0x0E)
inline constexpr std::uint8_t kInAttribute = 0x2;  // substitution in an attribute value

struct Op {
    OpKind kind = OpKind::nop;
    std::uint8_t flags = 0;
    std::uint16_t index = 0;  // substitution: value index; element ops: frame slot (depth)
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    std::uint32_t d = 0;
};

// A substitution in an element's own start tag or content: a NULL optional one in the content
// omits the element, an array anywhere repeats it once per item.
struct Gate {
    std::uint16_t index = 0;
    std::uint8_t flags = 0;  // kOptional, kInAttribute
};

// The element structure of a program, for building an event's tree from its values without
// rendering its text. Only programs whose every literal and name a plain XML reader would take
// as it stands get one (Program::tree).
enum class TreeOpKind : std::uint8_t {
    open,       // element named tree_text[a, a + b); gates[c, c + d) as for element_open;
                // `index`: its depth
    close,      // of the element opened last
    attribute,  // named tree_text[a, a + b): literal tree_text[c, c + d), or value `index`
                // when kSubstituted (left out when NULL or empty)
    text,       // literal tree_text[c, c + d), or value `index` when kSubstituted
};

inline constexpr std::uint8_t kSubstituted = 0x4;
inline constexpr std::uint8_t kRootContent = 0x8;  // text in the root's own content

enum class TreeKind : std::uint8_t {
    none,   // no structure: only rendering tells
    event,  // an Event root declaring the event namespace: a whole event
    plain,  // no namespace declared anywhere: the content of a Binary XML value
};

struct TreeOp {
    TreeOpKind kind = TreeOpKind::open;
    std::uint8_t flags = 0;
    std::uint16_t index = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    std::uint32_t d = 0;
};

// The storage of every program compiled in one chunk; programs refer to it by index so that it
// may grow while one of them runs.
struct ProgramArena {
    std::vector<Op> ops;
    std::string text;
    std::vector<Gate> gates;
    std::vector<TreeOp> tree_ops;
    std::string tree_text;

    struct Mark {
        std::size_t ops, text, gates, tree_ops, tree_text;
    };
    Mark mark() const {
        return {ops.size(), text.size(), gates.size(), tree_ops.size(), tree_text.size()};
    }
    void truncate(const Mark& m) {
        ops.resize(m.ops);
        text.resize(m.text);
        gates.resize(m.gates);
        tree_ops.resize(m.tree_ops);
        tree_text.resize(m.tree_text);
    }
    void clear() { truncate({0, 0, 0, 0, 0}); }
};

// What the programs of one chunk may hold: a record whose definitions would grow them further
// fails, and the next record starts the chunk's caches afresh once they are half full.
inline constexpr std::size_t kMaxArenaOps = std::size_t{1} << 18;
inline constexpr std::size_t kMaxArenaText = std::size_t{8} << 20;

struct Program {
    std::uint32_t op_begin = 0;
    std::uint32_t op_end = 0;
    // The value index that System/TimeCreated/@SystemTime shows as it is, or -1; it shows
    // unless one of the values of gates[time_gates, time_gates + time_gate_count) is NULL,
    // which would leave out Event, System or TimeCreated, or one of the values of the
    // time_value_count gates after them is a Binary XML document: those lie in the root's
    // content before System, or in System's before TimeCreated, where a document's System or
    // TimeCreated would come first and be the one shown.
    std::int32_t time_index = -1;
    std::uint32_t time_gates = 0;
    std::uint32_t time_gate_count = 0;
    std::uint32_t time_value_count = 0;
    // The element structure: tree_ops[tree_begin, tree_end), unless TreeKind::none.
    std::uint32_t tree_begin = 0;
    std::uint32_t tree_end = 0;
    TreeKind tree = TreeKind::none;
    // With head_alone, tree_ops[head_close] closes the root's first System element, and no
    // element of the template after it is a root child named System or RenderingInfo: the
    // structure up to it tells what a reader of the System element alone reads, unless a value
    // in the root's content after it (kRootContent) is a document holding such a child.
    std::uint32_t head_close = 0;
    bool head_alone = false;
    // Chunk offset just past the definition, for checking that a later use refers backwards.
    std::uint32_t end = 0;
};

}  // namespace ravelstone::platform::offline::evtx
