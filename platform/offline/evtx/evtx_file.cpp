/*
 * Opens a Windows event log from disk or memory, works out the order of its chunks and loads them
 * one at a time into a caller's Chunk. The order comes from the file header when its checksum,
 * flags and counters allow, and otherwise from chunk headers sorted by first record id. Loading
 * fills the Chunk's reusable buffer, points its decoder at the new bytes and lists the records;
 * the Chunk then answers by record index through that decoder. Damaged record headers become
 * warnings and the walk goes on past them, while a missing chunk signature fails the load.
 */
#include "platform/offline/evtx/evtx_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/offline/evtx/byte_order.h"
#include "platform/offline/evtx/chunk_decoder.h"
#include "platform/offline/evtx/crc32.h"
#include "platform/offline/evtx/damage.h"
#include "platform/offline/evtx/value_text.h"
#include "platform/offline/file_pool.h"

namespace ravelstone::platform::offline::evtx {
namespace {

constexpr std::uint64_t kFileHeaderBlock = 4096;  // chunk 0 starts here
constexpr std::size_t kFileHeaderBytes = 128;
constexpr std::uint32_t kChunkHeaderBytes = 512;
constexpr std::uint32_t kRecordHeaderBytes = 24;
// The 24-byte header plus the 4-byte copy of the size that ends a record.
constexpr std::uint32_t kMinRecordBytes = 28;

// The file header counts chunks in 16 bits, and Windows caps a log's size below 4 GiB (its
// maximum size is a 32-bit setting): no log has more chunks than this, so a scan of a larger
// file (a sparse or crafted one) stops here.
constexpr std::uint64_t kMaxPhysicalChunks = 0xFFFF;

constexpr std::uint32_t kFlagDirty = 0x1;
// Looked for in the file header's flags and in each loaded chunk's own; either one turns that
// chunk's checks off.
constexpr std::uint32_t kFlagNoChecksums = 0x4;

constexpr char kFileSignature[8] = {'E', 'l', 'f', 'F', 'i', 'l', 'e', '\0'};
constexpr char kChunkSignature[8] = {'E', 'l', 'f', 'C', 'h', 'n', 'k', '\0'};
constexpr std::uint32_t kRecordSignature = 0x00002A2A;

std::uint64_t chunk_offset(std::uint64_t physical) {
    return kFileHeaderBlock + physical * kChunkBytes;
}

bool has_chunk_signature(const std::uint8_t* header) {
    return std::memcmp(header, kChunkSignature, 8) == 0;
}

// The checksum covers bytes 0 to 119 and 128 to 511. The eight bytes between them, which include
// the stored checksum at 124, are left out by continuing the first CRC over the second range.
bool chunk_header_crc_ok(const std::uint8_t* header) {
    const std::uint32_t crc = crc32(crc32(0, header, 120), header + 128, kChunkHeaderBytes - 128);
    return crc == le32(header + 124);
}

bool all_zero(const std::uint8_t* bytes, std::size_t n) {
    return std::all_of(bytes, bytes + n, [](std::uint8_t b) { return b == 0; });
}

std::string where(std::size_t position, std::uint32_t physical) {
    return "chunk " + std::to_string(position) + " at file offset " + hex(chunk_offset(physical));
}

// The record header at `pos` if it is well formed and ends by `limit`.
std::optional<RecordInfo> record_at(const std::uint8_t* chunk, std::uint32_t pos,
                                    std::uint32_t limit) {
    // Callers keep `pos` at or below `limit`; the subtraction is unsigned and would wrap to a huge
    // room otherwise.
    if (limit - pos < kMinRecordBytes || le32(chunk + pos) != kRecordSignature) {
        return std::nullopt;
    }
    const std::uint32_t size = le32(chunk + pos + 4);
    // The size is bounded before its trailing copy is read, so that read stays below `limit`. A
    // size of 28 passes the minimum but is no multiple of 8, which makes 32 the smallest record
    // accepted.
    if (size < kMinRecordBytes || size > limit - pos || size % 8 != 0 ||
        le32(chunk + pos + size - 4) != size) {
        return std::nullopt;
    }
    RecordInfo info;
    info.id = le64(chunk + pos + 8);
    info.offset = pos;
    info.size = size;
    const std::uint64_t written = le64(chunk + pos + 16);
    // A missing or unconvertible time becomes 0 and does not reject the record.
    info.written = written == 0 ? 0 : filetime_ticks(written).value_or(0);
    return info;
}

void add_line(std::string& text, const std::string& line) {
    if (!text.empty()) {
        text += "; ";
    }
    text += line;
}

}  // namespace

// What an open log keeps: its source, either a pooled file or bytes in memory, and the chunk order
// found at opening. Loading works through const methods, so the members it updates are mutable
// atomics.
struct EvtxFile::Impl {
    std::unique_ptr<PooledFile> file;
    std::vector<std::uint8_t> bytes;  // the file, when opened from memory
    std::uint64_t size = 0;
    mutable std::atomic<std::uint64_t> bytes_read{0};
    bool no_checksums = false;
    // True when `order` came from the file header and not from a scan; load() then compares
    // neighbouring chunks.
    bool header_order = false;
    std::size_t skipped = 0;           // chunks with bytes but no signature
    std::vector<std::uint32_t> order;  // physical chunk numbers in record order
    // Set by load() when two neighbouring chunks' ids disagree with the header's order, and never
    // cleared.
    mutable std::atomic<bool> contradicted{false};

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Reads up to `n` bytes at `offset`; fewer at the end of the file or on a read error.
    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
        // Relaxed order is enough: this is a plain tally and no other data is published through
        // it.
        bytes_read.fetch_add(n, std::memory_order_relaxed);
        if (file) {
            return file->read_at(offset, out, n);
        }
        // Checked first because the unsigned subtraction below would wrap for an offset past the
        // end.
        if (offset >= bytes.size()) {
            return 0;
        }
        const std::size_t count = std::min<std::uint64_t>(n, bytes.size() - offset);
        std::memcpy(out, bytes.data() + offset, count);
        return count;
    }

    std::uint64_t physical_chunks() const {
        // Rounds up, so a last chunk that is cut short still counts: one byte beyond a whole first
        // chunk gives 2.
        return size <= kFileHeaderBlock ? 0
                                        : (size - kFileHeaderBlock + kChunkBytes - 1) / kChunkBytes;
    }

    // Where the first bytes at or after `offset` that the file stores start: a hole of a
    // sparse file reads as zeros, so nothing in it needs reading. `size` when only a hole
    // follows; `offset` itself where the system cannot tell.
    std::uint64_t next_data(std::uint64_t offset) const {
        return file ? file->next_data(offset) : offset;
    }

    bool order_from_header(const std::uint8_t* header);
    void order_from_scan(std::vector<std::string>& warnings);
    // With `head_only`, `limit` cuts the chunk short: the walk ends at the first record it cuts.
    // False when it ended before `limit` that way.
    bool walk_records(Chunk& chunk, std::uint32_t limit, bool head_only) const;
};

// The ring from the oldest to the newest chunk, when the header's counters fit the file.
bool EvtxFile::Impl::order_from_header(const std::uint8_t* header) {
    const std::uint64_t oldest = le64(header + 8);
    const std::uint64_t newest = le64(header + 16);
    const std::uint32_t header_size = le32(header + 32);
    const std::uint16_t major = le16(header + 38);
    const std::uint64_t count = le16(header + 42);
    if (header_size != kFileHeaderBytes || major != 3) {
        return false;
    }
    // An empty log is accepted only when nothing follows the header block; otherwise the caller
    // scans for chunks the header does not count.
    if (count == 0) {
        return physical_chunks() == 0;
    }
    // Both ends of the ring must be valid chunk numbers, and all the counted chunks must lie
    // wholly inside the file. `newest` being below `count` is also what makes the loop below end.
    if (oldest >= count || newest >= count || chunk_offset(count) > size) {
        return false;
    }
    // Wraps at `count`: with 5 chunks, oldest 3 and newest 1, the order is 3, 4, 0, 1.
    for (std::uint64_t k = oldest;; k = (k + 1) % count) {
        order.push_back(static_cast<std::uint32_t>(k));
        if (k == newest) {
            break;
        }
    }
    return true;
}

// Every physical chunk header read and checked, ordered by record id.
void EvtxFile::Impl::order_from_scan(std::vector<std::string>& warnings) {
    struct Entry {
        std::uint64_t first_id;
        std::uint32_t physical;
    };
    std::vector<Entry> entries;
    std::vector<std::uint8_t> page(4096);
    std::uint64_t count = physical_chunks();
    if (count > kMaxPhysicalChunks) {
        warnings.push_back("file of " + std::to_string(size) +
                           " bytes is larger than any log: " + "only its first " +
                           std::to_string(kMaxPhysicalChunks) + " chunks are read");
        count = kMaxPhysicalChunks;
    }
    for (std::uint64_t p = 0; p < count; ++p) {
        // Chunks wholly inside a hole are preallocated ones, all zero: skipped unread, so a
        // sparse file costs what it stores, not what its size says.
        const std::uint64_t data = next_data(chunk_offset(p));
        if (data >= chunk_offset(p + 1)) {
            // Steps to just before the chunk that holds the next data, since the loop's increment
            // follows: data in chunk 7 sets p to 6. The test above guarantees that this never
            // moves backwards.
            p = (data - kFileHeaderBlock) / kChunkBytes - 1;
            continue;
        }
        const auto physical = static_cast<std::uint32_t>(p);
        // The chunk header and the first record header after it.
        const std::size_t got = read(chunk_offset(p), page.data(), page.size());
        const std::string name = "chunk at file offset " + hex(chunk_offset(p));
        if (got < kChunkHeaderBytes || !has_chunk_signature(page.data())) {
            // All zero is a chunk the log preallocated and never used: nothing to say.
            bool zero = all_zero(page.data(), got);
            // Reads on page by page only while everything so far is zero, so a chunk with early
            // content costs one page. Reusing `page` loses nothing, as this chunk is dropped
            // either way.
            for (std::uint64_t at = got; zero && got == page.size() && at < kChunkBytes;
                 at += page.size()) {
                const std::size_t n = read(chunk_offset(p) + at, page.data(), page.size());
                zero = all_zero(page.data(), n);
                if (n < page.size()) {
                    break;
                }
            }
            if (!zero) {
                warnings.push_back(name + " skipped: no chunk signature");
                ++skipped;
            }
            continue;
        }
        std::uint64_t first_id = le64(page.data() + 24);
        if (!no_checksums && !chunk_header_crc_ok(page.data())) {
            warnings.push_back(name + ": chunk header checksum mismatch");
            // Its ids are suspect: order it by its first record when that one is readable.
            if (got >= kChunkHeaderBytes + kRecordHeaderBytes &&
                le32(page.data() + kChunkHeaderBytes) == kRecordSignature) {
                first_id = le64(page.data() + kChunkHeaderBytes + 8);
            }
        }
        entries.push_back({first_id, physical});
    }
    // Stable, so chunks with equal first ids keep their order in the file.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.first_id < b.first_id; });
    for (const Entry& e : entries) {
        order.push_back(e.physical);
    }
}

bool EvtxFile::Impl::walk_records(Chunk& chunk, std::uint32_t limit, bool head_only) const {
    const std::uint8_t* bytes = chunk.bytes_.get();
    std::uint32_t pos = kChunkHeaderBytes;
    bool sorted = true;
    bool through = true;
    // `pos` never passes `limit`, because record_at accepts no record longer than the room left,
    // so the subtraction cannot wrap. A tail shorter than the smallest record ends the walk
    // without a warning.
    while (limit - pos >= kMinRecordBytes) {
        if (const auto record = record_at(bytes, pos, limit)) {
            // Ids must rise strictly to count as sorted. A repeated id, as in 5, 7, 7, triggers
            // the sort below, which is stable and leaves the two in file order.
            sorted = sorted && (chunk.records_.empty() || chunk.records_.back().id < record->id);
            chunk.records_.push_back(*record);
            pos += record->size;
            continue;
        }
        // A record cut by the end of the head fails record_at just as a damaged one does, so no
        // damage is reported here and the caller learns that the walk stopped early.
        if (head_only) {
            through = false;
            break;
        }
        // Damaged header: look for the next well-formed one that carries on the ids.
        const std::uint64_t last_id = chunk.records_.empty() ? 0 : chunk.records_.back().id;
        // Records start at 512 and have sizes that are multiples of 8, so steps of 8 meet every
        // place where one can begin.
        std::uint32_t next = pos + 8;
        std::optional<RecordInfo> found;
        for (; limit - next >= kMinRecordBytes; next += 8) {
            found = record_at(bytes, next, limit);
            // Record-like bytes whose id does not exceed the last one kept are passed over: after
            // id 40, a well-formed header with id 12 does not end the search. Before any record is
            // kept, every id will do.
            if (found && (chunk.records_.empty() || found->id > last_id)) {
                break;
            }
            // Cleared so that a rejected candidate is not taken for a find when the loop runs out.
            found.reset();
        }
        chunk.records_lost_ = true;
        if (!found) {
            add_line(chunk.warning_, "damaged record header at chunk offset " + hex(pos) +
                                         ": the chunk's records end there");
            break;
        }
        add_line(chunk.warning_, "damaged record header at chunk offset " + hex(pos) +
                                     ": records resume at " + hex(next));
        // The record found is not added here; the next turn of the loop reads it again and lists
        // it.
        pos = next;
    }
    if (!sorted) {
        std::stable_sort(chunk.records_.begin(), chunk.records_.end(),
                         [](const RecordInfo& a, const RecordInfo& b) { return a.id < b.id; });
    }
    return through;
}

// Defined here, where ChunkDecoder is a complete type, as the owning pointer needs for creating
// and destroying it.
Chunk::Chunk() : decoder_(std::make_unique<ChunkDecoder>()) {}
Chunk::~Chunk() = default;

bool Chunk::render_xml(std::size_t k, std::string& out, std::string& error) {
    if (k >= records_.size()) {
        error = "no record " + std::to_string(k) + " in this chunk";
        return false;
    }
    return decoder_->render(records_[k], out, error);
}

// Counts the capacity of the record list, not its size, since clearing it between loads keeps its
// memory.
std::size_t Chunk::footprint() const {
    return (bytes_ ? kChunkBytes : 0) + records_.capacity() * sizeof(RecordInfo) +
           decoder_->footprint();
}

void Chunk::release() {
    bytes_.reset();
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<RecordInfo>().swap(records_);
    decoder_->release();
    // With no data end, data_checksum_matches() answers without touching the buffer just freed.
    // The next load allocates a new one.
    data_end_ = 0;
}

const WorkBudget& Chunk::budget() const {
    return decoder_->budget();
}

// True also when there is nothing to compare: `data_end_` is 0 after a head load, a failed load or
// a release, and when checksums are off. Otherwise the CRC runs from the end of the chunk header
// to the free-space offset.
bool Chunk::data_checksum_matches() const {
    return data_end_ == 0 || crc32(0, bytes_.get() + kChunkHeaderBytes,
                                   data_end_ - kChunkHeaderBytes) == data_checksum_;
}

bool Chunk::build_tree(std::size_t k, TreeSink& sink, bool head_only) {
    return k < records_.size() && decoder_->build_tree(records_[k], sink, head_only);
}

// An index past the end answers true, unlike build_tree's false, because false here would say that
// the needles are ruled out.
bool Chunk::may_hold(std::size_t k, const std::vector<FoldedNeedle>& needles) {
    return k >= records_.size() || decoder_->may_hold(records_[k], needles);
}

std::optional<Ticks> Chunk::time_created(std::size_t k) {
    if (k >= records_.size()) {
        return std::nullopt;
    }
    return decoder_->time_created(records_[k]);
}

EvtxFile::EvtxFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EvtxFile::~EvtxFile() = default;

namespace {

// A failed result: no file, only the reason. Callers tell failure by the null file.
EvtxFile::OpenResult not_evtx(const std::string& what) {
    EvtxFile::OpenResult result;
    result.error = what;
    return result;
}

}  // namespace

EvtxFile::OpenResult EvtxFile::open(const std::string& path) {
    return open(path, OpenOptions{});
}

EvtxFile::OpenResult EvtxFile::open(const std::string& path, const OpenOptions& options) {
    auto opened = PooledFile::open(path);
    if (!opened.file) {
        return not_evtx(opened.error);
    }
    auto impl = std::make_unique<Impl>();
    // The size is taken before the file is moved into `impl`.
    impl->size = opened.file->size();
    impl->file = std::move(opened.file);
    OpenResult result = open_impl(std::move(impl), options);
    if (!result.file) {
        // Only errors from reading the header get the path put before them; one from
        // PooledFile::open is passed on as it came.
        result.error = path + ": " + result.error;
    }
    return result;
}

EvtxFile::OpenResult EvtxFile::open_bytes(std::vector<std::uint8_t> bytes) {
    return open_bytes(std::move(bytes), OpenOptions{});
}

EvtxFile::OpenResult EvtxFile::open_bytes(std::vector<std::uint8_t> bytes,
                                          const OpenOptions& options) {
    auto impl = std::make_unique<Impl>();
    // Taken before the move below, which leaves `bytes` without its content.
    impl->size = bytes.size();
    impl->bytes = std::move(bytes);
    return open_impl(std::move(impl), options);
}

EvtxFile::OpenResult EvtxFile::open_impl(std::unique_ptr<Impl> impl, const OpenOptions& options) {
    std::uint8_t header[kFileHeaderBytes];
    const std::size_t got = impl->read(0, header, sizeof header);
    if (got < sizeof header) {
        return not_evtx("too short for an .evtx file (" + std::to_string(impl->size) + " bytes)");
    }
    if (std::memcmp(header, kFileSignature, 8) != 0) {
        return not_evtx("not an .evtx file (no file signature)");
    }
    OpenResult result;
    const std::uint32_t flags = le32(header + 120);
    impl->no_checksums = (flags & kFlagNoChecksums) != 0;
    // The checksum covers only the first 120 bytes, so the flags at 120 can change without
    // upsetting it.
    const bool header_ok = impl->no_checksums || crc32(0, header, 120) == le32(header + 124);
    const bool dirty = (flags & kFlagDirty) != 0;
    if (!header_ok) {
        result.warnings.push_back("file header checksum mismatch: every chunk header is read");
    } else if (dirty) {
        result.warnings.push_back("file marked dirty: every chunk header is read");
    }
    // order_from_header comes last and runs only if nothing before it already calls for a scan. A
    // log without checksums is scanned too, since nothing then vouches for the header's counters.
    impl->header_order = header_ok && !dirty && !impl->no_checksums &&
                         !options.scan_chunk_headers && impl->order_from_header(header);
    if (!impl->header_order) {
        // The scan appends to `order`, so it has to start empty.
        impl->order.clear();
        impl->order_from_scan(result.warnings);
    }
    // Read before `impl` is moved into the new file object; it covers what opening asked to read,
    // not later loads.
    result.bytes_read = impl->bytes_read.load(std::memory_order_relaxed);
    result.file.reset(new EvtxFile(std::move(impl)));
    return result;
}

std::size_t EvtxFile::chunk_count() const {
    return impl_->order.size();
}

bool EvtxFile::ordered_by_header() const {
    return impl_->header_order;
}

std::size_t EvtxFile::skipped_chunks() const {
    return impl_->skipped;
}

// The answer can turn from false to true as more chunks are loaded, since each load checks only
// its own neighbour.
bool EvtxFile::order_contradicted() const {
    return impl_->contradicted.load(std::memory_order_relaxed);
}

// A log opened from memory has no file behind it and never reports a change.
bool EvtxFile::changed() const {
    return impl_->file && impl_->file->changed();
}

std::string EvtxFile::chunk_place(std::size_t i) const {
    return i < impl_->order.size() ? where(i, impl_->order[i]) : "chunk " + std::to_string(i);
}

bool EvtxFile::load_chunk(std::size_t i, Chunk& chunk, std::string& error) const {
    return load(i, chunk, error, kChunkBytes);
}

bool EvtxFile::load_chunk_head(std::size_t i, Chunk& chunk, std::string& error) const {
    return load(i, chunk, error, kChunkHeadBytes);
}

// Loads chunk `i` of the record order, reading `want` bytes of it. The old state is cleared first,
// so a load that returns false leaves no records behind; damage that still lets it go on ends up
// in the chunk's warning.
bool EvtxFile::load(std::size_t i, Chunk& chunk, std::string& error, std::size_t want) const {
    chunk.records_.clear();
    chunk.warning_.clear();
    chunk.cut_off_ = false;
    chunk.records_lost_ = false;
    chunk.partial_ = false;
    chunk.data_end_ = 0;
    if (i >= impl_->order.size()) {
        error = "no chunk " + std::to_string(i);
        return false;
    }
    const std::uint32_t physical = impl_->order[i];
    const std::string name = where(i, physical);
    if (!chunk.bytes_) {
        // Always a whole chunk long, even for a head, because the rest is zeroed below and offsets
        // may point anywhere in the chunk.
        chunk.bytes_.reset(new std::uint8_t[kChunkBytes]);
    }
    std::uint8_t* bytes = chunk.bytes_.get();
    const std::size_t got = impl_->read(chunk_offset(physical), bytes, want);
    // Only a head read in full counts as one. If the file ends sooner, the chunk is handled as cut
    // off instead.
    const bool head_only = want < kChunkBytes && got == want;
    // The buffer now holds other bytes: whatever was cached for the last chunk goes.
    chunk.decoder_->reset(bytes, name);
    if (got < kChunkHeaderBytes) {
        chunk.cut_off_ = true;
        error = name + ": cut off (" + std::to_string(got) + " bytes)";
        return false;
    }
    if (!has_chunk_signature(bytes)) {
        error = name + ": no chunk signature";
        return false;
    }
    // Whatever the file did not supply reads as zero, so nothing stale shows through.
    std::memset(bytes + got, 0, kChunkBytes - got);

    const bool checksums = !impl_->no_checksums && (le32(bytes + 120) & kFlagNoChecksums) == 0;
    const bool header_ok = !checksums || chunk_header_crc_ok(bytes);
    if (!header_ok) {
        add_line(chunk.warning_, "chunk header checksum mismatch");
    }
    std::uint32_t free = le32(bytes + 48);
    if (free < kChunkHeaderBytes || free > kChunkBytes) {
        add_line(chunk.warning_, "free-space offset " + hex(free) + " is outside the chunk");
        // Clamped to between 512 and the chunk's length: 0x100 becomes 0x200. walk_records needs a
        // limit no lower than its starting position.
        free =
            free < kChunkHeaderBytes ? kChunkHeaderBytes : static_cast<std::uint32_t>(kChunkBytes);
    }
    auto limit = free;
    // The walk stops at the free-space offset or at the last byte read, whichever is lower. For a
    // head that shortfall is expected; for a whole chunk it is reported as a cut.
    if (head_only) {
        limit = std::min(free, static_cast<std::uint32_t>(got));
    } else if (got < free) {
        chunk.cut_off_ = true;
        add_line(chunk.warning_, "cut off at chunk offset " + hex(got));
        limit = static_cast<std::uint32_t>(got);
    }
    // A head alone cannot be checked against the checksum of the whole record area.
    chunk.data_end_ = checksums && !head_only ? free : 0;
    chunk.data_checksum_ = le32(bytes + 52);

    // Only an order taken from the header needs this check, as a scan has sorted the chunks by id
    // already. The chunk before is left out of it when its own header is unreadable or fails its
    // checksum.
    if (impl_->header_order && i > 0 && header_ok) {
        std::uint8_t before[kChunkHeaderBytes];
        const std::size_t n =
            impl_->read(chunk_offset(impl_->order[i - 1]), before, kChunkHeaderBytes);
        // The last id of the chunk before must be below this chunk's first: 900 followed by 901
        // agrees, 900 followed by 900 does not. The chunk is still loaded, with a warning.
        if (n == kChunkHeaderBytes && has_chunk_signature(before) &&
            (!checksums || chunk_header_crc_ok(before)) && le64(before + 32) >= le64(bytes + 24)) {
            impl_->contradicted.store(true, std::memory_order_relaxed);
            add_line(chunk.warning_, "does not follow the chunk before it in the header's order");
        }
    }

    const bool through = impl_->walk_records(chunk, limit, head_only);
    // A head is partial when the record area runs past the bytes read or the walk stopped early. A
    // nearly empty chunk whose records all fit in the head is therefore complete.
    chunk.partial_ = head_only && (free > got || !through);
    if (!chunk.warning_.empty()) {
        // The chunk's place is put in front once, after all the warnings have been joined.
        chunk.warning_ = name + ": " + chunk.warning_;
    }
    return true;
}

}  // namespace ravelstone::platform::offline::evtx
