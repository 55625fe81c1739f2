#include "results/row_export.h"

#include <nlohmann/json.hpp>

#include "results/csv_writer.h"
#include "results/row_texts.h"

namespace ravelstone {

namespace {

QByteArray json_line(const EventRow& row) {
    const auto text = [](const QString& value) { return value.toStdString(); };
    nlohmann::ordered_json object;
    object["Time"] = text(row.Time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    object["Channel"] = text(row.Channel);
    object["Level"] = text(row.Level);
    object["EventID"] = row.EventID;
    object["User"] = text(row.User);
    object["Provider"] = text(row.Provider);
    object["Message"] = text(row.Message);
    // Texts come from QString and so are valid UTF-8; replacing is only a safety net.
    std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    return QByteArray::fromStdString(line);
}

}  // namespace

QByteArray rows_preamble(RowFormat format) {
    return format == RowFormat::Csv ? csv_line(csv_header()) : QByteArray();
}

QByteArray row_line(const EventRow& row, RowFormat format) {
    return format == RowFormat::Csv ? csv_line(row_texts(row)) : json_line(row);
}

}  // namespace ravelstone
