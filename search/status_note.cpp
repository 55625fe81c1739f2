#include "search/status_note.h"

#include "app/number_text.h"

namespace ravelstone {

namespace {

// The offer both wordings of the unnamed-levels note make; its "Every level" becomes the link.
const QString kOffer = QStringLiteral("Check Every level to show");
const QString kOfferLinked =
    QStringLiteral("Check <a href=\"%1\">Every level</a> to show").arg(every_level_link);

}  // namespace

QString unnamed_levels_note(qint64 left_out) {
    if (left_out <= 0) {
        return {};
    }
    // No level filter at all is the only one that keeps levels without a name.
    if (left_out == 1) {
        return QStringLiteral("1 event left out: its level has no name. %1 it.").arg(kOffer);
    }
    return QStringLiteral("%1 events left out: their level has no name. %2 them.")
        .arg(group_thousands(left_out), kOffer);
}

QString status_note_markup(const QString& note) {
    // The other notes name files, whose names come from outside: they are text, never markup.
    QString markup = note.toHtmlEscaped();
    markup.replace(kOffer, kOfferLinked);
    // Notes are joined by two blanks, which rich text would fold into one.
    markup.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
    return markup;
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
