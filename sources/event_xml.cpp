/*
 * Turns the XML of one rendered event into a ParsedEvent, or into nothing. parse_event_xml applies
 * the size and attribute limits, then scan walks the document with a stack of open elements, where
 * role_of derives each element's meaning from its parent's role and its local name. Names, times
 * and texts gather as raw strings in Found and are converted only once the whole document has
 * proved well-formed. A missing provider name or message is tolerated; the other values are
 * required.
 */
#include "sources/event_xml.h"

#include "sources/wall_clock.h"

#include "platform/xml_bounds.h"

#include <QXmlStreamReader>

#include <vector>

namespace ravelstone::sources {

namespace {

enum class Role {
    // Marks an element of no interest. Everything below it is Other as well, because role_of gives
    // no role under such a parent, so an EventID nested elsewhere is not picked up.
    Other,
    Root,
    System,
    RenderingInfo,
    Provider,
    TimeCreated,
    EventID,
    Level,
    Message,
};

// A decimal integer as the event writes it: optional blanks around, optional sign, ASCII digits,
// within 64 bits.
std::optional<qint64> parse_decimal(const QString& text) {
    bool ok = false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        // A sign counts only in first place and with something after it, so "-" alone is refused.
        const bool sign = i == 0 && (c == u'+' || c == u'-') && trimmed.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9')) {
            return std::nullopt;
        }
    }
    // The characters are already checked, so this fails only for a value beyond 64 bits.
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// The first element of each wanted kind, in the place the reader looks for it.
struct Found {
    // The flags record that an element was seen, which its text cannot tell: an empty EventID
    // leaves event_id_text empty just as a missing one does.
    bool system = false;
    bool rendering_info = false;
    bool provider = false;
    bool time_created = false;
    bool event_id = false;
    bool level = false;
    bool message = false;

    // Nullopt means the attribute is missing; an attribute present but empty holds an empty
    // string.
    std::optional<QString> provider_name;
    std::optional<QString> system_time;
    QString event_id_text;
    QString level_text;
    QString message_text;
};

// The role of a new element given its parent's role, claiming each role only once.
Role role_of(Role parent, QStringView local_name, Found& found) {
    // A repeated element becomes Other. Otherwise the text of a second EventID would be appended
    // to the first, turning 4624 and 4625 into "46244625".
    const auto claim = [](bool& seen, Role role) {
        if (seen) {
            return Role::Other;
        }
        seen = true;
        return role;
    };
    switch (parent) {
        case Role::Root:
            if (local_name == u"System") {
                return claim(found.system, Role::System);
            }
            if (local_name == u"RenderingInfo") {
                return claim(found.rendering_info, Role::RenderingInfo);
            }
            return Role::Other;
        case Role::System:
            if (local_name == u"Provider") {
                return claim(found.provider, Role::Provider);
            }
            if (local_name == u"TimeCreated") {
                return claim(found.time_created, Role::TimeCreated);
            }
            if (local_name == u"EventID") {
                return claim(found.event_id, Role::EventID);
            }
            if (local_name == u"Level") {
                return claim(found.level, Role::Level);
            }
            return Role::Other;
        case Role::RenderingInfo:
            if (local_name == u"Message") {
                return claim(found.message, Role::Message);
            }
            return Role::Other;
        default:
            return Role::Other;
    }
}

std::optional<QString> plain_attribute(const QXmlStreamAttributes& attributes, QStringView name) {
    for (const QXmlStreamAttribute& attribute : attributes) {
        // A prefixed attribute has a namespace and is passed over, even when its local name fits.
        if (attribute.namespaceUri().isEmpty() && attribute.name() == name) {
            return attribute.value().toString();
        }
    }
    return std::nullopt;
}

// Reads the whole document, so that text which is not well-formed anywhere is refused.
std::optional<Found> scan(const QString& text) {
    const QString ns = QString::fromLatin1(event_namespace);
    QXmlStreamReader reader(text);
    Found found;
    // Per open element: its role and whether a child element has begun (only the text before
    // the first child counts as the element's text).
    struct Open {
        Role role;
        bool had_child;
    };
    std::vector<Open> open;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                // Declarations and entities are never honoured in outside input.
                return std::nullopt;
            case QXmlStreamReader::StartElement: {
                // The outermost element is the root whatever its name or namespace; the namespace
                // test applies from its children on.
                Role role = Role::Root;
                if (!open.empty()) {
                    // Set before the child's namespace is looked at, so a foreign child also ends
                    // the parent's text.
                    open.back().had_child = true;
                    role = reader.namespaceUri() == ns
                               ? role_of(open.back().role, reader.name(), found)
                               : Role::Other;
                }
                if (role == Role::Provider) {
                    found.provider_name = plain_attribute(reader.attributes(), u"Name");
                } else if (role == Role::TimeCreated) {
                    found.system_time = plain_attribute(reader.attributes(), u"SystemTime");
                }
                // Elements of role Other are pushed too, which keeps each pop paired with its own
                // start.
                open.push_back({role, false});
                break;
            }
            case QXmlStreamReader::EndElement:
                if (!open.empty()) {
                    open.pop_back();
                }
                break;
            case QXmlStreamReader::Characters:
                // Text may arrive in several pieces, so it is appended. For "46<x/>24" only "46"
                // is kept, as the child ends the collection.
                if (!open.empty() && !open.back().had_child) {
                    switch (open.back().role) {
                        case Role::EventID:
                            found.event_id_text += reader.text();
                            break;
                        case Role::Level:
                            found.level_text += reader.text();
                            break;
                        case Role::Message:
                            found.message_text += reader.text();
                            break;
                        default:
                            break;
                    }
                }
                break;
            default:
                break;
        }
    }
    // The loop also ends on a parse error, so this check discards what was gathered before the
    // malformed spot.
    if (reader.hasError()) {
        return std::nullopt;
    }
    return found;
}

// The ticks of the fraction that `rest` (the text after the seconds) opens with; 0 without one.
std::int32_t fraction_ticks(QStringView rest) {
    if (rest.isEmpty() || rest.front() != u'.') {
        return 0;
    }
    std::int32_t ticks = 0;
    // Weight of the first digit in 100-ns ticks: ".5" gives 5'000'000 and ".1234567" gives
    // 1'234'567. After seven digits the scale reaches 0 and ends the loop, so the sum stays at or
    // below 9'999'999.
    std::int32_t scale = 1'000'000;
    for (qsizetype i = 1; i < rest.size() && scale > 0; ++i) {
        const char16_t c = rest[i].unicode();
        if (c < u'0' || c > u'9') {
            break;
        }
        ticks += static_cast<std::int32_t>(c - u'0') * scale;
        scale /= 10;
    }
    return ticks;
}

}  // namespace

std::optional<ParsedEvent> parse_event_xml(std::string_view xml) {
    // Both limits are tested on the raw bytes, before the conversion to QString and the parse
    // spend memory and time on them.
    if (xml.size() > max_event_xml_bytes || !platform::attributes_within_bounds(xml)) {
        return std::nullopt;
    }
    const std::optional<Found> found =
        scan(QString::fromUtf8(xml.data(), static_cast<qsizetype>(xml.size())));
    // RenderingInfo and Message are left out of this test on purpose of the contract: without them
    // the event is still returned, with an empty message.
    if (!found || !found->system || !found->provider || !found->time_created || !found->event_id ||
        !found->level || !found->system_time) {
        return std::nullopt;
    }
    // "2024-01-02T03:04:05" is 19 characters long. The remainder, such as ".1234567Z", goes to
    // fraction_ticks below, which stops at the first character that is not a digit.
    const std::optional<QDateTime> time =
        parse_iso_seconds(QStringView(*found->system_time).left(19));
    const std::optional<qint64> event_id = parse_decimal(found->event_id_text);
    const std::optional<qint64> level = parse_decimal(found->level_text);
    if (!time || !event_id || !level) {
        return std::nullopt;
    }
    ParsedEvent event;
    event.system_time = *time;
    event.fraction_ticks = fraction_ticks(QStringView(*found->system_time).mid(19));
    event.event_id = *event_id;
    event.level = *level;
    event.provider = found->provider_name.value_or(QString());
    event.message = found->message_text;
    return event;
}

}  // namespace ravelstone::sources
