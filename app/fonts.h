#pragma once

#include <QFont>

namespace ravelstone {

// The program's font family at a point size; the window's seven fonts are made from it.
inline QFont ui_font(int point_size, bool bold = false) {
    QFont font(QStringLiteral("Segoe UI"), point_size);
    font.setBold(bold);
    return font;
}

}  // namespace ravelstone
