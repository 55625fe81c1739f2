// Category labels fitted to the room their bars have: whole while they fit, elided keeping the
// part that names the channel, upright when bars are narrow.
#include <QFont>
#include <QFontMetricsF>
#include <QSet>
#include <QtTest>

#include <algorithm>

#include "results/chart_labels.h"

using namespace ravelstone;

namespace {

const QString kSysmon = QStringLiteral("Microsoft-Windows-Sysmon/Operational");
const QString kPowerShell = QStringLiteral("Microsoft-Windows-PowerShell/Operational");

// The plain lines of a label's markup.
QStringList lines_of(const QString& markup) {
    QStringList lines = markup.split(QStringLiteral("<br>"));
    for (QString& line : lines) {
        line.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        line.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    return lines;
}

}  // namespace

class ChartLabelsTest final : public QObject {
    Q_OBJECT
private slots:
    void wholeWhileUnknownOrRoomy_data() {
        QTest::addColumn<double>("width");
        QTest::newRow("not laid out yet") << 0.0;
        QTest::newRow("roomy") << 4000.0;
    }
    void wholeWhileUnknownOrRoomy() {
        QFETCH(double, width);
        const QFontMetricsF metrics{QFont()};
        const CategoryLabels fitted = fit_category_labels(
            {QStringLiteral("Security"), kSysmon, QStringLiteral("A<B")}, width, metrics, 100.0);
        QCOMPARE(fitted.markup,
                 (QStringList{"Security", "Microsoft-Windows-Sysmon/<br>Operational", "A&lt;B"}));
        QVERIFY(!fitted.vertical);
        // Alone under its axis a path stands on one line, as the single bar always had it.
        QCOMPARE(whole_category_label(kSysmon, 1), kSysmon);
    }

    // Side by side and too wide: what tells the channels apart, the start and the kind they all
    // share left out; elided at its end when even that is too wide. Labels that are no path,
    // and short ones, stay whole.
    void distinctivePartsWhenTooWide_data() {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("room");  // a text whose width, plus the gap, is the share
        QTest::addColumn<QStringList>("expected");
        const QString security = QStringLiteral("Security");
        QTest::newRow("common start and kind left out")
            << QStringList{kSysmon, kPowerShell, security} << "PowerShell"
            << QStringList{"Sysmon", "PowerShell", "Security"};
        QTest::newRow("kinds that differ stay")
            << QStringList{kSysmon, QStringLiteral("Microsoft-Windows-Sysmon/Admin")}
            << "Sysmon/Operational" << QStringList{"Sysmon/<br>Operational", "Sysmon/<br>Admin"};
        QTest::newRow("elided at the end")
            << QStringList{kSysmon, kPowerShell, security} << "Security"
            << QStringList{"Sysmon", "PowerS…", "Security"};
        QTest::newRow("texts elided alike kept apart")
            << QStringList{QStringLiteral("Microsoft-Windows-TerminalServicesA/Operational"),
                           QStringLiteral("Microsoft-Windows-TerminalServicesB/Operational")}
            << "Terminal" << QStringList{"Termin…", QStringLiteral("Termin…") + QChar(0x200B)};
    }
    void distinctivePartsWhenTooWide() {
        QFETCH(QStringList, labels);
        QFETCH(QString, room);
        QFETCH(QStringList, expected);
        QFont font;
        font.setPixelSize(12);
        const QFontMetricsF metrics{font};
        const double share = metrics.horizontalAdvance(room) + 6.0;
        const CategoryLabels fitted = fit_category_labels(labels, share, metrics, 100.0);
        QVERIFY(!fitted.vertical);
        // Elision depends on the font's widths: compare what stands before the ellipsis.
        QCOMPARE(fitted.markup.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QString& want = expected.at(i);
            const qsizetype dots = want.indexOf(u'…');
            if (dots < 0) {
                QCOMPARE(fitted.markup.at(i), want);
            } else {
                QVERIFY2(fitted.markup.at(i).contains(u'…') &&
                             fitted.markup.at(i).startsWith(want.left(qMin<qsizetype>(dots, 3))),
                         qPrintable(fitted.markup.at(i)));
            }
            for (const QString& line : lines_of(fitted.markup.at(i))) {
                QVERIFY2(metrics.horizontalAdvance(line) <= share - 6.0, qPrintable(line));
            }
        }
        QCOMPARE(QSet<QString>(fitted.markup.begin(), fitted.markup.end()).size(),
                 fitted.markup.size());
    }

    // Too narrow for a few characters: one upright line each, within the room the chart gives
    // upright labels.
    void uprightWhenNarrow() {
        const QFontMetricsF metrics{QFont()};
        const double fewest =
            metrics.horizontalAdvance(QStringLiteral("…")) + metrics.averageCharWidth() * 6;
        const double room =
            std::max(metrics.horizontalAdvance(QStringLiteral("PowerShell")) - 1.0, fewest);
        const CategoryLabels fitted =
            fit_category_labels({kSysmon, kPowerShell, QStringLiteral("System")},
                                metrics.averageCharWidth() * 3, metrics, room);
        QVERIFY(fitted.vertical);
        QCOMPARE(fitted.markup.at(0), QStringLiteral("Sysmon"));
        QCOMPARE(fitted.markup.at(2), QStringLiteral("System"));
        QVERIFY2(fitted.markup.at(1).startsWith(QStringLiteral("Power")) &&
                     fitted.markup.at(1).endsWith(u'…'),
                 qPrintable(fitted.markup.at(1)));
        for (const QString& markup : fitted.markup) {
            QVERIFY(!markup.contains(QStringLiteral("<br>")));
            QVERIFY2(metrics.horizontalAdvance(markup) <= room, qPrintable(markup));
        }
    }
};

QTEST_MAIN(ChartLabelsTest)
#include "test_chart_labels.moc"
