/*
 * Turns the Binary XML in the records of one event log chunk into XML text, and also reads a
 * record's creation time, feeds its element tree to a sink, or tells whether it may hold given
 * needles. reset binds the chunk first. Each record then starts a budget, and its template
 * definition is found in a cache or compiled into a Program, an index range into the shared
 * arena_. Instance values go on values_, a stack shared by nested documents. Rendering runs the
 * text ops and reports damage in words; the tree walks run the tree ops and leave doubtful cases
 * to rendering.
 */
#include "platform/offline/evtx/chunk_decoder.h"

#include <algorithm>

#include "platform/offline/evtx/byte_order.h"
#include "platform/offline/evtx/damage.h"

namespace ravelstone::platform::offline::evtx {
namespace {

// Offsets in a chunk count from its first byte, so a template definition offset below 512 would
// lie in the header and is rejected.
constexpr std::uint32_t kChunkHeaderBytes = 512;
// Record header before the Binary XML, size copy after it.
constexpr std::uint32_t kRecordHeaderBytes = 24;
// The Binary XML of a record therefore spans offset + 24 to offset + size - 4: for a record of 100
// bytes at 512, that is 536 up to 608.
constexpr std::uint32_t kRecordTrailerBytes = 4;
// Template header before a definition's body: next-in-bucket link, GUID, body size.
constexpr std::uint32_t kDefinitionHeaderBytes = 24;

// Tokens that may stand at the top of a fragment. The third kind, a plain element, is tested in
// place as (token & 0xBF) == 0x01: the mask drops bit 0x40, so 0x01 and 0x41 are both taken.
constexpr std::uint8_t kEndOfFragment = 0x00;
constexpr std::uint8_t kFragmentHeader = 0x0F;
constexpr std::uint8_t kTemplateInstance = 0x0C;

// Real events nest Binary XML values two deep, render to at most four times their record's
// size and take under a hundred program steps. These caps stop crafted ones from multiplying
// work or output; since they grow with the record's size, a chunk's records together never
// cost more than a bounded multiple of the chunk, and the chunk's own budget (work_budget.h)
// bounds that multiple, however small its records.
constexpr int kMaxNesting = 8;
// Ceiling handed to the two text buffers when they are built; start_record sets the limit for a
// single record on top of it.
constexpr std::size_t kMaxOutput = std::size_t{4} << 20;
constexpr std::size_t kOutputBase = std::size_t{64} << 10;
constexpr std::size_t kOutputPerRecordByte = 16;
// Steps asked for per record, mostly spent one per op, token or value: a record of 1000 bytes asks
// for 8192 + 2 * 1000 = 10192.
constexpr std::uint64_t kWorkBase = 8192;
constexpr std::uint64_t kWorkPerRecordByte = 2;
// Scratch memory kept from one record to the next, and for a chunk's caches from one chunk to
// the next: sound records and chunks need a small part of it, crafted ones may grow buffers to
// many MiB, which are given back after them.
constexpr std::size_t kKeptScratch = std::size_t{256} << 10;
// Compared with each cache on its own, not with their sum.
constexpr std::size_t kKeptCaches = std::size_t{1} << 20;
// Counting the items of a delimited array reads every byte of it: one unit per this many.
constexpr std::uint64_t kArrayBytesPerStep = 16;

// The most a record may render of its own.
std::size_t output_cap(const RecordInfo& record) {
    // A record of 1000 bytes may render 65536 + 16 * 1000 = 81536 bytes. The base lets a small
    // record use a large template that an earlier record stored.
    return kOutputBase + kOutputPerRecordByte * record.size;
}

// clear() keeps a container's capacity, so the storage is given back by swapping with an empty
// temporary, which frees it at the end of the statement. The contents go with it, so call this
// only when they are no longer needed.
template <typename T>
void release_storage_above(T& buffer, std::size_t keep) {
    if (buffer.capacity() * sizeof(buffer[0]) > keep) {
        T().swap(buffer);
    }
}

// The same for hash maps, whose memory can only be estimated: one pointer per bucket, plus two
// pointers of overhead per entry. A cleared map keeps its buckets, so the bucket count is what
// still shows after a chunk that filled it.
template <typename Map>
void release_map_above(Map& map, std::size_t keep) {
    if (map.bucket_count() * sizeof(void*) +
            map.size() * (sizeof(typename Map::value_type) + 2 * sizeof(void*)) >
        keep) {
        Map().swap(map);
    }
}

// Counts capacity rather than size, so that an arena just cleared still shows the memory it holds
// on to.
std::size_t arena_footprint(const ProgramArena& arena) {
    return arena.ops.capacity() * sizeof(Op) + arena.text.capacity() +
           arena.gates.capacity() * sizeof(Gate) + arena.tree_ops.capacity() * sizeof(TreeOp) +
           arena.tree_text.capacity();
}

// Chooses the wording of scalar's failure and nothing else; whether a value can be formatted is
// decided by append_scalar.
bool is_known_type(std::uint8_t type) {
    return type == kString || type == kAnsiString || type == kBinary || type == kSid ||
           fixed_item_size(type, 8) != 0;
}

}  // namespace

// The compiler has no chunk yet, so reset must run before the first record. It compiles into this
// object's own arena_, which run and the tree walks then read through the index ranges of a
// Program.
ChunkDecoder::ChunkDecoder()
    : compiler_(nullptr, names_, arena_, budget_), out_(kMaxOutput), value_text_(kMaxOutput) {}

// Keeps the pointer, not a copy: the chunk's bytes must outlive the decoding of its records. The
// caches are keyed by chunk offset, so they mean nothing for another chunk and have to be emptied
// here.
void ChunkDecoder::reset(const std::uint8_t* bytes, std::string where) {
    chunk_ = bytes;
    compiler_.set_chunk(bytes);
    where_ = std::move(where);
    names_.clear();
    arena_.clear();
    definitions_.clear();
    failed_definitions_.clear();
    plain_elements_.clear();
    values_.clear();
    item_starts_.clear();
    last_read_ = kNoOffset;
    // Must follow the clearing above: replacing arena_ while definitions_ or plain_elements_ still
    // held programs would leave their index ranges pointing at nothing.
    release_caches();
    budget_.start_chunk();
}

// Frees only what has outgrown its limit, so that ordinary chunks reuse the same memory without
// allocating it again.
void ChunkDecoder::release_caches() {
    if (arena_footprint(arena_) > kKeptCaches) {
        arena_ = ProgramArena();
    }
    if (names_.footprint() > kKeptCaches) {
        names_ = NameTable();
    }
    release_map_above(definitions_, kKeptCaches);
    release_map_above(plain_elements_, kKeptCaches);
    release_storage_above(values_, kKeptScratch);
    release_storage_above(item_starts_, kKeptScratch);
}

// Leaves out_ alone, because its text must first be copied to the caller; render releases that
// buffer itself.
void ChunkDecoder::release_scratch() {
    value_text_.release_above(kKeptScratch);
    compiler_.release_above(kKeptScratch);
}

// An estimate: map entries are counted by their Program alone, without keys, nodes or buckets.
std::size_t ChunkDecoder::footprint() const {
    return arena_footprint(arena_) + names_.footprint() + out_.capacity() + value_text_.capacity() +
           values_.capacity() * sizeof(Value) + item_starts_.capacity() * sizeof(std::uint32_t) +
           (definitions_.size() + plain_elements_.size()) * sizeof(Program);
}

// Gives memory back whatever its size, unlike release_caches. chunk_ is null afterwards, so reset
// has to come before the next record.
void ChunkDecoder::release() {
    arena_ = ProgramArena();
    names_ = NameTable();
    decltype(definitions_)().swap(definitions_);
    decltype(plain_elements_)().swap(plain_elements_);
    decltype(values_)().swap(values_);
    decltype(item_starts_)().swap(item_starts_);
    out_.release_above(0);
    value_text_.release_above(0);
    compiler_.release_above(0);
    chunk_ = nullptr;
    last_read_ = kNoOffset;
}

// Prepares shared state for one record: empties the output and the value stack, restarts the
// caches if they are crowded, then sets the limits. A read writes to out_ and gets its limit
// there; a scan writes no text and gets the same kind of limit as walk_limit_. The limit of the
// other mode stays 0.
void ChunkDecoder::start_record(const RecordInfo& record, Meter meter) {
    walked_ = 0;
    walk_limit_ = 0;
    out_.clear(0);
    values_.clear();
    item_starts_.clear();
    // A record read again right after its rendering gets the grant and output limit saved then,
    // not what the chunk's budget has left by now, so the outcome can be the same. render_record
    // saves them, so time_created after a render of the same record also comes this way.
    if (meter == Meter::read && record.offset == last_read_) {
        // The caches stay as they were: the record finds what it compiled the first time.
        budget_.start_again(last_grant_);
        out_.clear(last_output_limit_);
        return;
    }
    // Forgotten here and set again by render_record once this function has returned; time_created
    // never sets it, so a first render after it starts with a fresh grant.
    if (meter == Meter::read) {
        last_read_ = kNoOffset;  // its time, or another record
    }
    // Above 131072 ops or 4 MiB of text. The arena and the maps must go together, since cached
    // programs are index ranges into the arena. Between records no program is running, so nothing
    // still refers to them.
    if (names_.crowded() || arena_.ops.size() > kMaxArenaOps / 2 ||
        arena_.text.size() > kMaxArenaText / 2) {
        names_.clear();
        arena_.clear();
        definitions_.clear();
        failed_definitions_.clear();
        plain_elements_.clear();
    }
    // Asks for work by record size; output_limit below may then cut the record's own cap to what
    // the budget allows.
    budget_.start_record(kWorkBase + kWorkPerRecordByte * record.size, meter);
    // Rendering and walking draw on the budget just started.
    const std::size_t limit = budget_.output_limit(output_cap(record));
    if (meter == Meter::read) {
        out_.clear(limit);
    } else {
        walk_limit_ = limit;
    }
}

// One of the two terms is zero: a read has a walk limit of 0, and a scan leaves out_ empty. The
// sum is therefore the text the record produced or looked through, whichever mode it ran in.
void ChunkDecoder::end_record() {
    budget_.end_record(out_.size() + walked_);
}

// Counts text that a tree walk passes on or searches, as rendering would count its output. walked_
// never exceeds walk_limit_, so the subtraction cannot wrap, while adding first could. With a
// limit of 100 and 90 walked, 10 more are accepted and 11 are refused, leaving the count at 90.
bool ChunkDecoder::walk(std::size_t bytes) {
    if (bytes > walk_limit_ - walked_) {
        return false;
    }
    walked_ += bytes;
    return true;
}

// Wraps render_record so that the buffers are trimmed after every return, failed or not. By then
// the text has already been appended to the caller's string.
bool ChunkDecoder::render(const RecordInfo& record, std::string& out, std::string& error) {
    const bool rendered = render_record(record, out, error);
    out_.release_above(kKeptScratch);
    release_scratch();
    return rendered;
}

// Renders into out_ and appends to the caller's string only at the end, so a failed record leaves
// `out` as it was. Damage thrown at any depth below ends here, and every path calls end_record
// exactly once.
bool ChunkDecoder::render_record(const RecordInfo& record, std::string& out, std::string& error) {
    const std::uint32_t begin = record.offset + kRecordHeaderBytes;
    try {
        // Has to be read before start_record, which forgets last_read_ when this is another
        // record.
        const bool again = record.offset == last_read_;
        start_record(record, Meter::read);
        if (!again) {
            // Saved after the budget is started and before any of it is spent: this is what
            // start_record hands out if the same record is read again.
            last_read_ = record.offset;
            last_grant_ = budget_.grant();
            last_output_limit_ = budget_.output_limit(output_cap(record));
            last_output_chunk_bound_ = budget_.output_chunk_bound(output_cap(record));
        }
        document(begin, record.offset + record.size - kRecordTrailerBytes, 0);
        // Reached, for example, by a fragment header followed directly by the end token: sound
        // tokens, but no event.
        if (out_.size() == 0) {
            fail(begin, "the record holds no element");
        }
    } catch (const Damage& damage) {
        // The output ran into its limit, and that limit came from the chunk's budget, not from the
        // record's own cap: the message then speaks of the chunk and names no offset. Comparing
        // last_read_ makes sure the saved flag belongs to this record, in case start_record threw
        // before it was stored.
        if (out_.refused() && last_read_ == record.offset && last_output_chunk_bound_) {
            budget_.close_chunk_output();
            end_record();
            error = describe(record, WorkBudget::chunk_message(), kNoOffset);
            return false;
        }
        end_record();
        error = describe(record, damage.what, damage.offset);
        return false;
    }
    end_record();
    out.append(out_.data(), out_.size());
    return true;
}

// Finds the time value through the template's time_index without rendering anything. nullopt means
// that this shortcut cannot tell, not that the record has no time; damage is reported the same
// way. The record must have at least 28 bytes, as the unsigned differences below rely on its end
// lying past its header.
std::optional<Ticks> ChunkDecoder::time_created(const RecordInfo& record) {
    try {
        start_record(record, Meter::read);
        const Charged charged{*this};
        std::uint32_t pos = record.offset + kRecordHeaderBytes;
        const std::uint32_t end = record.offset + record.size - kRecordTrailerBytes;
        if (end - pos >= 4 && chunk_[pos] == kFragmentHeader) {
            pos += 4;
        }
        if (pos >= end || chunk_[pos] != kTemplateInstance) {
            return std::nullopt;
        }
        // Moves pos past the instance header, and past the definition if it is inline, to the
        // value count.
        const Program program = definition(pos, end);
        if (program.time_index < 0 || end - pos < 4) {
            return std::nullopt;
        }
        const std::uint32_t count = le32(chunk_ + pos);
        pos += 4;
        const auto index = static_cast<std::uint32_t>(program.time_index);
        // Dividing instead of multiplying count by 4 keeps a huge count from wrapping. After this
        // test all descriptors lie inside the record, so the loops below can read them without
        // further checks.
        if (count > (end - pos) / 4 || index >= count) {
            return std::nullopt;
        }
        for (std::uint32_t g = 0; g < program.time_gate_count; ++g) {
            // A descriptor takes 4 bytes: a 16-bit size, then the type in its third byte. The type
            // of value 3 is thus at pos + 14.
            const std::uint16_t gate = arena_.gates[program.time_gates + g].index;
            if (gate >= count || chunk_[pos + 4 * gate + 2] == kNull) {
                return std::nullopt;  // rendering would leave TimeCreated out
            }
        }
        const std::uint32_t ahead = program.time_gates + program.time_gate_count;
        for (std::uint32_t g = 0; g < program.time_value_count; ++g) {
            const std::uint16_t value = arena_.gates[ahead + g].index;
            // The array flag is masked off so that an array of documents is turned away as well.
            if (value >= count || (chunk_[pos + 4 * value + 2] & ~kArrayFlag) == kBinXml) {
                return std::nullopt;  // a document ahead may show a time of its own
            }
        }
        // Values lie back to back after the descriptors, so the sizes before one give its place.
        // With 5 values, the first two of 8 and 2 bytes, value 2 starts at pos + 20 + 10.
        std::uint32_t data = pos + 4 * count;
        for (std::uint32_t k = 0; k < index; ++k) {
            data += le16(chunk_ + pos + 4 * k);
        }
        const std::uint32_t size = le16(chunk_ + pos + 4 * index);
        const std::uint8_t type = chunk_[pos + 4 * index + 2];
        // data is tested first: only when it is not past the end is end - data a true distance.
        if (data > end || size > end - data) {
            return std::nullopt;
        }
        // The type is compared whole, so an array of times, which carries the array flag, matches
        // neither case and gives nullopt.
        if (type == kFileTime && size == 8) {
            return filetime_ticks(le64(chunk_ + data));
        }
        if (type == kSysTime && size == 16) {
            return systemtime_ticks(chunk_ + data);
        }
        return std::nullopt;
    } catch (const Damage&) {
        return std::nullopt;
    }
}

// Reads the record's single template instance for the tree walks; start_record must have run,
// since this spends budget and may compile. The values stay on values_ from `base` on for the
// caller's walk, and the next start_record clears them. Damage passes through to the caller.
std::optional<ChunkDecoder::EventInstance> ChunkDecoder::event_instance(const RecordInfo& record) {
    std::uint32_t pos = record.offset + kRecordHeaderBytes;
    const std::uint32_t end = record.offset + record.size - kRecordTrailerBytes;
    if (end - pos >= 4 && chunk_[pos] == kFragmentHeader) {
        pos += 4;
    }
    if (pos >= end || chunk_[pos] != kTemplateInstance) {
        return std::nullopt;
    }
    EventInstance instance;
    instance.program = definition(pos, end);
    if (instance.program.tree != TreeKind::event) {
        return std::nullopt;
    }
    instance.base = read_values(pos, end, instance.count);
    // The instance must be the whole document.
    if (pos < end && chunk_[pos] != kEndOfFragment) {
        return std::nullopt;
    }
    return instance;
}

// On false the sink may already hold part of a tree, which the caller must discard. A sink that
// reports itself full ends the walk early, and that still counts as success. The short walk over
// System is taken only for templates whose program has head_alone.
bool ChunkDecoder::build_tree(const RecordInfo& record, TreeSink& sink, bool head_only) {
    try {
        start_record(record, Meter::scan);
        const Charged charged{*this};
        const std::optional<EventInstance> instance = event_instance(record);
        return instance && tree_run(instance->program, instance->base, instance->count, 0, sink,
                                    head_only && instance->program.head_alone);
    } catch (const Damage&) {
        return false;
    }
}

// A filter ahead of costlier work: false is a firm answer that at least one needle is missing,
// while true may only mean that the scan could not tell. Anything unusual, damage included, must
// therefore answer true, or matching records would be lost.
bool ChunkDecoder::may_hold(const RecordInfo& record, const std::vector<FoldedNeedle>& needles) {
    if (needles.empty() || needles.size() > 64) {
        return true;  // none to look for, or more than a mask of them tells
    }
    try {
        start_record(record, Meter::scan);
        const Charged charged{*this};
        const std::optional<EventInstance> instance = event_instance(record);
        if (!instance) {
            return true;
        }
        HoldScan scan{needles};
        // One bit per needle: three needles give (1 << 3) - 1 = 7. Shifting a 64-bit number by 64
        // is undefined in C++, hence the separate case.
        scan.all =
            needles.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << needles.size()) - 1;
        return !hold_run(instance->program, instance->base, instance->count, 0, scan) ||
               scan.held == scan.all;
    } catch (const Damage&) {
        return true;
    }
}

// Walks the tokens of a nested document for both tree walks, as `document` does for rendering, but
// answers false where that would fail or where a program has no plain structure. `run` handles one
// element or instance; `done` lets the walk stop early, which counts as success.
template <typename Done, typename Run>
bool ChunkDecoder::walk_document(std::uint32_t pos, std::uint32_t end, int nesting, Done done,
                                 Run run) {
    if (nesting > kMaxNesting) {
        return false;
    }
    while (pos < end && !done()) {
        budget_.charge(1);
        const std::uint8_t token = chunk_[pos];
        if (token == kEndOfFragment) {
            return true;
        }
        if (token == kFragmentHeader) {
            if (end - pos < 4) {
                return false;
            }
            pos += 4;
        } else if (token == kTemplateInstance) {
            const Program program = definition(pos, end);
            if (program.tree != TreeKind::plain) {
                return false;
            }
            std::uint32_t count = 0;
            // Values and item starts are stacks: what this instance pushes is popped again after
            // its run, so the enclosing instance finds its own values at the same indices. If
            // Damage is thrown in between, start_record clears them for the next record.
            const std::size_t starts = item_starts_.size();
            const std::size_t base = read_values(pos, end, count);
            const bool walked = run(program, base, count);
            values_.resize(base);
            item_starts_.resize(starts);
            if (!walked) {
                return false;
            }
        } else if ((token & 0xBF) == 0x01) {
            // An element outside a template has no values, so it runs with a count of 0, and an op
            // that wants one makes the walk give up.
            const Program program = plain_element(pos, end);
            if (program.tree != TreeKind::plain || !run(program, values_.size(), 0)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Shares `scan` with the enclosing run, so depth and piece counts go on from the element that
// holds the value: the root of a document placed in EventData is at depth 3.
bool ChunkDecoder::hold_document(std::uint32_t pos, std::uint32_t end, int nesting,
                                 HoldScan& scan) {
    return walk_document(
        pos, end, nesting, [&] { return scan.held == scan.all; },
        [&](const Program& program, std::size_t base, std::uint32_t count) {
            return hold_run(program, base, count, nesting, scan);
        });
}

// Searches the texts and attributes of one program for the needles still missing; false means it
// cannot tell. Gates are not looked at, so text of an element that rendering would omit is
// searched too. That can only produce a needless "may hold", never a wrong "does not".
bool ChunkDecoder::hold_run(const Program& program, std::size_t base, std::uint32_t count,
                            int nesting, HoldScan& scan) {
    budget_.charge(1 + count + (program.tree_end - program.tree_begin));
    // Whatever is not a definite no counts as held, which errs towards rendering the record.
    // Needles already found are skipped.
    const auto look = [&](const auto& holds) {
        for (std::size_t j = 0; j < scan.needles.size(); ++j) {
            if ((scan.held >> j & 1) == 0 && holds(scan.needles[j]) != Holds::no) {
                scan.held |= std::uint64_t{1} << j;
            }
        }
    };
    for (std::uint32_t i = program.tree_begin; i < program.tree_end && scan.held != scan.all; ++i) {
        // By value: a nested document may compile definitions and grow the arena.
        const TreeOp op = arena_.tree_ops[i];
        if (op.kind == TreeOpKind::open) {
            // Depth 1 is the root, 2 its children, 3 the items. The bound keeps the index into
            // `pieces` in range, also when nested documents add their levels.
            if (++scan.depth > HoldScan::kDepths) {
                return false;
            }
            scan.pieces[scan.depth] = 0;
            const std::string_view name = std::string_view(arena_.tree_text).substr(op.a, op.b);
            // Remembers where the scan stands, because the Name attribute of a Data element
            // directly in EventData is not searched further down.
            if (scan.depth == 2) {
                scan.in_event_data = name == "EventData";
            } else if (scan.depth == 3) {
                scan.in_data_item = scan.in_event_data && name == "Data";
            }
            if (scan.depth == 2 && name != "EventData" && name != "UserData") {
                // No data item lies below any other child of the root (System above all).
                for (int open = 1; open > 0 && ++i < program.tree_end;) {
                    const TreeOpKind kind = arena_.tree_ops[i].kind;
                    open += kind == TreeOpKind::open ? 1 : kind == TreeOpKind::close ? -1 : 0;
                }
                if (i >= program.tree_end) {
                    return false;
                }
                --scan.depth;
            }
            continue;
        }
        if (op.kind == TreeOpKind::close) {
            // Items sit at depth 3 (root, EventData or UserData, item) and below: one whose
            // text joins several pieces could hold a needle that no piece holds.
            if (scan.depth == 0 || (scan.depth >= 3 && scan.pieces[scan.depth] > 1)) {
                return false;
            }
            // The text of an element includes that of its children, so their pieces count for the
            // parent. An item with one text of its own and a child with one text reaches 2 and is
            // given up at its close; EventData itself, at depth 2, may gather as many as it likes.
            scan.pieces[scan.depth - 1] += scan.pieces[scan.depth];
            --scan.depth;
            continue;
        }
        // Attributes of EventData, UserData and what lies below them are items of their own,
        // each of one piece; the root's are none.
        const bool attribute = op.kind == TreeOpKind::attribute && scan.depth >= 2;
        if ((op.kind != TreeOpKind::text && !attribute) || scan.depth == 0 ||
            (attribute && scan.depth == 3 && scan.in_data_item &&
             std::string_view(arena_.tree_text).substr(op.a, op.b) == "Name")) {
            continue;
        }
        if ((op.flags & kSubstituted) == 0) {
            scan.pieces[scan.depth] += attribute ? 0 : 1;
            if (!walk(op.d)) {
                return false;
            }
            const std::string_view text = std::string_view(arena_.tree_text).substr(op.c, op.d);
            look([&](const FoldedNeedle& n) { return n.in(text); });
            continue;
        }
        if (op.index >= count) {
            return false;
        }
        // Copied, because a nested document pushes onto values_ and may move its storage.
        const Value value = values_[base + op.index];
        if (value.type == kNull) {
            continue;
        }
        if ((value.type & kArrayFlag) != 0) {
            return false;
        }
        if (value.type == kBinXml) {
            if (attribute) {
                return false;  // the renderer's to tell
            }
            // Its elements are the children of the element open here.
            const std::size_t depth = scan.depth;
            if (!hold_document(value.offset, value.offset + value.size, nesting + 1, scan)) {
                return false;
            }
            // After a full pass the nested document must have closed what it opened. A scan that
            // stopped early because every needle was found may rightly be left deeper.
            if (scan.held != scan.all && scan.depth != depth) {
                return false;
            }
            continue;
        }
        scan.pieces[scan.depth] += attribute ? 0 : 1;
        const std::uint8_t* bytes = chunk_ + value.offset;
        // Strings are searched where they lie in the chunk, without conversion; other types have
        // no text until they are formatted, so they go through value_text_.
        if (value.type != kString && value.type != kAnsiString) {
            value_text_.clear();
            if (!append_scalar(value_text_, value.type, bytes, value.size, Context::raw)) {
                return false;
            }
        }
        // A value repeated all over a template is scanned each time: bounded as rendering is,
        // by its text as the tree has it (never more than rendering writes).
        const std::size_t size =
            value.type == kString       ? utf16_text_size(bytes, value.size / 2, Context::raw)
            : value.type == kAnsiString ? ansi_text_size(bytes, value.size, Context::raw)
                                        : value_text_.size();
        // Charged before the search, so a value over the limit is refused without being scanned.
        if (!walk(size)) {
            return false;
        }
        if (value.type == kString) {
            look([&](const FoldedNeedle& n) { return n.in_utf16(bytes, value.size / 2); });
        } else if (value.type == kAnsiString) {
            const std::string_view text(reinterpret_cast<const char*>(bytes), value.size);
            look([&](const FoldedNeedle& n) { return n.in(text); });
        } else {
            const std::string_view text(value_text_.data(), value_text_.size());
            look([&](const FoldedNeedle& n) { return n.in(text); });
        }
    }
    return true;
}

// Tells whether a document has neither System nor RenderingInfo among its top elements; false also
// covers what cannot be told. Names further down do not matter, so it looks at the first tree op
// of each program and does not descend into values.
bool ChunkDecoder::tree_document_headless(std::uint32_t pos, std::uint32_t end) {
    while (pos < end) {
        budget_.charge(1);
        const std::uint8_t token = chunk_[pos];
        Program program;
        if (token == kEndOfFragment) {
            return true;
        }
        if (token == kFragmentHeader) {
            if (end - pos < 4) {
                return false;
            }
            pos += 4;
            continue;
        }
        if (token == kTemplateInstance) {
            program = definition(pos, end);
            std::uint32_t count = 0;
            const std::size_t starts = item_starts_.size();
            // Read only to move pos to the next token; the values are popped at once.
            const std::size_t base = read_values(pos, end, count);
            values_.resize(base);
            item_starts_.resize(starts);
        } else if ((token & 0xBF) == 0x01) {
            program = plain_element(pos, end);
        } else {
            return false;
        }
        // The empty range is refused because the first op is read just below.
        if (program.tree != TreeKind::plain || program.tree_begin == program.tree_end) {
            return false;
        }
        const TreeOp& root = arena_.tree_ops[program.tree_begin];
        const std::string_view name = std::string_view(arena_.tree_text).substr(root.a, root.b);
        if (name == "System" || name == "RenderingInfo") {
            return false;
        }
    }
    return true;
}

bool ChunkDecoder::tree_document(std::uint32_t pos, std::uint32_t end, int nesting,
                                 TreeSink& sink) {
    return walk_document(
        pos, end, nesting, [&] { return sink.full(); },
        [&](const Program& program, std::size_t base, std::uint32_t count) {
            return tree_run(program, base, count, nesting, sink);
        });
}

// The counterpart of `run` for the tree ops: sends elements, attributes and texts to the sink
// instead of writing XML. It answers false wherever the tree might differ from what a reader would
// get from the rendered text, and rendering then has to do the work.
bool ChunkDecoder::tree_run(const Program& program, std::size_t base, std::uint32_t count,
                            int nesting, TreeSink& sink, bool head_only) {
    budget_.charge(1 + count + (program.tree_end - program.tree_begin));
    for (std::size_t v = base; v < base + count; ++v) {
        if ((values_[v].type & kArrayFlag) != 0) {
            return false;  // elements repeated over the items: the renderer's
        }
    }
    // The text of value `index` as a reader reads it back from the rendering (which escapes
    // it), when that is so for certain. Only strings can hold what it may not be.
    std::string_view text;
    // Formats into value_text_ and points `text` at it, so the view holds only until the next call
    // or a nested document reuses the buffer. The callers below test this result before they use
    // text.size(). NULL succeeds with an empty text.
    const auto value_text = [&](std::uint16_t index) {
        const Value& value = values_[base + index];
        value_text_.clear();
        if (value.type != kNull && !append_scalar(value_text_, value.type, chunk_ + value.offset,
                                                  value.size, Context::raw)) {
            return false;
        }
        text = std::string_view(value_text_.data(), value_text_.size());
        return (value.type != kString && value.type != kAnsiString) ||
               taken_as_is(text, Context::raw);
    };
    for (std::uint32_t i = program.tree_begin; i < program.tree_end && !sink.full(); ++i) {
        // By value: a nested document may compile definitions and grow the arena.
        const TreeOp op = arena_.tree_ops[i];
        // Builds its view afresh from tree_text at each use, since a nested document may have
        // moved that storage.
        const auto string = [&](std::uint32_t at, std::uint32_t length) {
            return std::string_view(arena_.tree_text).substr(at, length);
        };
        // Leaves out open, whose index is a depth and not a value.
        if (op.kind != TreeOpKind::open && op.kind != TreeOpKind::close &&
            (op.flags & kSubstituted) != 0 && op.index >= count) {
            return false;
        }
        switch (op.kind) {
            case TreeOpKind::open: {
                bool omit = false;
                for (std::uint32_t g = op.c; g < op.c + op.d; ++g) {
                    const Gate gate = arena_.gates[g];
                    if (gate.index >= count) {
                        return false;
                    }
                    // Of the flag pairs only plain kOptional omits: 0x1 matches, while 0x3, an
                    // optional value in an attribute, and 0x0 do not.
                    omit = omit || (values_[base + gate.index].type == kNull &&
                                    (gate.flags & (kOptional | kInAttribute)) == kOptional);
                }
                // As rendering has it: a NULL optional value in its content leaves the element
                // out, but never the record's root.
                if (omit && (nesting > 0 || op.index > 0)) {
                    // Stops on the matching close, as in hold_run. The sink was not told of the
                    // open, so it must not see that close either.
                    for (int open = 1; open > 0 && ++i < program.tree_end;) {
                        const TreeOpKind kind = arena_.tree_ops[i].kind;
                        open += kind == TreeOpKind::open ? 1 : kind == TreeOpKind::close ? -1 : 0;
                    }
                    break;
                }
                if (!walk(op.b)) {
                    return false;
                }
                sink.open(string(op.a, op.b));
                break;
            }
            case TreeOpKind::close:
                sink.close();
                if (head_only && i == program.head_close) {
                    // Nothing after System is wanted, unless a value in the root's content
                    // could be another System or a RenderingInfo: then the whole is walked.
                    bool headless = true;
                    // Only values standing directly in the root's content can add root children,
                    // so the loop picks texts with both flags set, 0x4 | 0x8. Values that are not
                    // documents add no elements and do no harm.
                    for (std::uint32_t j = i + 1; headless && j < program.tree_end; ++j) {
                        // A copy, because tree_document_headless may compile definitions and grow
                        // tree_ops.
                        const TreeOp later = arena_.tree_ops[j];
                        if (later.kind != TreeOpKind::text ||
                            (later.flags & (kSubstituted | kRootContent)) !=
                                (kSubstituted | kRootContent)) {
                            continue;
                        }
                        if (later.index >= count) {
                            return false;
                        }
                        const Value value = values_[base + later.index];
                        headless = value.type != kBinXml ||
                                   tree_document_headless(value.offset, value.offset + value.size);
                    }
                    if (headless) {
                        // The walk ends before the root's own close op, so the sink gets it here
                        // to leave the tree balanced.
                        sink.close();  // the root
                        return true;
                    }
                    // From here on the rest of the program is walked as usual; what the check
                    // compiled is cached and will be found again.
                    head_only = false;
                }
                break;
            case TreeOpKind::attribute:
                if ((op.flags & kSubstituted) == 0) {
                    // Widened before adding, so two 32-bit lengths cannot wrap.
                    if (!walk(std::size_t{op.b} + op.d)) {
                        return false;
                    }
                    sink.attribute(string(op.a, op.b), string(op.c, op.d));
                } else if (values_[base + op.index].type == kBinXml || !value_text(op.index) ||
                           !walk(op.b + text.size())) {
                    // Rendering fails on a document in an attribute, so the record is left to it
                    // to report.
                    return false;
                } else if (!text.empty()) {  // NULL or empty: left out
                    sink.attribute(string(op.a, op.b), text);
                }
                break;
            case TreeOpKind::text:
                if ((op.flags & kSubstituted) == 0) {
                    if (!walk(op.d)) {
                        return false;
                    }
                    sink.text(string(op.c, op.d));
                } else if (values_[base + op.index].type == kBinXml) {
                    const Value value = values_[base + op.index];
                    if (!tree_document(value.offset, value.offset + value.size, nesting + 1,
                                       sink)) {
                        return false;
                    }
                } else if (!value_text(op.index) || !walk(text.size())) {
                    return false;
                } else if (!text.empty()) {
                    sink.text(text);
                }
                break;
        }
    }
    return true;
}

// Renders a fragment, the record's own at nesting 0 or that of a value one level deeper. Reaching
// `end` without an end token is accepted, and whatever follows an end token is ignored. fail
// throws Damage, which unwinds to render_record.
void ChunkDecoder::document(std::uint32_t pos, std::uint32_t end, int nesting) {
    if (nesting > kMaxNesting) {
        fail(pos, "Binary XML values nested deeper than " + std::to_string(kMaxNesting));
    }
    while (pos < end) {
        // Charged per token, so that a run of bare fragment headers, which renders nothing, also
        // uses up budget.
        budget_.charge(1);
        const std::uint8_t token = chunk_[pos];
        if (token == kEndOfFragment) {
            return;
        }
        if (token == kFragmentHeader) {
            if (end - pos < 4) {
                fail(pos, "fragment header runs past its structure");
            }
            pos += 4;
        } else if (token == kTemplateInstance) {
            instance(pos, end, nesting);
        } else if ((token & 0xBF) == 0x01) {
            // The base is one past the last value, but with a count of 0 `run` fails before it
            // would read there.
            run(plain_element(pos, end), values_.size(), 0, nesting);
        } else {
            fail(pos, "unknown token " + hex(token) + " in a fragment");
        }
    }
}

// Definition, values and run must come in this order: each of the first two moves pos to where the
// next part begins. The stacks are then cut back to their old sizes, so nested instances leave no
// trace.
void ChunkDecoder::instance(std::uint32_t& pos, std::uint32_t end, int nesting) {
    const Program program = definition(pos, end);
    std::uint32_t count = 0;
    const std::size_t starts = item_starts_.size();
    const std::size_t base = read_values(pos, end, count);
    run(program, base, count, nesting);
    values_.resize(base);
    item_starts_.resize(starts);
}

// Compiled once per offset and then found again, for instance when a repeated element renders the
// same value many times. The cached program is used only if it ends within this caller's limit;
// otherwise the element is compiled anew against the tighter one.
Program ChunkDecoder::plain_element(std::uint32_t& pos, std::uint32_t end) {
    const std::uint32_t at = pos;
    const auto found = plain_elements_.find(at);
    if (found != plain_elements_.end() && found->second.end <= end) {
        pos = found->second.end;
        return found->second;
    }
    Program program = compiler_.compile(pos, end, false);
    program.end = pos;
    plain_elements_[at] = program;
    return program;
}

// Resolves the definition an instance refers to and moves pos past the reference. The offset field
// is 6 bytes into the instance. With the token at 0x600, the field is at 0x606: offset 0x60A means
// that the definition follows inline, and otherwise it must be from 0x200 up to 0x605. Looking
// only backwards keeps a definition from containing its own use.
Program ChunkDecoder::definition(std::uint32_t& pos, std::uint32_t end) {
    if (end - pos < 10) {
        fail(pos, "template instance runs past its structure");
    }
    const std::uint32_t field = pos + 6;
    const std::uint32_t offset = le32(chunk_ + field);
    pos += 10;
    const bool is_inline = offset == pos;
    if (!is_inline && (offset < kChunkHeaderBytes || offset >= field)) {
        fail(field, "template definition offset " + hex(offset) +
                        (offset == field  ? " refers to itself"
                         : offset > field ? " points forward"
                                          : " points into the chunk header"));
    }
    // A stored definition lies wholly before the instance that uses it.
    const std::uint32_t limit = is_inline ? end : field;
    // Both this difference and the one below stay non-negative: an inline offset equals pos,
    // within `end`, and a stored one is below `field`.
    if (limit - offset < kDefinitionHeaderBytes) {
        fail(field, "template definition at " + hex(offset) + " runs past its structure");
    }
    // The body size follows the 4-byte link and the 16-byte GUID.
    const std::uint32_t size = le32(chunk_ + offset + 20);
    if (size > limit - offset - kDefinitionHeaderBytes) {
        fail(field, "template definition at " + hex(offset) + " has a bad size (" +
                        std::to_string(size) + ")");
    }
    const std::uint32_t body_end = offset + kDefinitionHeaderBytes + size;
    // Done before the cache lookup, because an inline definition takes up room in this instance
    // whether or not it was compiled before; the values start after it.
    if (is_inline) {
        pos = body_end;
    }
    const auto found = definitions_.find(offset);
    if (found != definitions_.end() && found->second.end == body_end) {
        return found->second;
    }
    const auto failed = failed_definitions_.find(offset);
    // The same failure is thrown again without compiling, so many records that share a damaged
    // template do not each pay for it.
    if (failed != failed_definitions_.end() && failed->second.end == body_end) {
        throw failed->second.damage;
    }
    std::uint32_t body = offset + kDefinitionHeaderBytes;
    if (body_end - body >= 4 && chunk_[body] == kFragmentHeader) {
        body += 4;
    }
    Program program;
    try {
        program = compiler_.compile(body, body_end, true);
    } catch (const Damage& damage) {
        // Damage without an offset names no place in the definition, so it is not held against it:
        // the next record to use it tries again.
        if (damage.offset != kNoOffset) {
            failed_definitions_[offset] = FailedDefinition{body_end, damage};
        }
        throw;
    }
    // `end` has to be set before the program is stored, since the lookup above compares it.
    program.end = body_end;
    definitions_[offset] = program;
    return program;
}

// Pushes one entry per value, holding its offset and size in the chunk, not its bytes. Returns the
// index of the first and leaves pos after the last; the caller must cut values_ back to that
// index.
std::size_t ChunkDecoder::read_values(std::uint32_t& pos, std::uint32_t end, std::uint32_t& count) {
    if (end - pos < 4) {
        fail(pos, "template values run past their structure");
    }
    count = le32(chunk_ + pos);
    pos += 4;
    // Bounds count before it is multiplied or used to size the vector: with 40 bytes left, 10
    // values are the most, even if each is empty.
    if (count > (end - pos) / 4) {
        fail(pos - 4, "template instance declares " + std::to_string(count) + " values in " +
                          std::to_string(end - pos) + " bytes");
    }
    budget_.charge(1 + count);
    std::uint32_t data = pos + 4 * count;
    const std::size_t base = values_.size();
    values_.resize(base + count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint8_t* descriptor = chunk_ + pos + 4 * k;
        const std::uint32_t size = le16(descriptor);
        // data never passes `end`: the descriptors fit, and each size is checked against what
        // remains, so the difference cannot wrap.
        if (size > end - data) {
            fail(pos + 4 * k, "value " + std::to_string(k) + " of " + std::to_string(size) +
                                  " bytes runs past its structure");
        }
        // Array items are left uncounted until array_items is first asked, so arrays that no op
        // uses cost nothing more.
        values_[base + k] = Value{data, size, descriptor[2], kUncounted, 0};
        data += size;
    }
    pos = data;
    return base;
}

// Executes the text ops of one program, whose positions and jump targets are absolute indices into
// the arena. The frames are local, so a nested document's run has its own and cannot disturb the
// repetition going on here.
void ChunkDecoder::run(const Program& program, std::size_t base, std::uint32_t count, int nesting) {
    // One slot per element depth, filled by element_open before an op inside reads it; siblings
    // reuse the slot.
    Frame frames[kMaxElementDepth];
    // One mark is enough: attributes do not nest, and a document in an attribute is refused by
    // render_value.
    std::size_t attribute_mark = 0;
    bool drop_attribute = false;
    std::uint32_t i = program.op_begin;
    while (i < program.op_end) {
        budget_.charge(1);
        // By value: rendering a nested value may compile definitions and grow the arena.
        const Op op = arena_.ops[i];
        switch (op.kind) {
            case OpKind::literal:
                out_.append(arena_.text.data() + op.a, op.b);
                break;
            case OpKind::element_open: {
                std::uint32_t repeat = 1;
                bool omit = false;
                budget_.charge(op.b);
                for (std::uint32_t g = op.a; g < op.a + op.b; ++g) {
                    const Gate gate = arena_.gates[g];
                    if (gate.index >= count) {
                        fail(kNoOffset, "substitution of value " + std::to_string(gate.index) +
                                            " of " + std::to_string(count));
                    }
                    // A reference on purpose: array_items stores the count in the value, so later
                    // gates and render_item find it.
                    Value& value = values_[base + gate.index];
                    if (value.type == kNull) {
                        omit = omit || (gate.flags & (kOptional | kInAttribute)) == kOptional;
                    } else if ((value.type & kArrayFlag) != 0) {
                        // Arrays of 3 and 5 items give 5 rounds, and the shorter one adds nothing
                        // in the last two. An empty array leaves the element standing once.
                        repeat = std::max(repeat, array_items(value));
                    }
                }
                // The record's own root stays: leaving it out would lose the whole event, where
                // the NULL value only leaves it without that part.
                if (omit && (nesting > 0 || op.index > 0)) {
                    // Continues after the element_close, so the frame that was never set up is not
                    // read.
                    i = op.c + 1;
                    continue;
                }
                // Starts at item 0 again each time the op is reached, which matters when an outer
                // element repeats.
                frames[op.index] = Frame{0, repeat};
                break;
            }
            case OpKind::element_close: {
                Frame& frame = frames[op.index];
                // With a count of 3 the item goes 0, 1, 2 and the third close falls through. The
                // jump goes behind element_open, so the frame is not reset and the gates are not
                // read again.
                if (++frame.item < frame.count) {
                    i = op.a + 1;
                    continue;
                }
                break;
            }
            case OpKind::attribute_begin:
                attribute_mark = out_.size();
                drop_attribute = false;
                out_.append(arena_.text.data() + op.a, op.b);
                break;
            case OpKind::attribute_end:
                // If the prefix " Name='" of 7 bytes was written at 100 and the size is still 107,
                // no value added text, and cutting back to 100 removes the prefix as well.
                if (drop_attribute || out_.size() == attribute_mark + op.b) {
                    out_.truncate(attribute_mark);  // NULL optional value or empty: left out
                } else {
                    out_.push('\'');
                }
                break;
            case OpKind::substitution: {
                if (op.index >= count) {
                    fail(kNoOffset, "substitution of value " + std::to_string(op.index) + " of " +
                                        std::to_string(count));
                }
                out_.append(arena_.text.data() + op.a, op.b);
                const std::size_t v = base + op.index;
                // NULL means different things by place. In content it writes nothing, as
                // render_value returns at once; in an attribute an optional one drops the whole
                // attribute, even if other parts have written text, and one that is not optional
                // just adds nothing.
                if ((op.flags & kInAttribute) == 0) {
                    render_value(v, frames[op.c].item, Context::text, nesting);
                } else if (values_[v].type != kNull) {
                    render_value(v, frames[op.c].item, Context::attribute, nesting);
                } else {
                    drop_attribute = drop_attribute || (op.flags & kOptional) != 0;
                }
                break;
            }
            case OpKind::text_element: {
                if (op.index >= count) {
                    fail(kNoOffset, "substitution of value " + std::to_string(op.index) + " of " +
                                        std::to_string(count));
                }
                const std::size_t v = base + op.index;
                const std::uint8_t type = values_[v].type;
                if (type == kNull && (op.flags & kOptional) != 0) {
                    break;
                }
                // At least one round, as with element_open: an empty array, or a NULL that is not
                // optional, leaves an empty element.
                const std::uint32_t repeat =
                    (type & kArrayFlag) != 0 ? std::max<std::uint32_t>(1, array_items(values_[v]))
                                             : 1;
                for (std::uint32_t item = 0; item < repeat; ++item) {
                    out_.append(arena_.text.data() + op.a, op.b);
                    // Passes the index and not a reference, because a nested document may move
                    // values_ while it renders.
                    render_value(v, item, Context::text, nesting);
                    out_.append(arena_.text.data() + op.c, op.d);
                }
                break;
            }
            case OpKind::attribute_value: {
                if (op.index >= count) {
                    fail(kNoOffset, "substitution of value " + std::to_string(op.index) + " of " +
                                        std::to_string(count));
                }
                const std::size_t v = base + op.index;
                // Whether optional or not: with a single value and no literal text around it, the
                // attribute would be empty either way.
                if (values_[v].type == kNull) {
                    break;
                }
                const std::size_t mark = out_.size();
                out_.append(arena_.text.data() + op.a, op.b);
                render_value(v, frames[op.c].item, Context::attribute, nesting);
                if (out_.size() == mark + op.b) {
                    out_.truncate(mark);  // empty: left out
                } else {
                    out_.push('\'');
                }
                break;
            }
            case OpKind::nop:
                break;
        }
        ++i;
    }
}

// Chooses by type. The array flag is tested first, so an array of documents goes to render_item
// and fails as an array type instead of being rendered.
void ChunkDecoder::render_value(std::size_t v, std::uint32_t item, Context context, int nesting) {
    const std::uint8_t type = values_[v].type;
    if (type == kNull) {
        return;
    }
    if ((type & kArrayFlag) != 0) {
        render_item(v, item, context);
    } else if (type == kBinXml) {
        if (context != Context::text) {
            fail(values_[v].offset, "Binary XML value in an attribute");
        }
        const std::uint32_t offset = values_[v].offset;
        document(offset, offset + values_[v].size, nesting + 1);
    } else {
        scalar(type, values_[v].offset, values_[v].size, context);
    }
}

// Counts the items once and remembers the result. Items of fixed size are counted by division: 12
// bytes of 4-byte items make 3, while 14 bytes fail. Delimited items need a pass over the bytes,
// which also records where each begins, so render_item can reach item n directly.
std::uint32_t ChunkDecoder::array_items(Value& value) {
    if (value.items != kUncounted) {
        return value.items;
    }
    const auto type = static_cast<std::uint8_t>(value.type & ~kArrayFlag);
    const std::size_t fixed = fixed_item_size(type, value.size);
    if (fixed != 0) {
        if (value.size % fixed != 0) {
            fail(value.offset,
                 "array of type " + hex(type) + " holds " + std::to_string(value.size) + " bytes");
        }
        value.items = static_cast<std::uint32_t>(value.size / fixed);
        return value.items;
    }
    if (type != kString && type != kAnsiString && type != kSid) {
        fail(value.offset, "array of value type " + hex(type));
    }
    // One pass over the value, charged, and never again for this value.
    budget_.charge(1 + value.size / kArrayBytesPerStep);
    // The starts of an array form one stretch of item_starts_, closed by the value's size. Items
    // of 6, 10 and 4 bytes give 0, 6, 16, 20: four entries, three items. An empty value leaves the
    // single entry 0 and no items.
    value.starts = static_cast<std::uint32_t>(item_starts_.size());
    for (std::size_t pos = 0; pos < value.size;) {
        const auto next = next_delimited_item(type, chunk_ + value.offset, value.size, pos);
        if (!next) {
            fail(value.offset, "array item runs past its value");
        }
        item_starts_.push_back(static_cast<std::uint32_t>(pos));
        pos = *next;
    }
    item_starts_.push_back(value.size);
    value.items = static_cast<std::uint32_t>(item_starts_.size() - value.starts - 1);
    return value.items;
}

// Renders one item of an array and writes nothing for an item past its end, as happens when
// another array in the same element is longer.
void ChunkDecoder::render_item(std::size_t v, std::uint32_t item, Context context) {
    Value& value = values_[v];
    const auto type = static_cast<std::uint8_t>(value.type & ~kArrayFlag);
    const std::size_t fixed = fixed_item_size(type, value.size);
    if (fixed != 0) {
        // Multiplied in 64 bits so that a large item number cannot wrap and point back into the
        // value.
        if (std::uint64_t{item} * fixed < value.size) {
            scalar(type, value.offset + static_cast<std::uint32_t>(item * fixed),
                   static_cast<std::uint32_t>(fixed), context);
        }
        return;
    }
    if (item >= array_items(value)) {
        return;  // fewer items than another array of the element
    }
    // The next entry is where this item ends; for the last item it is the closing entry that
    // array_items added.
    const std::uint32_t begin = item_starts_[value.starts + item];
    const std::uint32_t end = item_starts_[value.starts + item + 1];
    scalar(type, value.offset + begin, end - begin, context);
}

// Turns append_scalar's refusal into Damage at the value's own offset. A type that is known must
// have had a size that does not fit it, which is why the message then names the size.
void ChunkDecoder::scalar(std::uint8_t type, std::uint32_t offset, std::uint32_t size,
                          Context context) {
    if (!append_scalar(out_, type, chunk_ + offset, size, context)) {
        fail(offset, is_known_type(type)
                         ? "value of type " + hex(type) + " has " + std::to_string(size) + " bytes"
                         : "unknown value type " + hex(type));
    }
}

// Names chunk, record and cause, in that order. Damage without an offset, such as a value index
// beyond the count, gets no position at the end.
std::string ChunkDecoder::describe(const RecordInfo& record, const std::string& what,
                                   std::uint32_t offset) const {
    std::string text = where_ + ", record " + std::to_string(record.id) + " at chunk offset " +
                       hex(record.offset) + ": " + what;
    if (offset != kNoOffset) {
        text += " (at chunk offset " + hex(offset) + ")";
    }
    return text;
}

}  // namespace ravelstone::platform::offline::evtx
