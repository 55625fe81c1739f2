#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace ravelstone {

// The note beside the status line when the Levels filter left out events whose level has no
// name (Security's audit events carry level 0): how many, and that "Every level" shows them.
// Empty for none.
QString unnamed_levels_note(qint64 left_out);

// The link target of the note's offer of "Every level" (see status_note_markup).
inline constexpr QLatin1String every_level_link{"every-level"};

// A note (plain text, any notes joined) as the status bar's label shows it: escaped rich text in
// which the unnamed-levels note's offer links "Every level" to every_level_link.
QString status_note_markup(const QString& note);

// The note when log files stopped being read early (each "file: why"): the file and why, or how
// many and the first. Empty for none.
QString read_warnings_note(const QStringList& warnings);

// The note when reading skipped damaged records (one line per file): the line, or how many
// files and the first. Empty for none.
QString skipped_records_note(const QStringList& skipped);

}  // namespace ravelstone
