#pragma once

// One 64 KiB chunk of an .evtx file under construction: its bytes, and the per-chunk caches
// that let every name and template definition be written once, inline at its first use, and
// referenced by chunk offset afterwards. A chunk is closed with its header: record counters,
// the name and template hash tables (filled from the caches) and both checksums.

#include <cstdint>
#include <cstring>
#include <vector>

#include "evtx_format.h"
#include "evtx_templates.h"

namespace ravelstone::demo::evtx {

class ChunkEncoder final {
public:
    explicit ChunkEncoder(const Names& names) : names_(names), bytes_(2 * kChunkBytes) { reset(); }

    // The chunk image, records appended at its end. Bytes past the chunk's room for records
    // are a record that did not fit and is about to be dropped by truncate().
    Bytes& bytes() { return bytes_; }

    // Starts an empty chunk.
    void reset() {
        for (const Entry& e : namesWritten_) {
            nameOffset_[e.id] = 0;
        }
        for (const Entry& e : templatesWritten_) {
            templateOffset_[e.id] = 0;
        }
        namesWritten_.clear();
        templatesWritten_.clear();
        bytes_.resize(0);
        bytes_.zeros(kChunkHeaderBytes);
    }

    // Drops everything from `end` on (a record that did not fit); its names and definitions
    // then stay out of the hash tables, and the chunk is closed next.
    void truncate(std::uint32_t end) { bytes_.resize(end); }

    // A reference to a name: inline with its hash at its first use in the chunk.
    void name(std::uint32_t id) {
        if (id >= nameOffset_.size()) {
            nameOffset_.resize(names_.size(), 0);
        }
        if (const std::uint32_t at = nameOffset_[id]) {
            bytes_.u32(at);
            return;
        }
        const std::uint32_t at = bytes_.size() + 4;
        const Names::Name& n = names_[id];
        bytes_.u32(at);
        bytes_.u32(0);  // next name of the hash bucket, linked when the chunk is closed
        bytes_.u16(n.hash);
        bytes_.u16(n.units);
        bytes_.raw(n.utf16.data(), n.utf16.size());
        bytes_.u16(0);
        nameOffset_[id] = at;
        namesWritten_.push_back({id, at});
    }

    // The head of a template instance: the definition inline at its first use in the chunk,
    // else its chunk offset. The instance's values follow.
    void templateInstance(const Template& t) {
        bytes_.u8(kTemplateInstance);
        bytes_.u8(1);
        bytes_.raw(t.guid.data(), 4);  // the template id: the GUID's first four bytes
        if (t.index >= templateOffset_.size()) {
            templateOffset_.resize(t.index + 1, 0);
        }
        if (const std::uint32_t at = templateOffset_[t.index]) {
            bytes_.u32(at);
            return;
        }
        const std::uint32_t at = bytes_.size() + 4;
        bytes_.u32(at);
        bytes_.u32(0);  // next definition of the hash bucket, linked when the chunk is closed
        bytes_.raw(t.guid.data(), t.guid.size());
        const std::uint32_t sizeAt = bytes_.size();
        bytes_.u32(0);
        fragmentHeader();
        element(t.root);
        bytes_.u8(kEndOfFragment);
        bytes_.patch32(sizeAt, bytes_.size() - sizeAt - 4);
        templateOffset_[t.index] = at;
        templatesWritten_.push_back({t.index, at});
    }

    void fragmentHeader() {
        bytes_.u8(kFragmentHeader);
        bytes_.u8(1);
        bytes_.u8(1);
        bytes_.u8(0);
    }

    // Writes the header of the chunk holding records `first` to `last`, the last one at
    // `lastRecord`, and pads the chunk to its full size. The records end at bytes().size().
    void close(std::uint64_t first, std::uint64_t last, std::uint32_t lastRecord) {
        const std::uint32_t free = bytes_.size();
        bytes_.resize(kChunkBytes);
        std::uint8_t* chunk = bytes_.data();
        std::uint32_t nameHeads[64] = {};
        std::uint32_t templateHeads[32] = {};
        // Each new entry goes to the head of its bucket, as Windows links them.
        for (const Entry& e : namesWritten_) {
            if (e.offset < free) {
                const std::uint32_t bucket = names_[e.id].hash % 64;
                bytes_.patch32(e.offset, nameHeads[bucket]);
                nameHeads[bucket] = e.offset;
            }
        }
        for (const Entry& e : templatesWritten_) {
            if (e.offset < free) {
                const std::uint32_t bucket = utf16Hash(chunk + e.offset + 4, 8) % 32;
                bytes_.patch32(e.offset, templateHeads[bucket]);
                templateHeads[bucket] = e.offset;
            }
        }
        std::memcpy(chunk, "ElfChnk", 8);
        bytes_.patch64(8, first);  // record numbers: this file numbers its records by their ids
        bytes_.patch64(16, last);
        bytes_.patch64(24, first);
        bytes_.patch64(32, last);
        bytes_.patch32(40, 128);
        bytes_.patch32(44, lastRecord);
        bytes_.patch32(48, free);
        bytes_.patch32(120, 1);  // the flag every chunk written by Windows carries
        for (int i = 0; i < 64; ++i) {
            bytes_.patch32(128 + 4 * std::size_t(i), nameHeads[i]);
        }
        for (int i = 0; i < 32; ++i) {
            bytes_.patch32(384 + 4 * std::size_t(i), templateHeads[i]);
        }
        bytes_.patch32(52, Crc32::of(chunk + kChunkHeaderBytes, free - kChunkHeaderBytes));
        bytes_.patch32(124, Crc32::of(chunk + 128, 384, Crc32::of(chunk, 120)));
    }

private:
    struct Entry {
        std::uint32_t id;
        std::uint32_t offset;
    };

    void element(const Element& e) {
        bytes_.u8(e.attributes.empty() ? kOpenElement : kOpenElementWithAttributes);
        bytes_.u16(e.dependency);
        const std::uint32_t sizeAt = bytes_.size();
        bytes_.u32(0);
        name(e.name);
        if (!e.attributes.empty()) {
            const std::uint32_t listAt = bytes_.size();
            bytes_.u32(0);
            for (std::size_t i = 0; i < e.attributes.size(); ++i) {
                bytes_.u8(i + 1 < e.attributes.size() ? kAttributeMore : kAttribute);
                name(e.attributes[i].first);
                piece(e.attributes[i].second);
            }
            bytes_.patch32(listAt, bytes_.size() - listAt - 4);
        }
        if (e.content.empty()) {
            bytes_.u8(kCloseEmptyElement);
        } else {
            bytes_.u8(kCloseStartTag);
            for (const Content& c : e.content) {
                if (c.element) {
                    element(*c.element);
                } else {
                    piece(c.piece);
                }
            }
            bytes_.u8(kEndElement);
        }
        bytes_.patch32(sizeAt, bytes_.size() - sizeAt - 4);
    }

    void piece(const Piece& p) {
        if (p.substitution) {
            bytes_.u8(p.optional ? kOptionalSubstitution : kSubstitution);
            bytes_.u16(p.index);
            bytes_.u8(p.type);
            return;
        }
        bytes_.u8(kText);
        bytes_.u8(kString);
        const std::uint32_t lengthAt = bytes_.size();
        bytes_.u16(0);
        bytes_.patch16(lengthAt, static_cast<std::uint16_t>(bytes_.utf16(p.text)));
    }

    const Names& names_;
    Bytes bytes_;
    std::vector<std::uint32_t> nameOffset_;      // by name id; 0: not yet in this chunk
    std::vector<std::uint32_t> templateOffset_;  // by template index; 0: not yet
    std::vector<Entry> namesWritten_;
    std::vector<Entry> templatesWritten_;
};

}  // namespace ravelstone::demo::evtx
