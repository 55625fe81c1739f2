// Differential test of the .evtx reader against an independent reader, evtxexport (Debian's
// libevtx-utils), over every shared sample file: both render each file to event XML, both
// renderings are parsed into trees, records are matched by EventRecordID in file order, and
// the trees must agree once the independent reader's known rendering differences are undone.
// Ours must get every record that reader gets. Skipped when evtxexport or the samples are
// absent.
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>
#include <string>
#include <vector>

#include "support/evtx_samples.h"
#include "support/test_prerequisite.h"

namespace {

struct Node {
    QString name;
    std::map<QString, QString> attributes;
    QString text;
    std::vector<Node> children;
};

bool parse_tree(const QString& xml, Node& root, QString& error) {
    QXmlStreamReader reader(xml);
    std::vector<Node*> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            Node node;
            node.name = reader.name().toString();
            for (const auto& attribute : reader.attributes()) {
                node.attributes[attribute.name().toString()] = attribute.value().toString();
            }
            if (open.empty()) {
                root = node;
                open.push_back(&root);
            } else {
                open.back()->children.push_back(node);
                open.push_back(&open.back()->children.back());
            }
        } else if (reader.isCharacters() && !open.empty()) {
            open.back()->text += reader.text();
        } else if (reader.isEndElement()) {
            open.pop_back();
        }
    }
    if (reader.hasError()) {
        error = reader.errorString();
        return false;
    }
    return true;
}

// The independent reader's known differences from Windows' renderer, each undone once and
// counted per file so the output shows which are in play.
class Normaliser final {
public:
    // Before parsing its output: it writes C0 control characters (0x02, 0x03, 0x0F seen) raw,
    // which XML 1.0 forbids; we write U+FFFD in their place.
    QString oracle_text(QString xml) {
        static const QRegularExpression control("[\\x{1}-\\x{8}\\x{B}\\x{C}\\x{E}-\\x{1F}]");
        int n = 0;
        for (auto it = control.globalMatch(xml); it.hasNext(); it.next()) {
            ++n;
        }
        count("C0 controls written raw", n);
        return xml.replace(control, QStringLiteral("\uFFFD"));
    }

    // Applied to the values of both trees.
    void tree(Node& node, bool oracle) {
        // Indentation: it pretty-prints; text beside child elements is whitespace only.
        if (!node.children.empty() && node.text.trimmed().isEmpty()) {
            node.text.clear();
        }
        for (auto& [name, value] : node.attributes) {
            value = this->value(value, oracle);
        }
        node.text = value(node.text, oracle);
        for (Node& child : node.children) {
            tree(child, oracle);
        }
    }

    // Leaf values that still differ only as the independent reader renders them.
    bool same_leaf(const QString& ours, const QString& oracle) {
        if (ours == oracle) {
            return true;
        }
        // SizeT: it writes decimal, Windows hex.
        static const QRegularExpression hex("^0x([0-9a-f]+)$");
        static const QRegularExpression decimal("^[0-9]+$");
        const auto match = hex.match(ours);
        if (match.hasMatch() && decimal.match(oracle).hasMatch() &&
            match.captured(1).toULongLong(nullptr, 16) == oracle.toULongLong()) {
            count("SizeT in decimal", 1);
            return true;
        }
        // It writes a stored CR raw, which any XML parser reads as part of a line end (CR LF as
        // LF); ours writes it as a reference, so the parsed text keeps it.
        if (ours.contains(QLatin1Char('\r'))) {
            QString folded = ours;
            folded.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            folded.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            if (folded == oracle) {
                count("CR read as a line end", 1);
                return true;
            }
        }
        // It writes <X/> for a value that is only a line break.
        static const QRegularExpression line_breaks("^[\\r\\n]+$");
        if (oracle.isEmpty() && line_breaks.match(ours).hasMatch()) {
            count("lone line break dropped", 1);
            return true;
        }
        return false;
    }

    void count(const char* what, int n) {
        if (n != 0) {
            counts_[what] += n;
        }
    }
    std::string summary() const {
        std::string text;
        for (const auto& [what, n] : counts_) {
            text += (text.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(n);
        }
        return text.empty() ? "none" : text;
    }

private:
    // Symmetric, since a string value may look like any of these and is written as it is by
    // both; only the independent reader's side is counted.
    QString value(QString v, bool oracle) {
        const int n = oracle ? 1 : 0;
        // FILETIME: nine fractional digits (the last two always 00), Windows writes seven.
        static const QRegularExpression nine(
            "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{7})00Z$");
        if (const auto m = nine.match(v); m.hasMatch()) {
            count("9-digit fractions", n);
            return m.captured(1) + "Z";
        }
        // GUID: upper case, the current renderer writes lower case.
        static const QRegularExpression guid(
            "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
        if (guid.match(v).hasMatch() && v != v.toLower()) {
            count("upper-case GUIDs", n);
            return v.toLower();
        }
        // HexInt32/64: zero-padded to 8 or 16 digits, Windows writes no padding.
        static const QRegularExpression padded("^0x0+([0-9a-fA-F]+)$|^0x(0)0+$");
        if (const auto m = padded.match(v); m.hasMatch() && (v.size() == 10 || v.size() == 18)) {
            count("zero-padded hex", n);
            return "0x" + (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toLower();
        }
        return v;
    }

    std::map<std::string, int> counts_;
};

// Not needed on these samples, so not undone here: its unescaped element text (it escapes
// them in this version), its substituting entity references (the records with them are those
// it gives up on), its dropping the second fragment of a Binary XML value (no sample has one)
// and its exponent form of reals (no real value in the records it reads).

bool same_tree(const Node& ours, const Node& oracle, Normaliser& normaliser, QString& where) {
    if (ours.name != oracle.name || ours.children.size() != oracle.children.size() ||
        ours.attributes.size() != oracle.attributes.size()) {
        where = ours.name + " vs " + oracle.name + " (children or attributes differ)";
        return false;
    }
    for (const auto& [name, value] : ours.attributes) {
        const auto other = oracle.attributes.find(name);
        if (other == oracle.attributes.end() || !normaliser.same_leaf(value, other->second)) {
            where = ours.name + "/@" + name + ": [" + value + "] vs [" +
                    (other == oracle.attributes.end() ? QString("none") : other->second) + "]";
            return false;
        }
    }
    if (!normaliser.same_leaf(ours.text, oracle.text)) {
        where = ours.name + ": [" + ours.text + "] vs [" + oracle.text + "]";
        return false;
    }
    for (std::size_t k = 0; k < ours.children.size(); ++k) {
        if (!same_tree(ours.children[k], oracle.children[k], normaliser, where)) {
            where = ours.name + "/" + where;
            return false;
        }
    }
    return true;
}

QString record_id(const Node& event) {
    for (const Node& part : event.children) {
        if (part.name == "System") {
            for (const Node& field : part.children) {
                if (field.name == "EventRecordID") {
                    return field.text;
                }
            }
        }
    }
    return {};
}

struct Ours {
    std::uint64_t header_id;
    Node tree;
    bool used = false;
};

}  // namespace

class EvtxOracleTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        RAVELSTONE_NEED(!QStandardPaths::findExecutable("evtxexport").isEmpty(),
                        "evtxexport (libevtx-utils) is not installed");
        RAVELSTONE_NEED(!ravelstone::test::evtx_sample_files().empty(),
                        "the shared .evtx samples are absent");
    }

    void same_events_as_the_independent_reader() {
        std::size_t ours_total = 0;
        std::size_t oracle_total = 0;
        for (const std::string& path : ravelstone::test::evtx_sample_files()) {
            const QString name = QString::fromStdString(path.substr(path.rfind('/') + 1));

            // Ours, in the file's record order.
            std::vector<ravelstone::test::RenderedRecord> rendered;
            std::string error;
            QVERIFY2(ravelstone::test::rendered_records(path, rendered, error),
                     qPrintable(name + ": " + QString::fromStdString(error)));
            std::vector<Ours> ours;
            std::multimap<QString, std::size_t> by_record_id;
            for (const auto& record : rendered) {
                Ours one{record.header_id, {}};
                QString parse_error;
                QVERIFY2(parse_tree(QString::fromStdString(record.xml), one.tree, parse_error),
                         qPrintable(name + ": " + parse_error));
                by_record_id.emplace(record_id(one.tree), ours.size());
                ours.push_back(std::move(one));
            }

            // The independent reader's, in its order.
            Normaliser normaliser;
            std::size_t oracle_count = 0;
            std::size_t compared = 0;
            for (const std::string& event : ravelstone::test::oracle_events(path)) {
                const QString text = normaliser.oracle_text(QString::fromStdString(event));
                ++oracle_count;
                Node theirs;
                QString parse_error;
                QVERIFY2(parse_tree(text, theirs, parse_error),
                         qPrintable(name + ": the independent reader's XML: " + parse_error));
                normaliser.tree(theirs, true);
                const QString id = record_id(theirs);
                // The first of ours with that EventRecordID not matched yet.
                auto [from, to] = by_record_id.equal_range(id);
                while (from != to && ours[from->second].used) {
                    ++from;
                }
                QVERIFY2(from != to, qPrintable(name + ": ours lacks EventRecordID " + id));
                Ours& mine = ours[from->second];
                mine.used = true;
                normaliser.tree(mine.tree, false);
                QString where;
                QVERIFY2(same_tree(mine.tree, theirs, normaliser, where),
                         qPrintable(name + ", record " + QString::number(mine.header_id) + ": " +
                                    where));
                ++compared;
            }
            qInfo("%-72s ours %5zu, evtxexport %5zu, compared %5zu; undone: %s", qPrintable(name),
                  ours.size(), oracle_count, compared, normaliser.summary().c_str());
            QVERIFY(ours.size() >= oracle_count);
            ours_total += ours.size();
            oracle_total += oracle_count;
        }
        qInfo("all samples: ours %zu records, evtxexport %zu", ours_total, oracle_total);
        QVERIFY(oracle_total > 10000);  // the independent reader ran on the samples
    }
};

QTEST_GUILESS_MAIN(EvtxOracleTest)
#include "test_evtx_oracle.moc"
