#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

#include "platform/event_content.h"

namespace ravelstone {

// One event as the readers produce it and the table, charts and sort consume it.
//
// `Time` is a wall-clock reading to the second without a zone (the clock of the search's
// sources::DisplayZone: the machine's local clock unless the operator chose another). It is
// held as a QDateTime whose timeSpec is Qt::UTC purely so that comparisons and arithmetic never
// apply daylight-saving rules to it; the fields are what the user sees. `Instant` is the event's
// own time, to the millisecond, from which any clock's reading and offset follow.
struct EventRow {
    QDateTime Time;
    QString Channel;
    QString Level;
    qint64 EventID = 0;  // classic rows: the unsigned 32-bit field; never negative there
    QString Provider;
    QString Message;
    QString User;
    // What the event says beyond these fields, shared between copies of the row; null for
    // rows made without a reader.
    std::shared_ptr<const platform::EventContent> Content;
    // The event's instant as a Qt::UTC value, milliseconds included (classic records hold whole
    // seconds); invalid for rows made without a reader, whose Time alone says when.
    QDateTime Instant{};
};

using EventRows = QList<EventRow>;

// Makes a zone-less wall-clock value from date and time fields.
inline QDateTime naive_datetime(QDate date, QTime time) {
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace ravelstone

Q_DECLARE_METATYPE(ravelstone::EventRow)
Q_DECLARE_METATYPE(ravelstone::EventRows)
