// Runs the built ravelstone-demo-logs and reads what it wrote with a namespace-aware XML
// reader, as the offline store does.

#include <QtTest>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "support/demo_tool.h"

namespace {

const QString kEventNs = QStringLiteral("http://schemas.microsoft.com/win/2004/08/events/event");
// Passed as --now on each store run, so the output depends on the seed and not on the clock.
// timesCoverEveryRangePreset measures its time ranges back from this same value.
const QString kNow = QStringLiteral("2024-03-05T13:07:09Z");
// initTestCase also expects this figure spelled out in the tool's summary line, "7 log files, 600
// events", so the two have to change together.
constexpr int kEvents = 600;

// Supplies the rows of the per-channel tests, and writesATriageCollection looks for the same names
// in each host's folder. Its size matters too: isDeterministicForSeedAndNow expects exactly this
// many files to change with the seed.
const QStringList kRequiredFiles = {
    QStringLiteral("Application.xml"),
    QStringLiteral("System.xml"),
    QStringLiteral("Security.xml"),
    QStringLiteral("Microsoft-Windows-Sysmon%4Operational.xml"),
    QStringLiteral("Microsoft-Windows-PowerShell%4Operational.xml"),
    QStringLiteral("Microsoft-Windows-TaskScheduler%4Operational.xml"),
    QStringLiteral("Microsoft-Windows-Windows Defender%4Operational.xml"),
};

using ravelstone::test_support::demo_tool_path;
using ravelstone::test_support::ToolRun;

ToolRun runTool(const QStringList& args) {
    return ravelstone::test_support::run_tool(args);
}

// Store runs share the event count and the time, so two of them differ only in folder and seed.
// The byte comparisons between stores rely on that.
QStringList storeArgs(const QString& dir, const QString& seed) {
    return {QStringLiteral("--out"),  dir,  QStringLiteral("--events"), QString::number(kEvents),
            QStringLiteral("--seed"), seed, QStringLiteral("--now"),    kNow};
}

// The -1 defaults keep "absent" apart from a real 0. Both zeros are looked for by
// coversLevelsKeywordsAndQualifiers, so a default of 0 would let a missing element or attribute
// pass as a found one.
struct ParsedEvent {
    int level = -1;
    quint32 id = 0;
    int qualifiers = -1;
    quint64 keywords = 0;
    QDateTime time;
    qint64 record = 0;
    QString user;
    QString computer;
    // Runs parallel to dataNames: parseLog appends to both once per Data element, so the same
    // index in each list means the same item.
    QStringList data;
    QStringList dataNames;  // each Data item's Name, empty for an unnamed one
    QString message;
};

// An error does not empty the events: whatever was read before it stays in the list. Check error
// before trusting the contents.
struct ParsedLog {
    QString error;  // empty when the file is well-formed and every Event is in the namespace
    QString root;
    QList<ParsedEvent> events;
};

// Makes one forward pass without building a tree. Each Event start tag appends a blank record, and
// the elements that follow fill in the last record until the next Event begins. Elements it does
// not know are passed over, and their children are still visited.
ParsedLog parseLog(const QString& path) {
    ParsedLog log;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log.error = file.errorString();
        return log;
    }
    QXmlStreamReader r(&file);
    // Limits Level, Security and Computer to the System block. The event schema also allows a
    // Level in the rendered text, where it holds a word: "Information".toInt() gives 0 and would
    // overwrite the real number.
    bool inSystem = false;
    while (!r.atEnd()) {
        r.readNext();
        // Has to come before the start-tag filter below, which skips end tags. Otherwise inSystem
        // would stay true for the rest of the file after the first event.
        if (r.isEndElement() && r.name() == u"System") {
            inSystem = false;
        }
        if (!r.isStartElement()) {
            continue;
        }
        const QStringView name = r.name();
        // The first start tag in a document is its root, so this is set once and then left alone.
        if (log.root.isEmpty()) {
            log.root = name.toString();
        }
        if (name == u"Event") {
            // name() gives the local name without any prefix, so the namespace needs its own
            // check. Parsing carries on after a mismatch, and the error is kept for the caller.
            if (r.namespaceUri() != kEventNs) {
                log.error = QStringLiteral("Event outside the event namespace");
            }
            log.events.append(ParsedEvent{});
        } else if (log.events.isEmpty()) {
            // Before the first Event, as at the root element, there is no record to fill, and
            // back() on an empty list is undefined. The branches below depend on this one coming
            // first.
            continue;
        } else if (name == u"System") {
            inSystem = true;
        } else if (inSystem && name == u"Level") {
            log.events.back().level = r.readElementText().toInt();
        } else if (name == u"EventID") {
            // Attributes belong to the start tag, so they are read before readElementText moves
            // the reader to the end tag. A missing or empty Qualifiers gives -1, while "0" gives
            // 0.
            const QStringView q = r.attributes().value(QStringLiteral("Qualifiers"));
            log.events.back().qualifiers = q.isEmpty() ? -1 : q.toInt();
            log.events.back().id = r.readElementText().toUInt();
        } else if (name == u"Keywords") {
            // Base 16 accepts the 0x prefix. "0x8020000000000000", for example, has the bit
            // 0x0020000000000000 set and so counts as a success in
            // coversLevelsKeywordsAndQualifiers.
            log.events.back().keywords = r.readElementText().toULongLong(nullptr, 16);
        } else if (name == u"TimeCreated") {
            const QString t = r.attributes().value(QStringLiteral("SystemTime")).toString();
            // Keeps whole seconds only: "2024-03-05T13:07:09.1234567Z" is cut to its first 19
            // characters, "2024-03-05T13:07:09", and the Z is put back so that it parses as UTC.
            // Two events within one second therefore compare as equal.
            log.events.back().time =
                QDateTime::fromString(t.left(19) + QLatin1Char('Z'), Qt::ISODate);
        } else if (name == u"EventRecordID") {
            log.events.back().record = r.readElementText().toLongLong();
        } else if (inSystem && name == u"Security") {
            log.events.back().user = r.attributes().value(QStringLiteral("UserID")).toString();
        } else if (inSystem && name == u"Computer") {
            log.events.back().computer = r.readElementText();
        } else if (name == u"Data") {
            // The name is taken while the reader is still on the start tag. An unnamed item adds
            // an empty string instead of nothing, which keeps the two lists the same length.
            log.events.back().dataNames.append(
                r.attributes().value(QStringLiteral("Name")).toString());
            log.events.back().data.append(r.readElementText());
        } else if (name == u"Message") {
            log.events.back().message = r.readElementText();
        }
    }
    // atEnd() also turns true on a parse error, so a broken or cut-off file ends the loop and is
    // reported here. This message replaces a namespace error recorded earlier.
    if (r.hasError()) {
        log.error = r.errorString() + QStringLiteral(" at line ") + QString::number(r.lineNumber());
    }
    return log;
}

// A file that can't be opened looks the same as an empty one. isDeterministicForSeedAndNow rules
// that out before it compares contents.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs initTestCase first, which writes one store with seed 7 and parses it into logs_.
// The tests of channels, times, levels, users and text only read that result, while the others run
// the tool again into folders of their own. A slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class DemoLogsTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writesEveryChannelWellFormed_data();
    void writesEveryChannelWellFormed();
    void isDeterministicForSeedAndNow();
    void timesCoverEveryRangePreset_data();
    void timesCoverEveryRangePreset();
    void coversLevelsKeywordsAndQualifiers();
    void usersResolveSometimes();
    void awkwardTextRoundTrips_data();
    void awkwardTextRoundTrips();
    void dataFollowWindowsLayouts_data();
    void dataFollowWindowsLayouts();
    void writesATriageCollection();
    void replacesOnlyAPreviousStore();
    void rejectsBadArguments_data();
    void rejectsBadArguments();

private:
    // Each test writes under its own folder name in here, and the whole tree is deleted with the
    // test object. replacesOnlyAPreviousStore also lists this folder for hidden leftovers, so a
    // test should not put dot files in it.
    QTemporaryDir tmp_;
    QString store_;
    // Keyed by bare file name, such as "System.xml". The tests look logs up with operator[], which
    // adds an empty log for an unknown name, so a missing file shows up as counts of zero.
    QHash<QString, ParsedLog> logs_;
};

// A failure here makes Qt Test skip the test functions, so they can take a successful run and a
// filled logs_ for granted.
void DemoLogsTest::initTestCase() {
    QVERIFY2(QFile::exists(demo_tool_path()), qPrintable(demo_tool_path()));
    QVERIFY(tmp_.isValid());
    store_ = tmp_.filePath(QStringLiteral("store"));
    const ToolRun r = runTool(storeArgs(store_, QStringLiteral("7")));
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    // One newline means the tool prints a single summary line and nothing else on standard output.
    QCOMPARE(r.out.count(QLatin1Char('\n')), 1);
    QVERIFY2(r.out.contains(QStringLiteral("7 log files, 600 events")), qPrintable(r.out));
    // The *.xml filter leaves out accounts.txt, which sits in the same folder but is not XML.
    for (const QString& f : QDir(store_).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        logs_.insert(f, parseLog(QDir(store_).filePath(f)));
    }
}

void DemoLogsTest::writesEveryChannelWellFormed_data() {
    QTest::addColumn<QString>("file");
    for (const QString& f : kRequiredFiles) {
        QTest::newRow(qPrintable(f)) << f;
    }
}

void DemoLogsTest::writesEveryChannelWellFormed() {
    QFETCH(QString, file);
    // Checked before operator[] is used, because the lookup would itself create the missing entry.
    QVERIFY2(logs_.contains(file), "file missing");
    const ParsedLog& log = logs_[file];
    QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
    QCOMPARE(log.root, QStringLiteral("Events"));
    // Also gives the loop below something to compare: with no events or just one, its body would
    // not run.
    QVERIFY(log.events.size() >= 20);
    // Oldest first, in record order: the store reads the files backwards from the end.
    for (qsizetype i = 1; i < log.events.size(); ++i) {
        // Equal times are allowed because parseLog drops fractions of a second. Record numbers may
        // start anywhere but must have no gaps, so 41 is followed by 42.
        QVERIFY(log.events[i - 1].time <= log.events[i].time);
        QCOMPARE(log.events[i].record, log.events[i - 1].record + 1);
    }
}

// Compares three runs: the shared store and "same" both use seed 7, and "other" uses seed 8.
void DemoLogsTest::isDeterministicForSeedAndNow() {
    const QString same = tmp_.filePath(QStringLiteral("same"));
    const QString other = tmp_.filePath(QStringLiteral("other"));
    QCOMPARE(runTool(storeArgs(same, QStringLiteral("7"))).exit_code, 0);
    QCOMPARE(runTool(storeArgs(other, QStringLiteral("8"))).exit_code, 0);
    int differing = 0;
    for (const QString& f : kRequiredFiles + QStringList{QStringLiteral("accounts.txt")}) {
        const QByteArray first = readAll(QDir(store_).filePath(f));
        QVERIFY(!first.isEmpty());
        QVERIFY2(first == readAll(QDir(same).filePath(f)), qPrintable(f));
        // The comparison adds 1 for each file that changed with the seed.
        differing += first != readAll(QDir(other).filePath(f));
    }
    // Eight files are compared but seven must differ. That fits every channel following the seed
    // while accounts.txt stays the same.
    QCOMPARE(differing, kRequiredFiles.size());
}

void DemoLogsTest::timesCoverEveryRangePreset_data() {
    writesEveryChannelWellFormed_data();
}

// With kNow at 13:07:09 on 5 March 2024, the last hour starts at 12:07:09 and the last 30 days
// start at 13:07:09 on 4 February. An event from the last hour counts in lastMonth as well.
void DemoLogsTest::timesCoverEveryRangePreset() {
    QFETCH(QString, file);
    const QDateTime now = QDateTime::fromString(kNow, Qt::ISODate);
    int lastHour = 0, lastMonth = 0, older = 0;
    for (const ParsedEvent& e : logs_[file].events) {
        QVERIFY(e.time.isValid());
        QVERIFY(e.time <= now);
        lastHour += e.time >= now.addSecs(-3600);
        lastMonth += e.time >= now.addDays(-30);
        older += e.time < now.addDays(-30);
    }
    QVERIFY(lastHour > 0);
    QVERIFY(older > 0);
    // Multiplies before dividing, in whole numbers: for 85 events, 765 / 10 requires at least 76
    // within 30 days. Since older must also be above zero, a channel needs a few old events but
    // not many.
    QVERIFY(lastMonth >= logs_[file].events.size() * 9 / 10);
}

// Collects over all the logs together, so each feature has to appear somewhere in the store and no
// single channel needs to have them all.
void DemoLogsTest::coversLevelsKeywordsAndQualifiers() {
    QSet<int> levels;
    bool success = false, failure = false, topBit = false, rendered = false, emptyQualifier = false;
    for (auto it = logs_.cbegin(); it != logs_.cend(); ++it) {
        for (const ParsedEvent& e : it.value().events) {
            levels.insert(e.level);
            success |= (e.keywords & 0x0020000000000000ULL) != 0;
            failure |= (e.keywords & 0x0010000000000000ULL) != 0;
            // True when the top bit of a 16-bit qualifier is set: 49152 (0xC000) passes and 16384
            // (0x4000) does not. The -1 of an event without qualifiers meets neither this test nor
            // the next.
            topBit |= e.qualifiers >= 0x8000;
            emptyQualifier |= e.qualifiers == 0;
            // Rendered messages count only in the channels whose file name starts with
            // "Microsoft-". One in Application.xml would not be enough.
            rendered |= !e.message.isEmpty() && it.key().startsWith(QLatin1String("Microsoft-"));
        }
    }
    // An exact match, so a stray value fails as surely as a missing one. That includes the -1 left
    // by an event without a Level.
    QCOMPARE(levels, (QSet<int>{0, 1, 2, 3, 4, 5}));
    QVERIFY(success);
    QVERIFY(failure);
    QVERIFY(topBit);
    QVERIFY(emptyQualifier);
    QVERIFY(rendered);
}

// Checks that the store mixes events with no user, with a user listed in accounts.txt, with a
// built-in account, and with a SID that nothing explains.
void DemoLogsTest::usersResolveSometimes() {
    QHash<QString, QString> names;
    const QStringList lines = QString::fromUtf8(readAll(QDir(store_).filePath("accounts.txt")))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // Lines starting with # are comments. Each of the others must be exactly a SID, one tab
        // and a name.
        if (!line.startsWith(QLatin1Char('#'))) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            QCOMPARE(parts.size(), 2);
            names.insert(parts[0], parts[1]);
        }
    }
    // The accented letter makes this a check of the encoding too: it matches only if accounts.txt
    // was written as UTF-8.
    QCOMPARE(names.value(QStringLiteral("S-1-5-21-3623811015-3361044348-30300820-1014")),
             QStringLiteral("renée.dupont"));
    const QSet<QString> wellKnown{"S-1-5-18", "S-1-5-19", "S-1-5-20"};
    int none = 0, listed = 0, known = 0, unresolved = 0;
    for (const QString& f : {QStringLiteral("Application.xml"), QStringLiteral("System.xml")}) {
        for (const ParsedEvent& e : logs_[f].events) {
            none += e.user.isEmpty();
            listed += names.contains(e.user);
            known += wellKnown.contains(e.user);
            // Counts what the three groups above leave over: a user is given, but it is neither
            // listed nor built in.
            unresolved +=
                !e.user.isEmpty() && !names.contains(e.user) && !wellKnown.contains(e.user);
        }
    }
    QVERIFY(none > 0);
    QVERIFY(listed > 0);
    QVERIFY(known > 0);
    QVERIFY(unresolved > 0);
}

// The texts are given as they should read after XML decoding. A parser turns a literal CR LF into
// a plain LF, so the \r survives only if the writer put it out as a character reference.
void DemoLogsTest::awkwardTextRoundTrips_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes, comma, apostrophe, markup, CR LF, accents")
        << QStringLiteral("Application.xml")
        << QStringLiteral(
               "Backup job \"Nightly, full\" finished with warnings:\r\n  2 files skipped (in "
               "use) <see log> & retried\r\n  Path: C:\\Users\\renée.dupont\\Documents\\Rapport "
               "d'été.docx");
    QTest::newRow("beyond U+FFFF, CJK, umlaut")
        << QStringLiteral("Application.xml")
        << QStringLiteral(
               "Sync completed for folder 'Photos \U0001F4F7 2024' — 日本語 file names, Grüße <12 "
               "items> & 0 errors");
    QTest::newRow("tabs and CR LF in a privilege list")
        << QStringLiteral("Security.xml")
        << QStringLiteral(
               "SeAssignPrimaryTokenPrivilege\r\n\t\t\tSeTcbPrivilege\r\n\t\t\tSeSecurityPrivilege"
               "\r\n\t\t\tSeTakeOwnershipPrivilege\r\n\t\t\tSeDebugPrivilege\r\n\t\t\t"
               "SeImpersonatePrivilege");
}

void DemoLogsTest::awkwardTextRoundTrips() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    bool found = false;
    for (const ParsedEvent& e : logs_[file].events) {
        // QStringList::contains compares whole items, so the text must be one complete Data value
        // and not just part of a longer one.
        found |= e.data.contains(text);
    }
    QVERIFY(found);
}

void DemoLogsTest::dataFollowWindowsLayouts_data() {
    QTest::addColumn<QString>("file");
    // The IDs in the rows carry a u suffix because Qt Test checks each value's type against its
    // column, and a plain int would not match quint32.
    QTest::addColumn<quint32>("id");
    QTest::addColumn<QStringList>("names");  // "" for an unnamed insertion string
    const QString system = QStringLiteral("System.xml");
    const QString application = QStringLiteral("Application.xml");
    QTest::newRow("service start type changed")
        << system << 7040u << QStringList{"param1", "param2", "param3", "param4"};
    QTest::newRow("unexpected reboot, version 8") << system << 41u
                                                  << QStringList{"BugcheckCode",
                                                                 "BugcheckParameter1",
                                                                 "BugcheckParameter2",
                                                                 "BugcheckParameter3",
                                                                 "BugcheckParameter4",
                                                                 "SleepInProgress",
                                                                 "PowerButtonTimestamp",
                                                                 "BootAppStatus",
                                                                 "Checkpoint",
                                                                 "ConnectedStandbyInProgress",
                                                                 "SystemSleepTransitionsToOn",
                                                                 "CsEntryScenarioInstanceId",
                                                                 "BugcheckInfoFromEFI",
                                                                 "CheckpointStatus",
                                                                 "CsEntryScenarioInstanceIdV2",
                                                                 "LongPowerButtonPressDetected"};
    QTest::newRow("update installed")
        << system << 19u
        << QStringList{"updateTitle", "updateGuid", "updateRevisionNumber", "serviceGuid"};
    QTest::newRow("classic disk event: unnamed") << system << 7u << QStringList{""};
    // Four empty names. The comparison thus checks the number of items as well as that none of
    // them is named, and the same goes for the longer unnamed lists below.
    QTest::newRow("classic disk retry: unnamed") << system << 153u << QStringList(4, QString());
    QTest::newRow("uptime: unnamed") << system << 6013u << QStringList(7, QString());
    QTest::newRow("application crash") << application << 1000u
                                       << QStringList{"AppName",
                                                      "AppVersion",
                                                      "AppTimeStamp",
                                                      "ModuleName",
                                                      "ModuleVersion",
                                                      "ModuleTimeStamp",
                                                      "ExceptionCode",
                                                      "FaultingOffset",
                                                      "ProcessId",
                                                      "ProcessCreationTime",
                                                      "AppPath",
                                                      "ModulePath",
                                                      "IntegratorReportId",
                                                      "PackageFullName",
                                                      "PackageRelativeAppId"};
    QTest::newRow("application hang: unnamed")
        << application << 1002u << QStringList(10, QString());
    QTest::newRow("error report: unnamed") << application << 1001u << QStringList(23, QString());
    QTest::newRow("Sysmon registry value set")
        << QStringLiteral("Microsoft-Windows-Sysmon%4Operational.xml") << 13u
        << QStringList{"RuleName", "EventType",    "UtcTime", "ProcessGuid", "ProcessId",
                       "Image",    "TargetObject", "Details", "User"};
}

// Every event of an ID has its data items as Windows names and orders them, so the classic
// reader's message (the first insertion string) is what collected logs would give.
void DemoLogsTest::dataFollowWindowsLayouts() {
    QFETCH(QString, file);
    QFETCH(quint32, id);
    QFETCH(QStringList, names);
    int seen = 0;
    for (const ParsedEvent& e : logs_[file].events) {
        // Events are matched by ID within one file, whatever wrote them. A second kind of event
        // sharing an ID there would be held to the same names.
        if (e.id == id) {
            ++seen;
            QCOMPARE(e.dataNames, names);
        }
    }
    // Each kind of event is written at least once; one of a kind's two IDs may be missing.
    const bool eitherOf = id == 7 || id == 153 || id == 19;
    QVERIFY(seen > 0 || eitherOf);
}

void DemoLogsTest::writesATriageCollection() {
    // No run in this test passes --now, so this has to agree with the end time the tool uses on
    // its own.
    const QDateTime end =
        QDateTime::fromString(QStringLiteral("2024-03-05T18:00:00Z"), Qt::ISODate);
    const auto triage = [&](const QString& name, const QString& seed, const QString& format) {
        return runTool({QStringLiteral("--out"), tmp_.filePath(name), QStringLiteral("--hosts"),
                        QStringLiteral("3"), QStringLiteral("--events-per-file"),
                        QStringLiteral("40"), QStringLiteral("--seed"), seed,
                        QStringLiteral("--format"), format});
    };
    const ToolRun r = triage(QStringLiteral("triage-xml"), QStringLiteral("5"), "xml");
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    // Three hosts with 20 files each.
    QVERIFY2(r.out.contains(QStringLiteral("60 log files")), qPrintable(r.out));
    const QDir top(tmp_.filePath(QStringLiteral("triage-xml")));
    QCOMPARE(top.entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{"host01", "host02", "host03"}));
    QVERIFY(top.exists(QStringLiteral("accounts.txt")));
    QSet<QString> computers;
    QStringList firstHostFiles;
    for (const QString host : {"host01", "host02", "host03"}) {
        const QDir logs(top.filePath(host + QStringLiteral("/Logs")));
        const QStringList files = logs.entryList({QStringLiteral("*.xml")}, QDir::Files);
        QCOMPARE(files.size(), 20);
        if (firstHostFiles.isEmpty()) {
            firstHostFiles = files;
        }
        // The first host's list is the reference for the rest, so every host must have the same
        // set of files.
        QCOMPARE(files, firstHostFiles);
        for (const QString& f : kRequiredFiles) {
            QVERIFY2(files.contains(f), qPrintable(f));
        }
        // Gathers the computer names over all files of one host. There must be exactly one per
        // host and three in total, so two hosts sharing a name would leave computers at 2 and
        // fail.
        QSet<QString> hostComputers;
        for (const QString& f : files) {
            const ParsedLog log = parseLog(logs.filePath(f));
            QVERIFY2(log.error.isEmpty(), qPrintable(f + ": " + log.error));
            QVERIFY2(!log.events.isEmpty(), qPrintable(f));
            for (const ParsedEvent& e : log.events) {
                hostComputers.insert(e.computer);
                // A collection window of days to a few months before the fixed end.
                QVERIFY(e.time <= end);
                QVERIFY(e.time > end.addDays(-120));
            }
            // Strictly earlier, so each file must span at least a second. A file with a single
            // event would fail, since front and back would be the same event.
            QVERIFY(log.events.front().time < log.events.back().time);
        }
        QCOMPARE(hostComputers.size(), 1);
        computers += hostComputers;
    }
    QCOMPARE(computers.size(), 3);

    // .evtx by default, and the same seed writes the same bytes.
    QCOMPARE(triage(QStringLiteral("triage-a"), QStringLiteral("5"), "evtx").exit_code, 0);
    QCOMPARE(triage(QStringLiteral("triage-b"), QStringLiteral("5"), "evtx").exit_code, 0);
    const QDir a(tmp_.filePath(QStringLiteral("triage-a/host02/Logs")));
    const QStringList evtx = a.entryList({QStringLiteral("*.evtx")}, QDir::Files);
    QCOMPARE(evtx.size(), 20);
    QVERIFY(evtx.contains(QStringLiteral("Microsoft-Windows-Sysmon%4Operational.evtx")));
    for (const QString& f : evtx) {
        const QByteArray bytes = readAll(a.filePath(f));
        // Each .evtx file opens with this signature. The check also proves the file was read and
        // is not empty, so the comparison below can't succeed on two empty arrays.
        QVERIFY(bytes.startsWith("ElfFile"));
        QVERIFY2(bytes == readAll(tmp_.filePath(QStringLiteral("triage-b/host02/Logs/") + f)),
                 qPrintable(f));
    }
    // A collection is replaced like a store.
    QCOMPARE(triage(QStringLiteral("triage-a"), QStringLiteral("6"), "evtx").exit_code, 0);
}

void DemoLogsTest::replacesOnlyAPreviousStore() {
    // A previous store is replaced whole.
    const QString store = tmp_.filePath(QStringLiteral("replaced"));
    QCOMPARE(runTool(storeArgs(store, QStringLiteral("1"))).exit_code, 0);
    QCOMPARE(runTool(storeArgs(store, QStringLiteral("2"))).exit_code, 0);
    const QString seed2 = tmp_.filePath(QStringLiteral("seed2"));
    QCOMPARE(runTool(storeArgs(seed2, QStringLiteral("2"))).exit_code, 0);
    // The folder written twice must match one written fresh with seed 2, so nothing of the seed 1
    // run may remain in System.xml.
    QCOMPARE(readAll(QDir(store).filePath("System.xml")),
             readAll(QDir(seed2).filePath("System.xml")));

    // Any other folder is left alone, and no staging folder is left behind.
    const QString foreign = tmp_.filePath(QStringLiteral("foreign"));
    QVERIFY(QDir().mkpath(foreign));
    QFile note(QDir(foreign).filePath("notes.docx"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("keep me");
    note.close();
    // The folder exists but holds only a file the tool did not write, so the run must fail.
    // Afterwards the note must be unchanged and still the only entry.
    const ToolRun r = runTool(storeArgs(foreign, QStringLiteral("1")));
    QVERIFY(r.exit_code != 0);
    QCOMPARE(readAll(note.fileName()), QByteArray("keep me"));
    QCOMPARE(QDir(foreign).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    // Looks for dot entries next to the output folders. Earlier tests share tmp_, so anything
    // hidden that their runs left here is caught as well.
    const QStringList hidden =
        QDir(tmp_.path())
            .entryList({QStringLiteral(".*")},
                       QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QLatin1Char(' '))));
}

// Apart from the row without --out, each row gives a valid output folder, so the refusal comes
// from the remaining arguments. The "x" is a placeholder that the test swaps for a real path.
void DemoLogsTest::rejectsBadArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no --out") << QStringList{QStringLiteral("--events"), QStringLiteral("10")};
    QTest::newRow("negative count") << QStringList{"--out", "x", "--events", "-1"};
    QTest::newRow("count not a number") << QStringList{"--out", "x", "--events", "ten"};
    QTest::newRow("local time with offset")
        << QStringList{"--out", "x", "--now", "2024-03-05T13:07:09+01:00"};
    QTest::newRow("impossible date") << QStringList{"--out", "x", "--now", "2024-02-30T00:00:00Z"};
    QTest::newRow("seed not a number") << QStringList{"--out", "x", "--seed", "abc"};
    QTest::newRow("unknown format") << QStringList{"--out", "x", "--format", "csv"};
    QTest::newRow("unknown channel") << QStringList{"--out", "x", "--only", "Setup"};
    QTest::newRow("no hosts") << QStringList{"--out", "x", "--hosts", "0"};
    // The two rows here pair each count option with the wrong mode: --events belongs to a single
    // store and --events-per-file to a collection of hosts.
    QTest::newRow("hosts with a store's event count")
        << QStringList{"--out", "x", "--hosts", "2", "--events", "10"};
    QTest::newRow("events per file without hosts")
        << QStringList{"--out", "x", "--events-per-file", "10"};
    // In Windows log file names %4 stands for the slash of the channel path, so the path form is
    // Microsoft-Windows-Sysmon/Operational.
    QTest::newRow("channel file name instead of path")
        << QStringList{"--out", "x", "--only", "Microsoft-Windows-Sysmon%4Operational"};
}

void DemoLogsTest::rejectsBadArguments() {
    QFETCH(QStringList, args);
    for (QString& a : args) {
        // Keeps the folder inside tmp_, so a run that wrongly went ahead would not write into the
        // working directory.
        if (a == u"x") {
            a = tmp_.filePath(QStringLiteral("never"));
        }
    }
    const ToolRun r = runTool(args);
    // Bad arguments have an exit code of their own, 2, where a refused folder only has to give
    // something other than 0.
    QCOMPARE(r.exit_code, 2);
    QVERIFY(!r.err.isEmpty());
    // All rows share this folder name, so if one run creates it, the rows after it fail too.
    QVERIFY(!QFileInfo::exists(tmp_.filePath(QStringLiteral("never"))));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(DemoLogsTest)
#include "test_demo_logs.moc"
