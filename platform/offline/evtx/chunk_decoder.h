#pragma once

// Decodes the records of one loaded chunk: template definitions are compiled once per chunk
// and cached by their chunk offset, and each record only has its values formatted into the
// compiled text. Every record decodes independently of the others, in any order.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/offline/evtx/binxml_compiler.h"
#include "platform/offline/evtx/binxml_program.h"
#include "platform/offline/evtx/damage.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx/folded_search.h"
#include "platform/offline/evtx/name_table.h"
#include "platform/offline/evtx/text_buffer.h"
#include "platform/offline/evtx/value_text.h"
#include "platform/offline/evtx/work_budget.h"

namespace ravelstone::platform::offline::evtx {

class ChunkDecoder final {
public:
    ChunkDecoder();

    // Starts on the chunk held by `bytes` (kChunkBytes long; what follows its end offset is
    // never read) and forgets everything cached for the previous one. `where` names the chunk
    // in messages.
    void reset(const std::uint8_t* bytes, std::string where);

    bool render(const RecordInfo& record, std::string& out, std::string& error);
    std::optional<Ticks> time_created(const RecordInfo& record);
    bool build_tree(const RecordInfo& record, TreeSink& sink, bool head_only);
    bool may_hold(const RecordInfo& record, const std::vector<FoldedNeedle>& needles);

    // The memory it holds, roughly: its buffers and caches.
    std::size_t footprint() const;
    // Gives back all the memory it holds beyond a fresh decoder's; the next reset starts over.
    void release();

    // What the records decoded so far have cost: the last one, and the chunk's all together
    // (reading and scanning apart).
    const WorkBudget& budget() const { return budget_; }

private:
    struct Value {
        std::uint32_t offset = 0;  // chunk offset of its bytes
        std::uint32_t size = 0;
        std::uint8_t type = 0;
        // Arrays: how many items, once counted (kUncounted before); for delimited ones
        // (strings, SIDs) also where in item_starts_ their starts are, so that an element
        // repeated over the items reads each item once, and counting happens once per value.
        std::uint32_t items = kUncounted;
        std::uint32_t starts = 0;
    };
    static constexpr std::uint32_t kUncounted = 0xFFFFFFFF;

    // Left uninitialised: an element's frame is written by its element_open before anything
    // inside it reads it.
    struct Frame {
        std::uint32_t item;
        std::uint32_t count;
    };

    // Charges a record's decoding to its chunk's budget when it ends: compiling definitions
    // and walking the structure are work of the chunk like rendering, and a sound chunk comes
    // nowhere near either budget.
    struct Charged {
        ChunkDecoder& decoder;
        ~Charged() {
            decoder.end_record();
            decoder.release_scratch();
        }
    };
    bool render_record(const RecordInfo& record, std::string& out, std::string& error);
    // Scratch buffers that grew past a sound record's needs for the record just decoded give
    // their memory back, so that one hostile record does not keep a reader large.
    void release_scratch();
    // The same for the chunk's caches, as a chunk starts.
    void release_caches();
    // A record whose document is one template instance of an event tree, its values on the
    // stack from `base`; nothing when it is not that. Throws Damage.
    struct EventInstance {
        Program program;
        std::size_t base = 0;
        std::uint32_t count = 0;
    };
    std::optional<EventInstance> event_instance(const RecordInfo& record);
    // The elements of a Binary XML value's document in [pos, end), each program given to `run`
    // (program, first value, value count) until `done()`; false when only rendering can tell.
    template <typename Done, typename Run>
    bool walk_document(std::uint32_t pos, std::uint32_t end, int nesting, Done done, Run run);

    // build_tree's walk of a program's structure and of a Binary XML value's document; false
    // when only rendering can tell. Charged to the record like rendering.
    bool tree_run(const Program& program, std::size_t base, std::uint32_t count, int nesting,
                  TreeSink& sink, bool head_only = false);
    // Whether no element at the top of the document in [pos, end) is a System or a
    // RenderingInfo, as far as compiled structures tell.
    bool tree_document_headless(std::uint32_t pos, std::uint32_t end);
    bool tree_document(std::uint32_t pos, std::uint32_t end, int nesting, TreeSink& sink);
    // may_hold's walk: which needles the texts seen so far hold, and how many pieces of text
    // lie below each open element.
    struct HoldScan {
        static constexpr std::size_t kDepths = 64;
        const std::vector<FoldedNeedle>& needles;
        std::uint64_t all = 0;
        std::uint64_t held = 0;
        std::size_t depth = 0;
        std::uint32_t pieces[kDepths + 1] = {};
        // Whether the element open at depth 2 is EventData, and the one at depth 3 a Data item
        // below it, whose Name names the item and is no value.
        bool in_event_data = false;
        bool in_data_item = false;
    };
    // False when only rendering can tell.
    bool hold_run(const Program& program, std::size_t base, std::uint32_t count, int nesting,
                  HoldScan& scan);
    bool hold_document(std::uint32_t pos, std::uint32_t end, int nesting, HoldScan& scan);
    // Starts a record on the chunk's budget `meter`: Meter::read for reading its time and XML,
    // Meter::scan for walking it for a tree or needles. Throws Damage when that one is spent.
    void start_record(const RecordInfo& record, Meter meter);
    void end_record();
    // Counts `bytes` of text a walk gives a sink or scans: false past the record's output cap.
    // A walk's text counts toward the chunk's scan budget as rendering's toward its reading
    // budget, since a template can repeat one large value any number of times.
    bool walk(std::size_t bytes);
    void document(std::uint32_t pos, std::uint32_t end, int nesting);
    void instance(std::uint32_t& pos, std::uint32_t end, int nesting);
    // The compiled definition that the template instance at `pos` uses; `pos` moves past the
    // instance header and an inline definition.
    Program definition(std::uint32_t& pos, std::uint32_t end);
    // Reads the instance data at `pos` onto the value stack; returns the first value's index.
    std::size_t read_values(std::uint32_t& pos, std::uint32_t end, std::uint32_t& count);
    void run(const Program& program, std::size_t base, std::uint32_t count, int nesting);
    std::uint32_t array_items(Value& value);
    // The program of the template-less element at `pos`, compiled at its first use in the
    // chunk; `pos` moves past it.
    Program plain_element(std::uint32_t& pos, std::uint32_t end);
    void render_item(std::size_t value, std::uint32_t item, Context context);
    // Value `v` (item `item` of an array) as text or attribute value.
    void render_value(std::size_t v, std::uint32_t item, Context context, int nesting);
    void scalar(std::uint8_t type, std::uint32_t offset, std::uint32_t size, Context context);
    std::string describe(const RecordInfo& record, const std::string& what,
                         std::uint32_t offset) const;

    const std::uint8_t* chunk_ = nullptr;
    std::string where_;
    NameTable names_;
    ProgramArena arena_;
    Compiler compiler_;
    std::unordered_map<std::uint32_t, Program> definitions_;
    std::unordered_map<std::uint32_t, Program> plain_elements_;  // by the element's offset
    // Definitions whose bytes are damaged, by offset, with the end they were read to: every
    // record using one fails as the first did without compiling it again. Running out of the
    // budget or the cache is no fault of a definition's and is not kept.
    struct FailedDefinition {
        std::uint32_t end;
        Damage damage;
    };
    std::unordered_map<std::uint32_t, FailedDefinition> failed_definitions_;
    std::vector<Value> values_;
    std::vector<std::uint32_t> item_starts_;  // value offsets of delimited array items
    TextBuffer out_;
    TextBuffer value_text_;       // one value's text, for build_tree
    std::size_t walked_ = 0;      // bytes of text walked for the record so far
    std::size_t walk_limit_ = 0;  // and the most it may walk
    WorkBudget budget_;
    // The record rendered last and what it was granted: rendered again, it is not charged again.
    std::uint32_t last_read_ = kNoOffset;
    WorkBudget::Grant last_grant_;
    std::size_t last_output_limit_ = 0;
    bool last_output_chunk_bound_ = false;
};

}  // namespace ravelstone::platform::offline::evtx
