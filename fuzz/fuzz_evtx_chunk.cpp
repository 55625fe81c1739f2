// Fuzz target: the input is one chunk (at most 64 KiB; shorter means cut off), put behind a
// clean file header that announces it, so that mutations spend their time on chunk and record
// structures rather than on the file around them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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
