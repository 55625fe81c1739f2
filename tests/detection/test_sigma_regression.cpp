// Every Windows regression case of the shared Sigma data makes its rule fire on at least as many
// of its events as the case asks (one when it does not say), read through the offline store and
// the channel reader as a search reads them.
#include <QtTest>

#include <yaml-cpp/yaml.h>

#include <QDirIterator>

#include "detection/content_event.h"
#include "detection/rule_loader.h"
#include "detection/rule_set.h"
#include "logged_events.h"
#include "support/sigma_rules.h"
#include "support/test_prerequisite.h"

using namespace ravelstone::test::detection;
namespace det = ravelstone::detection;

class SigmaRegressionTest final : public QObject {
    Q_OBJECT
private slots:
    void everyCaseFiresItsRule();
};

void SigmaRegressionTest::everyCaseFiresItsRule() {
    const std::string folder = ravelstone::test::sigma_folder();
    RAVELSTONE_NEED(!folder.empty(), "the shared Sigma rules and regression cases");
    det::LoadResult loaded = det::load_rules({folder + "/rules/windows"});
    const det::RuleSet set(std::move(loaded.rules));
    // by_id gives a rule's index in set.rules(), the number that match() reports in hits. It is
    // built from the set because loaded.rules has been moved from by now. If two rules share an
    // id, the later one wins.
    std::map<std::string, std::uint32_t> by_id;
    for (std::uint32_t r = 0; r < set.rules().size(); ++r) {
        by_id[set.rules()[r].info.id] = r;
    }
    det::MatchScratch scratch = set.make_scratch();
    std::vector<std::uint32_t> hits;
    QStringList failures;
    int cases = 0;
    int fired_in_all = 0;
    QDirIterator it(QString::fromStdString(folder + "/regression/rules/windows"),
                    {QStringLiteral("info.yml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString info_path = it.next();
        const YAML::Node info = YAML::LoadFile(info_path.toStdString());
        // yaml-cpp throws here when the metadata or the id is missing, so each info.yml needs one,
        // even if it lists no tests.
        const std::string id = info["rule_metadata"][0]["id"].as<std::string>();
        const YAML::Node tests = info["regression_tests_info"];
        if (!tests || !tests.IsSequence()) {
            continue;
        }
        // A rule that did not load leaves this at end(). Each of its tests then counts as a case
        // and as a failure, so a loading problem cannot shrink the run unseen.
        const auto rule = by_id.find(id);
        for (const YAML::Node& test : tests) {
            ++cases;
            const std::string name = QFileInfo(info_path).dir().dirName().toStdString();
            if (rule == by_id.end()) {
                failures << QString::fromStdString(name + ": rule " + id + " not loaded");
                continue;
            }
            // Only the file name of the case's path is kept and looked for beside info.yml: a path
            // of "logs/a.evtx" in a case folder X becomes X/a.evtx.
            const std::string file =
                QFileInfo(info_path)
                    .dir()
                    .filePath(QFileInfo(QString::fromStdString(test["path"].as<std::string>()))
                                  .fileName())
                    .toStdString();
            const int wanted = test["match_count"] ? test["match_count"].as<int>() : 1;
            const auto store = ravelstone::platform::open_collected_logs({file});
            int fired = 0;
            for (const LoggedEvent& event : logged_events(*store)) {
                const det::ContentEvent view(event.content, event.row());
                set.match(view, scratch, hits);
                // The comparison adds 0 or 1, so fired counts events, not hits. It also needs hits
                // to hold the current event's rules alone when match() returns.
                fired += std::count(hits.begin(), hits.end(), rule->second) > 0;
            }
            fired_in_all += fired;
            if (fired < wanted) {
                failures << QStringLiteral("%1: fired on %2 events, %3 wanted")
                                .arg(QString::fromStdString(name))
                                .arg(fired)
                                .arg(wanted);
            }
        }
    }
    qInfo("%d regression cases, %d events fired on", cases, fired_in_all);
    // Without this floor an empty case folder would run no cases, leave failures empty and pass.
    QVERIFY(cases >= 90);
    QVERIFY(fired_in_all >= cases);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
}

QTEST_GUILESS_MAIN(SigmaRegressionTest)
#include "test_sigma_regression.moc"
