#pragma once

#include <QString>

namespace ravelstone {

// The note beside the status line when the Levels filter left out events whose level has no
// name (Security's audit events carry level 0): how many, and how to see them. Empty for none.
QString unnamed_levels_note(qint64 left_out);

}  // namespace ravelstone
