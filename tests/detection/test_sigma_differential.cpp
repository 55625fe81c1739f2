// The engine's hits, with its grouping by logsource and its needles, are exactly those of the
// plain reference (support/sigma_reference.h), which tests every shared Windows rule against
// every event's rendered XML: over the shared .evtx samples, the regression cases' logs and a
// generated triage collection rich in Sysmon events. Needles never drop a hit: an event a rule
// matches holds one of the rule's needles, of its channel's and of the set's, where they tell.
#include <QtTest>

#include <QTemporaryDir>

#include <yaml-cpp/yaml.h>

#include "detection/content_event.h"
#include "detection/rule_loader.h"
#include "detection/rule_set.h"
#include "logged_events.h"
#include "support/demo_tool.h"
#include "support/evtx_samples.h"
#include "support/sigma_reference.h"
#include "support/sigma_rules.h"
#include "support/test_prerequisite.h"

using namespace ravelstone::test::detection;
namespace det = ravelstone::detection;

namespace {

// Each data value is folded and searched on its own, so a needle must lie whole inside one value.
// Needles are compared as they stand and must already be folded. An empty needle list, or an event
// without data, gives false.
bool holds_one(const std::vector<std::string>& needles, const LoggedEvent& event) {
    for (const auto& item : event.content.data) {
        const std::string text = det::folded(item.value);
        for (const std::string& needle : needles) {
            if (text.find(needle) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Qt Test runs initTestCase first; it fills the rule set and the reference that the other slots
// share through compare().
class SigmaDifferentialTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sharedSamples();
    void regressionLogs();
    void generatedTriageCollection();

private:
    // Compares engine and reference over the store's events; returns the hits.
    std::size_t compare(ravelstone::platform::EventPlatform& store, const char* what);

    // Both members hold the same rules in the same order: compare() takes an index from the
    // reference and looks it up in set_->rules().
    std::unique_ptr<det::RuleSet> set_;
    std::unique_ptr<ravelstone::test::ReferenceRules> reference_;
    std::string folder_;
};

void SigmaDifferentialTest::initTestCase() {
    folder_ = ravelstone::test::sigma_folder();
    RAVELSTONE_NEED(!folder_.empty(), "the shared Sigma rules");
    det::LoadResult loaded = det::load_rules({folder_ + "/rules/windows"});
    // A floor on the count, so that a half-read folder cannot pass by comparing only a few rules.
    QVERIFY(loaded.rules.size() > 2000);
    reference_ =
        std::make_unique<ravelstone::test::ReferenceRules>(folder_ + "/logsource-mapping.yml");
    // The reference reads each loaded rule's own document again.
    for (const det::Rule& rule : loaded.rules) {
        const std::vector<YAML::Node> documents = YAML::LoadAllFromFile(rule.info.path);
        bool added = false;
        for (const YAML::Node& document : documents) {
            // A file may hold several documents, so the rule's own is found by title and id. A
            // document without an id matches on its title alone.
            if (document["title"] && document["title"].Scalar() == rule.info.title &&
                (!document["id"] || document["id"].Scalar() == rule.info.id)) {
                std::string error;
                // A rule that the engine loaded but the reference refuses ends the test here.
                // Passing over it would shift the index of every later rule.
                QVERIFY2(reference_->add(document, error), (rule.info.path + ": " + error).c_str());
                added = true;
                break;
            }
        }
        QVERIFY2(added, rule.info.path.c_str());
    }
    // Moved only now, because the loop above still reads loaded.rules.
    set_ = std::make_unique<det::RuleSet>(std::move(loaded.rules));
}

// Matches every event three ways: by the engine with needles, by the engine without them, and by
// the reference. The hits returned come only from events on which all three agree.
std::size_t SigmaDifferentialTest::compare(ravelstone::platform::EventPlatform& store,
                                           const char* what) {
    const std::vector<LoggedEvent> events = logged_events(store);
    det::MatchScratch scratch = set_->make_scratch();
    std::vector<std::uint32_t> fast;
    std::vector<std::uint32_t> plain;
    std::vector<std::uint32_t> expected;
    std::size_t hits = 0;
    std::size_t mismatches = 0;
    std::set<std::uint32_t> rules_fired;
    for (const LoggedEvent& event : events) {
        const det::ContentEvent view(event.content, event.row());
        set_->match(view, scratch, fast, true);
        set_->match(view, scratch, plain, false);
        ravelstone::test::ReferenceEvent parsed;
        // An event the reference cannot parse counts as a mismatch, so the test cannot pass by
        // reading less.
        if (!ravelstone::test::reference_event(event.xml, parsed)) {
            qWarning("%s: an event the reference cannot read in %s", what, event.log.c_str());
            ++mismatches;
            continue;
        }
        expected.clear();
        // Indexes are added in rising order, and the vector comparison below asks the same order
        // of the engine's two lists.
        for (std::uint32_t r = 0; r < reference_->size(); ++r) {
            if (reference_->matches(r, parsed)) {
                expected.push_back(r);
            }
        }
        if (fast != expected || plain != expected) {
            // Every differing event is counted but only printed while the count is at most ten.
            // Unreadable events and needle failures raise the same count, so three of those leave
            // room for seven printed differences.
            if (++mismatches <= 10) {
                QStringList names;
                for (const std::uint32_t r : expected) {
                    names << QStringLiteral("ref:") +
                                 QString::fromStdString(set_->rules()[r].info.title);
                }
                for (const std::uint32_t r : fast) {
                    names << QStringLiteral("engine:") +
                                 QString::fromStdString(set_->rules()[r].info.title);
                }
                for (const std::uint32_t r : plain) {
                    names << QStringLiteral("unsieved:") +
                                 QString::fromStdString(set_->rules()[r].info.title);
                }
                qWarning("%s: %s record %llu: %s", what, event.log.c_str(),
                         static_cast<unsigned long long>(event.content.record_id.value_or(0)),
                         qPrintable(names.join(QStringLiteral("; "))));
            }
            continue;
        }
        hits += fast.size();
        for (const std::uint32_t r : fast) {
            rules_fired.insert(r);
            // A rule with no needles promises nothing and is passed over. One with needles that
            // matched an event holding none of them would be lost by sieving.
            const auto& needles = set_->rules()[r].needles;
            if (needles && !holds_one(*needles, event)) {
                qWarning("%s: %s holds none of the needles of %s", what, event.log.c_str(),
                         set_->rules()[r].info.title.c_str());
                ++mismatches;
            }
        }
        if (!fast.empty()) {
            const auto channel = set_->channel_needles(event.channel);
            const auto kind = set_->event_needles(event.channel, event.event_id);
            // The same promise at three widths: the channel, the channel with the Event ID, and
            // the whole set. Any of them may be absent, which means it cannot tell.
            if ((channel && !holds_one(*channel, event)) || (kind && !holds_one(*kind, event)) ||
                (set_->needles() && !holds_one(*set_->needles(), event))) {
                qWarning("%s: %s holds none of its channel's needles", what, event.log.c_str());
                ++mismatches;
            }
        }
    }
    qInfo("%s: %zu events, %zu hits of %zu rules", what, events.size(), hits, rules_fired.size());
    if (mismatches > 0) {
        qWarning("%s: %zu events differ", what, mismatches);
    }
    // QCOMPARE leaves its function with a bare return, which a function returning a count does not
    // allow, hence the lambda. A failure is recorded and compare() still returns the hits.
    [&] { QCOMPARE(mismatches, std::size_t(0)); }();
    return hits;
}

void SigmaDifferentialTest::sharedSamples() {
    const std::string samples = ravelstone::test::evtx_sample_folder();
    RAVELSTONE_NEED(!samples.empty(), "the shared .evtx samples");
    const auto store = ravelstone::platform::open_collected_logs({samples});
    // At least one hit is asked for, since a store that gave no events would agree trivially.
    QVERIFY(compare(*store, "samples") > 0);
}

void SigmaDifferentialTest::regressionLogs() {
    // The path builds on folder_, which initTestCase set.
    const auto store =
        ravelstone::platform::open_collected_logs({folder_ + "/regression/rules/windows"});
    QVERIFY(compare(*store, "regression logs") >= 90);
}

void SigmaDifferentialTest::generatedTriageCollection() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Hosts, events per file and seed are fixed, so that runs ask the tool for the same
    // collection.
    const auto run = ravelstone::test_support::run_tool(
        {QStringLiteral("--out"), dir.path(), QStringLiteral("--hosts"), QStringLiteral("2"),
         QStringLiteral("--events-per-file"), QStringLiteral("300"), QStringLiteral("--seed"),
         QStringLiteral("7")});
    QCOMPARE(run.exit_code, 0);
    // The store is declared after the temporary folder and so is destroyed before it, while the
    // files still exist.
    const auto store = ravelstone::platform::open_collected_logs({dir.path().toStdString()});
    QVERIFY(compare(*store, "generated") > 0);
}

QTEST_GUILESS_MAIN(SigmaDifferentialTest)
#include "test_sigma_differential.moc"
