/*
 * Checks how channel paths enumerated from a platform become a plain list and then the sorted
 * catalogue offered to the user. Each test loads a FakePlatform with paths or with a failure,
 * calls one function from sources/catalogue.h and compares the result. The plain list keeps order
 * and duplicates, while the catalogue drops three classic names, merges duplicates, adds two fixed
 * channels and sorts by code point. Captured standard output shows which failures are reported and
 * which stay silent. The fake must be set up before the call, since the enumeration runs inside
 * it.
 */
#include <QtTest>

#include "sources/catalogue.h"
#include "support/fake_platform.h"
#include "support/stdout_capture.h"

using ravelstone::test_support::FakePlatform;
using ravelstone::test_support::StdoutCapture;
namespace sources = ravelstone::sources;

namespace {

const QString sysmon = QStringLiteral("Microsoft-Windows-Sysmon/Operational");
const QString powershell = QStringLiteral("Microsoft-Windows-PowerShell/Operational");

// The fake platform takes its paths as UTF-8 strings, while the expectations are written as
// QString.
std::vector<std::string> utf8(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

}  // namespace

class CatalogueTest final : public QObject {
    Q_OBJECT

private slots:
    void listKeepsEnumerationOrder();
    void listEndsAtAnEmptyPath();
    void listEndsSilentlyWhenSteppingFails();
    void listReportsAnEnumerationThatCannotBeOpened();

    void catalogue_data();
    void catalogue();
    void catalogueWithoutEnumeration();
    void codePointOrder_data();
    void codePointOrder();
};

// "System" stands first and last in the input and must come back in both places: sorting and
// merging belong to the catalogue, not to this list.
void CatalogueTest::listKeepsEnumerationOrder() {
    FakePlatform platform;
    const QStringList paths{"System", "Microsoft-Windows-Zeta/Admin", "Application", "Alpha",
                            "System"};
    platform.set_channel_paths(utf8(paths));
    QCOMPARE(sources::list_all_event_logs(platform), paths);
    QCOMPARE(platform.open_handles(), 0);
}

// An empty path ends the list rather than being skipped, so "B" behind it is never reported.
void CatalogueTest::listEndsAtAnEmptyPath() {
    FakePlatform platform;
    platform.set_channel_paths({"A", "", "B"});
    QCOMPARE(sources::list_all_event_logs(platform), QStringList({"A"}));
}

// Stepping fails after two paths. The paths read so far are kept and nothing is printed, unlike a
// failure to open the enumeration.
void CatalogueTest::listEndsSilentlyWhenSteppingFails() {
    FakePlatform platform;
    platform.set_channel_paths({"A", "B", "C", "D"}, 2);
    StdoutCapture capture;
    const QStringList paths = sources::list_all_event_logs(platform);
    QCOMPARE(capture.finish(), QByteArray());
    QCOMPARE(paths, QStringList({"A", "B"}));
    // Two steps that gave a path and the one that failed; there is no retry.
    QCOMPARE(platform.enum_steps(), std::size_t{3});
    QCOMPARE(platform.open_handles(), 0);
}

void CatalogueTest::listReportsAnEnumerationThatCannotBeOpened() {
    FakePlatform platform;
    platform.set_channel_paths({"A"});
    platform.fail_channel_enum_open("Access is denied.");
    StdoutCapture capture;
    const QStringList paths = sources::list_all_event_logs(platform);
    // Written whatever the trace switch says.
    QCOMPARE(capture.finish(), QByteArray("Error enumerating logs: Access is denied.\n"));
    QVERIFY(paths.isEmpty());
}

void CatalogueTest::catalogue_data() {
    QTest::addColumn<QStringList>("machine");
    QTest::addColumn<QStringList>("expected");
    // Application, System and Security go, but Setup stays. The PowerShell and Sysmon channels
    // appear although the machine did not list them.
    QTest::newRow("must-have added, classic names dropped")
        << QStringList({"Application", "System", "Security", "Setup",
                        "Microsoft-Windows-TaskScheduler/Operational"})
        << QStringList({"Microsoft-Windows-PowerShell/Operational",
                        "Microsoft-Windows-Sysmon/Operational",
                        "Microsoft-Windows-TaskScheduler/Operational", "Setup"});
    QTest::newRow("must-have present once")
        << QStringList({sysmon, "HardwareEvents", sysmon, powershell})
        << QStringList({"HardwareEvents", powershell, sysmon});
    QTest::newRow("duplicates merged")
        << QStringList({"Setup", "Setup", "ForwardedEvents", "Setup"})
        << QStringList({"ForwardedEvents", powershell, sysmon, "Setup"});
    // Only the exact spelling is dropped: "system" and "SECURITY" stay, and so does "Application "
    // with its trailing blank, which is not trimmed.
    QTest::newRow("classic names compared case-sensitively")
        << QStringList({"system", "SECURITY", "Application "})
        << QStringList({"Application ", powershell, sysmon, "SECURITY", "system"});
    // Upper-case letters have lower code points, so "Microsoft-Windows-Sysmon" comes before
    // "Microsoft-windows-x" (W is 0x57, w is 0x77) and "Z-channel" before "a-channel".
    QTest::newRow("upper case before lower case")
        << QStringList({"b-channel", "Z-channel", "a-channel", "Microsoft-windows-x"})
        << QStringList({"Microsoft-Windows-PowerShell/Operational",
                        "Microsoft-Windows-Sysmon/Operational", "Microsoft-windows-x", "Z-channel",
                        "a-channel", "b-channel"});
}

void CatalogueTest::catalogue() {
    QFETCH(QStringList, machine);
    QFETCH(QStringList, expected);
    FakePlatform platform;
    platform.set_channel_paths(utf8(machine));
    QCOMPARE(sources::get_advanced_providers(platform), expected);
}

// The two fixed channels do not depend on the enumeration, so the catalogue still offers them when
// it cannot be opened, and the error is printed once.
void CatalogueTest::catalogueWithoutEnumeration() {
    FakePlatform platform;
    platform.fail_channel_enum_open("The RPC server is unavailable.");
    StdoutCapture capture;
    const QStringList channels = sources::get_advanced_providers(platform);
    QCOMPARE(capture.finish(),
             QByteArray("Error enumerating logs: The RPC server is unavailable.\n"));
    QCOMPARE(channels, QStringList({powershell, sysmon}));
}

// Separates code point order from the order of UTF-16 units. The emoji is stored as a surrogate
// pair starting with 0xD83D, so comparing units would put it before U+E000 and U+FF21; by code
// point, 0x1F600 comes last.
void CatalogueTest::codePointOrder_data() {
    QTest::addColumn<QStringList>("machine");
    QTest::addColumn<QStringList>("expected");
    const QString fullwidth_a = QString(QChar(0xFF21));      // U+FF21
    const QString emoji = QString::fromUcs4(U"\U0001F600");  // U+1F600, a surrogate pair
    const QString private_use = QString(QChar(0xE000));      // U+E000
    const QString cjk = QString(QChar(0x4E2D));              // U+4E2D
    QTest::newRow("beyond the BMP sorts last")
        << QStringList({"X" + emoji, "X" + fullwidth_a, "X" + private_use, "X" + cjk, "Xz"})
        << QStringList({powershell, sysmon, "Xz", "X" + cjk, "X" + private_use, "X" + fullwidth_a,
                        "X" + emoji});
    // When one path is the start of another, the shorter one sorts first.
    QTest::newRow("prefix first") << QStringList({"Ab", "A", "Abc"})
                                  << QStringList({"A", "Ab", "Abc", powershell, sysmon});
}

void CatalogueTest::codePointOrder() {
    QFETCH(QStringList, machine);
    QFETCH(QStringList, expected);
    FakePlatform platform;
    platform.set_channel_paths(utf8(machine));
    QCOMPARE(sources::get_advanced_providers(platform), expected);
}

QTEST_GUILESS_MAIN(CatalogueTest)
#include "test_catalogue.moc"
