/*
 * Writes event rows as CSV, JSON lines or XML, one row per call. The pieces make a whole file only
 * in order: rows_preamble, row_line for each row, then rows_epilogue. Nothing written is
 * remembered between the calls, so the caller passes the same format and columns each time; the
 * columns count for CSV alone. JSON is built from the row's fields, while XML takes the event's
 * own text where there is one and is built from the fields otherwise.
 */
#include "results/row_export.h"

#include <QXmlStreamWriter>

#include <nlohmann/json.hpp>

#include <string_view>
#include <unordered_set>
#include <vector>

#include "results/csv_writer.h"
#include "results/row_texts.h"
#include "results/row_time.h"
#include "sources/event_content_xml.h"
#include "sources/event_xml.h"

namespace ravelstone {

namespace {

using sources::EventField;

std::string utf8(const QString& value) {
    return value.toStdString();
}

// The JSON value of a System field: a number, a text, or null when the event lacks it.
nlohmann::ordered_json field_json(const platform::EventContent& content, EventField field) {
    // Tested before the numeric flag, so keywords go out as text whatever that flag says; unset
    // ones give null.
    if (field == EventField::Keywords) {
        return content.keywords
                   ? nlohmann::ordered_json(utf8(sources::keywords_text(*content.keywords)))
                   : nlohmann::ordered_json();
    }
    if (sources::field_info(field).numeric) {
        const std::optional<std::uint64_t> number = sources::field_number(content, field);
        return number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json();
    }
    // A JSON string in every case, an empty one included; null comes from the branches above
    // alone.
    return utf8(sources::field_text(content, field));
}

QByteArray json_line(const EventRow& row, const sources::DisplayZone& zone) {
    // The ordered kind keeps keys as they are added, so the statements below set their order in
    // the line.
    nlohmann::ordered_json object;
    object["Time"] = utf8(iso_time_with_offset(row, zone));
    object["Channel"] = utf8(row.Channel);
    object["Level"] = utf8(row.Level);
    object["EventID"] = row.EventID;
    object["User"] = utf8(row.User);
    object["Provider"] = utf8(row.Provider);
    object["Message"] = utf8(row.Message);
    // Stands in for missing Content, so such a row goes through the same loop and gets the same
    // System keys.
    static const platform::EventContent none;
    const platform::EventContent& content = row.Content ? *row.Content : none;
    for (const EventField field :
         {EventField::Computer, EventField::RecordID, EventField::Keywords, EventField::Task,
          EventField::Opcode, EventField::Version, EventField::Qualifiers, EventField::ProcessID,
          EventField::ThreadID, EventField::UserSID, EventField::ActivityID}) {
        // The string is built from the pointer alone, so the key must end in a null character.
        object[std::string(sources::field_info(field).key.data())] = field_json(content, field);
    }
    // Only collected logs know a file: the key is there when the event has one.
    if (!content.file.empty()) {
        object["File"] = content.file;
    }
    // Made an object at once: get_ref to the object storage throws on a null value, and an event
    // without data gives {} and not null.
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    // The object's own lookups walk its keys: the names met so far are looked up here instead,
    // and each new one appended to the object's storage as it stands.
    auto& members = data.get_ref<nlohmann::ordered_json::object_t&>();
    const std::vector<platform::DataItem> items = sources::event_data(content);
    // The views point into `items`, which must stay unchanged while they are in use. The first of
    // equal names wins: a=1, b=2, a=3 gives a "1" and b "2".
    std::unordered_set<std::string_view> seen;
    seen.reserve(items.size());
    for (const platform::DataItem& item : items) {
        if (seen.insert(item.name).second) {
            members.emplace_back(item.name, item.value);
        }
    }
    object["Data"] = std::move(data);
    // Texts come from QString or from readers that write UTF-8; replacing is only a safety net.
    std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // An indent of -1 writes no line breaks and those inside texts are escaped, so this is the
    // only LF and each row is one line.
    line += '\n';
    return QByteArray::fromStdString(line);
}

// An Event element for a row its reader gave no XML for (classic records).
QByteArray built_event_xml(const EventRow& row, const sources::DisplayZone& zone) {
    static const platform::EventContent none;
    const platform::EventContent& content = row.Content ? *row.Content : none;
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartElement(QStringLiteral("Event"));
    xml.writeDefaultNamespace(QString::fromLatin1(sources::event_namespace));
    xml.writeStartElement(QStringLiteral("System"));
    xml.writeEmptyElement(QStringLiteral("Provider"));
    xml.writeAttribute(QStringLiteral("Name"), row.Provider);
    xml.writeStartElement(QStringLiteral("EventID"));
    if (content.qualifiers) {
        xml.writeAttribute(QStringLiteral("Qualifiers"), QString::number(*content.qualifiers));
    }
    // Only the low 16 bits: 1073748824 (0x40001B58) gives 7000. Qualifiers come from the content,
    // not from the upper half.
    xml.writeCharacters(QString::number(row.EventID & 0xffff));
    xml.writeEndElement();
    xml.writeEmptyElement(QStringLiteral("TimeCreated"));
    // SystemTime is UTC, whatever clock the rows are shown on.
    xml.writeAttribute(QStringLiteral("SystemTime"), system_time_text(row, zone));
    // An unset record number leaves the element out; Channel and Computer are written even when
    // empty.
    if (content.record_id) {
        xml.writeTextElement(QStringLiteral("EventRecordID"), QString::number(*content.record_id));
    }
    xml.writeTextElement(QStringLiteral("Channel"), row.Channel);
    xml.writeTextElement(QStringLiteral("Computer"), QString::fromStdString(content.computer));
    xml.writeEmptyElement(QStringLiteral("Security"));
    if (!content.user_sid.empty()) {
        xml.writeAttribute(QStringLiteral("UserID"), QString::fromStdString(content.user_sid));
    }
    xml.writeEndElement();  // System
    xml.writeStartElement(QStringLiteral("EventData"));
    // Repeated names lose nothing here, unlike in json_line: every item gives an element, with its
    // value alone.
    for (const platform::DataItem& item : sources::event_data(content)) {
        xml.writeTextElement(QStringLiteral("Data"), QString::fromStdString(item.value));
    }
    xml.writeEndElement();  // EventData
    xml.writeEndElement();  // Event
    return out;
}

// The event's own XML without a declaration of its own, which may not stand inside Events.
QByteArray event_xml(const EventRow& row, const sources::DisplayZone& zone) {
    const std::string rendered = row.Content ? sources::event_xml(*row.Content) : std::string();
    if (rendered.empty()) {
        return built_event_xml(row, zone);
    }
    // Trimmed first, as the test below looks at the very first bytes. The second trim removes a
    // line break left after the declaration.
    QByteArray xml = QByteArray::fromStdString(rendered).trimmed();
    if (xml.startsWith("<?xml")) {
        const qsizetype end = xml.indexOf("?>");
        xml = end < 0 ? QByteArray() : xml.mid(end + 2).trimmed();
    }
    return xml;
}

}  // namespace

QByteArray rows_preamble(RowFormat format, const ExtraColumns& columns) {
    switch (format) {
        case RowFormat::Csv: {
            QStringList header = csv_header();
            // Same columns in the same order as in row_line, or headings and cells would not
            // match.
            for (const EventField field : columns) {
                header.append(sources::field_info(field).key);
            }
            return csv_line(header);
        }
        case RowFormat::Jsonl:
            return {};
        case RowFormat::Xml:
            return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Events>\n");
    }
    return {};
}

QByteArray rows_epilogue(RowFormat format) {
    return format == RowFormat::Xml ? QByteArrayLiteral("</Events>\n") : QByteArray();
}

QByteArray row_line(const EventRow& row, RowFormat format, const ExtraColumns& columns,
                    const sources::DisplayZone& zone) {
    switch (format) {
        case RowFormat::Csv: {
            QStringList texts = row_texts(row);
            for (const EventField field : columns) {
                // A row without Content gets an empty cell for each column, so its line stays as
                // wide as the others.
                texts.append(row.Content ? sources::field_text(*row.Content, field) : QString());
            }
            return csv_line(texts);
        }
        case RowFormat::Jsonl:
            return json_line(row, zone);
        case RowFormat::Xml:
            // Only the event's first line is indented; XML of several lines keeps its own layout.
            return "  " + event_xml(row, zone) + '\n';
    }
    return {};
}

}  // namespace ravelstone
