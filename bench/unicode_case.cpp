// Unicode case on UTF-8 (platform/base/unicode_case.h) beside Qt's on the same texts:
//   bench_unicode_case
//
// Four kinds of event text, each as 20,000 messages of about 300 bytes: English (ASCII),
// French and German (Latin-1 letters among ASCII), Russian and Greek (two-byte letters, all
// cased) and Chinese (three-byte, no case). For each, lowered() and folded() on std::string are
// timed beside QString::toLower() and toCaseFolded() on the QStrings the texts already are (as
// the rows hold them), and beside the same Qt calls with the conversions a UTF-8 caller pays
// (QString::fromUtf8, toUtf8). Prints MB of text per second and the ratios; the outputs are
// compared, and must be equal. Then equal_ignoring_case() beside
// QString::compare(Qt::CaseInsensitive) on field names.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/base/unicode_case.h"

namespace {

using namespace ravelstone;
using bench::Clock;
using bench::ms_since;

constexpr int kMessages = 20000;
constexpr int kRounds = 5;

struct Kind {
    const char* name;
    const char* sentence;
};

const Kind kKinds[] = {
    {"English",
     "An account failed to log on. Subject: Security ID: S-1-5-18 Account Name: "
     "WORKSTATION$ Logon Type: 3. Failure Reason: Unknown user name or bad password. "},
    {"French/German",
     "Échec d'ouverture de session du compte. Raison de l'échec : Nom "
     "d'utilisateur inconnu. Größe der Übertragung überschritten, Straße. "},
    {"Russian/Greek",
     "Не удалось выполнить вход в учетную запись. Причина ошибки: Неизвестное "
     "имя. Σφάλμα ΣΎΝΔΕΣΗΣ λογαριασμού. "},
    {"Chinese",
     "帐户登录失败。使用者：安全标识符：S-1-5-18 帐户名：工作站 登录类型：3。"
     "失败原因：未知用户名或密码错误。"},
};

// kMessages texts of about 300 bytes, each a little different (a number inside).
std::vector<std::string> messages_of(const char* sentence) {
    std::vector<std::string> out;
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        std::string text = "Event " + std::to_string(i) + ": ";
        while (text.size() < 300) {
            text += sentence;
        }
        out.push_back(std::move(text));
    }
    return out;
}

// The best of kRounds, in milliseconds.
double best_ms(const std::function<void()>& run) {
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        run();
        best = std::min(best, ms_since(start));
    }
    return best;
}

double mb_per_s(std::size_t bytes, double ms) {
    return ms > 0 ? double(bytes) / 1e6 / (ms / 1000.0) : 0.0;
}

// One conversion three ways; returns false when the outputs differ.
bool compare(const char* what, const std::vector<std::string>& texts,
             const std::vector<QString>& qt_texts, std::string (*ours)(std::string_view),
             QString (QString::*qt)() const&) {
    std::size_t bytes = 0;
    for (const std::string& t : texts) {
        bytes += t.size();
    }
    std::vector<std::string> our_out(texts.size());
    std::vector<QString> qt_out(texts.size());
    std::vector<QByteArray> qt_utf8_out(texts.size());
    const double our_ms = best_ms([&] {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            our_out[i] = ours(texts[i]);
        }
    });
    const double qt_ms = best_ms([&] {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            qt_out[i] = (qt_texts[i].*qt)();
        }
    });
    const double qt_utf8_ms = best_ms([&] {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const QString decoded =
                QString::fromUtf8(texts[i].data(), static_cast<qsizetype>(texts[i].size()));
            qt_utf8_out[i] = (decoded.*qt)().toUtf8();
        }
    });
    bool same = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QByteArray utf8 = qt_out[i].toUtf8();
        same = same && our_out[i] == std::string(utf8.constData(), std::size_t(utf8.size())) &&
               utf8 == qt_utf8_out[i];
    }
    std::printf(
        "  %-9s ours %7.0f MB/s | Qt on QString %7.0f MB/s (Qt time %.2fx ours) | Qt from UTF-8 "
        "%7.0f MB/s (%.2fx)%s\n",
        what, mb_per_s(bytes, our_ms), mb_per_s(bytes, qt_ms), qt_ms / our_ms,
        mb_per_s(bytes, qt_utf8_ms), qt_utf8_ms / our_ms, same ? "" : "  OUTPUTS DIFFER");
    return same;
}

bool compare_keys() {
    const std::vector<std::string> keys = {
        "EventID",  "eventid",     "EVENTRECORDID", "Provider", "Level",  "Channel",
        "Computer", "TimeCreated", "Keywords",      "Task",     "Opcode", "SubjectUserSid"};
    const std::vector<std::string> wanted = {"EventID", "Level", "Computer", "Keywords"};
    QStringList qt_keys;
    QStringList qt_wanted;
    for (const std::string& k : keys) {
        qt_keys.append(QString::fromStdString(k));
    }
    for (const std::string& w : wanted) {
        qt_wanted.append(QString::fromStdString(w));
    }
    constexpr int kRepeats = 20000;
    long ours_equal = 0;
    long qt_equal = 0;
    const double our_ms = best_ms([&] {
        ours_equal = 0;
        for (int r = 0; r < kRepeats; ++r) {
            for (const std::string& k : keys) {
                for (const std::string& w : wanted) {
                    ours_equal += platform::equal_ignoring_case(k, w) ? 1 : 0;
                }
            }
        }
    });
    const double qt_ms = best_ms([&] {
        qt_equal = 0;
        for (int r = 0; r < kRepeats; ++r) {
            for (const QString& k : qt_keys) {
                for (const QString& w : qt_wanted) {
                    qt_equal += k.compare(w, Qt::CaseInsensitive) == 0 ? 1 : 0;
                }
            }
        }
    });
    const double comparisons = double(kRepeats) * double(keys.size() * wanted.size());
    std::printf(
        "  field names: equal_ignoring_case %.1f ns, QString::compare %.1f ns (Qt time "
        "%.2fx)%s\n",
        our_ms * 1e6 / comparisons, qt_ms * 1e6 / comparisons, qt_ms / our_ms,
        ours_equal == qt_equal ? "" : "  RESULTS DIFFER");
    return ours_equal == qt_equal;
}

}  // namespace

int main() {
    bool same = true;
    std::printf("%d messages of about 300 bytes per kind, best of %d rounds; Qt %s\n", kMessages,
                kRounds, qVersion());
    for (const Kind& kind : kKinds) {
        const std::vector<std::string> texts = messages_of(kind.sentence);
        std::vector<QString> qt_texts;
        qt_texts.reserve(texts.size());
        for (const std::string& t : texts) {
            qt_texts.push_back(QString::fromStdString(t));
        }
        std::printf("%s\n", kind.name);
        same = compare("lowered", texts, qt_texts, &platform::lowered, &QString::toLower) && same;
        same =
            compare("folded", texts, qt_texts, &platform::folded, &QString::toCaseFolded) && same;
    }
    same = compare_keys() && same;
    return same ? 0 : 1;
}
