// Fuzz target: the input is a whole .evtx file, opened from memory and read completely.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "read_everything.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ravelstone::platform::offline::evtx::EvtxFile;
    auto opened = EvtxFile::open_bytes(std::vector<std::uint8_t>(data, data + size));
    if (opened.file) {
        ravelstone::fuzz::read_everything(*opened.file);
    }
    return 0;
}
