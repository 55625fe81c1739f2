#pragma once

// Reader of Windows XML event log files (.evtx): file header, 64 KiB chunks, event records and
// their Binary XML, rendered to the event XML that the Windows event service renders. Standard
// C++ only. Every structure read from the file is bounds-checked: a damaged chunk or record is
// skipped with a description of what and where, and never makes the reader crash, hang or
// allocate without bound.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ravelstone::platform::offline::evtx {

// 100-nanosecond ticks since 1970-01-01 00:00:00 UTC.
using Ticks = std::int64_t;

inline constexpr std::size_t kChunkBytes = 65536;

struct RecordInfo {
    std::uint64_t id = 0;      // record id of the record header: the file's own order
    std::uint32_t offset = 0;  // chunk offset of the record
    std::uint32_t size = 0;    // bytes of the whole record
};

class ChunkDecoder;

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

    // System/TimeCreated/@SystemTime of record `k` read from its substitution values without
    // rendering; nothing when the record does not tell it that way (the caller then renders).
    std::optional<Ticks> time_created(std::size_t k);

private:
    friend class EvtxFile;

    std::vector<std::uint8_t> bytes_;
    std::vector<RecordInfo> records_;
    std::unique_ptr<ChunkDecoder> decoder_;
};

class EvtxFile final {
public:
    struct OpenResult {
        std::unique_ptr<EvtxFile> file;  // null when the bytes are not an .evtx file at all
        std::string error;
    };

    static OpenResult open(const std::string& path);
    // The same over bytes held in memory (tests, fuzzing).
    static OpenResult open_bytes(std::vector<std::uint8_t> bytes);

    ~EvtxFile();
    EvtxFile(const EvtxFile&) = delete;
    EvtxFile& operator=(const EvtxFile&) = delete;

    // The chunks that may hold records, in record order: oldest first.
    std::size_t chunk_count() const;

    // Loads chunk `i` of that order. False when it turns out unusable (bad signature or
    // checksum, unreadable); `error` says why, and the caller goes on with the next one. Any
    // number of threads may load chunks at once, each into its own Chunk.
    bool load_chunk(std::size_t i, Chunk& chunk, std::string& error) const;

private:
    struct Impl;
    explicit EvtxFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ravelstone::platform::offline::evtx
