#pragma once

// What the event pane and the details show of one event as name/value lines, and its XML laid
// out for reading. No widgets.

#include <QList>
#include <QString>

#include <string_view>

#include "app/event_row.h"

namespace ravelstone {

struct FieldLine {
    QString name;
    QString value;

    bool operator==(const FieldLine&) const = default;
};

struct EventFieldList {
    // Time, Channel, Level, Event ID, Provider, User as the table shows them, then every field of
    // sources::event_fields() that the event carries (all but the event data, which is `data`).
    QList<FieldLine> system;
    // The data items in document order.
    QList<FieldLine> data;
};

EventFieldList event_field_list(const EventRow& row);

// `xml` with each element that follows another tag on a line of its own, indented two blanks
// per level. Only white space between two tags is touched: texts, attributes, comments and
// CDATA sections stay as written, so an element and its text stay on one line.
QString indented_xml(std::string_view xml);

}  // namespace ravelstone
