#pragma once

// Streams the demo's events into a Windows event log file (.evtx), one 64 KiB chunk at a
// time: memory stays flat however many events are written. Records carry their event as
// Binary XML the way the event service writes it (see evtx_templates.h); a record that does
// not fit the rest of a chunk starts the next one.

#include <cstdint>
#include <functional>
#include <string>

#include "event_writer.h"
#include "evtx_chunk.h"
#include "evtx_format.h"
#include "evtx_templates.h"
#include "evtx_values.h"

namespace ravelstone::demo::evtx {

class EvtxLogWriter final {
public:
    // Writes `size` bytes at `offset` of the file; false on an I/O error.
    using Output =
        std::function<bool(std::uint64_t offset, const std::uint8_t* data, std::size_t size)>;

    EvtxLogWriter(std::string computer, Output output)
        : templates_(std::move(computer)), chunk_(templates_.names()), output_(std::move(output)) {}

    // Appends one event; its record id is its EventRecordID, so ids must rise by one.
    bool add(const Event& e, Rendering rendering) {
        Bytes& b = chunk_.bytes();
        std::uint32_t start = b.size();
        encode(e, rendering);
        if (b.size() > kRecordsEnd && records_ > 0) {
            chunk_.truncate(start);
            if (!flushChunk()) {
                return false;
            }
            start = b.size();
            encode(e, rendering);
        }
        if (tooLarge_ || b.size() > kRecordsEnd) {
            error_ = "event " + std::to_string(e.recordId) + " is too large for a record";
            return false;
        }
        if (records_++ == 0) {
            first_ = e.recordId;
        }
        last_ = e.recordId;
        lastOffset_ = start;
        return true;
    }

    // Writes the last chunk and the file header.
    bool finish() {
        if (records_ > 0 && !flushChunk()) {
            return false;
        }
        Bytes h(kFileHeaderBytes);
        h.raw("ElfFile", 8);
        h.u64(0);                              // oldest chunk: the log never wrapped
        h.u64(chunks_ > 0 ? chunks_ - 1 : 0);  // newest chunk
        h.u64(chunks_ > 0 ? last_ + 1 : 1);    // next record id
        h.u32(128);
        h.u16(1);  // version 3.1
        h.u16(3);
        h.u16(static_cast<std::uint16_t>(kFileHeaderBytes));
        h.u16(static_cast<std::uint16_t>(chunks_));
        h.zeros(76);
        h.u32(0);  // flags: clean
        h.u32(Crc32::of(h.data(), 120));
        h.zeros(kFileHeaderBytes - 128);
        if (!output_(0, h.data(), h.size())) {
            error_ = "write failed";
            return false;
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // Records stop short of the chunk's very end: evtxexport (libevtx) silently skips a record
    // that ends flush with it, and no chunk written by Windows in the samples does so.
    static constexpr std::uint32_t kRecordsEnd = kChunkBytes - 8;

    // Counts, sizes and types of one template instance's values, written as they come.
    class Values final {
    public:
        Values(Bytes& b, std::uint32_t count, bool& tooLarge) : b_(b), tooLarge_(tooLarge) {
            b.u32(count);
            descriptors_ = b.size();
            b.zeros(4 * std::size_t(count));
        }
        void begin() { start_ = b_.size(); }
        void end(std::uint8_t type) {
            const std::uint32_t size = b_.size() - start_;
            tooLarge_ |= size > 0xFFFF;
            b_.patch16(descriptors_ + 4 * next_, static_cast<std::uint16_t>(size));
            b_.data()[descriptors_ + 4 * next_ + 2] = type;
            ++next_;
        }
        void null() {
            begin();
            end(kNull);
        }
        void u8(unsigned v) {
            begin();
            b_.u8(static_cast<std::uint8_t>(v));
            end(kUInt8);
        }
        void u16(unsigned v) {
            begin();
            b_.u16(static_cast<std::uint16_t>(v));
            end(kUInt16);
        }
        void u32(unsigned v) {
            begin();
            b_.u32(v);
            end(kUInt32);
        }
        void u64(std::uint64_t v, std::uint8_t type) {
            begin();
            b_.u64(v);
            end(type);
        }
        // Payload strings end in a NUL as Windows stores them; System strings do not.
        void string(std::string_view s, bool nul) {
            begin();
            b_.utf16(s);
            if (nul) {
                b_.u16(0);
            }
            end(kString);
        }
        void guid(std::string_view text) {
            std::uint8_t g[16];
            if (!parseGuid(text, g, false)) {
                null();
                return;
            }
            begin();
            b_.raw(g, 16);
            end(kGuid);
        }
        void sid(std::string_view text) {
            begin();
            end(!text.empty() && appendSid(b_, text) ? kSid : kNull);
        }
        // A payload value as its kind, or as a string when its text is not canonical.
        void field(const Field& f) {
            begin();
            if (const std::optional<std::uint8_t> type = appendTyped(b_, f.kind, f.value)) {
                end(*type);
            } else {
                b_.utf16(f.value);
                b_.u16(0);
                end(kString);
            }
        }

    private:
        Bytes& b_;
        bool& tooLarge_;
        std::uint32_t descriptors_ = 0;
        std::uint32_t start_ = 0;
        std::uint32_t next_ = 0;
    };

    void encode(const Event& e, Rendering rendering) {
        using L = SystemLayout;
        Bytes& b = chunk_.bytes();
        const std::uint32_t start = b.size();
        const auto fileTime = static_cast<std::uint64_t>(e.time + kFileTimeOf1970);
        b.u32(0x00002A2A);
        b.u32(0);  // size, set below
        b.u64(e.recordId);
        b.u64(fileTime);  // written when it happened: a log as the service wrote it
        chunk_.fragmentHeader();
        chunk_.templateInstance(templates_.system(e));
        const bool literal = literalSystem(e);
        Values v(b, literal ? L::kLiteralPayload + 1 : L::kPayload + 1, tooLarge_);
        v.u8(static_cast<unsigned>(e.level));
        v.u8(static_cast<unsigned>(e.opcode));
        v.u16(static_cast<unsigned>(e.task));
        v.u16(e.id);
        if (e.qualifiers >= 0) {
            v.u16(static_cast<unsigned>(e.qualifiers));
        } else {
            v.null();
        }
        v.u64(e.keywords, kHexInt64);
        v.u64(fileTime, kFileTime);
        v.guid(e.activityId);
        v.u32(e.pid);
        v.u32(e.tid);
        v.u64(e.recordId, kUInt64);
        v.u8(static_cast<unsigned>(e.version));
        v.sid(e.userSid);
        if (literal) {
            for (std::uint16_t i = L::kRelatedActivityId; i <= L::kLiteralRelatedActivityId; ++i) {
                v.null();
            }
        } else {
            v.null();
            v.string(e.provider, false);
            v.guid(e.providerGuid);
            v.string(e.channel, false);
        }
        v.begin();
        payload(e, rendering);
        v.end(kBinXml);
        b.u8(kEndOfFragment);
        while ((b.size() - start + 4) % 8 != 0) {
            b.u8(0);
        }
        const std::uint32_t size = b.size() - start + 4;
        b.u32(size);
        b.patch32(start + 4, size);
    }

    // The nested Binary XML value: the payload instance, then the rendered text.
    void payload(const Event& e, Rendering rendering) {
        Bytes& b = chunk_.bytes();
        chunk_.fragmentHeader();
        chunk_.templateInstance(templates_.payload(e));
        if (Templates::classicData(e)) {
            Values v(b, 3, tooLarge_);
            v.begin();
            for (const Field& f : e.data) {
                b.utf16(f.value);
                b.u16(0);
            }
            v.end(kStringArray);
            v.u32(0);  // bytes of binary data
            v.null();  // the binary data
        } else {
            Values v(b, static_cast<std::uint32_t>(e.data.size()), tooLarge_);
            for (const Field& f : e.data) {
                v.field(f);
            }
        }
        if (rendering != Rendering::None) {
            chunk_.fragmentHeader();
            chunk_.templateInstance(templates_.rendering(e));
            Values v(b, 3, tooLarge_);
            v.string(rendering == Rendering::Message ? std::string_view(e.message) : "", true);
            if (const char* level = levelName(e.level)) {
                v.string(level, true);
            } else {
                v.null();
            }
            v.string(e.channel, true);
        }
        b.u8(kEndOfFragment);
    }

    bool flushChunk() {
        if (chunks_ == 0xFFFF) {
            error_ = "the log outgrows the 65535 chunks (4 GiB) that a file header can count";
            return false;
        }
        chunk_.close(first_, last_, lastOffset_);
        if (!output_(kFileHeaderBytes + std::uint64_t(chunks_) * kChunkBytes, chunk_.bytes().data(),
                     kChunkBytes)) {
            error_ = "write failed";
            return false;
        }
        ++chunks_;
        records_ = 0;
        chunk_.reset();
        return true;
    }

    Templates templates_;
    ChunkEncoder chunk_;
    Output output_;
    std::string error_;
    bool tooLarge_ = false;
    std::uint32_t chunks_ = 0;
    std::uint32_t records_ = 0;  // in the current chunk
    std::uint64_t first_ = 0;
    std::uint64_t last_ = 0;
    std::uint32_t lastOffset_ = 0;
};

}  // namespace ravelstone::demo::evtx
