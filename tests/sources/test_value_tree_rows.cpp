// Deciding on value trees built straight from the decoded records must keep exactly the rows
// that deciding on the rendered XML keeps: every filter, both readers, with the readers' sieve
// handed to the platform and without, on a generated .evtx store. (The shared real samples have
// a test of their own, so that ctest runs the two side by side.)
#include <QtTest>

#include <QTemporaryDir>

#include "platform/offline/offline_store.h"
#include "row_comparison.h"
#include "support/demo_tool.h"

using namespace ravelstone::test::rows;

class ValueTreeRowsTest final : public QObject {
    Q_OBJECT
private slots:
    void valueTreesGiveTheRowsOfTheXml();
};

// Deciding on trees built from the decoded records leaves out exactly what deciding on the
// rendered XML leaves out, for every kind of filter and on every reader.
void ValueTreeRowsTest::valueTreesGiveTheRowsOfTheXml() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto run = ravelstone::test_support::run_tool(
        {QStringLiteral("--out"), dir.path(), QStringLiteral("--events"), QStringLiteral("20000"),
         QStringLiteral("--format"), QStringLiteral("evtx"), QStringLiteral("--seed"),
         QStringLiteral("5")});
    QCOMPARE(run.exit_code, 0);
    platform::OfflineLogStore store(dir.path().toStdString());
    const std::vector<Criteria> cases{
        {"nothing", {}, {}, {}, {}},
        {"five levels", {}, kFiveLevels, {}, {}},
        {"warnings", {}, {QStringLiteral("Warning")}, {}, {}},
        {"critical", {}, {QStringLiteral("Critical")}, {}, {}},
        {"text", QStringLiteral("service"), {}, {}, {}},
        {"text in any case", QStringLiteral("SeRvIcE"), kFiveLevels, {}, {}},
        {"text beyond ASCII", QStringLiteral("äİ"), {}, {}, {}},
        {"text found nowhere", QStringLiteral("no-such-text"), kFiveLevels, {}, {}},
        {"text spanning message and provider", QStringLiteral("n microsoft-w"), {}, {}, {}},
        {"data term", {}, {}, QStringLiteral("LogonType=3"), {}},
        {"data term in another case", {}, {}, QStringLiteral("TargetUserName=ADMINISTRATOR"), {}},
        {"data name in another case", {}, {}, QStringLiteral("logontype=3"), {}},
        {"data term found nowhere", {}, {}, QStringLiteral("TargetUserName=nobody-at-all"), {}},
        {"data word", {}, {}, QStringLiteral("admin"), {}},
        {"data word beyond ASCII", {}, {}, QStringLiteral("ß"), {}},
        {"unnamed item", {}, {}, QStringLiteral("1~a"), {}},
        {"UserData path", {}, {}, QStringLiteral("SubjectUserName~a"), {}},
        {"System fields", {}, {}, QStringLiteral("Computer~ws Task=12544"), {}},
        {"line ends in data", {}, {}, QStringLiteral("PrivilegeList~sedebug"), {}},
        {"markup characters in data", {}, {}, QStringLiteral("CommandLine~\"&\""), {}},
        {"event ids", {}, {}, {}, QStringLiteral("4624,4688-4700,-4634")},
        {"one event id", {}, {}, {}, QStringLiteral("4672")},
        {"event id found nowhere", {}, kFiveLevels, {}, QStringLiteral("1")},
        {"everything", QStringLiteral("e"), kFiveLevels, QStringLiteral("e"),
         QStringLiteral("1-10000")},
    };
    for (const QString& channel :
         {QStringLiteral("Security"), QStringLiteral("System"), QStringLiteral("Application"),
          QStringLiteral("Advanced: Security"), QStringLiteral("Advanced: System")}) {
        compare_value_trees(store, channel, cases, 5000);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

QTEST_GUILESS_MAIN(ValueTreeRowsTest)
#include "test_value_tree_rows.moc"
