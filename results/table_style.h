#pragma once

#include <QString>

namespace ravelstone {

// The results table's style sheet: paper colours, one rule per line.
QString table_style_sheet();

}  // namespace ravelstone
