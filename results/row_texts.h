#pragma once

#include <QStringList>

#include "app/event_row.h"

namespace ravelstone {

// The seven column headers of the results table, in column order.
QStringList table_headers();

// The seven cell texts of a row, in column order; the time to the second as
// "yyyy-MM-dd HH:mm:ss".
QStringList row_texts(const EventRow& row);

}  // namespace ravelstone
