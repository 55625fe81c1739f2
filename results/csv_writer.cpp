/*
 * Builds CSV text in memory; csv_line passes every field through csv_field before joining, so a
 * comma inside a text cannot pass for a separator.
 */
#include "results/csv_writer.h"

#include "results/row_texts.h"

namespace ravelstone {

// The table's seven column texts, taken from the constant rather than from the widget's header.
QStringList csv_header() {
    return table_headers();
}

QString csv_field(const QString& text) {
    QString field = text;
    field.replace(u'\r', u' ').replace(u'\n', u' ');
    if (!field.contains(u',') && !field.contains(u'"')) {
        return field;
    }
    // Inner quotes are doubled before the enclosing pair is added, which must stay single: a "b"
    // becomes "a ""b""".
    field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

QByteArray csv_line(const QStringList& fields) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += u',';
        }
        line += csv_field(fields.at(i));
    }
    line += QStringLiteral("\r\n");
    return line.toUtf8();
}

QString csv_proposed_name(const QDateTime& now) {
    return QStringLiteral("events_%1.csv").arg(now.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

}  // namespace ravelstone
