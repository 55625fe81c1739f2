/*
 * Compresses a text into one string: four bytes of original length, highest byte first, then a
 * zlib stream. An empty result means nothing was packed.
 */
#include "sources/packed_text.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace ravelstone::sources {
namespace {

// A small hash (memLevel 1) clears quickly on each reset; a row's XML is a few KiB, where a
// larger one gains next to nothing.
constexpr int kMemLevel = 1;

class Deflater final {
public:
    Deflater() {
        ready_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS, kMemLevel,
                              Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready_) {
            deflateEnd(&stream_);
        }
    }
    // Not copyable, since two owners would each call deflateEnd on the same zlib state.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    std::string pack(std::string_view text) {
        // The size must fit avail_in, a uInt.
        if (!ready_ || text.empty() || text.size() >= std::numeric_limits<uInt>::max()) {
            return {};
        }
        const auto size = static_cast<uLong>(text.size());
        // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete
        // the stream.
        std::string out(4 + deflateBound(&stream_, size), '\0');
        // A size of 300 is stored as 00 00 01 2c.
        out[0] = static_cast<char>((size >> 24) & 0xff);
        out[1] = static_cast<char>((size >> 16) & 0xff);
        out[2] = static_cast<char>((size >> 8) & 0xff);
        out[3] = static_cast<char>(size & 0xff);
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream_.avail_in = static_cast<uInt>(text.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out.data() + 4);
        stream_.avail_out = static_cast<uInt>(out.size() - 4);
        const int status = deflate(&stream_, Z_FINISH);
        const std::size_t written = out.size() - 4 - stream_.avail_out;
        // Reset before the status check, so a failed call also leaves the stream ready for the
        // next text.
        deflateReset(&stream_);
        if (status != Z_STREAM_END) {
            return {};
        }
        out.resize(4 + written);
        return out;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

std::string pack_text(std::string_view text) {
    // One state per thread needs no lock and spares a deflateInit2 per text.
    thread_local Deflater deflater;
    return deflater.pack(text);
}

}  // namespace ravelstone::sources
