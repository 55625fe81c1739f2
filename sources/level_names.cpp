/*
 * Turns event severities into display names for two numbering schemes that must not be mixed: 1 is
 * "Error" in map_legacy_event_type but "Critical" in map_event_type.
 */
#include "sources/level_names.h"

namespace ravelstone::sources {

QString map_legacy_event_type(int event_type) {
    switch (event_type) {
        case 0:
            return QStringLiteral("Critical");
        // Two numbers share this name, as 4 and 8 share theirs below, so a name cannot be turned
        // back into its number.
        case 1:
        case 16:
            return QStringLiteral("Error");
        case 2:
            return QStringLiteral("Warning");
        case 4:
        case 8:
            return QStringLiteral("Information");
        default:
            return QString::number(event_type);
    }
}

QString map_event_type(qint64 level_num) {
    switch (level_num) {
        case 1:
            return QStringLiteral("Critical");
        case 2:
            return QStringLiteral("Error");
        case 3:
            return QStringLiteral("Warning");
        case 4:
            return QStringLiteral("Information");
        case 5:
            return QStringLiteral("Verbose");
        default:
            return QString::number(level_num);
    }
}

}  // namespace ravelstone::sources
