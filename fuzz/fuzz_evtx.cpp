// Fuzz target: the input is a whole .evtx file, opened from memory and read completely, then
// searched through the store's cursor, which renders ahead, against every record rendered, and
// merged with itself as a collection holding it twice is read.
// Mutations go through the structure of one of its chunks at a time (chunk_mutator.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "custom_mutator.h"
#include "merged_copies.h"
#include "read_everything.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ravelstone::platform::offline::evtx::EvtxFile;
    auto opened = EvtxFile::open_bytes(std::vector<std::uint8_t>(data, data + size));
    if (opened.file) {
        const std::shared_ptr<const EvtxFile> file = std::move(opened.file);
        ravelstone::fuzz::read_everything(
            *file, file->chunk_count() <= ravelstone::fuzz::kMaxDecidedChunks);
        ravelstone::fuzz::check_walks(file);
        ravelstone::fuzz::check_copies(file, ravelstone::fuzz::kMaxDecidedChunks);
    }
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned seed) {
    if (ravelstone::fuzz::plain_mutations()) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    return ravelstone::fuzz::mutate_file(data, size, max_size, seed);
}
