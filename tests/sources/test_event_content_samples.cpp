// The System fields and data items of every event of the shared samples, read from our
// rendering, against the same read from an independent reader's rendering (evtxexport): the
// same items, in the same order, under the same names. Values are compared once that reader's
// known ways of writing them (nine-digit fractions, upper-case GUIDs, zero-padded hex, SizeT in
// decimal, a CR read as a line end) are set aside.
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <map>

#include "sources/event_content_xml.h"
#include "support/evtx_samples.h"
#include "support/test_prerequisite.h"

using ravelstone::platform::EventContent;

namespace {

// A value as both readers agree on it.
QString comparable(const std::string& value) {
    // Lower-casing comes first, so the patterns below can spell the T and Z of a time and the
    // digits of a hex number in lower case. It also means that two values differing only in case
    // count as equal.
    QString v = QString::fromStdString(value).toLower();
    // CRLF has to go before the lone CR: in the other order each CRLF would turn into two line
    // feeds.
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    v.replace(u'\r', u'\n');
    // Nine-digit times are cut to the seven digits of a 100 ns tick:
    // "2024-03-05t10:00:00.123456700z" becomes "2024-03-05t10:00:00.1234567z". If the last two
    // digits are not zeros, nothing matches and the value stays as it is, so a real difference
    // still shows.
    static const QRegularExpression nine(
        "^(\\d{4}-\\d\\d-\\d\\dt\\d\\d:\\d\\d:\\d\\d\\.\\d{7})00z$");
    if (const auto m = nine.match(v); m.hasMatch()) {
        return m.captured(1) + "z";
    }
    // Hex becomes decimal, so "0x0000001F", "0x1f" and a plain "31" all compare as "31". The group
    // needs at least one digit, so "0x0000" still matches and gives "0".
    static const QRegularExpression hex("^0x0*([0-9a-f]+)$");
    if (const auto m = hex.match(v); m.hasMatch()) {
        return QString::number(m.captured(1).toULongLong(nullptr, 16));
    }
    // A value of white space alone equals an empty one. White space around other text is kept and
    // compared.
    if (v.trimmed().isEmpty()) {
        return {};
    }
    return v;
}

bool same_value(const std::string& ours, const std::string& theirs) {
    return comparable(ours) == comparable(theirs);
}

// Lists the item names alone, for the message shown when the two sides have different numbers of
// items.
QString describe(const EventContent& c) {
    QStringList names;
    for (const auto& item : c.data) {
        names << QString::fromStdString(item.name);
    }
    return names.join(u',');
}

}  // namespace

// Both renderings are read by the same content_from_event_xml, so what is compared is the two XML
// texts, not two ways of parsing them. A failed check names the sample file and, where it is
// known, the record.
class EventContentSamplesTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Both needs are checked before any comparison: without the tool there is nothing to
        // compare with, and without samples the loop below would have nothing to walk.
        RAVELSTONE_NEED(!QStandardPaths::findExecutable("evtxexport").isEmpty(),
                        "evtxexport (libevtx-utils) is not installed");
        RAVELSTONE_NEED(!ravelstone::test::evtx_sample_files().empty(),
                        "the shared .evtx samples are absent");
    }

    void sameFieldsAndDataAsTheIndependentReader() {
        std::size_t compared = 0;
        std::size_t items = 0;
        for (const std::string& path : ravelstone::test::evtx_sample_files()) {
            // A path without a slash is kept whole, because npos + 1 wraps round to 0.
            const QString name = QString::fromStdString(path.substr(path.rfind('/') + 1));
            std::vector<ravelstone::test::RenderedRecord> rendered;
            std::string error;
            QVERIFY2(ravelstone::test::rendered_records(path, rendered, error),
                     qPrintable(name + ": " + QString::fromStdString(error)));
            // Our events are kept by record ID, so the other reader may list its events in a
            // different order.
            std::multimap<std::uint64_t, EventContent> ours;
            for (const auto& record : rendered) {
                EventContent content = ravelstone::sources::content_from_event_xml(record.xml);
                QVERIFY2(content.record_id, qPrintable(name + ": no EventRecordID"));
                ours.emplace(*content.record_id, std::move(content));
            }

            // It writes C0 control characters raw, which XML 1.0 forbids; ours writes U+FFFD.
            static const QRegularExpression control("[\\x{1}-\\x{8}\\x{B}\\x{C}\\x{E}-\\x{1F}]");
            // The walk goes over the other reader's events and looks up ours for each, so it finds
            // events we lack, not events only we have.
            for (const std::string& event : ravelstone::test::oracle_events(path)) {
                // The replacement is made before parsing, since an XML parser may refuse the raw
                // characters. Tab, LF and CR are missing from the class because XML 1.0 allows
                // them.
                const EventContent theirs = ravelstone::sources::content_from_event_xml(
                    QString::fromStdString(event)
                        .replace(control, QStringLiteral("\uFFFD"))
                        .toStdString());
                QVERIFY2(theirs.record_id, qPrintable(name + ": oracle event without id"));
                const auto mine = ours.find(*theirs.record_id);
                QVERIFY2(mine != ours.end(), qPrintable(name + ": ours lacks record " +
                                                        QString::number(*theirs.record_id)));
                const EventContent& c = mine->second;
                const QString where = name + ", record " + QString::number(*theirs.record_id);
                // These System fields must match exactly; the activity ID below goes through
                // same_value, as the two readers write GUIDs in different case.
                QCOMPARE(c.computer, theirs.computer);
                QCOMPARE(c.keywords, theirs.keywords);
                QCOMPARE(c.task, theirs.task);
                QCOMPARE(c.opcode, theirs.opcode);
                QCOMPARE(c.version, theirs.version);
                QCOMPARE(c.qualifiers, theirs.qualifiers);
                QCOMPARE(c.process_id, theirs.process_id);
                QCOMPARE(c.thread_id, theirs.thread_id);
                QCOMPARE(c.user_sid, theirs.user_sid);
                QVERIFY2(same_value(c.activity_id, theirs.activity_id), qPrintable(where));
                // The sizes must agree before the loop, which indexes both lists up to the length
                // of ours.
                QVERIFY2(
                    c.data.size() == theirs.data.size(),
                    qPrintable(where + ": [" + describe(c) + "] vs [" + describe(theirs) + "]"));
                for (std::size_t i = 0; i < c.data.size(); ++i) {
                    // Names are compared place by place without any folding, so a changed order
                    // fails as well as a changed name.
                    QVERIFY2(c.data[i].name == theirs.data[i].name,
                             qPrintable(where + ": item " + QString::number(i)));
                    QVERIFY2(same_value(c.data[i].value, theirs.data[i].value),
                             qPrintable(where + ": " + QString::fromStdString(c.data[i].name) +
                                        " [" + QString::fromStdString(c.data[i].value) + "] vs [" +
                                        QString::fromStdString(theirs.data[i].value) + "]"));
                }
                items += c.data.size();
                ++compared;
            }
        }
        qInfo("compared %zu events, %zu data items", compared, items);
        // Without a floor on the count, a run in which the other reader gave no events would pass.
        QVERIFY(compared > 10000);
    }
};

QTEST_GUILESS_MAIN(EventContentSamplesTest)
#include "test_event_content_samples.moc"
