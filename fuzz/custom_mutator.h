#pragma once

// libFuzzer's custom mutator hooks for the .evtx targets (see chunk_mutator.h). Setting
// RAVELSTONE_FUZZ_PLAIN=1 leaves libFuzzer's own byte mutations alone, for comparing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "chunk_mutator.h"

namespace ravelstone::fuzz {

inline bool plain_mutations() {
    static const bool plain = std::getenv("RAVELSTONE_FUZZ_PLAIN") != nullptr;
    return plain;
}

}  // namespace ravelstone::fuzz
