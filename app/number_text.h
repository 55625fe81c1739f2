#pragma once

#include <QString>

namespace ravelstone {

// Decimal text with a comma between every group of three digits: 1234567 -> "1,234,567".
QString group_thousands(qint64 value);

}  // namespace ravelstone
