// Loading Sigma rules: each bad rule is refused alone with its reason while the rest load; every
// bound holds against files made to cost much (alias bombs, deep nesting, huge regular
// expressions, huge files); folders are read with their subfolders; the shared Windows rules
// load; the logsource table agrees with the shared mapping; needles are what a rule must hold.
#include <QtTest>

#include <QTemporaryDir>

#include <yaml-cpp/yaml.h>

#include <fstream>

#include "detection/logsource.h"
#include "detection/sigma_text.h"
#include "detection_fixtures.h"
#include "support/sigma_rules.h"
#include "support/test_prerequisite.h"

using namespace ravelstone::test::detection;

namespace {

// Zero times gives an empty string; repeated("ab", 3) gives "ababab".
std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t k = 0; k < times; ++k) {
        out += text;
    }
    return out;
}

// A billion laughs: each level an alias list of ten of the one before.
std::string alias_bomb() {
    std::string text =
        "title: bomb\nlogsource: {product: windows}\na0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    // a0 holds ten values, a1 stands for a hundred, and so on up to a8, which stands for 10^9
    // values in a text of well under a kilobyte.
    for (int level = 1; level < 9; ++level) {
        const std::string prev = "*a" + std::to_string(level - 1);
        // Nine aliases with a trailing comma and one without make ten.
        text += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [" +
                repeated(prev + ", ", 9) + prev + "]\n";
    }
    // The selection uses *a8, so reading its values in full would walk the whole expansion.
    text += "detection:\n    selection:\n        Name: *a8\n    condition: selection\n";
    return text;
}

// Puts one scalar inside depth nested lists: a depth of 2 gives "Name: [[x]]". The brackets
// balance, so depth is the only thing wrong with the text.
std::string deep_nesting(std::size_t depth) {
    return "title: deep\nlogsource: {product: windows}\ndetection:\n    selection:\n        "
           "Name: " +
           repeated("[", depth) + "x" + repeated("]", depth) + "\n    condition: selection\n";
}

// The parent folders are made first, because std::ofstream does not create them. Binary mode keeps
// the bytes as given, and the stream closes on return, so the file is complete before a loader
// reads it.
void write(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << text;
}

}  // namespace

// The slots share no state: each builds its own texts or temporary folder, or reads the shared
// Sigma folder anew.
class SigmaLoadingTest final : public QObject {
    Q_OBJECT
private slots:
    void badRulesAreRefusedWithReasons();
    void boundsHold();
    void oneBadDocumentAmongGoodOnes();
    void foldersAndFiles();
    void sharedWindowsRulesLoad();
    void logsourceTableAgreesWithTheSharedMapping();
    void needlesAreWhatARuleMustHold();
};

// Each text must give no rule and exactly one refusal, whose reason contains the expected words.
// Only a part is compared, so the rest of the wording may change freely.
void SigmaLoadingTest::badRulesAreRefusedWithReasons() {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;  // a part of the reason given
    };
    // Ends with a line break so that a condition or timeframe can follow it. Used alone, it is the
    // case of the missing condition.
    const std::string sel = "selection:\n    Name: x\n";
    const std::vector<Case> cases{
        {"not YAML", "title: [unclosed\n", "not YAML"},
        {"not a mapping", "- a\n- b\n", "not a mapping"},
        {"no title", "logsource: {product: windows}\ndetection: {s: {A: 1}, condition: s}\n",
         "no title"},
        {"no detection", "title: t\nlogsource: {product: windows}\n", "no detection"},
        {"no logsource", "title: t\ndetection: {s: {A: 1}, condition: s}\n", "no logsource"},
        {"unknown modifier", rule_text("selection:\n    Name|containz: x\ncondition: selection"),
         "unknown modifier \"containz\""},
        {"placeholders", rule_text("selection:\n    Name|expand: '%Admins%'\ncondition: selection"),
         "placeholders"},
        {"neq", rule_text("selection:\n    Name|neq: x\ncondition: selection"), "\"neq\""},
        {"correlation", "title: c\ncorrelation:\n    type: event_count\n    rules: [a]\n",
         "correlation rules"},
        {"a Sigma filter", "title: f\nlogsource: {product: windows}\nfilter:\n    rules: [a]\n",
         "Sigma filters"},
        {"aggregation", rule_text(sel + "condition: selection | count() > 5"), "aggregations"},
        {"near", rule_text(sel + "condition: selection near selection"), "unexpected"},
        {"timeframe", rule_text(sel + "timeframe: 5m\ncondition: selection"), "timeframes"},
        {"unknown identifier", rule_text(sel + "condition: selection and other"), "\"other\""},
        {"pattern naming nothing", rule_text(sel + "condition: 1 of filter*"), "names no"},
        {"2 of", rule_text(sel + "condition: 2 of selection*"), "\"2 of\""},
        {"unclosed parenthesis", rule_text(sel + "condition: (selection"), "not closed"},
        {"condition missing", rule_text(sel), "no condition"},
        {"a Linux rule", rule_text(sel + "condition: selection", "{product: linux, service: auth}"),
         "not a Windows rule"},
        {"unknown service",
         rule_text(sel + "condition: selection", "{product: windows, service: nope}"),
         "unknown logsource service"},
        {"unknown category",
         rule_text(sel + "condition: selection", "{product: windows, category: nope}"),
         "unknown logsource category"},
        {"category outside its service",
         rule_text(sel + "condition: selection",
                   "{product: windows, category: process_creation, service: system}"),
         "has no events in service"},
        {"unsupported regex", rule_text("selection:\n    Name|re: '(?<=a)b'\ncondition: selection"),
         "not supported"},
        {"i without re", rule_text("selection:\n    Name|i: x\ncondition: selection"), "need re"},
        {"re with contains", rule_text("selection:\n    Name|re|contains: x\ncondition: selection"),
         "does not combine"},
        {"exists not boolean",
         rule_text("selection:\n    Name|exists: maybe\ncondition: selection"), "true or false"},
        {"gt not a number", rule_text("selection:\n    Count|gt: many\ncondition: selection"),
         "not a number"},
        {"cidr not a network",
         rule_text("selection:\n    Ip|cidr: 10.0.0.0/33\ncondition: selection"), "not a network"},
        {"base64 of a wildcard",
         rule_text("selection:\n    Data|base64: 'a*'\ncondition: selection"), "cannot be encoded"},
        {"null in a list",
         rule_text("selection:\n    Name:\n        - a\n        - null\ncondition: selection"),
         "null inside a list"},
        {"a map as a value", rule_text("selection:\n    Name:\n        a: b\ncondition: selection"),
         "a map as the value"},
        {"an empty list", rule_text("selection:\n    Name: []\ncondition: selection"),
         "empty list"},
        {"an empty selection", rule_text("selection: {}\ncondition: selection"), "empty"},
        {"startswith and endswith",
         rule_text("selection:\n    Name|startswith|endswith: a\ncondition: selection"),
         "exclude each other"},
        {"an identifier twice",
         "title: t\nlogsource: {product: windows}\ndetection:\n    s: {A: 1}\n    s: {B: 1}\n    "
         "condition: s\n",
         ""},
        {"another taxonomy",
         "title: t\ntaxonomy: ocsf\nlogsource: {product: windows}\ndetection: {s: {A: 1}, "
         "condition: s}\n",
         "taxonomy"},
    };
    // Failures are gathered and reported together, so one run shows every case that went wrong
    // instead of the first.
    QStringList failures;
    for (const Case& c : cases) {
        const det::LoadResult result = load_text(c.text);
        // The order of the tests matters: front() is only reached once exactly one refusal is
        // known to exist.
        if (!result.rules.empty() || result.refused.size() != 1 ||
            result.refused.front().reason.find(c.reason) == std::string::npos) {
            failures << QStringLiteral("%1: %2 loaded, reason \"%3\"")
                            .arg(c.name)
                            .arg(result.rules.size())
                            .arg(result.refused.empty()
                                     ? QString()
                                     : QString::fromStdString(result.refused.front().reason));
        } else if (result.refused.front().path != "test.yml") {
            // Reached only when the reason fits: the refusal must also give test.yml as its path.
            failures << QStringLiteral("%1: no path").arg(c.name);
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
    // A refusal names the rule when the document got that far.
    const det::LoadResult named =
        load_text(rule_text("selection:\n    Name|bad: x\ncondition: selection"));
    // QCOMPARE leaves the function on failure, so the front() calls below never meet an empty
    // list.
    QCOMPARE(named.refused.size(), std::size_t(1));
    // The detection text passed in has neither title nor id; both come from rule_text. They must
    // survive into the refusal although the modifier is bad.
    QCOMPARE(named.refused.front().title, std::string("Test rule"));
    QCOMPARE(named.refused.front().id, std::string("00000000-0000-4000-8000-000000000001"));
}

// Each case goes past one bound and must be refused with that bound's own reason. Cases with {}
// run under the default limits; the others lower one limit, so that a small text is enough to pass
// it.
void SigmaLoadingTest::boundsHold() {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
        det::LoadLimits limits;
    };
    det::LoadLimits small_regex_memory;
    // 64 << 10 is 65,536, set low so that forty counted character classes, a short pattern to
    // read, cost too much once compiled.
    small_regex_memory.max_regex_memory = 64 << 10;
    det::LoadLimits few_values;
    // The case that uses this lists 20 values, twice the limit.
    few_values.max_values = 10;
    det::LoadLimits few_documents;
    // The case that uses this joins five rules, two more than allowed.
    few_documents.max_documents = 3;
    // Sizes decide which bound answers first. The regex of 1 << 20 (1,048,576) characters is
    // refused as "larger than", like the huge file, while 4000 times "(ab|cd)", 28,000 characters,
    // gets as far as "longer than". The structure case has no title, yet must be refused for its
    // structure, so that bound comes before the checks on a rule's parts. The long condition is 13
    // * 1000 + 9 = 13,009 characters.
    const std::vector<Case> cases{
        {"an alias bomb", alias_bomb(), "YAML nodes", {}},
        {"deep nesting", deep_nesting(200), "nested", {}},
        {"nesting past the parser's own guard", deep_nesting(5000), "", {}},
        {"a megabyte regex",
         rule_text("selection:\n    Name|re: '" + repeated("a", 1 << 20) +
                   "'\ncondition: selection"),
         "larger than",
         {}},
        {"a long regex",
         rule_text("selection:\n    Name|re: '" + repeated("(ab|cd)", 4000) +
                   "'\ncondition: selection"),
         "longer than",
         {}},
        {"a regex past its memory",
         rule_text("selection:\n    Name|re: '" + repeated("[a-z0-9]{1,50}", 40) +
                   "'\ncondition: selection"),
         "not supported", small_regex_memory},
        {"a huge file",
         rule_text("selection:\n    Name: '" + repeated("x", 2 << 20) + "'\ncondition: selection"),
         "larger than",
         {}},
        {"a long value",
         rule_text("selection:\n    Name: '" + repeated("x", 100000) + "'\ncondition: selection"),
         "longer than",
         {}},
        {"many values",
         rule_text("selection:\n    Name:\n" + repeated("        - x\n", 20) +
                   "condition: selection"),
         "values", few_values},
        {"windash spellings",
         rule_text("selection:\n    Name|windash: '" + repeated("-", 8) +
                   "'\ncondition: selection"),
         "spellings",
         {}},
        {"many documents",
         repeated(rule_text("selection:\n    Name: x\ncondition: selection") + "---\n", 5),
         "documents", few_documents},
        {"much structure", "a: [" + repeated("x,", 300000) + "x]\n", "structure", {}},
        {"a long condition",
         rule_text("selection:\n    Name: x\ncondition: " + repeated("selection or ", 1000) +
                   "selection"),
         "longer than",
         {}},
        {"a deep condition",
         rule_text("selection:\n    Name: x\ncondition: " + repeated("(", 100) + "selection" +
                   repeated(")", 100)),
         "nested too deeply",
         {}},
        {"a deep not",
         rule_text("selection:\n    Name: x\ncondition: " + repeated("not ", 100) + "selection"),
         "nested too deeply",
         {}},
    };
    QStringList failures;
    for (const Case& c : cases) {
        const det::LoadResult result = load_text(c.text, c.limits);
        // No rule at all may load. For the case of many documents this means that going past the
        // limit refuses the whole text, not just the documents after the third.
        if (!result.rules.empty() || result.refused.size() != 1 ||
            result.refused.front().reason.find(c.reason) == std::string::npos) {
            failures << QStringLiteral("%1: %2 loaded, %3 refused, reason \"%4\"")
                            .arg(c.name)
                            .arg(result.rules.size())
                            .arg(result.refused.size())
                            .arg(result.refused.empty()
                                     ? QString()
                                     : QString::fromStdString(result.refused.front().reason));
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
}

// Four documents in one text, the second with a bad modifier and the third with broken YAML. The
// first and the last must still load, in their order.
void SigmaLoadingTest::oneBadDocumentAmongGoodOnes() {
    const std::string good = rule_text("selection:\n    Name: x\ncondition: selection",
                                       "{product: windows, service: security}", "First");
    const std::string bad = rule_text("selection:\n    Name|nope: x\ncondition: selection",
                                      "{product: windows, service: security}", "Second");
    // The list is never closed, so a parser given the whole text would fail here and not reach the
    // fourth document. That one can load only if the documents are split before they are parsed.
    const std::string broken = "title: Third\ndetection: [unclosed\n";
    const std::string last = rule_text("selection:\n    Name: y\ncondition: selection",
                                       "{product: windows, service: system}", "Fourth");
    // The separator with a trailing space must still split. The "..." and "---" at the end leave
    // an empty document, which must count neither as a rule nor as a refusal.
    const det::LoadResult result =
        load_text(good + "---\n" + bad + "---\n" + broken + "--- \n" + last + "...\n---\n");
    // Two rules and two refusals account for the four documents. The sizes are checked before the
    // elements are indexed.
    QCOMPARE(result.rules.size(), std::size_t(2));
    QCOMPARE(result.rules[0].info.title, std::string("First"));
    QCOMPARE(result.rules[1].info.title, std::string("Fourth"));
    QCOMPARE(result.refused.size(), std::size_t(2));
    // The second document is valid YAML, so its title is known when the modifier is refused.
    QCOMPARE(result.refused[0].title, std::string("Second"));
    QVERIFY(result.refused[1].reason.find("not YAML") != std::string::npos);
    // The line named is the file's, not the document's.
    QVERIFY2(result.refused[1].reason.find("line ") != std::string::npos,
             result.refused[1].reason.c_str());
}

void SigmaLoadingTest::foldersAndFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string rule = rule_text("selection:\n    Name: x\ncondition: selection");
    // The same rule text goes into three files, so this also shows that a repeated title and id is
    // not refused.
    write(dir.filePath("a.yml"), rule);
    // Two levels down and with the longer extension; the next file has its extension in capitals.
    // Both must be found.
    write(dir.filePath("sub/deeper/b.yaml"), rule);
    write(dir.filePath("sub/c.YML"), rule);
    write(dir.filePath("sub/readme.md"), "# not a rule");
    // Has a rule's extension but broken YAML, so it must be refused, whereas the .md file beside
    // it is not even tried.
    write(dir.filePath("sub/bad.yml"), "title: [");
    // A dangling link is passed over, the rest still read.
    QVERIFY(QFile::link(dir.filePath("nowhere.yml"), dir.filePath("sub/dangling.yml")));
    const det::LoadResult result = det::load_rules({dir.path().toStdString()});
    QCOMPARE(result.rules.size(), std::size_t(3));
    // Only bad.yml is refused: neither the readme nor the dangling link leaves a refusal.
    QCOMPARE(result.refused.size(), std::size_t(1));
    QVERIFY(result.refused.front().path.find("bad.yml") != std::string::npos);
    // Files in path order; a file named directly is read whatever its name.
    QVERIFY(result.rules[0].info.path < result.rules[1].info.path);
    // Written after the folder was read, so the counts above do not include it. Its extension also
    // keeps it out of the folder read further down.
    write(dir.filePath("rule.txt"), rule);
    const det::LoadResult direct = det::load_rules(
        {dir.filePath("rule.txt").toStdString(), dir.filePath("missing.yml").toStdString()});
    QCOMPARE(direct.rules.size(), std::size_t(1));
    // A path given directly that does not exist is refused with a reason, unlike the dangling link
    // met inside a folder.
    QCOMPARE(direct.refused.size(), std::size_t(1));
    QVERIFY(direct.refused.front().reason.find("no such") != std::string::npos);
    // A file past the size bound is refused before it is read.
    det::LoadLimits small;
    // Less than the size of the rule in a.yml, which loaded without trouble under the default
    // limits.
    small.max_file_bytes = 100;
    const det::LoadResult big = det::load_rules({dir.filePath("a.yml").toStdString()}, small);
    QCOMPARE(big.rules.size(), std::size_t(0));
    QVERIFY(big.refused.front().reason.find("larger than") != std::string::npos);
    // So is the file past the count bound.
    det::LoadLimits few;
    // The folder holds four rule files that can be read: a.yml, sub/bad.yml, sub/c.YML and
    // sub/deeper/b.yaml. Two of them lie past this limit.
    few.max_files = 2;
    const det::LoadResult counted = det::load_rules({dir.path().toStdString()}, few);
    QCOMPARE(counted.rules.size(), std::size_t(1));  // a.yml, then sub/bad.yml
    // One refusal is for bad.yml. The other stands for both files past the limit together, since a
    // refusal for each would make three.
    QCOMPARE(counted.refused.size(), std::size_t(2));
    // The refusal for the count comes after those of the files that were read.
    QVERIFY(counted.refused.back().reason.find("rule files") != std::string::npos);
}

void SigmaLoadingTest::sharedWindowsRulesLoad() {
    const std::string folder = ravelstone::test::sigma_folder();
    RAVELSTONE_NEED(!folder.empty(), "the shared Sigma rules");
    const det::LoadResult result = det::load_rules({folder + "/rules/windows"});
    const std::size_t total = result.rules.size() + result.refused.size();
    for (const det::Refusal& refusal : result.refused) {
        // Refusals are only printed, because a small share of them is allowed below.
        qInfo("refused: %s: %s", refusal.path.c_str(), refusal.reason.c_str());
    }
    qInfo("loaded %zu of %zu", result.rules.size(), total);
    QVERIFY(total >= 2400);
    // At least 99 in 100 must load, in whole numbers to avoid rounding: of 2400 rules, 2376 are
    // enough (237,600 on both sides), so 24 may be refused.
    QVERIFY(result.rules.size() * 100 >= total * 99);
    // Nearly every rule gives needles; the set builds.
    std::size_t with_needles = 0;
    for (const det::Rule& rule : result.rules) {
        // has_value() adds 1 or 0, so this counts the rules that have needles.
        with_needles += rule.needles.has_value();
    }
    // More than eight in ten: with 2376 rules loaded, 1901 pass (19,010 against 19,008) and 1900
    // do not.
    QVERIFY(with_needles * 10 > result.rules.size() * 8);
    // Read on one thread or several, the same rules come in the same order.
    det::LoadLimits one_thread;
    // The first load used the default thread limit. This one gives the sequential order to compare
    // it with.
    one_thread.max_threads = 1;
    const det::LoadResult sequential = det::load_rules({folder + "/rules/windows"}, one_thread);
    // Equal sizes are needed before the loop uses one index for both lists.
    QCOMPARE(sequential.rules.size(), result.rules.size());
    for (std::size_t k = 0; k < result.rules.size(); ++k) {
        QCOMPARE(sequential.rules[k].info.path, result.rules[k].info.path);
        QCOMPARE(sequential.rules[k].info.title, result.rules[k].info.title);
    }
}

// Every Windows entry of the shared mapping (its categories with their Event IDs, field renames
// and conditions, its services with their channels) is in our table as the mapping says.
void SigmaLoadingTest::logsourceTableAgreesWithTheSharedMapping() {
    const std::string folder = ravelstone::test::sigma_folder();
    RAVELSTONE_NEED(!folder.empty(), "the shared Sigma logsource mapping");
    // Only the "logsources" part is used. Its entries are of two kinds here: services with their
    // channels, and categories rewritten to a service. The services are read first because the
    // categories refer to them.
    const YAML::Node mapping = YAML::LoadFile(folder + "/logsource-mapping.yml")["logsources"];
    QVERIFY(mapping.IsMap());
    const auto channels_of = [](const YAML::Node& sources) {
        std::set<std::string> out;
        for (const YAML::Node& source : sources) {
            std::string text = source.as<std::string>();
            // Keeps only sources that begin with "WinEventLog:". The prefix is 12 characters long,
            // so "WinEventLog:Security" gives "security". Names are folded on both sides, so case
            // does not count as a difference.
            if (text.rfind("WinEventLog:", 0) == 0) {
                out.insert(det::folded(text.substr(12)));
            }
        }
        return out;
    };
    std::map<std::string, std::set<std::string>> service_channels;
    for (const auto& entry : mapping) {
        const YAML::Node& e = entry.second;
        // Entries that lack one of the three keys, or are for another product, are passed over. If
        // a service were listed twice, the later entry would replace the earlier one.
        if (e["product"] && e["product"].as<std::string>() == "windows" && e["service"] &&
            e["sources"]) {
            service_channels[e["service"].as<std::string>()] = channels_of(e["sources"]);
        }
    }
    // Without this floor, a mapping whose keys had changed would leave nothing to compare and
    // pass.
    QVERIFY(service_channels.size() > 40);
    QStringList failures;
    for (const auto& [service, channels] : service_channels) {
        // An empty category asks for the service alone. Its channels may be spread over several
        // alternatives, so they are joined before comparing.
        const det::LogsourceMatch ours = det::windows_logsource("windows", "", service);
        std::set<std::string> got;
        for (const auto& alternative : ours.alternatives) {
            for (const std::string_view channel : alternative.channels) {
                got.insert(det::folded(channel));
            }
        }
        // The sets must be equal, so a channel too many in the table fails just as a missing one
        // does.
        if (got != channels) {
            failures << QString::fromStdString("service " + service);
        }
    }
    std::size_t categories = 0;
    for (const auto& entry : mapping) {
        const YAML::Node& e = entry.second;
        // Only categories that are rewritten to a service under conditions can be compared below.
        if (!e["category"] || !e["rewrite"] || !e["conditions"]) {
            continue;
        }
        ++categories;
        const std::string category = e["category"].as<std::string>();
        // The mapping gives a category no channels of its own here; they are those of the service
        // it is rewritten to.
        const std::string service = e["rewrite"]["service"].as<std::string>();
        std::set<std::uint32_t> ids;
        std::map<std::string, std::string> conditions;
        for (const auto& condition : e["conditions"]) {
            const std::string field = condition.first.as<std::string>();
            // Event IDs are kept apart from the other conditions, because they are compared as a
            // set of numbers gathered over several alternatives, the rest as plain text.
            if (field == "EventID") {
                // The mapping writes several Event IDs as a list and a single one as a bare value.
                if (condition.second.IsSequence()) {
                    for (const auto& id : condition.second) {
                        ids.insert(id.as<std::uint32_t>());
                    }
                } else {
                    ids.insert(condition.second.as<std::uint32_t>());
                }
            } else {
                conditions[field] = condition.second.as<std::string>();
            }
        }
        // Stays empty when the entry has no field mappings; the table's alternatives must then
        // have no renames either.
        std::map<std::string, std::string> renames;
        if (e["fieldmappings"]) {
            for (const auto& rename : e["fieldmappings"]) {
                renames[rename.first.as<std::string>()] = rename.second.as<std::string>();
            }
        }
        // Some alternative of the category has those channels, Event IDs, renames and
        // conditions (an alternative per Event ID counts together).
        const det::LogsourceMatch ours = det::windows_logsource("windows", category, "");
        // Gathers the Event IDs of all fitting alternatives, so a table with one alternative for
        // 12 and another for 13 agrees with an entry that lists both.
        std::set<std::uint32_t> found_ids;
        bool renames_ok = true;
        for (const auto& alternative : ours.alternatives) {
            std::set<std::string> alt_channels;
            for (const std::string_view c : alternative.channels) {
                alt_channels.insert(det::folded(c));
            }
            std::map<std::string, std::string> alt_conditions;
            for (const auto& [f, v] : alternative.conditions) {
                alt_conditions[std::string(f)] = std::string(v);
            }
            // Passed over, not failed: a category may have several entries in the mapping, such as
            // process_creation from Sysmon and from Security, and this alternative may belong to
            // another one. For a service that was not listed, operator[] gives an empty set, which
            // no alternative with channels equals.
            if (alt_channels != service_channels[service] || alt_conditions != conditions) {
                continue;
            }
            std::map<std::string, std::string> alt_renames;
            for (const auto& [from, to] : alternative.renames) {
                alt_renames[std::string(from)] = std::string(to);
            }
            // Channels and conditions alone may not tell two entries apart. An alternative that
            // shares no Event ID with this entry belongs to another and must not add its numbers.
            bool overlaps = false;
            for (const std::uint32_t id : alternative.event_ids) {
                overlaps = overlaps || ids.count(id) > 0;
            }
            if (!overlaps) {
                continue;
            }
            // All its Event IDs go in, not just the shared ones, so extra numbers show: an entry
            // with 1 against an alternative with 1 and 2 gives {1, 2} and fails.
            found_ids.insert(alternative.event_ids.begin(), alternative.event_ids.end());
            // One fitting alternative with other renames is enough to fail the entry, however many
            // agree.
            renames_ok = renames_ok && alt_renames == renames;
        }
        // An entry for which no alternative fits ends here too, because found_ids is then empty
        // while the entry has Event IDs. The entry's own key is added to the message, as the
        // category may occur more than once.
        if (found_ids != ids || !renames_ok) {
            failures << QString::fromStdString("category " + category + " (" +
                                               entry.first.as<std::string>() + ")");
        }
    }
    QVERIFY(categories > 40);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral(", "))));
}

void SigmaLoadingTest::needlesAreWhatARuleMustHold() {
    struct Case {
        const char* name;
        std::string detection;
        // No value means that the rule cannot tell, so an event may match it without holding any
        // known text. That differs from an empty list, which means nothing can match.
        std::optional<std::vector<std::string>> needles;
    };
    using V = std::vector<std::string>;
    // A value is cut at wildcards and non-ASCII letters and its longest piece is taken:
    // 'abc*defghij?k' gives abc, defghij and k, so defghij. Two characters are too few, three are
    // enough. Alternatives need a needle each; parts that must all hold need just one, the best.
    // Base64 of 'abc' is "YWJj", folded to "ywjj". The plain "abc" under windash comes from
    // spellings with a non-ASCII dash, which splits the value.
    const std::vector<Case> cases{
        {"a contains value", "s:\n    CommandLine|contains: ' -EncodedCommand '\ncondition: s",
         V{" -encodedcommand"}},
        {"a list is each",
         "s:\n    Image|endswith:\n        - '\\cmd.exe'\n        - '\\pwsh.exe'\ncondition: s",
         V{"\\cmd.exe", "\\pwsh.exe"}},
        {"a map takes its best item",
         "s:\n    Image|endswith: '\\x.exe'\n    CommandLine|contains: 'a'\ncondition: s",
         V{"\\x.exe"}},
        {"contains|all takes one",
         "s:\n    CommandLine|contains|all:\n        - 'abc'\n        - 'defgh'\ncondition: s",
         V{"defgh"}},
        {"short literals tell nothing", "s:\n    Name: 'ab'\ncondition: s", std::nullopt},
        {"a wildcard splits", "s:\n    Name: 'abc*defghij?k'\ncondition: s", V{"defghij"}},
        {"non-ASCII splits",
         "s:\n    Name: 'ab\xC3\xA4"
         "cdef'\ncondition: s",
         V{"cdef"}},
        {"not tells nothing", "s:\n    Name: 'abcdef'\ncondition: not s", std::nullopt},
        {"and not keeps the positive side",
         "s:\n    Name: 'abcdef'\nf:\n    Name: 'ghijkl'\ncondition: s and not f", V{"abcdef"}},
        {"or needs both", "s:\n    Name: 'abcdef'\nf:\n    EventID: 4\ncondition: s or f",
         std::nullopt},
        {"System fields tell nothing", "s:\n    Provider_Name: 'Microsoft'\ncondition: s",
         std::nullopt},
        {"a regex tells nothing", "s:\n    Name|re: 'abcdef'\ncondition: s", std::nullopt},
        {"null tells nothing", "s:\n    Name: null\ncondition: s", std::nullopt},
        {"keywords tell", "s:\n    - 'Invoke-Mimikatz'\ncondition: s", V{"invoke-mimikatz"}},
        {"cased folds", "s:\n    Name|cased: 'ABCDEF'\ncondition: s", V{"abcdef"}},
        {"base64 tells its encoding", "s:\n    Data|base64|contains: 'abc'\ncondition: s",
         V{"ywjj"}},
        {"windash tells each spelling",
         "s:\n    CommandLine|contains|windash: 'x-abc'\ncondition: s", V{"abc", "x-abc", "x/abc"}},
        {"1 of them", "a:\n    Name: 'abcdef'\nb:\n    Name: 'ghijkl'\ncondition: 1 of them",
         V{"abcdef", "ghijkl"}},
        {"all of them", "a:\n    Name: 'abc'\nb:\n    Name: 'ghijkl'\ncondition: all of them",
         V{"ghijkl"}},
    };
    QStringList failures;
    for (const Case& c : cases) {
        const det::LoadResult result = load_text(rule_text(c.detection));
        // A case that does not load is reported as such, since there is no rule whose needles
        // could be compared.
        if (result.rules.size() != 1) {
            failures << QStringLiteral("%1: did not load").arg(c.name);
            continue;
        }
        // Compares presence as well as content, and the needles in their order.
        if (result.rules.front().needles != c.needles) {
            QStringList got;
            // Missing needles are printed like an empty list, as "[]".
            for (const std::string& n : result.rules.front().needles.value_or(V{})) {
                got << QString::fromStdString(n);
            }
            failures << QStringLiteral("%1: [%2]").arg(c.name, got.join(QStringLiteral("|")));
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
    // The set tells needles only when every rule does; per channel, of the rules it meets.
    det::LoadResult two = load_text(rule_text("s:\n    Name: 'abcdef'\ncondition: s"));
    // Adds its rule to the same result, so the set below holds both: one with the needle abcdef,
    // and one on Event ID 4 in the System log, which has none.
    det::load_rule_text(
        rule_text("s:\n    EventID: 4\ncondition: s", "{product: windows, service: system}"),
        "other.yml", two);
    const det::RuleSet set(std::move(two.rules));
    // The rule on the Event ID has no needles, and a list without it would drop its events.
    QVERIFY(!set.needles());
    // The System rule does not meet this channel, so only the first rule's needle remains.
    QCOMPARE(set.channel_needles("security"), std::optional<V>(V{"abcdef"}));
    QVERIFY(!set.channel_needles("System"));
    // Event ID 4 is the one that the rule without needles asks for, so nothing can be told about
    // it.
    QVERIFY(!set.event_needles("System", 4));
    // A list that is present but empty, unlike the one before: for this Event ID there is nothing
    // to search for.
    QCOMPARE(set.event_needles("System", 5), std::optional<V>(V{}));  // no rule meets it
    // The scanner finds needles in any case, across its own prefixes.
    const det::NeedleScanner scanner(V{"abcd", "bcx", "cd", "xyz"});
    // One entry for each needle, in the order given to the scanner. The caller sizes the list and
    // sets it to zero.
    std::vector<std::uint8_t> hits(4, 0);
    // Folded, the text is "zabcd-bcx". It holds abcd, with cd as its tail, and bcx after the
    // hyphen. The attempt at bcx that begins inside abcd breaks off at the d, and must not hide
    // the cd or the later bcx.
    scanner.scan("zABCD-bcX", hits);
    QCOMPARE(hits, (std::vector<std::uint8_t>{1, 1, 1, 0}));
    QVERIFY(scanner.any_in("..XyZ"));
    // The space breaks xyz, and pieces on either side of it must not be joined into a hit.
    QVERIFY(!scanner.any_in("xy z"));
}

// Runs the tests with a core application only, as nothing here needs a display.
QTEST_GUILESS_MAIN(SigmaLoadingTest)
#include "test_sigma_loading.moc"
