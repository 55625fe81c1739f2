#pragma once

// Text kept compressed in memory, in qCompress's format (its length as four big-endian bytes,
// then a zlib stream), so that qUncompress unpacks it. Standard C++ and zlib.

#include <string>
#include <string_view>

namespace ravelstone::sources {

// `text` compressed; empty for an empty text or a text of 4 GiB or more, which is not packed.
// Each thread keeps one compressor for all its calls: rows are packed one by one, and a
// compressor's set-up costs more than packing a row.
std::string pack_text(std::string_view text);

}  // namespace ravelstone::sources
