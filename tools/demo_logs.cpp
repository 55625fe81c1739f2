// ravelstone-demo-logs: writes a demo offline log store for Ravelstone on Linux.
//
// Usage: ravelstone-demo-logs --out DIR [--events N] [--seed S] [--now ISO8601-UTC]
//                             [--format xml|evtx] [--only CHANNEL]
//        ravelstone-demo-logs --out DIR --hosts N [--events-per-file N] [--seed S]
//                             [--now ISO8601-UTC] [--format evtx|xml] [--only CHANNEL]
//
//   --out DIR     the store folder to (re)create. It is written in a hidden sibling folder and
//                 renamed into place at the end, so a half-written store never stands at DIR.
//                 An existing DIR is replaced only if it holds nothing but *.xml and *.evtx
//                 files and accounts.txt (a previous store); anything else is refused.
//   --events N    total number of events (default 5000); a million takes a few seconds.
//   --seed S      PRNG seed, decimal or 0x-hex (default 1).
//   --now T       the moment the store is generated at, e.g. 2024-03-05T13:07:09Z (default: the
//                 current time). The same seed and --now always give byte-identical files.
//   --format F    xml (default): exported event XML; evtx: Windows event log files, as the
//                 event service writes them.
//   --only C      writes only the log of channel C (e.g. Security), with all N events: one
//                 file as big as asked, for benchmarks.
//   --hosts N     writes a triage collection instead: N host folders (hostNN/Logs/) of 20 logs
//                 each (Security, System, Application, Sysmon, PowerShell, remote desktop, …),
//                 as collected from N computers, each host's events under its own Computer
//                 name. Each log covers the days such a log keeps (a few for Security and
//                 Sysmon, weeks for System), up to the moment its host was collected, on the
//                 day that ends at --now (default 2024-03-05T18:00:00Z, not the clock, so that
//                 a seed always names the same tree). Format evtx unless --format says xml.
//   --events-per-file N  in a triage collection, the mean number of events per log (default
//                 1000): busy logs (Security, Sysmon) hold several times more than quiet ones.
//
// A store holds one file per log or channel ("/" of a channel path written "%4"): in XML an
// <Events> list of exported events, or an .evtx log holding the same events; oldest first,
// both. accounts.txt resolves the demo users' SIDs. Event times lie mostly in the last 30 days,
// with some in the last hour and a few older than 30 days, so that every range preset finds
// events.
//
// Prints one summary line on standard output; errors go to standard error with exit status 1
// (generation or I/O failure) or 2 (bad arguments).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo/application_log.h"
#include "demo/evtx_writer.h"
#include "demo/operational_logs.h"
#include "demo/powershell_log.h"
#include "demo/security_log.h"
#include "demo/sysmon_log.h"
#include "demo/system_log.h"
#include "demo/triage_logs.h"

namespace ravelstone::demo {
namespace {

constexpr qint64 kMaxEvents = 100'000'000;

// The time bands of one file, oldest first, with their share of the file's events.
struct Band {
    Ticks begin, end;
    std::int64_t count;
};

std::vector<Band> plan(Ticks now, std::int64_t n) {
    std::int64_t old = 0, day = 0, hour = 0;
    if (n >= 4) {
        old = std::max<std::int64_t>(1, n * 3 / 100);
        hour = std::max<std::int64_t>(1, n * 5 / 100);
        day = n * 12 / 100;
    } else {
        hour = n >= 1 ? 1 : 0;
        old = n >= 3 ? 1 : 0;
    }
    const std::int64_t month = n - old - day - hour;
    return {{now - 90 * kTicksPerDay, now - 30 * kTicksPerDay, old},
            {now - 30 * kTicksPerDay, now - kTicksPerDay, month},
            {now - kTicksPerDay, now - kTicksPerHour, day},
            {now - kTicksPerHour, now, hour}};
}

// The logs of one host of a triage collection: each spans the days such a log keeps before it
// wraps, up to the moment the host was collected, its events spread evenly.
std::vector<Band> collected(Ticks collectedAt, Ticks span, std::int64_t n) {
    return {{collectedAt - span, collectedAt, n}};
}

enum class Format { Xml, Evtx };

// The computer whose logs a file holds.
struct Host {
    std::string name;      // short name, as data items write it
    std::string computer;  // System/Computer
    std::uint64_t salt;    // 0 for the single-host store
};

std::string fileName(const char* channel, Format format) {
    std::string name;
    for (const char* p = channel; *p; ++p) {
        if (*p == '/') {
            name += "%4";
        } else {
            name += *p;
        }
    }
    return name + (format == Format::Xml ? ".xml" : ".evtx");
}

// Receives one file's events, oldest first.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual bool add(const Event& e, Rendering rendering) = 0;
    virtual bool finish() = 0;
};

class XmlSink final : public LogSink {
public:
    XmlSink(QFile& file, std::string computer, QString* error)
        : file_(file), error_(error), computer_(std::move(computer)) {
        out_ = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Events>\r\n";
        out_.reserve(1 << 21);
    }
    bool add(const Event& e, Rendering rendering) override {
        appendEventXml(out_, e, computer_, rendering);
        out_ += "\r\n";
        return out_.size() < (1u << 20) || flush();
    }
    bool finish() override {
        out_ += "</Events>\r\n";
        return flush();
    }

private:
    bool flush() {
        if (file_.write(out_.data(), qint64(out_.size())) != qint64(out_.size())) {
            *error_ = file_.fileName() + ": " + file_.errorString();
            return false;
        }
        out_.clear();
        return true;
    }

    QFile& file_;
    QString* error_;
    std::string computer_;
    std::string out_;
};

class EvtxSink final : public LogSink {
public:
    EvtxSink(QFile& file, std::string computer, QString* error)
        : file_(file),
          error_(error),
          writer_(std::move(computer), [this](std::uint64_t offset, const std::uint8_t* data,
                                              std::size_t size) {
              return file_.seek(qint64(offset)) &&
                     file_.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
          }) {}
    bool add(const Event& e, Rendering rendering) override {
        return writer_.add(e, rendering) || failed();
    }
    bool finish() override { return writer_.finish() || failed(); }

private:
    bool failed() {
        *error_ = file_.fileName() + ": " +
                  (file_.error() != QFileDevice::NoError ? file_.errorString()
                                                         : QString::fromStdString(writer_.error()));
        return false;
    }

    QFile& file_;
    QString* error_;
    evtx::EvtxLogWriter writer_;
};

// Streams one file: times are drawn one per equal slot of each band, so they come out sorted
// and nothing but a write buffer is held in memory.
bool writeLog(const QString& path, Format format, const LogSpec& log,
              const std::vector<Band>& bands, const Host& host, std::uint64_t seed,
              QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = path + ": " + file.errorString();
        return false;
    }
    std::unique_ptr<LogSink> sink;
    if (format == Format::Xml) {
        sink = std::make_unique<XmlSink>(file, host.computer, error);
    } else {
        sink = std::make_unique<EvtxSink>(file, host.computer, error);
    }
    std::uint64_t salt = 0;
    for (const char* p = log.channel; *p; ++p) {
        salt = salt * 131 + static_cast<unsigned char>(*p);
    }
    Rng rng(seed ^ (salt * 0x9e3779b97f4a7c15ULL) ^ (host.salt * 0xd1b54a32d192ed03ULL));
    std::int64_t n = 0;
    for (const Band& band : bands) {
        n += band.count;
    }
    std::int64_t totalWeight = 0;
    for (const Template& t : log.templates) {
        totalWeight += t.weight;
    }
    // Every template gets one guaranteed slot, spread over the file, so that small stores still
    // show every kind of event.
    const auto templateCount = static_cast<std::int64_t>(log.templates.size());
    const std::int64_t stride = n >= templateCount ? n / templateCount : 0;

    Event e;
    std::uint64_t record = 1000 + rng.below(90000);
    std::int64_t index = 0;
    for (const Band& band : bands) {
        const Ticks width = band.end - band.begin;
        for (std::int64_t i = 0; i < band.count; ++i, ++index) {
            const Ticks slot = band.count ? width / band.count : 0;
            const Ticks rem = band.count ? width % band.count : 0;
            const Ticks from = band.begin + i * slot + i * rem / band.count;
            const Ticks to = band.begin + (i + 1) * slot + (i + 1) * rem / band.count;
            const Ticks time = to > from ? from + Ticks(rng.below(std::uint64_t(to - from))) : from;

            std::int64_t pick = -1;
            if (stride > 0 && index % stride == 0 && index / stride < templateCount) {
                pick = index / stride;
            } else {
                std::int64_t w = std::int64_t(rng.below(std::uint64_t(totalWeight)));
                for (pick = 0; w >= log.templates[pick].weight; ++pick) {
                    w -= log.templates[pick].weight;
                }
            }
            e = Event{};
            e.host = host.name.c_str();
            e.channel = log.channel;
            e.time = time;
            e.recordId = record++;
            log.templates[pick].fill(rng, e);

            // Exports of classic logs rarely carry rendered text; channel exports mostly do,
            // with a few whose message table could not be loaded.
            const int roll = rng.range(0, 99);
            const Rendering rendering = log.classic
                                            ? (roll < 25 ? Rendering::Message : Rendering::None)
                                            : (roll < 85   ? Rendering::Message
                                               : roll < 90 ? Rendering::EmptyMessage
                                                           : Rendering::None);
            if (!sink->add(e, rendering)) {
                return false;
            }
        }
    }
    if (!sink->finish()) {
        return false;
    }
    if (!file.flush()) {
        *error = path + ": " + file.errorString();
        return false;
    }
    file.close();
    return true;
}

std::optional<Ticks> parseNow(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,7}))?Z?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int h = m.captured(4).toInt(), min = m.captured(5).toInt(), s = m.captured(6).toInt();
    if (!date.isValid() || h > 23 || min > 59 || s > 59 || date.year() < 1971) {
        return std::nullopt;
    }
    const Ticks fraction = m.captured(7).leftJustified(7, QLatin1Char('0')).toLongLong();
    const Ticks days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return days * kTicksPerDay + (h * 3600 + min * 60 + s) * kTicksPerSecond + fraction;
}

// A folder may be replaced only when it is a previous store (or empty): never a user's folder.
// A triage collection's host folders (hostNN/Logs) must hold nothing but logs as well.
bool looksLikeStore(const QDir& dir, int depth = 0) {
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        if (info.isDir() && !info.isSymLink() && depth < 2 &&
            (depth == 0 ? info.fileName().startsWith(QLatin1String("host"))
                        : info.fileName() == QLatin1String("Logs"))) {
            if (!looksLikeStore(QDir(info.absoluteFilePath()), depth + 1)) {
                return false;
            }
            continue;
        }
        if (!info.isFile() || info.isSymLink() ||
            (!info.fileName().endsWith(QLatin1String(".xml")) &&
             !info.fileName().endsWith(QLatin1String(".evtx")) &&
             info.fileName() != QLatin1String("accounts.txt"))) {
            return false;
        }
    }
    return true;
}

// The 20 logs of a triage collection's host: how many days each keeps and how busy it is
// (percent of the mean events per file).
struct Collected {
    LogSpec log;
    int days;
    int busy;
};

std::vector<Collected> triageLogs() {
    return {{securityLog(), 6, 400},
            {systemLog(), 45, 100},
            {applicationLog(), 60, 100},
            {sysmonLog(), 3, 400},
            {powershellLog(), 12, 150},
            {windowsPowershellLog(), 60, 40},
            {taskSchedulerLog(), 20, 100},
            {defenderLog(), 90, 40},
            {localSessionLog(), 90, 30},
            {remoteConnectionLog(), 90, 20},
            {wmiLog(), 30, 60},
            {bitsLog(), 40, 40},
            {winrmLog(), 60, 20},
            {ntlmLog(), 14, 60},
            {dnsClientLog(), 2, 160},
            {codeIntegrityLog(), 60, 20},
            {pnpLog(), 90, 20},
            {shellLog(), 30, 60},
            {setupLog(), 90, 10},
            {printLog(), 60, 20}};
}

// Host names of a collection: the domain controller, a file server, then workstations.
Host triageHost(int index) {
    std::string name;
    if (index == 1) {
        name = "DC01";
    } else if (index == 2) {
        name = "FS01";
    } else {
        name = "WS";
        appendDigits(name, index - 2, 3);
    }
    return {name, name + ".corp.contoso.com", std::uint64_t(index)};
}

int fail(const QString& message, int status) {
    std::fprintf(stderr, "ravelstone-demo-logs: %s\n", qPrintable(message));
    return status;
}

}  // namespace
}  // namespace ravelstone::demo

int main(int argc, char** argv) {
    using namespace ravelstone::demo;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ravelstone-demo-logs"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a demo offline log store."));
    parser.addHelpOption();
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("Store folder."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption eventsOpt(QStringLiteral("events"),
                                       QStringLiteral("Number of events (default 5000)."),
                                       QStringLiteral("N"), QStringLiteral("5000"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("PRNG seed."),
                                     QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption nowOpt(QStringLiteral("now"),
                                    QStringLiteral("Generation time, UTC (default: now)."),
                                    QStringLiteral("ISO8601"));
    const QCommandLineOption formatOpt(QStringLiteral("format"),
                                       QStringLiteral("File format: xml (default) or evtx."),
                                       QStringLiteral("F"), QStringLiteral("xml"));
    const QCommandLineOption onlyOpt(
        QStringLiteral("only"), QStringLiteral("Write only this channel's log, with all events."),
        QStringLiteral("CHANNEL"));
    const QCommandLineOption hostsOpt(
        QStringLiteral("hosts"),
        QStringLiteral("Write a triage collection of N hosts (hostNN/Logs/*.evtx) instead."),
        QStringLiteral("N"));
    const QCommandLineOption perFileOpt(
        QStringLiteral("events-per-file"),
        QStringLiteral("Mean events per log of a triage collection (default 1000)."),
        QStringLiteral("N"), QStringLiteral("1000"));
    parser.addOptions(
        {outOpt, eventsOpt, seedOpt, nowOpt, formatOpt, onlyOpt, hostsOpt, perFileOpt});
    if (!parser.parse(QCoreApplication::arguments())) {
        return fail(parser.errorText(), 2);
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    if (!parser.positionalArguments().isEmpty()) {
        return fail(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first(),
                    2);
    }
    if (!parser.isSet(outOpt) || parser.value(outOpt).isEmpty()) {
        return fail(QStringLiteral("--out DIR is required"), 2);
    }
    bool ok = false;
    int hosts = 0;
    if (parser.isSet(hostsOpt)) {
        hosts = parser.value(hostsOpt).toInt(&ok);
        if (!ok || hosts < 1 || hosts > 9999) {
            return fail(QStringLiteral("--hosts must be a whole number from 1 to 9999"), 2);
        }
        if (parser.isSet(eventsOpt)) {
            return fail(QStringLiteral("--events is for a single store; a triage collection "
                                       "takes --events-per-file"),
                        2);
        }
    } else if (parser.isSet(perFileOpt)) {
        return fail(QStringLiteral("--events-per-file needs --hosts"), 2);
    }
    const qint64 perFile = parser.value(perFileOpt).toLongLong(&ok);
    if (!ok || perFile < 0 || perFile > kMaxEvents / 20) {
        return fail(QStringLiteral("--events-per-file must be a whole number from 0 to ") +
                        QString::number(kMaxEvents / 20),
                    2);
    }
    const qint64 events = parser.value(eventsOpt).toLongLong(&ok);
    if (!ok || events < 0 || events > kMaxEvents) {
        return fail(QStringLiteral("--events must be a whole number from 0 to ") +
                        QString::number(kMaxEvents),
                    2);
    }
    const std::uint64_t seed = parser.value(seedOpt).toULongLong(&ok, 0);
    if (!ok) {
        return fail(QStringLiteral("--seed must be a whole number"), 2);
    }
    const QString formatName = parser.value(formatOpt);
    if (formatName != QLatin1String("xml") && formatName != QLatin1String("evtx")) {
        return fail(QStringLiteral("--format must be xml or evtx"), 2);
    }
    const Format format =
        formatName == QLatin1String("xml") && (hosts == 0 || parser.isSet(formatOpt))
            ? Format::Xml
            : Format::Evtx;
    // A triage collection ends at a fixed day unless told otherwise: the same seed, the same
    // tree, whenever it is generated.
    Ticks now = hosts > 0 ? *parseNow(QStringLiteral("2024-03-05T18:00:00Z"))
                          : QDateTime::currentMSecsSinceEpoch() * 10'000;
    if (parser.isSet(nowOpt)) {
        const std::optional<Ticks> parsed = parseNow(parser.value(nowOpt));
        if (!parsed) {
            return fail(QStringLiteral("--now must be a UTC time such as 2024-03-05T13:07:09Z"), 2);
        }
        now = *parsed;
    }

    std::vector<LogSpec> logs = {applicationLog(), systemLog(),        securityLog(), sysmonLog(),
                                 powershellLog(),  taskSchedulerLog(), defenderLog()};
    std::vector<Collected> triage = triageLogs();
    if (parser.isSet(onlyOpt)) {
        const std::string only = parser.value(onlyOpt).toStdString();
        const auto it = std::find_if(logs.begin(), logs.end(),
                                     [&](const LogSpec& log) { return only == log.channel; });
        const auto triageIt = std::find_if(triage.begin(), triage.end(), [&](const Collected& c) {
            return only == c.log.channel;
        });
        if (hosts > 0 ? triageIt == triage.end() : it == logs.end()) {
            QString known;
            if (hosts > 0) {
                for (const Collected& c : triage) {
                    known += QStringLiteral("\n  ") + QString::fromUtf8(c.log.channel);
                }
            } else {
                for (const LogSpec& log : logs) {
                    known += QStringLiteral("\n  ") + QString::fromUtf8(log.channel);
                }
            }
            return fail(QStringLiteral("--only names none of the store's channels:") + known, 2);
        }
        if (hosts > 0) {
            triage = {*triageIt};
        } else {
            logs = {*it};
        }
    }

    const QString target = QDir::cleanPath(QFileInfo(parser.value(outOpt)).absoluteFilePath());
    const QFileInfo targetInfo(target);
    const QString name = targetInfo.fileName();
    const QString parentPath = targetInfo.absolutePath();
    if (name.isEmpty() || name == QLatin1String("..")) {
        return fail(QStringLiteral("--out must name a folder: ") + target, 2);
    }
    if (targetInfo.exists() && (!targetInfo.isDir() || !looksLikeStore(QDir(target)))) {
        return fail(QStringLiteral("refusing to replace ") + target +
                        QStringLiteral(": it is not a log store"),
                    1);
    }
    QDir parent(parentPath);
    if (!parent.mkpath(QStringLiteral("."))) {
        return fail(QStringLiteral("cannot create ") + parentPath, 1);
    }
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString staging = parent.filePath(QLatin1Char('.') + name + ".partial-" + pid);
    const QString retired = parent.filePath(QLatin1Char('.') + name + ".old-" + pid);
    QDir(staging).removeRecursively();
    if (!parent.mkdir(QFileInfo(staging).fileName())) {
        return fail(QStringLiteral("cannot create ") + staging, 1);
    }
    const auto abandon = [&](const QString& message) {
        QDir(staging).removeRecursively();
        return fail(message, 1);
    };

    QString error;
    std::int64_t written = 0;
    int files = 0;
    if (hosts > 0) {
        // Busy logs hold more events than quiet ones; the mean over a host's logs is perFile.
        int busyTotal = 0;
        for (const Collected& c : triageLogs()) {
            busyTotal += c.busy;
        }
        const int width = hosts < 100 ? 2 : hosts < 1000 ? 3 : 4;
        for (int h = 1; h <= hosts; ++h) {
            const Host host = triageHost(h);
            QString folder = QStringLiteral("host");
            folder += QString::number(h).rightJustified(width, QLatin1Char('0'));
            const QString logsDir = staging + QLatin1Char('/') + folder + QStringLiteral("/Logs");
            if (!QDir().mkpath(logsDir)) {
                return abandon(QStringLiteral("cannot create ") + logsDir);
            }
            // Hosts are collected one after another over the last hours of the day.
            Rng hostRng(seed ^ (std::uint64_t(h) * 0xa0761d6478bd642fULL));
            const Ticks collectedAt = now - Ticks(hostRng.below(std::uint64_t(10 * kTicksPerHour)));
            for (const Collected& c : triage) {
                const std::int64_t n = perFile * c.busy * 20 / busyTotal;
                const Ticks span = c.days * kTicksPerDay / 100 * Ticks(hostRng.range(70, 130));
                const QString path = logsDir + QLatin1Char('/') +
                                     QString::fromStdString(fileName(c.log.channel, format));
                if (!writeLog(path, format, c.log, collected(collectedAt, span, n), host, seed,
                              &error)) {
                    return abandon(error);
                }
                written += n;
                ++files;
            }
        }
    } else {
        int shareTotal = 0;
        for (const LogSpec& log : logs) {
            shareTotal += log.share;
        }
        std::int64_t assigned = 0;
        std::vector<std::int64_t> counts;
        for (const LogSpec& log : logs) {
            counts.push_back(events * log.share / shareTotal);
            assigned += counts.back();
        }
        // The remainder goes to Security, the busiest log (or to the only one).
        counts[logs.size() == 1 ? 0 : 2] += events - assigned;
        const Host single{"WS01", kComputer, 0};
        for (std::size_t i = 0; i < logs.size(); ++i) {
            const QString path = staging + QLatin1Char('/') +
                                 QString::fromStdString(fileName(logs[i].channel, format));
            if (!writeLog(path, format, logs[i], plan(now, counts[i]), single, seed, &error)) {
                return abandon(error);
            }
        }
        written = events;
        files = int(logs.size());
    }
    QFile accounts(staging + QStringLiteral("/accounts.txt"));
    const std::string accountsText = accountsFile();
    if (!accounts.open(QIODevice::WriteOnly) ||
        accounts.write(accountsText.data(), qint64(accountsText.size())) !=
            qint64(accountsText.size()) ||
        !accounts.flush()) {
        return abandon(accounts.fileName() + ": " + accounts.errorString());
    }
    accounts.close();

    // Swap the finished store in; the old one is removed only once the new one stands.
    const bool hadOld = QFileInfo::exists(target);
    if (hadOld && !parent.rename(target, retired)) {
        return abandon(QStringLiteral("cannot move the old store ") + target + " aside");
    }
    if (!parent.rename(staging, target)) {
        if (hadOld) {
            parent.rename(retired, target);
        }
        return abandon(QStringLiteral("cannot rename ") + staging + " to " + target);
    }
    if (hadOld) {
        QDir(retired).removeRecursively();
    }

    std::string nowText;
    appendSystemTime(nowText, now);
    std::printf("ravelstone-demo-logs: %d log files, %lld events in %s (seed %llu, now %s)\n",
                files, static_cast<long long>(written), qPrintable(target),
                static_cast<unsigned long long>(seed), nowText.c_str());
    return 0;
}
