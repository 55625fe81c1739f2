/*
 * Turns the builder's settings into one line of event XML and writes such lines to a log file.
 * Parts come in a fixed order: System, EventData, the extra XML, then RenderingInfo. write_log
 * joins the events, supplies missing channels and leaves the disk to write_raw_log.
 */
#include "support/event_xml.h"

#include <QFile>

namespace ravelstone::test {

// Both kinds of quote are escaped, so the result fits an attribute whichever quote surrounds it.
// Bytes beyond ASCII pass through unchanged, which keeps UTF-8 intact.
std::string xml_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string EventXml::xml() const {
    const std::string q(1, quote_);
    auto attr = [&](const std::string& name, const std::string& value) {
        return " " + name + "=" + q + xml_escaped(value) + q;
    };
    std::string x = "<Event";
    if (namespace_) {
        x += attr("xmlns", kEventNs);
    }
    x += ">";
    // The override has three states: unset builds the default element, the text "\x01" leaves
    // System out altogether, and anything else becomes its inner XML, an empty string giving an
    // empty System.
    if (!system_override_) {
        x += "<System><Provider" + attr("Name", provider_) +
             attr("Guid", "{555908d1-a6d7-4695-8e1e-26931d2012f4}");
        if (source_name_) {
            x += attr("EventSourceName", *source_name_);
        }
        x += "/><EventID";
        if (qualifiers_) {
            x += attr("Qualifiers", *qualifiers_);
        }
        // The event id goes in unescaped, as the keywords do below, so id_text can place any text
        // or markup here.
        x += ">" + event_id_ + "</EventID><Version>0</Version>";
        if (level_) {
            x += "<Level>" + std::to_string(*level_) + "</Level>";
        }
        x += "<Task>0</Task><Opcode>0</Opcode>";
        if (keywords_) {
            x += "<Keywords>" + *keywords_ + "</Keywords>";
        }
        x += "<TimeCreated" + attr("SystemTime", time_) + "/><EventRecordID>" +
             std::to_string(record_) + "</EventRecordID><Correlation/><Execution" +
             attr("ProcessID", "712") + attr("ThreadID", "5012") + "/><Channel>" +
             xml_escaped(channel_.value_or("System")) + "</Channel><Computer>WS01</Computer>";
        x += user_ ? "<Security" + attr("UserID", *user_) + "/>" : "<Security/>";
        x += "</System>";
    } else if (*system_override_ != "\x01") {
        x += "<System>" + *system_override_ + "</System>";
    }
    if (!data_.empty()) {
        x += "<EventData>";
        for (const auto& [name, text] : data_) {
            x += name.empty() ? "<Data>" : "<Data" + attr("Name", name) + ">";
            x += xml_escaped(text) + "</Data>";
        }
        x += "</EventData>";
    }
    x += extra_;
    if (message_) {
        x += "<RenderingInfo" + attr("Culture", "en-US") + "><Message>" + xml_escaped(*message_) +
             "</Message></RenderingInfo>";
    }
    return x + "</Event>";
}

QString log_file_name(const std::string& channel) {
    // A channel named "A/B" becomes "A%4B.xml", since a slash would otherwise point into a
    // subfolder.
    return QString::fromStdString(channel).replace("/", "%4") + ".xml";
}

bool write_raw_log(const QString& folder, const std::string& channel, const std::string& bytes) {
    QFile file(folder + "/" + log_file_name(channel));
    // An existing file of that name is replaced, so a second write for the same channel keeps
    // nothing of the first.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

bool write_log(const QString& folder, const std::string& channel,
               const std::vector<EventXml>& events, const std::string& root) {
    std::string bytes;
    // Without a root the file is a plain run of Event elements, with no single element around
    // them.
    if (!root.empty()) {
        bytes += "<" + root + " xmlns='" + kEventNs + "'>\n";
    }
    for (const EventXml& event : events) {
        // The channel is set on a temporary copy, leaving the caller's event unchanged; the copy
        // lives until xml() has returned its text.
        bytes += (event.has_channel() ? event : EventXml(event).channel(channel)).xml() + "\n";
    }
    if (!root.empty()) {
        bytes += "</" + root + ">\n";
    }
    return write_raw_log(folder, channel, bytes);
}

}  // namespace ravelstone::test
