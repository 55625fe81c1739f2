/*
 * Holds the program's colours as compile-time constants, shared by name without creating an
 * object.
 */
#pragma once

#include <QColor>

namespace ravelstone {

// The named colours of the program.
struct Palette final {
    // The three numbers are red, green and blue; alpha defaults to 255, so each colour is opaque.
    static constexpr QColor Critical{178, 34, 34};
    static constexpr QColor Error{218, 112, 37};
    static constexpr QColor Warning{156, 39, 176};
    static constexpr QColor Info{25, 118, 210};
    static constexpr QColor Verbose{97, 97, 97};
    static constexpr QColor BarBorder{40, 40, 40};
    static constexpr QColor PaperBg1{250, 246, 235};
    static constexpr QColor PaperBg2{242, 236, 221};
    static constexpr QColor PaperInk{60, 45, 33};
    static constexpr QColor PaperRule{211, 198, 175};
    static constexpr QColor PaperSel{204, 186, 160};
};

}  // namespace ravelstone
