#pragma once

// The results table's optional columns, without widgets: which fields may be shown, in what
// order, under what header, and what their cells hold. The fields and their labels come from
// sources::event_fields(), the one table of them.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "app/event_row.h"
#include "sources/event_fields.h"

namespace ravelstone {

using ColumnFields = std::vector<sources::EventField>;

// The seven columns every table has, before any optional one.
constexpr int kBaseColumns = 7;

// Every field offered as a column, in the order columns are placed after the seven.
ColumnFields column_choices();

// `shown` with `field` added or removed, in the order of column_choices().
ColumnFields with_column(const ColumnFields& shown, sources::EventField field, bool on);

// The table column of `field` when `shown` is on display; none when it is not shown.
std::optional<int> column_of(const ColumnFields& shown, sources::EventField field);

// All header texts: the seven, then the labels of `shown`.
QStringList headers_with(const ColumnFields& shown);

// Field keys and back; unknown keys and fields that are no column are left out.
QStringList column_keys(const ColumnFields& shown);
ColumnFields columns_from_keys(const QStringList& keys);

// A cell of an optional column: its text, and for numeric fields the number it sorts by.
// Rows without content give an empty text and no number.
struct ColumnCell {
    QString text;
    std::optional<quint64> number;
};
ColumnCell column_cell(const EventRow& row, sources::EventField field);

}  // namespace ravelstone
