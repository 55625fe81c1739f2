#pragma once

// The shared real .evtx sample files, read in place (never copied into the project).

#include <string>
#include <vector>

#include "support/evtx_bytes.h"

namespace ravelstone::test {

// A whole file read into memory.
Bytes read_file(const std::string& path);

// The folder of shared real .evtx sample files ($RAVELSTONE_EVTX_SAMPLES, else
// ../shared/evtx-samples beside the source tree), or empty when it is absent.
std::string evtx_sample_folder();
// Its .evtx files, sorted by name.
std::vector<std::string> evtx_sample_files();

}  // namespace ravelstone::test
