// What the advanced entry of the channel list says and asks the search for, for each kind of
// choice the advanced channel dialog gives.
#include <QtTest>

#include "search/channel_choice.h"

using namespace ravelstone;

namespace {

// Sorted by name, PowerShell comes before Sysmon, and the rows below list them in that order
// except where the order must not matter.
const QString kSysmon = QStringLiteral("Microsoft-Windows-Sysmon/Operational");
const QString kPowerShell = QStringLiteral("Microsoft-Windows-PowerShell/Operational");

}  // namespace

// Checks the four texts and lists derived from one ChannelChoice without any window, row by row.
class ChannelChoiceTest final : public QObject {
    Q_OBJECT
private slots:
    void entry_data() {
        // The first two columns make up the choice; the other four are what must be derived from
        // it.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("every");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QString>("status");

        // A single channel gives no tooltip and an empty channel list, because the entry text
        // already names it.
        QTest::newRow("one channel, as it always was")
            << QStringList{kSysmon} << false << "Advanced: " + kSysmon << QString() << QStringList{}
            << "Advanced provider selected: " + kSysmon + " (using modern API).";
        QTest::newRow("two channels")
            << QStringList{kPowerShell, kSysmon} << false
            << "Advanced: " + kPowerShell + " + 1 more" << kPowerShell + "\n" + kSysmon
            << QStringList{kPowerShell, kSysmon}
            << "Advanced providers selected: " + kPowerShell + ", " + kSysmon +
                   " (using modern API).";
        // The count leaves out the channel that is named: three paths give "+ 2 more". The order
        // of the paths is kept throughout.
        QTest::newRow("three channels, named by the first")
            << QStringList{"Security", "Setup", kSysmon} << false
            << QStringLiteral("Advanced: Security + 2 more") << "Security\nSetup\n" + kSysmon
            << QStringList{"Security", "Setup", kSysmon}
            << "Advanced providers selected: Security, Setup, " + kSysmon + " (using modern API).";
        const QString every_status = QStringLiteral(
            "Advanced providers selected: every channel of these logs (using modern API).");
        const QString every_tooltip =
            QStringLiteral("Every channel of these logs, as one timeline");
        QTest::newRow("every channel")
            << QStringList{} << true << QStringLiteral("Advanced: every channel") << every_tooltip
            << QStringList{"*"} << every_status;
        // The flag wins over the paths: neither Sysmon nor PowerShell may appear in the results,
        // which equal those of the row above.
        QTest::newRow("every channel, whatever else was selected")
            << QStringList{kSysmon, kPowerShell} << true
            << QStringLiteral("Advanced: every channel") << every_tooltip << QStringList{"*"}
            << every_status;
    }
    void entry() {
        QFETCH(QStringList, paths);
        QFETCH(bool, every);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        QFETCH(QStringList, channels);
        QFETCH(QString, status);
        // Aggregate initialisation, so paths must stay the first member and the flag the second.
        const ChannelChoice choice{paths, every};
        QCOMPARE(channel_entry_text(choice), text);
        QCOMPARE(channel_entry_tooltip(choice), tooltip);
        QCOMPARE(request_channels(choice), channels);
        QCOMPARE(channel_choice_status(choice), status);
    }
};

// Only strings and lists are involved, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(ChannelChoiceTest)
#include "test_channel_choice.moc"
