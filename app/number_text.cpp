/*
 * Groups decimal digits by inserting commas from the right.
 */
#include "app/number_text.h"

namespace ravelstone {

QString group_thousands(qint64 value) {
    QString digits = QString::number(value);
    const qsizetype first = digits.startsWith(u'-') ? 1 : 0;
    // Stopping at `first` keeps -123456 as "-123,456", not "-,123,456".
    for (qsizetype at = digits.size() - 3; at > first; at -= 3) {
        digits.insert(at, u',');
    }
    return digits;
}

}  // namespace ravelstone
