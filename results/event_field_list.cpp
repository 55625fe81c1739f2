#include "results/event_field_list.h"

#include <algorithm>

#include "results/row_texts.h"
#include "sources/event_content_xml.h"
#include "sources/event_fields.h"

namespace ravelstone {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The end (one past) of the markup that starts at `from` (a '<'): a comment, CDATA section,
// processing instruction or tag, quotes respected. The text's end when it never closes.
std::size_t markup_end(std::string_view xml, std::size_t from) {
    const auto until = [&](std::string_view closing) {
        const std::size_t at = xml.find(closing, from);
        return at == std::string_view::npos ? xml.size() : at + closing.size();
    };
    const std::string_view rest = xml.substr(from);
    if (rest.starts_with("<!--")) {
        return until("-->");
    }
    if (rest.starts_with("<![CDATA[")) {
        return until("]]>");
    }
    if (rest.starts_with("<?")) {
        return until("?>");
    }
    char quote = 0;
    for (std::size_t i = from + 1; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return xml.size();
}

}  // namespace

EventFieldList event_field_list(const EventRow& row) {
    EventFieldList list;
    const QStringList texts = row_texts(row);
    const QStringList names = table_headers();
    // Time, Channel, Level, Event ID, then Provider before User as the event's System has them.
    for (const int column : {0, 1, 2, 3, 5, 4}) {
        list.system.append({names.at(column), texts.at(column)});
    }
    if (!row.Content) {
        return list;
    }
    const platform::EventContent& content = *row.Content;
    for (const sources::EventFieldInfo& info : sources::event_fields()) {
        if (info.field == sources::EventField::EventData) {
            continue;
        }
        const QString value = sources::field_text(content, info.field);
        if (!value.isEmpty()) {
            list.system.append({QString(info.label), value});
        }
    }
    const std::vector<platform::DataItem> data = sources::event_data(content);
    list.data.reserve(static_cast<qsizetype>(data.size()));
    for (const platform::DataItem& item : data) {
        list.data.append({QString::fromStdString(item.name), QString::fromStdString(item.value)});
    }
    return list;
}

QString indented_xml(std::string_view xml) {
    std::string out;
    out.reserve(xml.size() + xml.size() / 4);
    int depth = 0;
    bool after_tag = false;    // the last thing written was markup, not text
    bool after_start = false;  // ... and it was a start tag
    std::size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] != '<') {
            std::size_t next = xml.find('<', i);
            if (next == std::string_view::npos) {
                next = xml.size();
            }
            const std::string_view text = xml.substr(i, next - i);
            bool blank = true;
            for (const char c : text) {
                blank = blank && is_blank(c);
            }
            // White space between two tags is layout; replaced below by ours.
            if (!(blank && after_tag && next < xml.size())) {
                out += text;
                after_tag = false;
                after_start = false;
            }
            i = next;
            continue;
        }
        const std::size_t end = markup_end(xml, i);
        const std::string_view markup = xml.substr(i, end - i);
        if (markup.starts_with("<![CDATA[")) {
            // Character data, written where it stands like any text.
            out += markup;
            after_tag = false;
            after_start = false;
            i = end;
            continue;
        }
        const bool closing = markup.starts_with("</");
        const bool opening = !closing && !markup.starts_with("<!") && !markup.starts_with("<?") &&
                             !markup.ends_with("/>");
        if (closing) {
            --depth;
        }
        // An empty element stays on one line: <Data Name='x'></Data>.
        if (after_tag && !out.empty() && !(closing && after_start)) {
            out += '\n';
            out.append(static_cast<std::size_t>(std::max(depth, 0)) * 2, ' ');
        }
        out += markup;
        if (opening) {
            ++depth;
        }
        after_tag = true;
        after_start = opening;
        i = end;
    }
    return QString::fromStdString(out);
}

}  // namespace ravelstone
