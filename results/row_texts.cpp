/*
 * Turns an event row into the strings the results table shows; headers and cell texts are listed
 * in the same order, so equal positions in the two lists belong together.
 */
#include "results/row_texts.h"

namespace ravelstone {

QStringList table_headers() {
    return {QStringLiteral("Time"),     QStringLiteral("Channel"), QStringLiteral("Level"),
            QStringLiteral("Event ID"), QStringLiteral("User"),    QStringLiteral("Provider"),
            QStringLiteral("Message")};
}

QStringList row_texts(const EventRow& row) {
    return {row.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            row.Channel,
            row.Level,
            QString::number(row.EventID),
            row.User,
            row.Provider,
            row.Message};
}

}  // namespace ravelstone
