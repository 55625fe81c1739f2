#pragma once

// Whether a text holds a needle, ASCII letters in any case, told without converting the text:
// the scan that lets a reader pass over records whose values cannot satisfy a data term.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ravelstone::platform::offline::evtx {

// Unsure when the text holds anything beyond ASCII: case folding may turn that into what the
// needle holds.
enum class Holds { no, yes, unsure };

class FoldedNeedle final {
public:
    // `needle`: ASCII, lower-case, not empty.
    explicit FoldedNeedle(std::string needle);

    // In time linear in the text, whatever it holds.
    Holds in(std::string_view text) const;
    // The same on `units` UTF-16LE code units at `bytes`.
    Holds in_utf16(const std::uint8_t* bytes, std::size_t units) const;

    const std::string& text() const { return needle_; }

private:
    template <typename Unit>
    Holds scan(std::size_t size, Unit unit) const;

    std::string needle_;
    std::vector<std::size_t> fallback_;  // KMP: the longest proper border of each prefix
};

}  // namespace ravelstone::platform::offline::evtx
