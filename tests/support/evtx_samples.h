#pragma once

// The shared real .evtx sample files, read in place (never copied into the project).

#include <cstdint>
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

// One record as our reader renders it.
struct RenderedRecord {
    std::uint64_t header_id = 0;
    std::string xml;
};

// Every record of a file, chunk by chunk in file order, as our reader renders it; chunks that do
// not load are passed over. False, with `error`, when the file does not open or a record of a
// loaded chunk does not render.
bool rendered_records(const std::string& path, std::vector<RenderedRecord>& records,
                      std::string& error);

// The events the independent reader (evtxexport -f xml) writes for a file, each event's XML
// text, in its order; nothing when it does not run to its end within two minutes.
std::vector<std::string> oracle_events(const std::string& path);

}  // namespace ravelstone::test
