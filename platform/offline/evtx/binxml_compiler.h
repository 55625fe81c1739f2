#pragma once

// Compiles Binary XML elements (template definitions, and the template-less elements of
// forwarded events) into programs: every structure is checked against the range that holds it,
// names are resolved, and all literal text is rendered and escaped once.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/offline/evtx/binxml_program.h"
#include "platform/offline/evtx/name_table.h"
#include "platform/offline/evtx/text_buffer.h"
#include "platform/offline/evtx/value_text.h"
#include "platform/offline/evtx/work_budget.h"

namespace ravelstone::platform::offline::evtx {

inline constexpr int kMaxElementDepth = 64;

class Compiler final {
public:
    // Compiling is charged to `budget`, as the work of the record that needs the program.
    Compiler(const std::uint8_t* chunk, NameTable& names, ProgramArena& arena, WorkBudget& budget);

    // Compiles the element whose token is at `pos`, inside [pos, end); `pos` moves past it.
    // Elements of template definitions carry a dependency id, template-less ones do not.
    // Throws Damage.
    Program compile(std::uint32_t& pos, std::uint32_t end, bool dependency_ids);

    void set_chunk(const std::uint8_t* chunk) { chunk_ = chunk; }
    // Gives back the memory of scratch buffers that grew past `keep` bytes for one element.
    void release_above(std::size_t keep);

private:
    struct Piece {
        bool substitution = false;
        std::uint8_t flags = 0;
        std::uint16_t index = 0;
        std::uint32_t text_begin = 0;  // literal pieces: in attribute_text_
        std::uint32_t text_length = 0;
    };

    void element(std::uint32_t& pos, std::uint32_t end, int depth);
    // Returns the attribute's name.
    NameTable::Ref attribute(std::uint32_t& pos, std::uint32_t end, int depth, bool time_element);
    void content(std::uint32_t& pos, std::uint32_t end, int depth);
    // Appends one character-data token (text, reference, CDATA, PI) at `pos` as escaped text
    // for `context` to `out`. False when the token is none of those.
    bool character_data(std::uint32_t& pos, std::uint32_t end, Context context, std::string& out);

    void emit_literal(const char* text, std::size_t n);
    void emit_literal(const std::string& text) { emit_literal(text.data(), text.size()); }
    void emit_name(NameTable::Ref name);
    std::size_t emit(const Op& op);
    void finish(Program& program);
    void renumber_jumps(std::uint32_t begin, std::uint32_t end);
    // The element structure (binxml_program.h): a step and its strings, while the program
    // still has one.
    void tree_step(TreeOp op, std::string_view name, std::string_view literal = {});
    void need(std::uint32_t pos, std::uint32_t end, std::uint32_t n, const char* what) const;

    const std::uint8_t* chunk_;
    NameTable& names_;
    ProgramArena& arena_;
    WorkBudget& budget_;
    bool dependency_ids_ = true;
    TextBuffer scratch_;
    std::string text_;           // literal text collected before it is emitted
    std::vector<Gate> gates_;    // own substitutions of the elements being compiled, innermost last
    std::vector<Piece> pieces_;  // the attribute being compiled
    std::string attribute_text_;        // literal pieces of that attribute
    bool attribute_dynamic_ = false;    // that attribute holds a substitution
    std::vector<std::uint32_t> remap_;  // finishing: old op index -> new

    // Whether the program being compiled still has an element structure, whether its root is an
    // Event, and whether that declared the event namespace.
    bool tree_ok_ = true;
    bool root_declared_ = false;
    bool root_is_event_ = false;
    // The step closing the root's first System element (-1: none yet), and whether what
    // follows it in the root may hold another System or a RenderingInfo.
    std::int64_t head_close_ = -1;
    bool head_followed_ = false;

    // Finding the value behind System/TimeCreated/@SystemTime: the first Event > System >
    // TimeCreated path matched so far (by local name, as readers find them), and the optional
    // substitutions that could leave out an element of it.
    int path_depth_ = 0;
    bool system_done_ = false;
    bool time_done_ = false;
    bool time_attribute_seen_ = false;
    std::int32_t time_index_ = -1;
    std::vector<Gate> time_gates_;
    // Content substitutions ahead of the path's System or TimeCreated (Program::time_values).
    std::vector<Gate> time_values_;
    // A name on the path carries a prefix: only the reader's namespaces tell what it shows.
    bool time_unsure_ = false;
};

}  // namespace ravelstone::platform::offline::evtx
