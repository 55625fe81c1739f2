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
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx/name_table.h"
#include "platform/offline/evtx/text_buffer.h"
#include "platform/offline/evtx/value_text.h"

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

private:
    struct Value {
        std::uint32_t offset = 0;  // chunk offset of its bytes
        std::uint32_t size = 0;
        std::uint8_t type = 0;
        // Delimited arrays (strings, SIDs): where item `cursor_item` starts, so that repeating
        // an element over the items reads the value once.
        std::uint32_t cursor_item = 0;
        std::uint32_t cursor_pos = 0;
    };

    // Left uninitialised: an element's frame is written by its element_open before anything
    // inside it reads it.
    struct Frame {
        std::uint32_t item;
        std::uint32_t count;
    };

    void start_record(const RecordInfo& record);
    void document(std::uint32_t pos, std::uint32_t end, int nesting);
    void instance(std::uint32_t& pos, std::uint32_t end, int nesting);
    // The compiled definition that the template instance at `pos` uses; `pos` moves past the
    // instance header and an inline definition.
    Program definition(std::uint32_t& pos, std::uint32_t end);
    // Reads the instance data at `pos` onto the value stack; returns the first value's index.
    std::size_t read_values(std::uint32_t& pos, std::uint32_t end, std::uint32_t& count);
    void run(const Program& program, std::size_t base, std::uint32_t count, int nesting);
    std::uint32_t array_items(const Value& value);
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
    std::vector<Value> values_;
    TextBuffer out_;
    std::uint64_t steps_ = 0;
    std::uint64_t max_steps_ = 0;
};

}  // namespace ravelstone::platform::offline::evtx
