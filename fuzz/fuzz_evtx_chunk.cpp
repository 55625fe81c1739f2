// Fuzz target: the input is one chunk (at most 64 KiB; shorter means cut off), put behind a
// clean file header that announces it, so that mutations spend their time on chunk and record
// structures rather than on the file around them. Mutations go through the chunk's structure
// (chunk_mutator.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "custom_mutator.h"
#include "platform/offline/evtx/crc32.h"
#include "read_everything.h"

namespace {

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ravelstone::platform::offline::evtx;
    if (size > kChunkBytes) {
        size = kChunkBytes;
    }
    std::vector<std::uint8_t> file(4096 + size);
    std::uint8_t* header = file.data();
    std::memcpy(header, "ElfFile", 8);
    header[24] = 1;  // next record id
    put32(header + 32, 128);
    put16(header + 36, 1);
    put16(header + 38, 3);
    put16(header + 40, 4096);
    put16(header + 42, 1);  // one chunk, the oldest and the newest
    put32(header + 124, crc32(0, header, 120));
    std::memcpy(file.data() + 4096, data, size);
    auto opened = EvtxFile::open_bytes(std::move(file));
    if (opened.file) {
        ravelstone::fuzz::read_everything(*opened.file);
    }
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned seed) {
    if (ravelstone::fuzz::plain_mutations()) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    return ravelstone::fuzz::mutate_chunk(data, size, max_size, seed);
}

extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* a, std::size_t a_size,
                                                 const std::uint8_t* b, std::size_t b_size,
                                                 std::uint8_t* out, std::size_t max_size,
                                                 unsigned seed) {
    if (ravelstone::fuzz::plain_mutations()) {
        return 0;
    }
    return ravelstone::fuzz::cross_chunks(a, a_size, b, b_size, out, max_size, seed);
}
