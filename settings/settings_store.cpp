#include "settings/settings_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStringDecoder>

#include <cmath>
#include <cstring>

#include "search/max_records.h"
#include "settings/settings_record.h"

namespace ravelstone {

namespace {

// One JSON string literal in pure ASCII: everything outside printable ASCII becomes an escape,
// characters beyond U+FFFF as their two UTF-16 halves, so the file reads the same whatever
// code page an editor assumes.
void append_json_string(QByteArray& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        switch (unit) {
            case u'"':
                out += "\\\"";
                break;
            case u'\\':
                out += "\\\\";
                break;
            case u'\b':
                out += "\\b";
                break;
            case u'\f':
                out += "\\f";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\r':
                out += "\\r";
                break;
            case u'\t':
                out += "\\t";
                break;
            default:
                if (unit >= 0x20 && unit < 0x7f) {
                    out += static_cast<char>(unit);
                } else {
                    out += "\\u";
                    out += hex[(unit >> 12) & 0xf];
                    out += hex[(unit >> 8) & 0xf];
                    out += hex[(unit >> 4) & 0xf];
                    out += hex[unit & 0xf];
                }
        }
    }
    out += '"';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(const QByteArray& token) {
    qsizetype i = 0;
    const qsizetype n = token.size();
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && is_digit(token[i])) {
            ++i;
        }
        return i > from;
    };
    if (i < n && token[i] == '-') {
        ++i;
    }
    if (i < n && token[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < n && token[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == n;
}

// Qt's reader takes some text that is not JSON: raw control characters and unknown escapes
// ("\x") inside strings, and numbers such as "1." or ".5". Such a file is as unusable as any
// other invalid one. Meant for text Qt has parsed, whose structure is therefore sound.
bool is_strict_json(const QByteArray& bytes) {
    static constexpr char escapes[] = "\"\\/bfnrtu";
    bool in_string = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (in_string) {
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c == '\\') {
                ++i;
                if (i >= bytes.size() || bytes[i] == '\0' ||
                    std::strchr(escapes, bytes[i]) == nullptr) {
                    return false;
                }
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '-' || c == '.' || is_digit(c)) {
            qsizetype end = i;
            while (end < bytes.size() &&
                   (is_digit(bytes[end]) || bytes[end] == '-' || bytes[end] == '+' ||
                    bytes[end] == '.' || bytes[end] == 'e' || bytes[end] == 'E')) {
                ++end;
            }
            if (!is_json_number(bytes.mid(i, end - i))) {
                return false;
            }
            i = end - 1;
        }
    }
    return true;
}

}  // namespace

const QStringList& settings_level_order() {
    static const QStringList levels{QStringLiteral("Critical"), QStringLiteral("Error"),
                                    QStringLiteral("Warning"), QStringLiteral("Information"),
                                    QStringLiteral("Verbose")};
    return levels;
}

QString get_settings_path() {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        base = QDir::homePath();
    }
    const QString folder = QDir::fromNativeSeparators(base) + QStringLiteral("/Ravelstone");
    // A folder that cannot be made is no reason to stop: loading finds no file, saving fails
    // silently.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/settings.json");
}

QJsonObject load_settings(const QString& settings_file) {
    QFile file(settings_file);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {};
    }
    return settings_from_bytes(bytes);
}

QJsonObject settings_from_bytes(const QByteArray& bytes) {
    // A byte-order mark makes the text invalid JSON; so does text that is not UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return {};
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding is lazy: only the conversion to QString runs it and sets the error.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !is_strict_json(bytes)) {
        return {};
    }
    return doc.object();
}

QMap<QString, QString> level_colors_from(const QJsonObject& file) {
    QMap<QString, QString> colors;
    const QJsonValue member = file.value(QStringLiteral("level_colors"));
    if (!member.isObject()) {
        return colors;
    }
    const QJsonObject object = member.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            colors.insert(it.key(), it.value().toString());
        }
    }
    return colors;
}

sources::DisplayZone time_zone_from(const QJsonObject& file) {
    const QJsonValue member = file.value(QStringLiteral("time_zone"));
    if (!member.isString()) {
        return {};
    }
    return sources::DisplayZone::from_text(member.toString()).value_or(sources::DisplayZone());
}

std::optional<int> max_records_from(const QJsonObject& file) {
    const QJsonValue member = file.value(QStringLiteral("max_records"));
    if (!member.isDouble()) {
        return std::nullopt;
    }
    // Whole numbers only; a fraction, or a value beyond the range, is no value at all.
    const double value = member.toDouble();
    if (value != std::floor(value) || value < kFewestRecords || value > kMostRecords) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

QByteArray settings_file_bytes(const SettingsRecord& data, const QString& legacy_key) {
    QByteArray out;
    out += "{\r\n  \"level_colors\": {\r\n";
    const QStringList& levels = settings_level_order();
    for (qsizetype i = 0; i < levels.size(); ++i) {
        out += "    ";
        append_json_string(out, levels[i]);
        out += ": ";
        append_json_string(out, data.level_colors.value(levels[i]));
        out += i + 1 < levels.size() ? ",\r\n" : "\r\n";
    }
    out += "  }";
    if (!data.time_zone.is_local()) {
        out += ",\r\n  \"time_zone\": ";
        append_json_string(out, data.time_zone.text());
    }
    if (data.max_records && *data.max_records != kDefaultRecords) {
        out += ",\r\n  \"max_records\": ";
        out += QByteArray::number(*data.max_records);
    }
    if (!legacy_key.isEmpty()) {
        out += ",\r\n  \"api_key\": ";
        append_json_string(out, legacy_key);
    }
    out += "\r\n}";
    return out;
}

void save_settings(const QString& settings_file, const SettingsRecord& data,
                   const QString& legacy_key) {
    // Written beside the old file and swapped in only when complete, so a crash or a full disk
    // leaves the previous colours intact instead of a cut or empty file.
    QSaveFile file(settings_file);
    // Unbuffered, so a short write shows in write()'s count: a buffered flush at commit() can
    // take a partial write for success and swap in a cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return;
    }
    const QByteArray bytes = settings_file_bytes(data, legacy_key);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

QString current_ai_key(const QString& stored_key, const QString& env_api_key) {
    const QString stored = stored_key.trimmed();
    return stored.isEmpty() ? env_api_key.trimmed() : stored;
}

}  // namespace ravelstone
