/*
 * Describes the optional event fields through one constant table and reads a field of an event as
 * a number or as display text. Lookups by enum value or by key scan that table from the top.
 * field_text formats the text-like fields itself and passes the rest to field_number, so a plain
 * number and its text come from the same value. A field the event lacks ends as nullopt or an
 * empty string, not as 0.
 */
#include "sources/event_fields.h"

#include <QStringList>

#include <array>

#include "sources/event_content_xml.h"

namespace ravelstone::sources {

namespace {

// Row order is what event_fields() hands out and differs from the enum's order (ProcessID stands
// before Version), so rows must be searched for and not indexed by enum value. Keep the count
// equal to the rows: a surplus entry would be value-initialised and pass for a Computer row with
// an empty key. Keywords is not marked numeric although field_number gives its value.
constexpr std::array<EventFieldInfo, 14> fields{{
    {EventField::Computer, QLatin1String("Computer"), QLatin1String("Computer"), false, true},
    {EventField::RecordID, QLatin1String("RecordID"), QLatin1String("Record ID"), true, true},
    {EventField::Keywords, QLatin1String("Keywords"), QLatin1String("Keywords"), false, true},
    {EventField::Task, QLatin1String("Task"), QLatin1String("Task"), true, true},
    {EventField::Opcode, QLatin1String("Opcode"), QLatin1String("Opcode"), true, true},
    {EventField::ProcessID, QLatin1String("ProcessID"), QLatin1String("Process ID"), true, true},
    {EventField::ThreadID, QLatin1String("ThreadID"), QLatin1String("Thread ID"), true, true},
    {EventField::UserSID, QLatin1String("UserSID"), QLatin1String("User SID"), false, true},
    {EventField::EventData, QLatin1String("EventData"), QLatin1String("Event data"), false, true},
    {EventField::Version, QLatin1String("Version"), QLatin1String("Version"), true, false},
    {EventField::Qualifiers, QLatin1String("Qualifiers"), QLatin1String("Qualifiers"), true, false},
    {EventField::ActivityID, QLatin1String("ActivityID"), QLatin1String("Activity ID"), false,
     false},
    {EventField::File, QLatin1String("File"), QLatin1String("File"), false, false},
    {EventField::Copies, QLatin1String("Copies"), QLatin1String("Copies"), false, false},
}};

// The keyword bits Windows names in its own views.
struct NamedBit {
    std::uint64_t bit;
    QLatin1String name;
};
// Names are appended to the text in this order.
constexpr std::array<NamedBit, 3> named_bits{{
    {0x0020000000000000ull, QLatin1String("Audit Success")},
    {0x0010000000000000ull, QLatin1String("Audit Failure")},
    {0x0080000000000000ull, QLatin1String("Classic")},
}};

}  // namespace

std::span<const EventFieldInfo> event_fields() {
    return fields;
}

// A value without a row gets the first row, Computer, so the returned reference is always valid.
const EventFieldInfo& field_info(EventField field) {
    for (const EventFieldInfo& info : fields) {
        if (info.field == field) {
            return info;
        }
    }
    return fields.front();
}

// "recordid" finds RecordID, but the label "Record ID" does not, since only keys are compared.
std::optional<EventField> field_by_key(QStringView key) {
    for (const EventFieldInfo& info : fields) {
        if (key.compare(info.key, Qt::CaseInsensitive) == 0) {
            return info.field;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> field_number(const platform::EventContent& content, EventField field) {
    // Widens to 64 bits while keeping an absent value apart from a present 0.
    const auto widen = [](std::optional<std::uint32_t> v) -> std::optional<std::uint64_t> {
        if (v) {
            return *v;
        }
        return std::nullopt;
    };
    switch (field) {
        case EventField::RecordID:
            return content.record_id;
        case EventField::Keywords:
            return content.keywords;
        case EventField::Task:
            return widen(content.task);
        case EventField::Opcode:
            return widen(content.opcode);
        case EventField::Version:
            return widen(content.version);
        case EventField::Qualifiers:
            return widen(content.qualifiers);
        case EventField::ProcessID:
            return widen(content.process_id);
        case EventField::ThreadID:
            return widen(content.thread_id);
        default:
            return std::nullopt;
    }
}

QString keywords_text(std::uint64_t keywords) {
    // Padded to 16 hex digits: 0x0090000000000000 has two named bits and gives "0x0090000000000000
    // Audit Failure Classic".
    QString text = QStringLiteral("0x%1").arg(keywords, 16, 16, QLatin1Char('0'));
    for (const NamedBit& named : named_bits) {
        if (keywords & named.bit) {
            text += u' ';
            text += named.name;
        }
    }
    return text;
}

QString event_data_line(const platform::EventContent& content) {
    QString line;
    for (const platform::DataItem& item : event_data(content)) {
        // Each item adds at least ": ", so the line is empty only before the first item, even when
        // names and values are empty.
        if (!line.isEmpty()) {
            line += QStringLiteral(" \u00b7 ");
        }
        line += QString::fromStdString(item.name);
        line += QStringLiteral(": ");
        line += QString::fromStdString(item.value);
    }
    return line;
}

QString field_text(const platform::EventContent& content, EventField field) {
    switch (field) {
        case EventField::Computer:
            return QString::fromStdString(content.computer);
        case EventField::Keywords:
            // Absent keywords give an empty text, but a present 0 gives "0x0000000000000000".
            return content.keywords ? keywords_text(*content.keywords) : QString();
        case EventField::UserSID:
            return QString::fromStdString(content.user_sid);
        case EventField::ActivityID:
            return QString::fromStdString(content.activity_id);
        case EventField::EventData:
            return event_data_line(content);
        case EventField::File:
            return QString::fromStdString(content.file);
        case EventField::Copies: {
            QStringList files;
            for (const std::string& file : content.copies) {
                files.append(QString::fromStdString(file));
            }
            return files.join(QStringLiteral("; "));
        }
        // Takes the numeric fields. A new text field needs its own case above, or it falls through
        // to field_number's default and shows as empty.
        default: {
            const std::optional<std::uint64_t> number = field_number(content, field);
            return number ? QString::number(*number) : QString();
        }
    }
}

}  // namespace ravelstone::sources
