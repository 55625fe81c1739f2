/*
 * Keeps the optional columns as an ordered list of fields and translates it into table positions,
 * headers, keys and cell contents. column_choices sets the order, and with_column rebuilds a list
 * by walking those choices, so the order in which columns were switched on does not matter.
 */
#include "results/table_columns.h"

#include <algorithm>

#include "results/row_texts.h"

namespace ravelstone {

ColumnFields column_choices() {
    ColumnFields fields;
    for (const sources::EventFieldInfo& info : sources::event_fields()) {
        if (info.column) {
            fields.push_back(info.field);
        }
    }
    return fields;
}

ColumnFields with_column(const ColumnFields& shown, sources::EventField field, bool on) {
    ColumnFields result;
    for (const sources::EventField choice : column_choices()) {
        const bool was = std::find(shown.begin(), shown.end(), choice) != shown.end();
        // `on` decides for the field being changed, earlier presence for the others. A field that
        // is not among the choices never gets into the result.
        if (choice == field ? on : was) {
            result.push_back(choice);
        }
    }
    return result;
}

std::optional<int> column_of(const ColumnFields& shown, sources::EventField field) {
    const auto it = std::find(shown.begin(), shown.end(), field);
    if (it == shown.end()) {
        return std::nullopt;
    }
    // Position 0 in `shown` is table column 7, position 2 is column 9.
    return kBaseColumns + static_cast<int>(it - shown.begin());
}

QStringList headers_with(const ColumnFields& shown) {
    QStringList headers = table_headers();
    for (const sources::EventField field : shown) {
        headers.append(QString(sources::field_info(field).label));
    }
    return headers;
}

QStringList column_keys(const ColumnFields& shown) {
    QStringList keys;
    for (const sources::EventField field : shown) {
        keys.append(QString(sources::field_info(field).key));
    }
    return keys;
}

ColumnFields columns_from_keys(const QStringList& keys) {
    ColumnFields shown;
    for (const QString& key : keys) {
        const std::optional<sources::EventField> field = sources::field_by_key(key);
        if (field && sources::field_info(*field).column) {
            // Adding through with_column sorts keys given in any sequence and absorbs repeated
            // ones.
            shown = with_column(shown, *field, true);
        }
    }
    return shown;
}

ColumnCell column_cell(const EventRow& row, sources::EventField field) {
    if (!row.Content) {
        return {};
    }
    ColumnCell cell{sources::field_text(*row.Content, field), std::nullopt};
    // Other fields keep an empty number even when their text looks like one.
    if (sources::field_info(field).numeric) {
        cell.number = sources::field_number(*row.Content, field);
    }
    return cell;
}

}  // namespace ravelstone
