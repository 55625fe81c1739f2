#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ravelstone {

// How the operator left the window's views: the width of the event pane beside the results
// table (0 when collapsed) and the optional table columns shown, by field key. Kept in a file of
// its own beside the settings file, because the settings file is rewritten whole, with its
// members only, at every save.
struct ViewState {
    std::optional<int> pane_size;  // none: the default width
    QStringList columns;           // field keys ("RecordID"), in the order shown

    bool operator==(const ViewState&) const = default;
};

// "view.json" in the folder of the settings file.
QString view_state_path(const QString& settings_file);

// Bounds on the file, which is outside input: this program writes a few hundred bytes.
inline constexpr qsizetype kMaxViewStateBytes = 64 * 1024;
inline constexpr qsizetype kMaxViewStateColumns = 64;  // more keys than any table has columns

// What a file's bytes say; members that are missing or of the wrong type are left at their
// defaults, so a damaged or foreign file gives the default views. Column keys after the first
// kMaxViewStateColumns distinct ones are dropped. Bytes that are no JSON object, or more than
// kMaxViewStateBytes of them, give the defaults whole, and `problem` (when given) says why.
ViewState view_state_from_bytes(const QByteArray& bytes, QString* problem = nullptr);

// The file's bytes: a JSON object with "pane_size" (when set) and "columns".
QByteArray view_state_bytes(const ViewState& state);

// The default state when the file is missing or unreadable; a file that exists but cannot be
// used gives a trace line that names it and why.
ViewState load_view_state(const QString& path);

// Writes the file whole, making its folder when missing; a failure is ignored (the views are then
// the default at next start).
void save_view_state(const QString& path, const ViewState& state);

}  // namespace ravelstone
