#include "search/status_note.h"

#include "app/number_text.h"

namespace ravelstone {

QString unnamed_levels_note(qint64 left_out) {
    if (left_out <= 0) {
        return {};
    }
    // An empty Levels selection is the only one that keeps levels without a name.
    if (left_out == 1) {
        return QStringLiteral(
            "1 event left out: its level has no name. Uncheck all five Levels to show it.");
    }
    return QStringLiteral(
               "%1 events left out: their level has no name. Uncheck all five Levels to show "
               "them.")
        .arg(group_thousands(left_out));
}

QString read_warnings_note(const QStringList& warnings) {
    if (warnings.isEmpty()) {
        return {};
    }
    if (warnings.size() == 1) {
        return QStringLiteral("Log file stopped: %1").arg(warnings.front());
    }
    return QStringLiteral("%1 log files stopped, the first: %2")
        .arg(warnings.size())
        .arg(warnings.front());
}

QString more_match_note(qint64 shown) {
    return QStringLiteral("%1 shown, more match: raise Max Records").arg(group_thousands(shown));
}

QString skipped_records_note(const QStringList& skipped) {
    if (skipped.isEmpty()) {
        return {};
    }
    if (skipped.size() == 1) {
        return skipped.front();
    }
    return QStringLiteral("%1 log files with records skipped, the first: %2")
        .arg(skipped.size())
        .arg(skipped.front());
}

}  // namespace ravelstone
