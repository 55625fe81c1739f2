#pragma once

#include <string>
#include <string_view>

namespace ravelstone::test {

// Compares `bytes` with the committed fuzz input fuzz/crashes/<target>/<name> of the source
// tree, after writing it there when RAVELSTONE_WRITE_FUZZ_INPUTS is set. Empty when they are
// the same, else why not.
std::string check_fuzz_input(const std::string& target, const std::string& name,
                             std::string_view bytes);

}  // namespace ravelstone::test
