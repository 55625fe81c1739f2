// Fuzz target: the input is the settings file's bytes.
// Oracle: an independent strict JSON reader (nlohmann's, RFC 8259). The file is usable exactly
// when its bytes are one JSON object in UTF-8 without a byte-order mark, and then the level
// colours are that object's "level_colors" members that are texts. The liberties the settings
// reader may take are allowed for: escaped lone surrogates (valid JSON text, which the strict
// reader refuses), dropping a U+FEFF that begins a text (Qt's reader does), and refusing
// numbers beyond the range of a double or objects and arrays nested beyond Qt's limit. The
// clock of "time_zone" is the local one unless that member is a text naming "UTC" or a zone by
// letters, digits and "/_+-:" alone (nothing that could name another file), which the zone's own
// name then reads back as. The Max Records to start with is the "max_records" member when that
// is a whole number from 10 to the int range, else none.
#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "settings/settings_store.h"

using ravelstone::fuzz::expect;

namespace {

// Beyond this depth Qt's reader refuses a document that is valid JSON.
constexpr int kQtNestingLimit = 1024;

struct Normalised {
    std::string text;  // every surrogate escape replaced by an escaped 'A'
    bool surrogates = false;
    bool text_begins_with_bom = false;  // a name or text whose first character is U+FEFF
    int depth = 0;                      // the deepest nesting of objects and arrays
    bool out_of_range = false;          // a number beyond what a double holds
};

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a text's bytes (after its opening quote) begin with U+FEFF, raw or escaped.
bool begins_with_bom(std::string_view rest) {
    if (rest.starts_with("\xEF\xBB\xBF")) {
        return true;
    }
    if (rest.size() < 6 || rest[0] != '\\' || rest[1] != 'u') {
        return false;
    }
    std::string hex(rest.substr(2, 4));
    for (char& c : hex) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex == "feff";
}

Normalised normalise(std::string text) {
    Normalised out;
    bool in_string = false;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            if (c == '"') {
                in_string = true;
                out.text_begins_with_bom = out.text_begins_with_bom ||
                                           begins_with_bom(std::string_view(text).substr(i + 1));
            } else if (c == '{' || c == '[') {
                out.depth = std::max(out.depth, ++depth);
            } else if (c == '}' || c == ']') {
                --depth;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                std::size_t end = i;
                while (end < text.size() && std::strchr("0123456789+-.eE", text[end]) != nullptr &&
                       text[end] != '\0') {
                    ++end;
                }
                errno = 0;
                (void)std::strtod(text.substr(i, end - i).c_str(), nullptr);
                out.out_of_range = out.out_of_range || errno == ERANGE;
                i = end - 1;
            }
            continue;
        }
        if (c == '"') {
            in_string = false;
        } else if (c == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == 'u' && i + 5 < text.size() && is_hex(text[i + 2]) &&
                is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5]) &&
                (text[i + 2] == 'd' || text[i + 2] == 'D') &&
                std::string("89abcdefABCDEF").find(text[i + 3]) != std::string::npos) {
                text.replace(i + 2, 4, "0041");
                out.surrogates = true;
            }
            ++i;
        }
    }
    out.text = std::move(text);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QJsonObject loaded = ravelstone::settings_from_bytes(bytes);
    const QMap<QString, QString> colors = ravelstone::level_colors_from(loaded);
    const ravelstone::sources::DisplayZone zone = ravelstone::time_zone_from(loaded);
    if (!zone.is_local()) {
        const QString member = loaded.value(QStringLiteral("time_zone")).toString().trimmed();
        const bool plain =
            !member.startsWith(u'/') && !member.contains(u'.') && !member.contains(u'\\') &&
            std::all_of(member.cbegin(), member.cend(), [](QChar c) {
                return c.unicode() < 0x80 &&
                       (std::isalnum(c.unicode()) != 0 || QStringView(u"/_+-:").contains(c));
            });
        expect(plain, "a zone read from a name that is no plain zone name");
        expect(ravelstone::sources::DisplayZone::from_text(zone.text()) == zone,
               "a zone whose name reads back as another");
    }

    const Normalised strict = normalise(bytes.toStdString());
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const auto json = nlohmann::json::parse(strict.text, nullptr, false);
    // The strict reader ends its input at a NUL byte, which no JSON text holds.
    const bool nul = bytes.contains('\0');
    const bool object = !bom && !nul && !json.is_discarded() && json.is_object();
    if (!object) {
        expect(loaded.isEmpty(), "text that is not a JSON object loaded");
        return 0;
    }
    if (json.empty()) {
        return 0;  // an empty object, or refused: either way nothing to compare
    }
    if (loaded.isEmpty()) {
        expect(strict.depth > kQtNestingLimit || strict.out_of_range, "a JSON object was refused");
        return 0;
    }
    if (strict.surrogates || strict.text_begins_with_bom) {
        return 0;  // texts, and so names, differ where the escapes were replaced or Qt dropped
    }
    expect(static_cast<std::size_t>(loaded.size()) == json.size(), "another number of members");
    // Compared as UTF-8: converting to QString would drop a byte-order mark that begins a text.
    std::map<std::string, std::string> expected;
    const auto member = json.find("level_colors");
    if (member != json.end() && member->is_object()) {
        for (const auto& [name, value] : member->items()) {
            if (value.is_string()) {
                expected.emplace(name, value.get<std::string>());
            }
        }
    }
    std::map<std::string, std::string> got;
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        got.emplace(it.key().toStdString(), it.value().toStdString());
    }
    expect(got == expected, "other level colours");

    std::optional<int> records;
    const auto chosen = json.find("max_records");
    if (chosen != json.end() && chosen->is_number()) {
        const double value = chosen->get<double>();
        if (value == std::floor(value) && value >= 10.0 &&
            value <= static_cast<double>(std::numeric_limits<int>::max())) {
            records = static_cast<int>(value);
        }
    }
    expect(ravelstone::max_records_from(loaded) == records, "another Max Records");
    return 0;
}
