#pragma once

// Reader of Windows XML event log files (.evtx): file header, 64 KiB chunks, event records and
// their Binary XML, rendered to the event XML that the Windows event service renders. Standard
// C++ only. Every structure read from the file is bounds-checked: a damaged chunk or record is
// skipped with a description of what and where, and never makes the reader crash, hang or
// allocate without bound.
//
// Chunk order. A clean file (dirty flag clear, header checksum good, counters consistent with
// the file's size) is opened from its header alone: the chunks run from the oldest to the
// newest chunk index, around the ring after the log wrapped. Each chunk is checked when it is
// loaded, and also against the chunk before it in that order; should a loaded chunk not follow
// its predecessor (its first record id not above the predecessor's last), the load still
// succeeds, and order_contradicted() turns true. The order itself never changes under a
// caller: every pass over 0 .. chunk_count() - 1 yields each chunk exactly once, which parallel
// scans rely on. A caller that needs strict record order then reopens the file with
// OpenOptions::scan_chunk_headers, the path every other file takes: read every physical chunk
// header, skip all-zero (preallocated) chunks silently and chunks without a signature with a
// warning, and order the rest by record id (a chunk whose header checksum fails is ordered by
// the id of its first record and still read).
//
// Records. Inside a chunk, records are found by walking record headers from offset 512 up to
// the free-space offset, never past it. At a damaged record header the walk resynchronises:
// it looks 8-aligned for the next well-formed record header (signature, size within the chunk,
// size copy) with a higher record id, and goes on from there, so that a torn page loses only
// the records it covers. Records whose ids do not rise in chunk order (a chunk mixing two
// generations) are listed sorted by id.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravelstone::platform::offline::evtx {

// 100-nanosecond ticks since 1970-01-01 00:00:00 UTC.
using Ticks = std::int64_t;

inline constexpr std::size_t kChunkBytes = 65536;
inline constexpr std::size_t kChunkHeadBytes = 8192;

struct RecordInfo {
    std::uint64_t id = 0;      // record id of the record header: the file's own order
    std::uint32_t offset = 0;  // chunk offset of the record
    std::uint32_t size = 0;    // bytes of the whole record
    // When the record was written to this file (record header): a pre-filter only, since
    // events may be written long after they happen. 0 when the header gives none.
    Ticks written = 0;
};

class ChunkDecoder;
class WorkBudget;
class FoldedNeedle;

// Takes the elements of an event, in document order, as a plain XML reader would read them from
// its rendered XML: names and text as they stand (no reference or line end to replace). Views
// are valid during the call only.
class TreeSink {
public:
    virtual ~TreeSink() = default;
    virtual void open(std::string_view name) = 0;
    virtual void attribute(std::string_view name, std::string_view value) = 0;
    virtual void text(std::string_view text) = 0;
    virtual void close() = 0;
    // True once the sink holds all it wants: the walk then stops (and still succeeds), leaving
    // whatever is open for the sink to close.
    virtual bool full() const { return false; }
};

// One chunk loaded and checked, its records indexed from their headers alone. Loading another
// chunk into it reuses its storage. One thread at a time.
class Chunk final {
public:
    Chunk();
    ~Chunk();
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    // The chunk's readable records in ascending record id order.
    const std::vector<RecordInfo>& records() const { return records_; }

    // Appends the event XML of record `k` to `out`. False when the record is damaged; `error`
    // then says what and where, and `out` is as it was.
    bool render_xml(std::size_t k, std::string& out, std::string& error);

    // Gives `sink` the elements of record `k` straight from its template's values, without
    // rendering. False when the record is not that simple (nested Binary XML, arrays, anything
    // a reader would not take as it stands, damage): the caller then renders it, and what the
    // sink was given by then is to be dropped. What it gives when true is the tree that reading
    // the rendered XML builds.
    // With `head_only`, the sink may be given the root with its children up to and including
    // its first System element only, where nothing after that could be another System or a
    // RenderingInfo.
    bool build_tree(std::size_t k, TreeSink& sink, bool head_only = false);

    // False when, for certain, one of `needles` is in no text of record `k` that a data item
    // can read (element text below the root's children, no attribute): told from the values
    // without rendering, nested Binary XML values included. True whenever that cannot be told
    // so (damage, arrays, an item whose text joins several pieces, text beyond ASCII, more text
    // than the record may render).
    bool may_hold(std::size_t k, const std::vector<FoldedNeedle>& needles);

    // System/TimeCreated/@SystemTime of record `k` read from its substitution values without
    // rendering: the time its XML shows (its first System's first TimeCreated, by local name).
    // Nothing when the record does not tell it that way (the caller then renders): among others
    // when a Binary XML value lies ahead of that System or TimeCreated, or a name on the way
    // carries a prefix.
    std::optional<Ticks> time_created(std::size_t k);

    // The memory it holds, roughly: its bytes, record index and decoder state. After a record
    // is decoded, buffers that grew past a sound record's needs for it are given back.
    std::size_t footprint() const;
    // Gives back the chunk's memory (its bytes, record index and decoder state): it holds no
    // records until loaded again.
    void release();

    // What decoding its records has cost so far (see work_budget.h).
    const WorkBudget& budget() const;

    // What was wrong with the chunk though it loaded (a header checksum mismatch, records lost
    // to a damaged record header, a cut-off end) on one line; empty for a sound chunk.
    const std::string& warning() const { return warning_; }

    // Whether the file ends inside the chunk's records (the last load, failed or not).
    bool cut_off() const { return cut_off_; }
    // Whether records were lost to a damaged record header.
    bool records_lost() const { return records_lost_; }
    // Whether the last load read the chunk's head alone while its records may go on past it:
    // loading the whole chunk may then index more records, of any id, lower ones included.
    bool partial() const { return partial_; }

    // Whether the checksum of the record area matches (true when the file carries no
    // checksums). Not checked on load: it would cost a fifth of rendering the chunk, and every
    // record is checked on its own anyway; a caller that wants to know asks.
    bool data_checksum_matches() const;

private:
    friend class EvtxFile;

    // Allocated unzeroed on first load: a store of many files starts a cursor, and so a chunk,
    // per file; whatever a load does not read is zeroed there.
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::vector<RecordInfo> records_;
    std::unique_ptr<ChunkDecoder> decoder_;
    std::string warning_;
    bool cut_off_ = false;
    bool records_lost_ = false;
    bool partial_ = false;
    std::uint32_t data_end_ = 0;  // end of the checksummed record area; 0: not checked
    std::uint32_t data_checksum_ = 0;
};

struct OpenOptions {
    // Order the chunks from every physical chunk header even when the file header is clean.
    bool scan_chunk_headers = false;
};

class EvtxFile final {
public:
    struct OpenResult {
        std::unique_ptr<EvtxFile> file;  // null when the bytes are not an .evtx file at all
        std::string error;
        // What opening found wrong but read past: a dirty or damaged file header, chunks
        // skipped for a bad signature.
        std::vector<std::string> warnings;
        // What opening read of the file: its header, and the chunk headers when it scanned.
        std::uint64_t bytes_read = 0;
    };

    static OpenResult open(const std::string& path);
    static OpenResult open(const std::string& path, const OpenOptions& options);
    // The same over bytes held in memory (tests, fuzzing).
    static OpenResult open_bytes(std::vector<std::uint8_t> bytes);
    static OpenResult open_bytes(std::vector<std::uint8_t> bytes, const OpenOptions& options);

    ~EvtxFile();
    EvtxFile(const EvtxFile&) = delete;
    EvtxFile& operator=(const EvtxFile&) = delete;

    // The chunks that may hold records, in record order: oldest first.
    std::size_t chunk_count() const;

    // Loads chunk `i` of that order. False when it turns out unusable (no chunk signature,
    // unreadable); `error` says why, and the caller goes on with the next one. A header
    // checksum mismatch only warns (Chunk::warning): the records are checked one by one
    // anyway. Any number of threads may load chunks at once, each into its own Chunk.
    bool load_chunk(std::size_t i, Chunk& chunk, std::string& error) const;
    // The same with only the chunk's first kChunkHeadBytes read: the records wholly inside
    // them, to learn what a file holds from its first events without reading a whole chunk.
    // Records cut by that end are not indexed, and the records' checksum is not checked.
    bool load_chunk_head(std::size_t i, Chunk& chunk, std::string& error) const;

    // Whether the order came from the file header alone (no chunk header was read to open).
    bool ordered_by_header() const;
    // Chunks that opening found holding bytes but no chunk signature, left out of the order.
    std::size_t skipped_chunks() const;
    // Whether a chunk loaded so far contradicted that order (see the top of this file).
    bool order_contradicted() const;
    // Whether a read found the file no longer the version opened (see PooledFile): loads fail
    // from then on.
    bool changed() const;
    // Chunk `i` of that order as the reader's messages name it ("chunk 4 at file offset
    // 0x41000").
    std::string chunk_place(std::size_t i) const;

private:
    struct Impl;
    explicit EvtxFile(std::unique_ptr<Impl> impl);
    static OpenResult open_impl(std::unique_ptr<Impl> impl, const OpenOptions& options);
    bool load(std::size_t i, Chunk& chunk, std::string& error, std::size_t want) const;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ravelstone::platform::offline::evtx
