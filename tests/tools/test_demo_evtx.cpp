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

namespace {

using ravelstone::test_support::run_tool;
using ravelstone::test_support::ToolRun;

const QString kEventNs = QStringLiteral("http://schemas.microsoft.com/win/2004/08/events/event");
const QString kNow = QStringLiteral("2024-03-05T13:07:09Z");
constexpr int kEvents = 3000;
constexpr qsizetype kHeader = 4096;
constexpr qsizetype kChunk = 65536;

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

// ---- The file format, read by hand ---------------------------------------------------------

quint64 le(const QByteArray& b, qsizetype at, int bytes) {
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | quint8(b[at + i]);
    }
    return v;
}
quint16 u16(const QByteArray& b, qsizetype at) {
    return quint16(le(b, at, 2));
}
quint32 u32(const QByteArray& b, qsizetype at) {
    return quint32(le(b, at, 4));
}
quint64 u64(const QByteArray& b, qsizetype at) {
    return le(b, at, 8);
}

// zlib's CRC-32, bit by bit.
quint32 crc32(const QByteArray& b, qsizetype at, qsizetype n, quint32 crc = 0) {
    crc = ~crc;
    for (qsizetype i = 0; i < n; ++i) {
        crc ^= quint8(b[at + i]);
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

// h = h * 65599 + unit over UTF-16 code units.
quint32 utf16Hash(const QByteArray& b, qsizetype at, int units) {
    quint32 h = 0;
    for (int i = 0; i < units; ++i) {
        h = h * 65599u + u16(b, at + 2 * i);
    }
    return h;
}

bool allZero(const QByteArray& b, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

QString utf16At(const QByteArray& b, qsizetype at, int units) {
    QString s;
    for (int i = 0; i < units; ++i) {
        s.append(QChar(u16(b, at + 2 * i)));
    }
    return s;
}

QByteArray utf16le(const QString& s) {
    QByteArray out;
    for (const QChar c : s) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

struct Record {
    qsizetype offset;  // in the file
    quint32 size;
    quint64 id;
};

// Walks a file by its headers and checks every counter and checksum of the format; the first
// violation goes to `problem`.
QList<Record> walkFile(const QByteArray& f, QString* problem) {
    const auto fail = [&](const QString& what, qsizetype at) {
        *problem = what + QStringLiteral(" (file offset ") + QString::number(at) + QLatin1Char(')');
        return QList<Record>();
    };
    if (f.size() < kHeader || (f.size() - kHeader) % kChunk != 0) {
        return fail(QStringLiteral("size is not 4096 + n * 65536"), f.size());
    }
    const qsizetype chunks = (f.size() - kHeader) / kChunk;
    if (f.left(8) != QByteArray("ElfFile\0", 8) || u32(f, 32) != 128 || u16(f, 36) != 1 ||
        u16(f, 38) != 3 || u16(f, 40) != 4096) {
        return fail(QStringLiteral("file header: signature, size or version 3.1"), 0);
    }
    if (u16(f, 42) != chunks || u64(f, 8) != 0 ||
        u64(f, 16) != quint64(qMax<qsizetype>(chunks - 1, 0))) {
        return fail(QStringLiteral("file header: chunk count or oldest/newest chunk"), 8);
    }
    if (u32(f, 120) != 0 || u32(f, 124) != crc32(f, 0, 120) || !allZero(f, 44, 120) ||
        !allZero(f, 128, kHeader)) {
        return fail(QStringLiteral("file header: flags, checksum or reserved bytes"), 120);
    }
    QList<Record> records;
    for (qsizetype c = 0; c < chunks; ++c) {
        const qsizetype base = kHeader + c * kChunk;
        const quint64 first = u64(f, base + 24), last = u64(f, base + 32);
        const quint32 lastRecord = u32(f, base + 44), free = u32(f, base + 48);
        if (f.mid(base, 8) != QByteArray("ElfChnk\0", 8) || u32(f, base + 40) != 128 ||
            u64(f, base + 8) != first || u64(f, base + 16) != last || free > kChunk || free < 512 ||
            free % 8 != 0) {
            return fail(QStringLiteral("chunk header"), base);
        }
        if (u32(f, base + 52) != crc32(f, base + 512, free - 512)) {
            return fail(QStringLiteral("chunk data checksum"), base + 52);
        }
        if (u32(f, base + 124) != crc32(f, base + 128, 384, crc32(f, base, 120))) {
            return fail(QStringLiteral("chunk header checksum"), base + 124);
        }
        if (!allZero(f, base + 56, base + 120) || !allZero(f, base + free, base + kChunk)) {
            return fail(QStringLiteral("chunk: reserved bytes or slack not zero"), base);
        }
        qsizetype pos = 512;
        quint64 expected = first;
        qsizetype lastSeen = 0;
        while (pos < free) {
            const qsizetype at = base + pos;
            const quint32 size = u32(f, at + 4);
            if (u32(f, at) != 0x2A2A || size < 32 || size % 8 != 0 || pos + size > free ||
                u32(f, at + size - 4) != size) {
                return fail(QStringLiteral("record header, size or size copy"), at);
            }
            if (u64(f, at + 8) != expected ||
                (!records.isEmpty() && records.last().id + 1 != expected)) {
                return fail(QStringLiteral("record ids do not rise by one"), at);
            }
            records.append({at, size, expected++});
            lastSeen = pos;
            pos += size;
        }
        if (expected != last + 1 || lastSeen != lastRecord) {
            return fail(QStringLiteral("chunk: last record id or offset"), base);
        }
    }
    if (u64(f, 24) != (records.isEmpty() ? 1 : records.last().id + 1)) {
        return fail(QStringLiteral("file header: next record id"), 24);
    }
    return records;
}

// The values of one template instance, as (type, file offset, size).
struct Value {
    quint8 type;
    qsizetype offset;
    quint16 size;
};

// Reads the template instance at `p` (its definition skipped when inline) and moves `p`
// past its values; empty when `p` holds no template instance.
QList<Value> readInstance(const QByteArray& f, qsizetype chunkBase, qsizetype& p) {
    if (f.mid(p, 2) != QByteArray("\x0c\x01", 2)) {
        return {};
    }
    const quint32 definition = u32(f, p + 6);
    p += 10;
    if (definition == p - chunkBase) {
        p += 24 + u32(f, p + 20);
    }
    const quint32 count = u32(f, p);
    qsizetype at = p + 4 + 4 * qsizetype(count);
    QList<Value> values;
    for (quint32 i = 0; i < count; ++i) {
        const quint16 size = u16(f, p + 4 + 4 * i);
        values.append({quint8(f[p + 4 + 4 * i + 2]), at, size});
        at += size;
    }
    p = at;
    return values;
}

// A value's text as Windows renders it (GUIDs lower-case); a string array as its items
// joined by newlines.
QString renderValue(const QByteArray& f, const Value& v) {
    const auto hex = [](quint64 n) { return QStringLiteral("0x") + QString::number(n, 16); };
    switch (v.type) {
        case 0x01:
        case 0x81: {
            QString s = utf16At(f, v.offset, v.size / 2);
            if (s.endsWith(QChar(0))) {
                s.chop(1);
            }
            return s.replace(QChar(0), QLatin1Char('\n'));
        }
        case 0x04:
            return QString::number(quint8(f[v.offset]));
        case 0x06:
            return QString::number(u16(f, v.offset));
        case 0x07:
            return QString::number(qint32(u32(f, v.offset)));
        case 0x08:
            return QString::number(u32(f, v.offset));
        case 0x0a:
            return QString::number(u64(f, v.offset));
        case 0x0d:
            return u32(f, v.offset) ? QStringLiteral("true") : QStringLiteral("false");
        case 0x0f:
            return QStringLiteral("{%1-%2-%3-%4-%5}")
                .arg(u32(f, v.offset), 8, 16, QLatin1Char('0'))
                .arg(u16(f, v.offset + 4), 4, 16, QLatin1Char('0'))
                .arg(u16(f, v.offset + 6), 4, 16, QLatin1Char('0'))
                .arg(QString::fromLatin1(f.mid(v.offset + 8, 2).toHex()),
                     QString::fromLatin1(f.mid(v.offset + 10, 6).toHex()));
        case 0x13: {
            quint64 authority = 0;  // 48 bits, big-endian
            for (int i = 0; i < 6; ++i) {
                authority = authority << 8 | quint8(f[v.offset + 2 + i]);
            }
            QString sid = QStringLiteral("S-%1-%2").arg(quint8(f[v.offset])).arg(authority);
            for (int i = 0; i < quint8(f[v.offset + 1]); ++i) {
                sid += QLatin1Char('-') + QString::number(u32(f, v.offset + 8 + 4 * i));
            }
            return sid;
        }
        case 0x14:
            return hex(u32(f, v.offset));
        case 0x15:
            return hex(u64(f, v.offset));
    }
    return QStringLiteral("<type %1>").arg(v.type);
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
    if (oracle.isEmpty()) {
        QSKIP("evtxexport (Debian package libevtx-utils) is not installed");
    }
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
    const QByteArray file = readAll(QDir(evtx_).filePath(log + QStringLiteral(".evtx")));
    QString problem;
    const QList<Record> records = walkFile(file, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(file.size() > kHeader + kChunk);  // more than one chunk: records move on to the next
    const ParsedEvents exported = parseEvents(readAll(QDir(xml_).filePath(log + ".xml")));
    QCOMPARE(records.size(), exported.events.size());
    // Record ids are the events' EventRecordID, as in a log the service wrote.
    const Element& firstSystem = *exported.events.first().child(QStringLiteral("System"));
    QCOMPARE(records.first().id,
             firstSystem.child(QStringLiteral("EventRecordID"))->text.toULongLong());
    // The written time of the record is the event's time.
    const qint64 fileTime = qint64(u64(file, records.first().offset + 16));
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
    const QByteArray f = readAll(QDir(evtx_).filePath(log + QStringLiteral(".evtx")));
    QString problem;
    const QList<Record> records = walkFile(f, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    int backReferences = 0;
    for (qsizetype base = kHeader; base < f.size(); base += kChunk) {
        const quint32 free = u32(f, base + 48);
        // Names: each stored once, inline where first used (the reference in front of it
        // points just past itself), chained into bucket hash % 64, newest first.
        QSet<QString> names;
        for (int bucket = 0; bucket < 64; ++bucket) {
            quint32 prev = quint32(kChunk);
            for (quint32 off = u32(f, base + 128 + 4 * bucket); off != 0;
                 off = u32(f, base + off)) {
                QVERIFY2(off >= 512 && off < prev && off + 10 <= free, "name chain offset");
                const int units = u16(f, base + off + 6);
                const QString name = utf16At(f, base + off + 8, units);
                const quint32 hash = utf16Hash(f, base + off + 8, units);
                QCOMPARE(u16(f, base + off + 4), quint16(hash));
                QCOMPARE(int(hash % 64), bucket);
                QCOMPARE(u16(f, base + off + 8 + 2 * units), quint16(0));
                QCOMPARE(u32(f, base + off - 4), off);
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
            quint32 prev = quint32(kChunk);
            for (quint32 off = u32(f, base + 384 + 4 * bucket); off != 0;
                 off = u32(f, base + off)) {
                const quint32 size = u32(f, base + off + 20);
                QVERIFY2(off >= 512 && off < prev && off + 24 + size <= free, "template offset");
                QCOMPARE(int(utf16Hash(f, base + off + 4, 8) % 32), bucket);
                QCOMPARE(f.mid(base + off + 24, 4), QByteArray("\x0f\x01\x01\x00", 4));
                QCOMPARE(f[base + off + 24 + size - 1], char(0));  // ends with end of fragment
                QCOMPARE(u32(f, base + off - 4), off);
                const quint32 id = u32(f, base + off + 4);
                QVERIFY(!definitions.contains(id));
                definitions.insert(id, off);
                prev = off;
            }
        }
        // Each record is a fragment header and an instance of the outer template: defined
        // inline at its first use in the chunk and referenced back by offset afterwards.
        QHash<quint32, quint32> seen;
        for (const Record& r : records) {
            if (r.offset < base || r.offset >= base + kChunk) {
                continue;
            }
            const quint32 pos = quint32(r.offset - base);
            QCOMPARE(f.mid(r.offset + 24, 6), QByteArray("\x0f\x01\x01\x00\x0c\x01", 6));
            const quint32 id = u32(f, r.offset + 30);
            const quint32 off = u32(f, r.offset + 34);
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
    const QByteArray f = readAll(QDir(evtx_).filePath(log + QStringLiteral(".evtx")));
    QString problem;
    const QList<Record> records = walkFile(f, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const ParsedEvents exported = parseEvents(readAll(QDir(xml_).filePath(log + ".xml")));
    QCOMPARE(records.size(), exported.events.size());
    QSet<quint8> types;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const qsizetype base = kHeader + (records[i].offset - kHeader) / kChunk * kChunk;
        qsizetype p = records[i].offset + 28;  // past the record header and fragment header
        const QList<Value> system = readInstance(f, base, p);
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
        const QList<Value> payload = readInstance(f, base, p);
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
            QCOMPARE(renderValue(f, payload[0]), strings.join(QLatin1Char('\n')));
            types.insert(0x81);
            continue;
        }
        QCOMPARE(payload.size(), data->children.size());
        for (qsizetype k = 0; k < payload.size(); ++k) {
            const Element& d = data->children[k];
            const QString name = d.attributes.isEmpty() ? d.name.mid(d.name.indexOf('}') + 1)
                                                        : d.attributes.first().second;
            QCOMPARE(payload[k].type, typed.value(name, payload[k].type));
            QCOMPARE(renderValue(f, payload[k]).toLower(), d.text.toLower());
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
    const QByteArray f = readAll(QDir(evtx_).filePath(log + QStringLiteral(".evtx")));
    QString problem;
    const QList<Record> records = walkFile(f, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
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
    const QList<Record> records = walkFile(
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
