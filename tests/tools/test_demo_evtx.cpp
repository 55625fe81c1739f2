// Runs ravelstone-demo-logs --format evtx and checks the files it writes: event for event
// against the XML store of the same seed and time, read through an independent reader of the
// format (evtxexport, from libevtx-utils), and byte for byte against the file format.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>

#include "support/demo_tool.h"
#include "support/evtx_by_hand.h"
#include "support/test_prerequisite.h"

namespace {

using namespace ravelstone::test_support;

const QString kEventNs = QStringLiteral("http://schemas.microsoft.com/win/2004/08/events/event");
const QString kNow = QStringLiteral("2024-03-05T13:07:09Z");
constexpr int kEvents = 3000;

// Every log of the store, by file name without its extension.
const QStringList kLogs = {
    QStringLiteral("Application"),
    QStringLiteral("System"),
    QStringLiteral("Security"),
    QStringLiteral("Microsoft-Windows-Sysmon%4Operational"),
    QStringLiteral("Microsoft-Windows-PowerShell%4Operational"),
    QStringLiteral("Microsoft-Windows-TaskScheduler%4Operational"),
    QStringLiteral("Microsoft-Windows-Windows Defender%4Operational"),
};

QStringList storeArgs(const QString& dir, const QString& format, const QString& seed) {
    return {QStringLiteral("--out"),    dir,   QStringLiteral("--events"), QString::number(kEvents),
            QStringLiteral("--seed"),   seed,  QStringLiteral("--now"),    kNow,
            QStringLiteral("--format"), format};
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// ---- Events as trees ---------------------------------------------------------------------

struct Element {
    QString name;  // local name, prefixed with {namespace} outside the event namespace
    QList<QPair<QString, QString>> attributes;  // sorted by name
    QString text;
    QList<Element> children;

    const Element* child(const QString& n) const {
        for (const Element& c : children) {
            if (c.name == n) {
                return &c;
            }
        }
        return nullptr;
    }
};

struct ParsedEvents {
    QString error;
    QList<Element> events;
};

// The children of the document's root element, as trees.
ParsedEvents parseEvents(const QByteArray& xml) {
    ParsedEvents out;
    QXmlStreamReader r(xml);
    QList<Element> open;
    bool inRoot = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (!inRoot) {
                inRoot = true;
                continue;
            }
            Element e;
            e.name = r.namespaceUri() == kEventNs ? r.name().toString()
                                                  : QLatin1Char('{') + r.namespaceUri().toString() +
                                                        QLatin1Char('}') + r.name().toString();
            for (const QXmlStreamAttribute& a : r.attributes()) {
                e.attributes.append({a.qualifiedName().toString(), a.value().toString()});
            }
            std::sort(e.attributes.begin(), e.attributes.end());
            open.append(e);
        } else if (r.isCharacters() && !open.isEmpty()) {
            open.last().text += r.text();
        } else if (r.isEndElement() && !open.isEmpty()) {
            Element e = open.takeLast();
            if (!e.children.isEmpty()) {
                e.text.clear();  // indentation between child elements
            }
            if (open.isEmpty()) {
                out.events.append(e);
            } else {
                open.last().children.append(e);
            }
        }
    }
    if (r.hasError()) {
        out.error = r.errorString() + QStringLiteral(" at line ") + QString::number(r.lineNumber());
    }
    return out;
}

// The oracle's known rendering differences from Windows, undone on both sides:
// - Line breaks: the oracle writes CR LF raw, which XML parsing folds to LF, while the XML
//   store writes them as character references, which keep the CR. Every CR is dropped.
// - Times: the oracle prints nine fractional digits (the last two always 00), Windows seven.
// - GUIDs: the oracle prints them upper-case; Windows renders GUID values upper- or
//   lower-case depending on its version. Case is ignored.
// - Hex numbers: the oracle pads HexInt32/64 values to 8/16 digits; Windows writes no
//   leading zeros.
// - Characters beyond U+FFFF: the oracle decodes UTF-16 surrogate pairs wrongly (U+1F4F7
//   comes out as U+1F0F8); each such character is compared as U+FFFD.
// - RenderingInfo: the oracle renders only the first fragment of a nested Binary XML value,
//   and the generator stores RenderingInfo as a second fragment after the payload (where
//   forwarded events carry it). The comparison leaves it out; messagesTravelInTheRecords
//   finds each message in its record's bytes instead.
QString normalised(QString v) {
    static const QRegularExpression nineDigits(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{7})00Z$"));
    static const QRegularExpression guid(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    static const QRegularExpression hex(QStringLiteral("^0x0*([0-9A-Fa-f]+)$"));
    v.remove(QLatin1Char('\r'));
    for (qsizetype i = 0; i + 1 < v.size(); ++i) {
        if (v[i].isHighSurrogate() && v[i + 1].isLowSurrogate()) {
            v.replace(i, 2, QChar(QChar::ReplacementCharacter));
        }
    }
    v.replace(nineDigits, QStringLiteral("\\1Z"));
    if (guid.match(v).hasMatch()) {
        return v.toLower();
    }
    const QRegularExpressionMatch m = hex.match(v);
    if (m.hasMatch()) {
        return QStringLiteral("0x") + m.captured(1).toLower();
    }
    return v;
}

// One line per element and attribute ("/Event/System/EventID=4624"), so that a mismatch
// reads as a diff.
void canonical(const Element& e, const QString& path, QString& out) {
    const QString here = path + QLatin1Char('/') + e.name;
    out += here + QLatin1Char('=') + normalised(e.text) + QLatin1Char('\n');
    for (const auto& [name, value] : e.attributes) {
        out += here + QLatin1Char('@') + name + QLatin1Char('=') + normalised(value) +
               QLatin1Char('\n');
    }
    for (const Element& c : e.children) {
        if (path.isEmpty() && c.name == QLatin1String("RenderingInfo")) {
            continue;
        }
        canonical(c, here, out);
    }
}

QString canonical(const Element& event) {
    QString out;
    canonical(event, QString(), out);
    return out;
}

}  // namespace

class DemoEvtxTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writesOneEvtxFilePerLog();
    void oracleRendersTheXmlStoresEvents_data();
    void oracleRendersTheXmlStoresEvents();
    void countersAndChecksumsHold_data();
    void countersAndChecksumsHold();
    void hashTablesIndexInlineNamesAndSharedTemplates_data();
    void hashTablesIndexInlineNamesAndSharedTemplates();
    void valuesAreTypedAsWindowsTypesThem_data();
    void valuesAreTypedAsWindowsTypesThem();
    void messagesTravelInTheRecords_data();
    void messagesTravelInTheRecords();
    void isDeterministicForSeedAndNow();
    void onlyWritesTheNamedChannelWithEveryEvent();
    void replacesAPreviousStoreOfEitherFormat();

private:
    // The generated .evtx file of `log` and its records, walked by hand; `problem` says what
    // is wrong with it, if anything.
    struct WalkedLog {
        QByteArray file;
        QList<EvtxRecord> records;
        QString problem;
    };
    WalkedLog walkLog(const QString& log) const {
        WalkedLog walked;
        walked.file = readAll(QDir(evtx_).filePath(log + QStringLiteral(".evtx")));
        walked.records = walk_evtx(walked.file, &walked.problem);
        return walked;
    }

    void logRows();

    QTemporaryDir tmp_;
    QString xml_;
    QString evtx_;
};

void DemoEvtxTest::initTestCase() {
    QVERIFY(tmp_.isValid());
    xml_ = tmp_.filePath(QStringLiteral("xml"));
    evtx_ = tmp_.filePath(QStringLiteral("evtx"));
    for (const auto& [dir, format] :
         {std::pair{xml_, QStringLiteral("xml")}, std::pair{evtx_, QStringLiteral("evtx")}}) {
        const ToolRun r = run_tool(storeArgs(dir, format, QStringLiteral("7")));
        QVERIFY2(r.exit_code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("7 log files, 3000 events")), qPrintable(r.out));
    }
}

void DemoEvtxTest::logRows() {
    QTest::addColumn<QString>("log");
    for (const QString& log : kLogs) {
        QTest::newRow(qPrintable(log)) << log;
    }
}

void DemoEvtxTest::writesOneEvtxFilePerLog() {
    QStringList expected{QStringLiteral("accounts.txt")};
    for (const QString& log : kLogs) {
        expected.append(log + QStringLiteral(".evtx"));
    }
    expected.sort();
    QCOMPARE(entries(evtx_), expected);
    QCOMPARE(readAll(QDir(evtx_).filePath(QStringLiteral("accounts.txt"))),
             readAll(QDir(xml_).filePath(QStringLiteral("accounts.txt"))));
}

void DemoEvtxTest::oracleRendersTheXmlStoresEvents_data() {
    logRows();
}

void DemoEvtxTest::oracleRendersTheXmlStoresEvents() {
    QFETCH(QString, log);
    const QString oracle = QStandardPaths::findExecutable(QStringLiteral("evtxexport"));
    RAVELSTONE_NEED(!oracle.isEmpty(),
                    "evtxexport (Debian package libevtx-utils) is not installed");
    const ToolRun r = run_tool({QStringLiteral("-f"), QStringLiteral("xml"),
                                QDir(evtx_).filePath(log + QStringLiteral(".evtx"))},
                               oracle);
    QCOMPARE(r.exit_code, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));  // no errors, no warnings
    const qsizetype start = r.out.indexOf(QLatin1Char('<'));
    QVERIFY(start >= 0);
    const ParsedEvents rendered = parseEvents(
        (QStringLiteral("<Events>") + r.out.mid(start) + QStringLiteral("</Events>")).toUtf8());
    QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
    const ParsedEvents exported = parseEvents(readAll(QDir(xml_).filePath(log + ".xml")));
    QVERIFY2(exported.error.isEmpty(), qPrintable(exported.error));
    QVERIFY(exported.events.size() >= 100);
    QCOMPARE(rendered.events.size(), exported.events.size());
    for (qsizetype i = 0; i < exported.events.size(); ++i) {
        const QStringList want = canonical(exported.events[i]).split(QLatin1Char('\n'));
        const QStringList got = canonical(rendered.events[i]).split(QLatin1Char('\n'));
        qsizetype line = 0;
        while (line < want.size() && line < got.size() && want[line] == got[line]) {
            ++line;
        }
        QVERIFY2(got == want,
                 qPrintable(QStringLiteral("event %1: the oracle renders \"%2\", the XML store "
                                           "has \"%3\"")
                                .arg(i)
                                .arg(got.value(line), want.value(line))));
    }
}

void DemoEvtxTest::countersAndChecksumsHold_data() {
    logRows();
}

void DemoEvtxTest::countersAndChecksumsHold() {
    QFETCH(QString, log);
    const WalkedLog walked = walkLog(log);
    QVERIFY2(walked.problem.isEmpty(), qPrintable(walked.problem));
    const QByteArray& file = walked.file;
    const QList<EvtxRecord>& records = walked.records;
    // More than one chunk: records that do not fit move on to the next.
    QVERIFY(file.size() > kEvtxHeader + kEvtxChunk);
    const ParsedEvents exported = parseEvents(readAll(QDir(xml_).filePath(log + ".xml")));
    QCOMPARE(records.size(), exported.events.size());
    // Record ids are the events' EventRecordID, as in a log the service wrote.
    const Element& firstSystem = *exported.events.first().child(QStringLiteral("System"));
    QCOMPARE(records.first().id,
             firstSystem.child(QStringLiteral("EventRecordID"))->text.toULongLong());
    // The written time of the record is the event's time.
    const qint64 fileTime = qint64(read_u64(file, records.first().offset + 16));
    const QString systemTime =
        firstSystem.child(QStringLiteral("TimeCreated"))->attributes.first().second;
    QCOMPARE((fileTime - 116444736000000000LL) / 10000000,
             QDateTime::fromString(systemTime.left(19) + QLatin1Char('Z'), Qt::ISODate)
                 .toSecsSinceEpoch());
}

void DemoEvtxTest::hashTablesIndexInlineNamesAndSharedTemplates_data() {
    logRows();
}

void DemoEvtxTest::hashTablesIndexInlineNamesAndSharedTemplates() {
    QFETCH(QString, log);
    const WalkedLog walked = walkLog(log);
    QVERIFY2(walked.problem.isEmpty(), qPrintable(walked.problem));
    const QByteArray& f = walked.file;
    const QList<EvtxRecord>& records = walked.records;
    int backReferences = 0;
    for (qsizetype base = kEvtxHeader; base < f.size(); base += kEvtxChunk) {
        const quint32 free = read_u32(f, base + 48);
        // Names: each stored once, inline where first used (the reference in front of it
        // points just past itself), chained into bucket hash % 64, newest first.
        QSet<QString> names;
        for (int bucket = 0; bucket < 64; ++bucket) {
            quint32 prev = quint32(kEvtxChunk);
            for (quint32 off = read_u32(f, base + 128 + 4 * bucket); off != 0;
                 off = read_u32(f, base + off)) {
                QVERIFY2(off >= 512 && off < prev && off + 10 <= free, "name chain offset");
                const int units = read_u16(f, base + off + 6);
                const QString name = utf16_at(f, base + off + 8, units);
                const quint32 hash = utf16_hash(f, base + off + 8, units);
                QCOMPARE(read_u16(f, base + off + 4), quint16(hash));
                QCOMPARE(int(hash % 64), bucket);
                QCOMPARE(read_u16(f, base + off + 8 + 2 * units), quint16(0));
                QCOMPARE(read_u32(f, base + off - 4), off);
                QVERIFY2(!names.contains(name), qPrintable(name));
                names.insert(name);
                prev = off;
            }
        }
        QVERIFY(names.contains(QStringLiteral("EventData")) ||
                names.contains(QStringLiteral("UserData")));
        // Template definitions likewise, in bucket hash(GUID as eight UTF-16 units) % 32.
        QHash<quint32, quint32> definitions;  // template id -> chunk offset
        for (int bucket = 0; bucket < 32; ++bucket) {
            quint32 prev = quint32(kEvtxChunk);
            for (quint32 off = read_u32(f, base + 384 + 4 * bucket); off != 0;
                 off = read_u32(f, base + off)) {
                const quint32 size = read_u32(f, base + off + 20);
                QVERIFY2(off >= 512 && off < prev && off + 24 + size <= free, "template offset");
                QCOMPARE(int(utf16_hash(f, base + off + 4, 8) % 32), bucket);
                QCOMPARE(f.mid(base + off + 24, 4), QByteArray("\x0f\x01\x01\x00", 4));
                QCOMPARE(f[base + off + 24 + size - 1], char(0));  // ends with end of fragment
                QCOMPARE(read_u32(f, base + off - 4), off);
                const quint32 id = read_u32(f, base + off + 4);
                QVERIFY(!definitions.contains(id));
                definitions.insert(id, off);
                prev = off;
            }
        }
        // Each record is a fragment header and an instance of the outer template: defined
        // inline at its first use in the chunk and referenced back by offset afterwards.
        QHash<quint32, quint32> seen;
        for (const EvtxRecord& r : records) {
            if (r.offset < base || r.offset >= base + kEvtxChunk) {
                continue;
            }
            const quint32 pos = quint32(r.offset - base);
            QCOMPARE(f.mid(r.offset + 24, 6), QByteArray("\x0f\x01\x01\x00\x0c\x01", 6));
            const quint32 id = read_u32(f, r.offset + 30);
            const quint32 off = read_u32(f, r.offset + 34);
            if (off == pos + 38) {
                QVERIFY2(!seen.contains(id), "template defined twice in one chunk");
                QCOMPARE(definitions.value(id), off);
                seen.insert(id, off);
            } else {
                QCOMPARE(seen.value(id), off);
                ++backReferences;
            }
        }
    }
    QVERIFY(backReferences > records.size() / 2);
}

void DemoEvtxTest::valuesAreTypedAsWindowsTypesThem_data() {
    logRows();
}

// Reads each record's substitution values straight from the bytes: the System values have the
// types of Windows' System template, and each payload value renders to the XML store's text
// with the type Windows gives that field.
void DemoEvtxTest::valuesAreTypedAsWindowsTypesThem() {
    QFETCH(QString, log);
    // Fields with a type other than string; names used with several types are left out.
    static const QHash<QString, quint8> typed = {
        {"SubjectUserSid", 0x13},  {"TargetUserSid", 0x13},
        {"TargetSid", 0x13},       {"MandatoryLabel", 0x13},
        {"SubjectLogonId", 0x15},  {"TargetLogonId", 0x15},
        {"NewProcessId", 0x15},    {"BugcheckParameter1", 0x15},
        {"Status", 0x14},          {"SubStatus", 0x14},
        {"errorCode", 0x14},       {"LogonType", 0x08},
        {"ParentProcessId", 0x08}, {"AddressLength", 0x08},
        {"ResultCode", 0x08},      {"SourcePort", 0x06},
        {"DestinationPort", 0x06}, {"MessageNumber", 0x07},
        {"Initiated", 0x0d},       {"PowerButtonTimestamp", 0x0a},
        {"ProcessGuid", 0x0f},     {"updateGuid", 0x0f},
        {"TargetUserName", 0x01},  {"Image", 0x01},
    };
    // System values 0 to 12 (Level, Opcode, Task, EventID, Qualifiers, Keywords, TimeCreated,
    // ActivityID, ProcessID, ThreadID, EventRecordID, Version, UserID); 4, 7 and 12 may be NULL.
    const quint8 systemTypes[] = {0x04, 0x04, 0x06, 0x06, 0x06, 0x15, 0x11,
                                  0x0f, 0x08, 0x08, 0x0a, 0x04, 0x13};
    // Then in the shared layout RelatedActivityID, Provider Name and Guid, Channel; the
    // layout of classic sources writes those into its template and leaves 13 to 18 NULL.
    const quint8 sharedTypes[] = {0x00, 0x01, 0x0f, 0x01};
    const WalkedLog walked = walkLog(log);
    QVERIFY2(walked.problem.isEmpty(), qPrintable(walked.problem));
    const QByteArray& f = walked.file;
    const QList<EvtxRecord>& records = walked.records;
    const ParsedEvents exported = parseEvents(readAll(QDir(xml_).filePath(log + ".xml")));
    QCOMPARE(records.size(), exported.events.size());
    QSet<quint8> types;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const qsizetype base =
            kEvtxHeader + (records[i].offset - kEvtxHeader) / kEvtxChunk * kEvtxChunk;
        qsizetype p = records[i].offset + 28;  // past the record header and fragment header
        const QList<EvtxValue> system = read_instance(f, base, p);
        QVERIFY2(system.size() == 18 || system.size() == 20, "System values");
        for (qsizetype k = 0; k < system.size(); ++k) {
            quint8 want = 0x21;  // the last: the payload, nested Binary XML
            if (k < 13) {
                want = systemTypes[k];
            } else if (k + 1 < system.size()) {
                want = system.size() == 18 ? sharedTypes[k - 13] : 0x00;
            }
            const bool nullable = k == 4 || k == 7 || k == 12;
            QVERIFY2(system[k].type == want || (nullable && system[k].type == 0),
                     qPrintable(
                         QStringLiteral("System value %1 has type %2").arg(k).arg(system[k].type)));
        }
        p = system.last().offset;
        QCOMPARE(f.mid(p, 4), QByteArray("\x0f\x01\x01\x00", 4));
        p += 4;
        const QList<EvtxValue> payload = read_instance(f, base, p);
        const Element& event = exported.events[i];
        const Element* data = event.child(QStringLiteral("EventData"));
        if (!data) {
            data = &event.child(QStringLiteral("UserData"))->children.first();
        }
        const bool classic = !data->children.isEmpty() &&
                             std::all_of(data->children.begin(), data->children.end(),
                                         [](const Element& d) { return d.attributes.isEmpty(); }) &&
                             data->children.first().name == QLatin1String("Data");
        if (classic) {
            QStringList strings;
            for (const Element& d : data->children) {
                strings.append(d.text);
            }
            QCOMPARE(payload.size(), 3);
            QCOMPARE(payload[0].type, quint8(0x81));
            QCOMPARE(render_value(f, payload[0]), strings.join(QLatin1Char('\n')));
            types.insert(0x81);
            continue;
        }
        QCOMPARE(payload.size(), data->children.size());
        for (qsizetype k = 0; k < payload.size(); ++k) {
            const Element& d = data->children[k];
            const QString name = d.attributes.isEmpty() ? d.name.mid(d.name.indexOf('}') + 1)
                                                        : d.attributes.first().second;
            QCOMPARE(payload[k].type, typed.value(name, payload[k].type));
            QCOMPARE(render_value(f, payload[k]).toLower(), d.text.toLower());
            types.insert(payload[k].type);
        }
    }
    QVERIFY(types.size() >= 2 || log.contains(QLatin1String("Defender")));
}

void DemoEvtxTest::messagesTravelInTheRecords_data() {
    logRows();
}

void DemoEvtxTest::messagesTravelInTheRecords() {
    QFETCH(QString, log);
    const WalkedLog walked = walkLog(log);
    QVERIFY2(walked.problem.isEmpty(), qPrintable(walked.problem));
    const QByteArray& f = walked.file;
    const QList<EvtxRecord>& records = walked.records;
    const ParsedEvents exported = parseEvents(readAll(QDir(xml_).filePath(log + ".xml")));
    QCOMPARE(records.size(), exported.events.size());
    int messages = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Element* rendering = exported.events[i].child(QStringLiteral("RenderingInfo"));
        const Element* message = rendering ? rendering->child(QStringLiteral("Message")) : nullptr;
        if (message && !message->text.isEmpty()) {
            const QByteArray record = f.mid(records[i].offset, records[i].size);
            QVERIFY2(record.contains(utf16le(message->text)), qPrintable(message->text));
            ++messages;
        }
    }
    QVERIFY(messages > 0);
}

void DemoEvtxTest::isDeterministicForSeedAndNow() {
    const QString same = tmp_.filePath(QStringLiteral("same"));
    const QString other = tmp_.filePath(QStringLiteral("other"));
    QCOMPARE(run_tool(storeArgs(same, QStringLiteral("evtx"), QStringLiteral("7"))).exit_code, 0);
    QCOMPARE(run_tool(storeArgs(other, QStringLiteral("evtx"), QStringLiteral("8"))).exit_code, 0);
    for (const QString& log : kLogs) {
        const QString name = log + QStringLiteral(".evtx");
        const QByteArray first = readAll(QDir(evtx_).filePath(name));
        QVERIFY(!first.isEmpty());
        QVERIFY2(first == readAll(QDir(same).filePath(name)), qPrintable(name));
        QVERIFY2(first != readAll(QDir(other).filePath(name)), qPrintable(name));
    }
}

void DemoEvtxTest::onlyWritesTheNamedChannelWithEveryEvent() {
    const QString dir = tmp_.filePath(QStringLiteral("only"));
    const ToolRun r =
        run_tool({QStringLiteral("--out"), dir, QStringLiteral("--events"), QStringLiteral("5000"),
                  QStringLiteral("--format"), QStringLiteral("evtx"), QStringLiteral("--only"),
                  QStringLiteral("Microsoft-Windows-Sysmon/Operational")});
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    QCOMPARE(entries(dir),
             (QStringList{QStringLiteral("Microsoft-Windows-Sysmon%4Operational.evtx"),
                          QStringLiteral("accounts.txt")}));
    QString problem;
    const QList<EvtxRecord> records = walk_evtx(
        readAll(QDir(dir).filePath(QStringLiteral("Microsoft-Windows-Sysmon%4Operational.evtx"))),
        &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(records.size(), 5000);
}

void DemoEvtxTest::replacesAPreviousStoreOfEitherFormat() {
    const QString dir = tmp_.filePath(QStringLiteral("swapped"));
    for (const QString& format : {QStringLiteral("xml"), QStringLiteral("evtx"),
                                  QStringLiteral("evtx"), QStringLiteral("xml")}) {
        const ToolRun r = run_tool(storeArgs(dir, format, QStringLiteral("3")));
        QVERIFY2(r.exit_code == 0, qPrintable(format + QStringLiteral(": ") + r.err));
        const QStringList files = entries(dir);
        QCOMPARE(files.size(), kLogs.size() + 1);
        for (const QString& file : files) {
            QVERIFY2(
                file == QLatin1String("accounts.txt") || file.endsWith(QLatin1Char('.') + format),
                qPrintable(file));
        }
    }
}

QTEST_GUILESS_MAIN(DemoEvtxTest)
#include "test_demo_evtx.moc"
