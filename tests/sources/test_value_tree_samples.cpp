// Deciding on value trees built straight from the decoded records must keep exactly the rows
// that deciding on the rendered XML keeps, on the shared real samples: both readers, with the
// readers' sieve handed to the platform and without.
#include <QtTest>

#include "platform/offline/offline_store.h"
#include "row_comparison.h"
#include "support/evtx_samples.h"
#include "support/store_reading.h"
#include "support/test_prerequisite.h"

using namespace ravelstone::test::rows;

class ValueTreeSamplesTest final : public QObject {
    Q_OBJECT
private slots:
    void valueTreesGiveTheRowsOfTheXmlOnRealSamples();
};

void ValueTreeSamplesTest::valueTreesGiveTheRowsOfTheXmlOnRealSamples() {
    const std::string folder = ravelstone::test::evtx_sample_folder();
    RAVELSTONE_NEED(!folder.empty(), "the shared .evtx samples");
    platform::OfflineLogStore store(folder);
    const QStringList channels = ravelstone::test::channel_names(store);
    QVERIFY(!channels.isEmpty());
    const std::vector<Criteria> cases{
        {"five levels", {}, kFiveLevels, {}, {}},
        {"errors", {}, {QStringLiteral("Error")}, {}, {}},
        {"provider text", QStringLiteral("security"), {}, {}, {}},
        {"data word", {}, {}, QStringLiteral("lsass"), {}},
        {"data term", {}, {}, QStringLiteral("LogonType=3"), {}},
        {"attribute term", {}, {}, QStringLiteral("Certificate/@fileRef~3caf"), {}},
        {"word in an attribute alone", {}, {}, QStringLiteral("3caf9ba2db55"), {}},
        {"event ids", {}, {}, {}, QStringLiteral("4624-4700")},
    };
    for (const QString& channel : channels) {
        compare_value_trees(store, QStringLiteral("Advanced: ") + channel, cases, 100000);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    for (const QString& channel : {QStringLiteral("Security"), QStringLiteral("System")}) {
        compare_value_trees(store, channel, cases, 100000);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

QTEST_GUILESS_MAIN(ValueTreeSamplesTest)
#include "test_value_tree_samples.moc"
