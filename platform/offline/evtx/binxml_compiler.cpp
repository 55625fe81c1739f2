/*
 * Recursive descent turns one Binary XML element into a run of ops in the shared arena: element()
 * writes the start tag, attribute() its attributes, and content() the body, calling element()
 * again for children. Beside the ops it records a tree of the same element, given up (tree_ok_) as
 * soon as something in it has no plain form, while the ops go on. The members hold the state of
 * one compile, so compile() resets them first and finish() runs last, compacting the ops just
 * appended. gates_ works as a stack: each element truncates it to its own start once its
 * substitutions are copied to the arena.
 */
#include "platform/offline/evtx/binxml_compiler.h"

#include <string_view>

#include "platform/offline/evtx/byte_order.h"
#include "platform/offline/evtx/damage.h"
#include "platform/offline/evtx/value_text.h"
#include "platform/xml_bounds.h"

namespace ravelstone::platform::offline::evtx {
namespace {

// Binary XML tokens; 0x40 on an element means "has attributes", on an attribute "another
// follows", on character data "more follows".
constexpr std::uint8_t kMoreFlag = 0x40;
// Element and attribute tokens are compared with kMoreFlag masked off, so 0x41 opens an element
// that has attributes. Close tags, the end element and substitutions are compared as whole bytes.
constexpr std::uint8_t kOpenElement = 0x01;
constexpr std::uint8_t kCloseStartTag = 0x02;
constexpr std::uint8_t kCloseEmptyElement = 0x03;
constexpr std::uint8_t kEndElement = 0x04;
constexpr std::uint8_t kValueText = 0x05;
constexpr std::uint8_t kAttribute = 0x06;
constexpr std::uint8_t kCdata = 0x07;
constexpr std::uint8_t kCharReference = 0x08;
constexpr std::uint8_t kEntityReference = 0x09;
constexpr std::uint8_t kPiTarget = 0x0A;
constexpr std::uint8_t kPiData = 0x0B;
constexpr std::uint8_t kNormalSubstitution = 0x0D;
constexpr std::uint8_t kOptionalSubstitution = 0x0E;

constexpr std::size_t kScratchLimit = std::size_t{1} << 20;
// Literal text costs one unit of work per this many bytes, besides one per structure.
constexpr std::size_t kTextBytesPerStep = 16;

// The value comes from one 16-bit unit, so characters above 0xFFFF never reach this test and
// halves of surrogate pairs fail it.
bool is_xml_char(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xD800) ||
           (c >= 0xE000 && c < 0xFFFE);
}

std::string token_text(std::uint8_t token) {
    return hex(token);
}

// Elements with more attributes than this leave their program without an element structure.
constexpr std::size_t kMaxTreeAttributes = 32;

constexpr std::string_view kEventNamespace =
    "http://schemas.microsoft.com/win/2004/08/events/event";

// A name that a plain XML reader keeps as it stands: ASCII, no prefix, not reserved.
bool plain_name(std::string_view name) {
    const auto start = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (name.empty() || !start(name.front())) {
        return false;
    }
    for (const char c : name) {
        if (!start(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') {
            return false;
        }
    }
    // Or-ing 0x20 folds ASCII case, so "XmlData" is refused as well as "xml". It refuses "xmlns"
    // too, which is why attribute() tests for that name before it asks plain_name.
    return !(name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' &&
             (name[2] | 0x20) == 'l');
}

// The name without its prefix, as a namespace-aware reader names it.
std::string_view local_name(std::string_view name) {
    // With "e:System" this gives "System"; a name without a colon comes back whole.
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

// The name table, arena and budget are held by reference and must outlive the compiler; programs
// of several compile() calls end up side by side in the one arena.
Compiler::Compiler(const std::uint8_t* chunk, NameTable& names, ProgramArena& arena,
                   WorkBudget& budget)
    : chunk_(chunk), names_(names), arena_(arena), budget_(budget), scratch_(kScratchLimit) {}

namespace {

template <typename T>
void release_storage_above(T& buffer, std::size_t keep) {
    // clear() would keep the capacity, so the buffer is swapped with an empty temporary that takes
    // the storage away. The contents go too, so this belongs between compiles, not inside one.
    if (buffer.capacity() * sizeof(buffer[0]) > keep) {
        T().swap(buffer);
    }
}

}  // namespace

void Compiler::release_above(std::size_t keep) {
    scratch_.release_above(keep);
    release_storage_above(text_, keep);
    release_storage_above(gates_, keep);
    release_storage_above(pieces_, keep);
    release_storage_above(attribute_text_, keep);
    release_storage_above(remap_, keep);
}

Program Compiler::compile(std::uint32_t& pos, std::uint32_t end, bool dependency_ids) {
    // One compiler serves many elements, and a compile that threw leaves half-used state such as
    // gates of unfinished elements. Whatever the last run could have changed is therefore set back
    // here.
    dependency_ids_ = dependency_ids;
    gates_.clear();
    path_depth_ = 0;
    system_done_ = false;
    time_done_ = false;
    time_attribute_seen_ = false;
    time_index_ = -1;
    time_gates_.clear();
    time_values_.clear();
    time_unsure_ = false;
    tree_ok_ = true;
    root_declared_ = false;
    root_is_event_ = false;
    head_close_ = -1;
    head_followed_ = false;

    Program program;
    // A program is a range of the arena's vectors, so the sizes before compiling mark where it
    // begins. The tree sizes also serve as the point to roll back to.
    program.op_begin = static_cast<std::uint32_t>(arena_.ops.size());
    program.tree_begin = static_cast<std::uint32_t>(arena_.tree_ops.size());
    const std::size_t tree_text_begin = arena_.tree_text.size();
    element(pos, end, 0);
    program.op_end = static_cast<std::uint32_t>(arena_.ops.size());
    // finish() moves and drops ops, so it needs the full range in op_end and then shortens it.
    // Tree steps are not touched, which keeps head_close_ valid.
    finish(program);
    if (tree_ok_) {
        // Without the namespace declaration on an Event root the structure still counts, but only
        // as plain.
        program.tree = root_declared_ ? TreeKind::event : TreeKind::plain;
        program.head_alone = head_close_ >= 0 && !head_followed_;
        program.head_close = program.head_alone ? static_cast<std::uint32_t>(head_close_) : 0;
        program.tree_end = static_cast<std::uint32_t>(arena_.tree_ops.size());
    } else {
        // Steps recorded before the structure was given up are cut off again, so the next
        // program's steps follow directly on the last usable ones.
        arena_.tree_ops.resize(program.tree_begin);
        arena_.tree_text.resize(tree_text_begin);
    }
    // An index of -1 means that no single substitution is known to hold the time. The gates and
    // values below are stored even then.
    program.time_index = time_unsure_ ? -1 : time_index_;
    program.time_gates = static_cast<std::uint32_t>(arena_.gates.size());
    program.time_gate_count = static_cast<std::uint32_t>(time_gates_.size());
    program.time_value_count = static_cast<std::uint32_t>(time_values_.size());
    // Gates go first and values right behind them, with one start index for both: for 2 gates and
    // 1 value stored at 40, the gates are 40 and 41 and the value is 42.
    arena_.gates.insert(arena_.gates.end(), time_gates_.begin(), time_gates_.end());
    arena_.gates.insert(arena_.gates.end(), time_values_.begin(), time_values_.end());
    return program;
}

void Compiler::need(std::uint32_t pos, std::uint32_t end, std::uint32_t n, const char* what) const {
    // Testing pos > end first keeps end - pos from wrapping, and subtracting instead of adding n
    // keeps a large pos from overflowing.
    if (pos > end || end - pos < n) {
        fail(pos, std::string(what) + " runs past its structure");
    }
}

void Compiler::element(std::uint32_t& pos, std::uint32_t end, int depth) {
    // element() and content() call each other for every nesting level, so this bounds the stack as
    // well: depths 0 to 63 pass and 64 fails.
    if (depth >= kMaxElementDepth) {
        fail(pos, "elements nested deeper than " + std::to_string(kMaxElementDepth));
    }
    // That makes 7 bytes with a dependency id and 5 without.
    const std::uint32_t header = 1 + (dependency_ids_ ? 2 : 0) + 4;
    need(pos, end, header, "element");
    const bool has_attributes = (chunk_[pos] & kMoreFlag) != 0;
    pos += header;  // token, dependency id, data size: the structure itself bounds the content
    const NameTable::Ref name = names_.resolve(chunk_, pos, end);

    // Is this the next element of the first Event > System > TimeCreated path?
    static constexpr std::string_view kTimePath[] = {"Event", "System", "TimeCreated"};
    bool on_time_path = false;
    const std::string_view local = local_name(names_.text(name));
    // path_depth_ equals depth only while all ancestors matched, so a System outside an Event is
    // not taken. The depth < 3 test has to stand before the array access. The done flags keep a
    // second System or TimeCreated from replacing the first.
    if (depth == path_depth_ && depth < 3 && local == kTimePath[depth] &&
        !(depth == 1 && system_done_) && !(depth == 2 && time_done_)) {
        on_time_path = true;
        path_depth_ = depth + 1;
        // A local name shorter than the full one shows that a prefix was cut off.
        time_unsure_ = time_unsure_ || local.size() != names_.text(name).size();
    }

    // The op is a placeholder whose gate range and jump are filled in after the content is known.
    // Its index is kept, not a reference, because the ops vector may reallocate meanwhile.
    const std::size_t open = emit(Op{OpKind::element_open, 0, static_cast<std::uint16_t>(depth)});
    // Children cut gates_ back to their own start before returning, so what lies above this mark
    // at the end are this element's own substitutions.
    const std::size_t gate_begin = gates_.size();
    const std::size_t tree_open = arena_.tree_ops.size();
    if (!plain_name(names_.text(name))) {
        tree_ok_ = false;
    }
    if (depth == 0) {
        root_is_event_ = names_.text(name) == "Event";
    }
    // Decided before the content is compiled, since the closing step that sets head_close_ exists
    // only afterwards.
    const bool first_system = depth == 1 && head_close_ < 0 && names_.text(name) == "System";
    if (depth == 1 && head_close_ >= 0 &&
        (names_.text(name) == "System" || names_.text(name) == "RenderingInfo")) {
        head_followed_ = true;
    }
    tree_step(TreeOp{TreeOpKind::open, 0, static_cast<std::uint16_t>(depth)}, names_.text(name));
    emit_literal("<", 1);
    emit_name(name);
    if (has_attributes) {
        need(pos, end, 4, "attribute list");
        // The 4 bytes of the list are skipped unread; the loop below stops at the first token that
        // is no attribute, whatever the "another follows" flag says.
        pos += 4;
        // A plain reader refuses an element whose attribute names repeat. Compared pairwise,
        // so only for as many as real elements carry.
        std::vector<NameTable::Ref> attribute_names;
        std::size_t rendered = 0;
        while (pos < end && (chunk_[pos] & ~kMoreFlag) == kAttribute) {
            const std::uint32_t at = pos;
            const NameTable::Ref attribute_name =
                attribute(pos, end, depth, on_time_path && depth == 2);
            // Empty literal attributes are left out; the rest may render. An element of more
            // than any reader takes (platform/xml_bounds.h) fails its record here rather than
            // making every reader of the rendered event pay for it.
            if (!attribute_text_.empty() || attribute_dynamic_) {
                if (++rendered > kMaxElementAttributes) {
                    fail(at, "an element has more than " + std::to_string(kMaxElementAttributes) +
                                 " attributes");
                }
            }
            if (attribute_names.size() >= kMaxTreeAttributes) {
                // The 33rd attribute costs only the structure. Literal attributes that are left
                // out as empty count here, unlike in the rendered count above.
                tree_ok_ = false;
                continue;
            }
            for (const NameTable::Ref other : attribute_names) {
                if (names_.text(other) == names_.text(attribute_name)) {
                    tree_ok_ = false;
                }
            }
            attribute_names.push_back(attribute_name);
        }
    }
    need(pos, end, 1, "start tag");
    const std::uint8_t close = chunk_[pos];
    if (close == kCloseEmptyElement) {
        ++pos;
        emit_literal("/>", 2);
    } else if (close == kCloseStartTag) {
        ++pos;
        emit_literal(">", 1);
        content(pos, end, depth);
        emit_literal("</", 2);
        emit_name(name);
        emit_literal(">", 1);
    } else {
        fail(pos, "unexpected token " + token_text(close) + " in a start tag");
    }
    // An empty element gets its close step too, so open and close steps stay paired.
    tree_step(TreeOp{TreeOpKind::close}, {});
    if (first_system && tree_ok_) {
        // This is the index of the close step just added. tree_ok_ is asked again because
        // tree_step may have given up on adding it.
        head_close_ = static_cast<std::int64_t>(arena_.tree_ops.size()) - 1;
    }

    if (on_time_path) {
        // An optional substitution in its content would leave the element out when NULL.
        for (std::size_t k = gate_begin; k < gates_.size(); ++k) {
            // The mask selects gates that are optional and outside attributes. An optional
            // substitution in an attribute is not collected here.
            if ((gates_[k].flags & (kOptional | kInAttribute)) == kOptional) {
                time_gates_.push_back(gates_[k]);
            }
        }
        // Back to the parent's level, so that later siblings are compared with the same path name.
        // The done flag is set even if this System held no TimeCreated, so a later System is not
        // searched.
        path_depth_ = depth;
        system_done_ = system_done_ || depth == 1;
        time_done_ = time_done_ || depth == 2;
    }

    if (tree_ok_ && tree_open < arena_.tree_ops.size()) {
        // For an open step, tree_step left c and d pointing at an empty literal; they now hold the
        // gate range instead. This must precede the insertion below, as both the step and the op
        // refer to the range about to be added there.
        arena_.tree_ops[tree_open].c = static_cast<std::uint32_t>(arena_.gates.size());
        arena_.tree_ops[tree_open].d = static_cast<std::uint32_t>(gates_.size() - gate_begin);
    }
    if (gates_.size() == gate_begin) {
        // Without substitutions of its own the element needs no decision when rendered. The op
        // stays in place as a nop, because removing it here would shift indices already handed
        // out; finish() drops it.
        arena_.ops[open].kind = OpKind::nop;
        return;
    }
    arena_.ops[open].a = static_cast<std::uint32_t>(arena_.gates.size());
    arena_.ops[open].b = static_cast<std::uint32_t>(gates_.size() - gate_begin);
    arena_.gates.insert(arena_.gates.end(),
                        gates_.begin() + static_cast<std::ptrdiff_t>(gate_begin), gates_.end());
    // Only the element's own substitutions count for it, so they must not remain on the stack for
    // the parent.
    gates_.resize(gate_begin);
    const std::size_t close_op =
        emit(Op{OpKind::element_close, 0, static_cast<std::uint16_t>(depth),
                static_cast<std::uint32_t>(open)});
    // The pair point at each other: c of the open op is the close op, a of the close op is the
    // open op.
    arena_.ops[open].c = static_cast<std::uint32_t>(close_op);
}

NameTable::Ref Compiler::attribute(std::uint32_t& pos, std::uint32_t end, int depth,
                                   bool time_element) {
    budget_.charge(1);
    ++pos;
    const NameTable::Ref name = names_.resolve(chunk_, pos, end);
    pieces_.clear();
    attribute_text_.clear();
    bool dynamic = false;
    while (pos < end) {
        const std::uint8_t token = chunk_[pos];
        // Tested here because character_data does not know substitutions and would end the value.
        // Of the 4 bytes, the token and the 16-bit index are used.
        if (token == kNormalSubstitution || token == kOptionalSubstitution) {
            need(pos, end, 4, "substitution");
            Piece piece;
            piece.substitution = true;
            piece.flags = token == kOptionalSubstitution ? kOptional : 0;
            piece.index = le16(chunk_ + pos + 1);
            pieces_.push_back(piece);
            pos += 4;
            dynamic = true;
            continue;
        }
        const auto before = static_cast<std::uint32_t>(attribute_text_.size());
        if (!character_data(pos, end, Context::attribute, attribute_text_)) {
            break;
        }
        const auto added = static_cast<std::uint32_t>(attribute_text_.size()) - before;
        // Neighbouring literals share one piece. For "a", a substitution, "b" and "c" the pieces
        // are text 0 to 1, the substitution, and text 1 to 3 of attribute_text_.
        if (!pieces_.empty() && !pieces_.back().substitution) {
            pieces_.back().text_length += added;
        } else {
            pieces_.push_back(Piece{false, 0, 0, before, added});
        }
    }

    attribute_dynamic_ = dynamic;
    if (time_element && !time_attribute_seen_ && local_name(names_.text(name)) == "SystemTime") {
        time_attribute_seen_ = true;
        // A prefixed one may be a declaration or in another namespace: the reader decides.
        time_unsure_ = time_unsure_ || names_.text(name) != "SystemTime";
        // Only a value that is one substitution and nothing else yields an index. A literal or
        // mixed one leaves -1, and no later SystemTime is tried.
        if (pieces_.size() == 1 && pieces_[0].substitution) {
            time_index_ = pieces_[0].index;
        }
    }

    const std::string_view plain = names_.text(name);
    if (plain == "xmlns") {
        // A plain reader takes an event root's declaration of the event namespace, not as an
        // attribute; any other declaration leaves the program without a structure.
        if (depth == 0 && root_is_event_ && !dynamic && !root_declared_ &&
            attribute_text_ == kEventNamespace) {
            root_declared_ = true;
        } else {
            tree_ok_ = false;
        }
    } else if (!plain_name(plain) || (dynamic && pieces_.size() != 1) ||
               (!dynamic && !taken_as_is(attribute_text_, Context::attribute))) {
        // Prefixed or reserved names, values mixing text with substitutions or joining several,
        // and text that taken_as_is refuses end up here. The ops below are still emitted.
        tree_ok_ = false;
    } else if (dynamic) {
        tree_step(
            TreeOp{TreeOpKind::attribute,
                   static_cast<std::uint8_t>(pieces_[0].flags | kSubstituted), pieces_[0].index},
            plain);
    } else if (!attribute_text_.empty()) {
        tree_step(TreeOp{TreeOpKind::attribute}, plain, attribute_text_);
    }

    if (!dynamic) {
        if (attribute_text_.empty()) {
            return name;  // an empty attribute is left out
        }
        emit_literal(" ", 1);
        emit_name(name);
        emit_literal("='", 2);
        emit_literal(attribute_text_);
        emit_literal("'", 1);
        return name;
    }
    const std::string_view name_text = names_.text(name);
    budget_.charge(name_text.size() / kTextBytesPerStep);
    // The 3 are the space, the equals sign and the opening quote. The name "Id" thus takes 5
    // bytes.
    if (name_text.size() + 3 > kMaxArenaText - arena_.text.size()) {
        fail(kNoOffset, "the templates of this chunk exceed the cache limit");
    }
    const auto prefix_begin = static_cast<std::uint32_t>(arena_.text.size());
    // Written straight to the arena, not through emit_literal, which would join it to the start
    // tag's literal. The prefix has to belong to the attribute_begin op alone.
    arena_.text += ' ';
    arena_.text += name_text;
    arena_.text += "='";
    const auto prefix_length = static_cast<std::uint32_t>(arena_.text.size()) - prefix_begin;
    emit(Op{OpKind::attribute_begin, 0, 0, prefix_begin, prefix_length});
    for (const Piece& piece : pieces_) {
        if (piece.substitution) {
            const auto flags = static_cast<std::uint8_t>(piece.flags | kInAttribute);
            emit(Op{OpKind::substitution, flags, piece.index, 0, 0,
                    static_cast<std::uint32_t>(depth)});
            // The gate carries kInAttribute as well, so element() can tell it from a substitution
            // in the content.
            gates_.push_back(Gate{piece.index, flags});
        } else {
            emit_literal(attribute_text_.data() + piece.text_begin, piece.text_length);
        }
    }
    // No literal was emitted for the closing quote of such an attribute, unlike the fully literal
    // case above, so running this step has to supply it.
    emit(Op{OpKind::attribute_end, 0, 0, 0, prefix_length});
    return name;
}

void Compiler::content(std::uint32_t& pos, std::uint32_t end, int depth) {
    for (;;) {
        budget_.charge(1);
        need(pos, end, 1, "element content");
        const std::uint8_t token = chunk_[pos];
        if (token == kEndElement) {
            ++pos;
            return;
        }
        if ((token & ~kMoreFlag) == kOpenElement) {
            element(pos, end, depth + 1);
        } else if (token == kNormalSubstitution || token == kOptionalSubstitution) {
            need(pos, end, 4, "substitution");
            const auto flags =
                static_cast<std::uint8_t>(token == kOptionalSubstitution ? kOptional : 0);
            const std::uint16_t index = le16(chunk_ + pos + 1);
            emit(Op{OpKind::substitution, flags, index, 0, 0, static_cast<std::uint32_t>(depth)});
            // Recorded for the element whose content this is, which makes that element keep its
            // open and close ops.
            gates_.push_back(Gate{index, flags});
            // A document here would come before the path's System (in the root's content) or
            // its TimeCreated (in System's): its own would be the one shown.
            if ((depth == 0 && path_depth_ == 1 && !system_done_) ||
                (depth == 1 && path_depth_ == 2 && !time_done_)) {
                time_values_.push_back(Gate{index, flags});
            }
            // A value in the root's own content may be a document holding any element.
            const auto root = static_cast<std::uint8_t>(depth == 0 ? kRootContent : 0);
            tree_step(TreeOp{TreeOpKind::text,
                             static_cast<std::uint8_t>(flags | kSubstituted | root), index},
                      {});
            pos += 4;
        } else {
            // text_ is shared by all nesting levels. That works because it is filled and emitted
            // within this branch, with no child compiled in between.
            text_.clear();
            if (!character_data(pos, end, Context::text, text_)) {
                fail(pos, "unknown token " + token_text(token) + " in element content");
            }
            emit_literal(text_);
            if (!taken_as_is(text_, Context::text)) {
                tree_ok_ = false;  // CDATA, references, instructions: the renderer's alone
            } else if (!text_.empty()) {
                tree_step(TreeOp{TreeOpKind::text}, {}, text_);
            }
        }
    }
}

bool Compiler::character_data(std::uint32_t& pos, std::uint32_t end, Context context,
                              std::string& out) {
    // Charged before the text grows: one short reference may name a long stored name.
    budget_.charge(1);
    // Callers have checked that pos is below end. The "more follows" flag is dropped, since both
    // callers simply look at the next token themselves.
    const std::uint8_t token = chunk_[pos] & ~kMoreFlag;
    switch (token) {
        case kValueText: {
            need(pos, end, 4, "text");
            if (chunk_[pos + 1] != 0x01) {
                fail(pos, "text of value type " + hex(chunk_[pos + 1]));
            }
            const std::uint32_t units = le16(chunk_ + pos + 2);
            // The first check covers the length field, this one the text it announces: 10 units
            // need 24 bytes. A 16-bit count keeps the sum far from overflowing.
            need(pos, end, 4 + 2 * units, "text");
            budget_.charge(units / kTextBytesPerStep);
            scratch_.clear();
            append_utf16(scratch_, chunk_ + pos + 4, units, context);
            out.append(scratch_.data(), scratch_.size());
            pos += 4 + 2 * units;
            return true;
        }
        case kCdata: {
            if (context != Context::text) {
                // pos has not moved, so attribute() ends the value here and element() then reports
                // the token as unexpected in a start tag.
                return false;
            }
            need(pos, end, 3, "CDATA section");
            const std::uint32_t units = le16(chunk_ + pos + 1);
            need(pos, end, 3 + 2 * units, "CDATA section");
            budget_.charge(units / kTextBytesPerStep);
            scratch_.clear();
            append_utf16(scratch_, chunk_ + pos + 3, units, Context::raw);
            out += "<![CDATA[";
            // "]]>" inside would end the section early: split it across two sections.
            const std::string_view data(scratch_.data(), scratch_.size());
            std::size_t from = 0;
            for (std::size_t at = data.find("]]>"); at != std::string_view::npos;
                 at = data.find("]]>", at + 1)) {
                // The cut falls between the brackets and the ">". "a]]>b" becomes a section with
                // "a]]" and a second one with ">b", which read together give the original text.
                out.append(data.substr(from, at + 2 - from));
                out += "]]><![CDATA[";
                from = at + 2;
            }
            out.append(data.substr(from));
            out += "]]>";
            pos += 3 + 2 * units;
            return true;
        }
        case kCharReference: {
            need(pos, end, 3, "character reference");
            const std::uint32_t c = le16(chunk_ + pos + 1);
            if (is_xml_char(c)) {
                // Kept as a reference instead of a character, so 65 becomes "&#65;" in both
                // contexts.
                out += "&#" + std::to_string(c) + ";";
            } else {
                out += "\xEF\xBF\xBD";  // as for characters XML forbids in strings
            }
            pos += 3;
            return true;
        }
        case kEntityReference: {
            ++pos;
            const NameTable::Ref name = names_.resolve(chunk_, pos, end);
            budget_.charge(name.length / kTextBytesPerStep);
            out += '&';
            out += names_.text(name);
            out += ';';
            return true;
        }
        case kPiTarget: {
            if (context != Context::text) {
                return false;
            }
            ++pos;
            const NameTable::Ref name = names_.resolve(chunk_, pos, end);
            need(pos, end, 3, "processing instruction");
            if (chunk_[pos] != kPiData) {
                fail(pos, "processing instruction without data");
            }
            const std::uint32_t units = le16(chunk_ + pos + 1);
            need(pos, end, 3 + 2 * units, "processing instruction");
            budget_.charge((units + name.length) / kTextBytesPerStep);
            scratch_.clear();
            append_utf16(scratch_, chunk_ + pos + 3, units, Context::raw);
            out += "<?";
            out += names_.text(name);
            if (scratch_.size() != 0) {
                out += ' ';
                out.append(scratch_.data(), scratch_.size());
            }
            out += "?>";
            pos += 3 + 2 * units;
            return true;
        }
        default:
            return false;
    }
}

void Compiler::tree_step(TreeOp op, std::string_view name, std::string_view literal) {
    // Callers need not test this first: once the structure is lost, further steps do nothing.
    if (!tree_ok_) {
        return;
    }
    // Not charged: rendering costs what it did, and the arena's caps bound this as they bound
    // the program.
    if (arena_.tree_ops.size() >= kMaxArenaOps ||
        name.size() + literal.size() > kMaxArenaText - arena_.tree_text.size()) {
        tree_ok_ = false;  // the program renders all the same
        return;
    }
    // a and b give the name's place and length in tree_text, c and d the literal's. With 10 bytes
    // stored, name "Id" and literal "7" give 10, 2, 12 and 1.
    op.a = static_cast<std::uint32_t>(arena_.tree_text.size());
    op.b = static_cast<std::uint32_t>(name.size());
    arena_.tree_text.append(name);
    op.c = static_cast<std::uint32_t>(arena_.tree_text.size());
    op.d = static_cast<std::uint32_t>(literal.size());
    arena_.tree_text.append(literal);
    arena_.tree_ops.push_back(op);
}

void Compiler::emit_literal(const char* text, std::size_t n) {
    if (n == 0) {
        return;
    }
    // The division rounds down, so fewer than 16 bytes cost nothing beyond the unit that emit()
    // charges for a new op.
    budget_.charge(n / kTextBytesPerStep);
    if (n > kMaxArenaText - arena_.text.size()) {
        fail(kNoOffset, "the templates of this chunk exceed the cache limit");
    }
    const auto begin = static_cast<std::uint32_t>(arena_.text.size());
    arena_.text.append(text, n);
    if (!arena_.ops.empty()) {
        Op& last = arena_.ops.back();
        // Text that continues the last literal extends it, so "<", "Data" and ">" make one op. A
        // new program's text cannot run into the previous program's last literal, because
        // element() emits an element_open first.
        if (last.kind == OpKind::literal && last.a + last.b == begin) {
            last.b += static_cast<std::uint32_t>(n);
            return;
        }
    }
    emit(Op{OpKind::literal, 0, 0, begin, static_cast<std::uint32_t>(n)});
}

void Compiler::emit_name(NameTable::Ref name) {
    const std::string_view text = names_.text(name);
    emit_literal(text.data(), text.size());
}

std::size_t Compiler::emit(const Op& op) {
    budget_.charge(1);
    if (arena_.ops.size() >= kMaxArenaOps) {
        fail(kNoOffset, "the templates of this chunk exceed the cache limit");
    }
    arena_.ops.push_back(op);
    return arena_.ops.size() - 1;
}

// Drops the elements that turned out to need no decision at run time, joins the literals that
// then meet, fuses the common shapes into single steps, and renumbers the jumps.
void Compiler::finish(Program& program) {
    std::vector<Op>& ops = arena_.ops;
    const std::uint32_t begin = program.op_begin;
    std::uint32_t end = program.op_end;

    remap_.assign(end - begin, 0);
    std::uint32_t write = begin;
    for (std::uint32_t read = begin; read < end; ++read) {
        // Compacting happens in place with write never ahead of read. The op is copied out because
        // its slot may be overwritten.
        const Op op = ops[read];
        std::uint32_t& to = remap_[read - begin];
        if (op.kind == OpKind::nop) {
            // No jump leads to a nop: an element that became one never got a close op.
            to = write;
            continue;
        }
        if (op.kind == OpKind::literal && write > begin) {
            Op& last = ops[write - 1];
            // Dropped nops leave literals side by side. A literal of 5 bytes at 0 and one of 3
            // bytes at 5 become one of 8 bytes at 0.
            if (last.kind == OpKind::literal && last.a + last.b == op.a) {
                last.b += op.b;
                to = write - 1;
                continue;
            }
        }
        to = write;
        ops[write++] = op;
    }
    // Has to come before the second pass, which compares a close op's target with the current
    // position of its open op.
    renumber_jumps(begin, write);
    end = write;

    remap_.assign(end - begin, 0);
    write = begin;
    for (std::uint32_t read = begin; read < end;) {
        const auto kind = [&](std::uint32_t k) {
            // Looking ahead past the end gives nop, which matches none of the shapes below.
            return read + k < end ? ops[read + k].kind : OpKind::nop;
        };
        const Op op = ops[read];
        Op fused;
        std::uint32_t taken = 1;
        // A root element is not fused: rendering keeps a record's root whatever its values.
        if (op.kind == OpKind::element_open && op.index > 0 && op.b == 1 &&
            kind(1) == OpKind::literal && kind(2) == OpKind::substitution &&
            kind(3) == OpKind::literal && kind(4) == OpKind::element_close &&
            ops[read + 4].a == read && (ops[read + 2].flags & kInAttribute) == 0 &&
            arena_.gates[op.a].index == ops[read + 2].index) {
            // Its one own substitution is its whole content.
            const Op& value = ops[read + 2];
            // Five ops become one: index and flags come from the substitution, a and b are the
            // literal before it, c and d the literal after it. For <Data>, a value and </Data>,
            // these are the two tags.
            fused = Op{OpKind::text_element, value.flags,     value.index,    ops[read + 1].a,
                       ops[read + 1].b,      ops[read + 3].a, ops[read + 3].b};
            taken = 5;
        } else if (op.kind == OpKind::attribute_begin && kind(1) == OpKind::substitution &&
                   kind(2) == OpKind::attribute_end) {
            const Op& value = ops[read + 1];
            // The prefix range moves into a and b, while c keeps the depth the substitution
            // carried.
            fused = Op{OpKind::attribute_value, value.flags, value.index, op.a, op.b, value.c};
            taken = 3;
        } else if (op.kind == OpKind::literal && kind(1) == OpKind::substitution &&
                   (ops[read + 1].flags & kInAttribute) == 0) {
            fused = ops[read + 1];
            // The result is still a substitution, now with the literal to write before it in a and
            // b. One emitted by itself has a length of 0 there.
            fused.a = op.a;
            fused.b = op.b;
            taken = 2;
        } else {
            fused = op;
        }
        for (std::uint32_t k = 0; k < taken; ++k) {
            // All ops taken in map to the fused one, so remap_ has an entry for each old index.
            remap_[read + k - begin] = write;
        }
        ops[write++] = fused;
        read += taken;
    }
    renumber_jumps(begin, write);
    // Cutting the vector here is right only because this program is the last in the arena, so
    // finish() must run before another compile appends ops.
    ops.resize(write);
    program.op_end = write;
}

// After ops moved, element_open and element_close point at their partners' new places.
void Compiler::renumber_jumps(std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t k = begin; k < end; ++k) {
        Op& op = arena_.ops[k];
        if (op.kind == OpKind::element_open) {
            // Jumps are absolute arena indices, while remap_ starts at the program: with begin
            // 100, a jump to 112 looks up entry 12.
            op.c = remap_[op.c - begin];
        } else if (op.kind == OpKind::element_close) {
            op.a = remap_[op.a - begin];
        }
    }
}

}  // namespace ravelstone::platform::offline::evtx
