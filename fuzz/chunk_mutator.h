#pragma once

// Structure-aware mutations of .evtx chunks and files, for libFuzzer's custom mutator hooks:
// the chunk is read into a tree (chunk_model.h), changed there, and written back sound, so that
// the reader gets past its checks and spends its time in rendering.

#include <cstddef>
#include <cstdint>

namespace ravelstone::fuzz {

// Mutates the chunk of `size` bytes at `data` (room for `max_size`); returns the new size.
std::size_t mutate_chunk(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed);

// Records of chunk `b` appended to chunk `a` (definitions carried along), into `out`.
std::size_t cross_chunks(const std::uint8_t* a, std::size_t a_size, const std::uint8_t* b,
                         std::size_t b_size, std::uint8_t* out, std::size_t max_size,
                         unsigned seed);

// The same for a whole file: one of its chunks is mutated in place (padded back to 64 KiB, so
// the chunks after it stay where the header says they are).
std::size_t mutate_file(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed);

}  // namespace ravelstone::fuzz

// libFuzzer's own mutation, used for a share of the mutations and inside values.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);
