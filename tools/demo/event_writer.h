#pragma once

// Building blocks of the demo-log generator: a portable PRNG, UTC tick arithmetic and the
// serialisation of one event as a line of exported event XML.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravelstone::demo {

// 100-ns units since 1970-01-01T00:00:00Z, the resolution of TimeCreated/@SystemTime.
using Ticks = std::int64_t;
inline constexpr Ticks kTicksPerSecond = 10'000'000;
inline constexpr Ticks kTicksPerHour = 3600 * kTicksPerSecond;
inline constexpr Ticks kTicksPerDay = 24 * kTicksPerHour;

// splitmix64: identical output on every compiler and standard library, unlike the std
// distributions, so a seed names the same store everywhere.
class Rng final {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform enough in [0, n) for demo data; n must be positive.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    int range(int lo, int hi) { return lo + static_cast<int>(below(std::uint64_t(hi - lo + 1))); }
    bool chance(int percent) { return below(100) < std::uint64_t(percent); }

    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

struct Civil {
    int year, month, day, hour, minute, second;
    int fraction;  // 100-ns units within the second
};

// Proleptic Gregorian calendar from days since the epoch (H. Hinnant's civil_from_days).
inline Civil toCivil(Ticks t) {
    Ticks days = t / kTicksPerDay;
    Ticks rest = t % kTicksPerDay;
    if (rest < 0) {
        rest += kTicksPerDay;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    const Ticks secs = rest / kTicksPerSecond;
    return {year,
            month,
            day,
            static_cast<int>(secs / 3600),
            static_cast<int>(secs / 60 % 60),
            static_cast<int>(secs % 60),
            static_cast<int>(rest % kTicksPerSecond)};
}

inline void appendDigits(std::string& out, long long value, int width) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    while (n > 0) {
        out.push_back(buf[--n]);
    }
}

// "2024-03-05{between}13:07:09." — the part both time forms share.
inline void appendDateTimeTo(std::string& out, const Civil& c, char between) {
    appendDigits(out, c.year, 4);
    out.push_back('-');
    appendDigits(out, c.month, 2);
    out.push_back('-');
    appendDigits(out, c.day, 2);
    out.push_back(between);
    appendDigits(out, c.hour, 2);
    out.push_back(':');
    appendDigits(out, c.minute, 2);
    out.push_back(':');
    appendDigits(out, c.second, 2);
    out.push_back('.');
}

// "2024-03-05T13:07:09.1234567Z", as Windows writes SystemTime.
inline void appendSystemTime(std::string& out, Ticks t) {
    const Civil c = toCivil(t);
    appendDateTimeTo(out, c, 'T');
    appendDigits(out, c.fraction, 7);
    out.push_back('Z');
}

// "2024-03-05 13:07:09.123", the form Sysmon uses inside its event data.
inline std::string sysmonTime(Ticks t) {
    const Civil c = toCivil(t);
    std::string s;
    appendDateTimeTo(s, c, ' ');
    appendDigits(s, c.fraction / 10000, 3);
    return s;
}

inline std::string hex(std::uint64_t v, bool prefix = true) {
    static const char digits[] = "0123456789abcdef";
    char buf[17];
    int n = 0;
    do {
        buf[n++] = digits[v & 15];
        v >>= 4;
    } while (v);
    std::string s = prefix ? "0x" : "";
    while (n > 0) {
        s.push_back(buf[--n]);
    }
    return s;
}

inline std::string guid(Rng& rng, bool upper = false) {
    const std::uint64_t a = rng.next(), b = rng.next();
    std::string h = hex(a, false), l = hex(b, false);
    h.insert(0, 16 - h.size(), '0');
    l.insert(0, 16 - l.size(), '0');
    std::string s = "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" +
                    l.substr(0, 4) + "-" + l.substr(4, 12) + "}";
    if (upper) {
        for (char& ch : s) {
            if (ch >= 'a' && ch <= 'f') {
                ch = static_cast<char>(ch - 'a' + 'A');
            }
        }
    }
    return s;
}

// Escapes for single-quoted attributes and element text. CR and LF are written as character
// references so that every event stays on one line and CR LF survives XML line-end
// normalisation.
inline void appendEscaped(std::string& out, std::string_view s) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char* rep = nullptr;
        switch (s[i]) {
            case '&':
                rep = "&amp;";
                break;
            case '<':
                rep = "&lt;";
                break;
            case '>':
                rep = "&gt;";
                break;
            case '\'':
                rep = "&apos;";
                break;
            case '\r':
                rep = "&#13;";
                break;
            case '\n':
                rep = "&#10;";
                break;
            case '\t':
                rep = "&#9;";
                break;
            default:
                continue;
        }
        out.append(s.substr(start, i - start));
        out.append(rep);
        start = i + 1;
    }
    out.append(s.substr(start));
}

// Keywords of the classic providers and of audit events.
inline constexpr std::uint64_t kAuditSuccess = 0x8020000000000000ULL;
inline constexpr std::uint64_t kAuditFailure = 0x8010000000000000ULL;
inline constexpr std::uint64_t kClassic = 0x80000000000000ULL;
inline constexpr std::uint64_t kScm = 0x8080000000000000ULL;

// How a payload value is typed in a binary log (Windows writes typed values, its XML shows their
// text). The text stays the one source of truth: a binary writer converts it and falls back to a
// string when the text is not that type's canonical form.
enum class Kind : std::uint8_t {
    String,
    Int32,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    HexInt32,
    HexInt64,
    Pointer,  // a process id or address: a HexInt64 value behind a pointer-sized field
    Bool,
    Guid,  // lower-case {8-4-4-4-12}, as the current renderer writes it
    Sid,
};

// One EventData or UserData value.
struct Field {
    const char* name;  // null: unnamed <Data>
    std::string value;
    Kind kind = Kind::String;
};

// One event as its template fills it; the generator sets time, record number and channel.
struct Event {
    // Provider
    const char* provider = "";
    const char* providerGuid = nullptr;
    const char* sourceName = nullptr;  // EventSourceName, classic providers only
    // System
    unsigned id = 0;
    int qualifiers = -1;  // -1: no Qualifiers attribute
    int version = 0;
    int level = 4;
    int task = 0;
    int opcode = 0;
    std::uint64_t keywords = 0x8000000000000000ULL;
    unsigned pid = 4;
    unsigned tid = 4;
    std::string activityId;
    std::string userSid;  // empty: <Security/>
    // Payload
    std::vector<Field> data;
    // Set for UserData events: `data` then holds the child elements of this element.
    const char* userData = nullptr;
    const char* userDataNs = nullptr;
    std::string message;  // the rendered text, if any
    // Set by the generator
    const char* host = "WS01";  // the computer's short name, for data that names it
    const char* channel = "";
    Ticks time = 0;
    std::uint64_t recordId = 0;

    void add(const char* name, std::string value, Kind kind = Kind::String) {
        data.push_back({name, std::move(value), kind});
    }
    void addUnnamed(std::string value) { data.push_back({nullptr, std::move(value)}); }
    const std::string& value(std::string_view name) const {
        static const std::string none;
        for (const Field& f : data) {
            if (f.name && name == f.name) {
                return f.value;
            }
        }
        return none;
    }
};

// How an event's RenderingInfo is written: absent, with its message, or with an empty Message
// (a provider whose message table could not be loaded).
enum class Rendering { None, Message, EmptyMessage };

// One kind of event of a log; `weight` is its relative frequency.
struct Template {
    int weight;
    void (*fill)(Rng&, Event&);
};

// One file of the store.
struct LogSpec {
    const char* channel;
    int share;     // percent of all events
    bool classic;  // read through the classic reader (Application, System, Security)
    std::vector<Template> templates;
};

inline const char* levelName(int level) {
    switch (level) {
        case 1:
            return "Critical";
        case 2:
            return "Error";
        case 3:
            return "Warning";
        case 4:
            return "Information";
        case 5:
            return "Verbose";
        default:
            return nullptr;
    }
}

inline void appendNumberElement(std::string& out, const char* tag, long long v) {
    out += '<';
    out += tag;
    out += '>';
    appendDigits(out, v, 1);
    out += "</";
    out += tag;
    out += '>';
}

inline void appendEventXml(std::string& out, const Event& e, std::string_view computer,
                           Rendering rendering) {
    out += "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>";
    out += "<Provider Name='";
    appendEscaped(out, e.provider);
    out += '\'';
    if (e.providerGuid) {
        out += " Guid='";
        out += e.providerGuid;
        out += '\'';
    }
    if (e.sourceName) {
        out += " EventSourceName='";
        appendEscaped(out, e.sourceName);
        out += '\'';
    }
    out += "/><EventID";
    if (e.qualifiers >= 0) {
        out += " Qualifiers='";
        appendDigits(out, e.qualifiers, 1);
        out += '\'';
    }
    out += '>';
    appendDigits(out, e.id, 1);
    out += "</EventID>";
    appendNumberElement(out, "Version", e.version);
    appendNumberElement(out, "Level", e.level);
    appendNumberElement(out, "Task", e.task);
    appendNumberElement(out, "Opcode", e.opcode);
    out += "<Keywords>" + hex(e.keywords) + "</Keywords><TimeCreated SystemTime='";
    appendSystemTime(out, e.time);
    out += "'/>";
    appendNumberElement(out, "EventRecordID", static_cast<long long>(e.recordId));
    if (e.activityId.empty()) {
        out += "<Correlation/>";
    } else {
        out += "<Correlation ActivityID='" + e.activityId + "'/>";
    }
    out += "<Execution ProcessID='";
    appendDigits(out, e.pid, 1);
    out += "' ThreadID='";
    appendDigits(out, e.tid, 1);
    out += "'/><Channel>";
    appendEscaped(out, e.channel);
    out += "</Channel><Computer>";
    appendEscaped(out, computer);
    out += "</Computer>";
    if (e.userSid.empty()) {
        out += "<Security/>";
    } else {
        out += "<Security UserID='" + e.userSid + "'/>";
    }
    out += "</System>";
    if (e.userData) {
        out += "<UserData><";
        out += e.userData;
        out += " xmlns='";
        out += e.userDataNs;
        out += "'>";
        for (const Field& f : e.data) {
            out += '<';
            out += f.name;
            out += '>';
            appendEscaped(out, f.value);
            out += "</";
            out += f.name;
            out += '>';
        }
        out += "</";
        out += e.userData;
        out += "></UserData>";
    } else if (e.data.empty()) {
        out += "<EventData/>";
    } else {
        out += "<EventData>";
        for (const Field& f : e.data) {
            if (f.name) {
                out += "<Data Name='";
                appendEscaped(out, f.name);
                out += "'>";
            } else {
                out += "<Data>";
            }
            appendEscaped(out, f.value);
            out += "</Data>";
        }
        out += "</EventData>";
    }
    if (rendering != Rendering::None) {
        out += "<RenderingInfo Culture='en-US'>";
        if (rendering == Rendering::Message && !e.message.empty()) {
            out += "<Message>";
            appendEscaped(out, e.message);
            out += "</Message>";
        } else {
            out += "<Message/>";
        }
        if (const char* name = levelName(e.level)) {
            out += "<Level>";
            out += name;
            out += "</Level>";
        }
        out += "<Channel>";
        appendEscaped(out, e.channel);
        out += "</Channel></RenderingInfo>";
    }
    out += "</Event>";
}

}  // namespace ravelstone::demo
