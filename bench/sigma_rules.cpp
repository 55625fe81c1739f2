// The rule engine on its own, before it runs inside the search.
//   bench_sigma_rules FOLDER [--rules DIR] [--hosts N] [--events-per-file N]
//
// Loads every rule under DIR (default: the shared Windows rules beside the source tree) and
// builds the rule set, on one thread, two and the default number, the better of three runs
// each, against the goal of one second. Then reads
// every event of a generated triage collection rich in Sysmon events (FOLDER/sigma-triage,
// generated once: N hosts, default 4, seed 1) through the offline store, and matches all the
// rules over them: with the logsource grouping and needles, with the grouping alone, and the
// needle scan alone (what a record scan would test before building anything), each the better
// of three runs on one core. Prints events per second, MB of event XML per second, the hits,
// and how many events the rule set's needles let through.
#include <QDateTime>
#include <QString>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "detection/content_event.h"
#include "detection/rule_loader.h"
#include "detection/rule_set.h"
#include "platform/event_platform.h"
#include "search/search_text.h"
#include "sources/classic_reader.h"
#include "sources/data_filter.h"
#include "sources/event_content_xml.h"
#include "sources/event_id_filter.h"

namespace det = ravelstone::detection;
using ravelstone::bench::Clock;
using ravelstone::bench::ms_since;

namespace {

struct Event {
    ravelstone::platform::EventContent content;
    std::string channel;
    std::string provider;
    std::uint32_t id = 0;
    std::int64_t level = 0;
    std::size_t xml_bytes = 0;
};

bool generate(const std::string& tool, const std::string& folder, int hosts, int per_file) {
    if (std::filesystem::exists(folder)) {
        return true;
    }
    std::printf("generating %d hosts into %s ...\n", hosts, folder.c_str());
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const std::string h = std::to_string(hosts);
        const std::string p = std::to_string(per_file);
        execl(tool.c_str(), tool.c_str(), "--out", folder.c_str(), "--hosts", h.c_str(),
              "--events-per-file", p.c_str(), "--seed", "1", static_cast<char*>(nullptr));
        std::perror(tool.c_str());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The channels of the collection, from its file names ("%4" stands for "/").
std::vector<std::string> channels_of(const std::string& folder) {
    std::vector<std::string> channels;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".evtx") {
            continue;
        }
        std::string name = entry.path().stem().string();
        for (std::size_t at; (at = name.find("%4")) != std::string::npos;) {
            name.replace(at, 2, "/");
        }
        if (std::find(channels.begin(), channels.end(), name) == channels.end()) {
            channels.push_back(name);
        }
    }
    return channels;
}

std::vector<Event> read_events(const std::string& folder) {
    const auto store = ravelstone::platform::open_collected_logs({folder});
    const std::atomic_bool not_cancelled{false};
    const auto ids = ravelstone::parse_event_id_filter(QString());
    const auto data = ravelstone::sources::parse_data_filter(QString());
    const QDateTime from(QDate(1980, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2100, 1, 1), QTime(0, 0));
    std::vector<Event> events;
    for (const std::string& channel : channels_of(folder)) {
        const auto rows = ravelstone::sources::fetch_events(
            *store, ravelstone::qdatetime_to_datetime(from), ravelstone::qdatetime_to_datetime(to),
            QString::fromStdString("Advanced: " + channel), std::nullopt, 50'000'000, {},
            ids.filter, not_cancelled, *data.filter);
        for (const auto& row : rows) {
            if (!row.Content) {
                continue;
            }
            Event event;
            event.content = *row.Content;
            event.content.data = ravelstone::sources::event_data(*row.Content);
            event.xml_bytes = ravelstone::sources::event_xml(*row.Content).size();
            event.content.packed_xml.clear();
            event.channel = channel;
            event.provider = row.Provider.toStdString();
            event.id = std::uint32_t(row.EventID);
            event.level = row.Level == QLatin1String("Information") ? 4 : 0;
            events.push_back(std::move(event));
        }
    }
    return events;
}

template <typename F>
double best_of_three(F&& run) {
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        const auto start = Clock::now();
        run();
        best = std::min(best, ms_since(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bench_sigma_rules FOLDER [--rules DIR] [--hosts N] "
                     "[--events-per-file N]\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::string rules_dir = std::string(RAVELSTONE_SOURCE_DIR) + "/../shared/sigma/rules/windows";
    int hosts = 4;
    int per_file = 2000;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rules") == 0) {
            rules_dir = argv[i + 1];
        } else if (std::strcmp(argv[i], "--hosts") == 0) {
            hosts = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--events-per-file") == 0) {
            per_file = std::atoi(argv[i + 1]);
        }
    }

    std::size_t loaded_count = 0;
    std::size_t refused_count = 0;
    det::RuleSet set({});
    for (const std::size_t threads :
         {std::size_t(1), std::size_t(2), det::LoadLimits{}.max_threads}) {
        det::LoadLimits limits;
        limits.max_threads = threads;
        const double load_ms = best_of_three([&] {
            det::LoadResult loaded = det::load_rules({rules_dir}, limits);
            loaded_count = loaded.rules.size();
            refused_count = loaded.refused.size();
            set = det::RuleSet(std::move(loaded.rules));
        });
        std::printf(
            "load on %zu thread(s): %zu rules loaded, %zu refused, %.0f ms with the rule "
            "set built (goal 1000 ms, ratio %.2f)\n",
            threads, loaded_count, refused_count, load_ms, load_ms / 1000.0);
    }

    const std::string store = folder + "/sigma-triage";
    if (!generate(ravelstone::bench::demo_tool_beside(argv[0]), store, hosts, per_file)) {
        std::fprintf(stderr, "cannot generate %s\n", store.c_str());
        return 1;
    }
    const std::vector<Event> events = read_events(store);
    std::size_t xml_bytes = 0;
    std::size_t sysmon = 0;
    for (const Event& e : events) {
        xml_bytes += e.xml_bytes;
        sysmon += e.channel == "Microsoft-Windows-Sysmon/Operational";
    }
    std::size_t log_bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store)) {
        if (entry.is_regular_file()) {
            log_bytes += std::size_t(entry.file_size());
        }
    }
    std::printf("events: %zu (%zu Sysmon), %.1f MB of logs, %.1f MB of event XML\n", events.size(),
                sysmon, double(log_bytes) / 1e6, double(xml_bytes) / 1e6);

    det::MatchScratch scratch = set.make_scratch();
    std::vector<std::uint32_t> hits;
    std::size_t hit_count = 0;
    const auto match_all = [&](bool needles) {
        hit_count = 0;
        for (const Event& e : events) {
            const det::ContentEvent view(e.content,
                                         det::RowFields{e.id, e.channel, e.provider, e.level});
            set.match(view, scratch, hits, needles);
            hit_count += hits.size();
        }
    };
    const auto report = [&](const char* what, double ms) {
        std::printf(
            "%s: %.0f ms, %.0f events/s, %.1f MB/s of logs, %.1f MB/s of event XML, "
            "%zu hits\n",
            what, ms, double(events.size()) / (ms / 1000.0),
            double(log_bytes) / 1e6 / (ms / 1000.0), double(xml_bytes) / 1e6 / (ms / 1000.0),
            hit_count);
    };
    report("match, grouped and needles", best_of_three([&] { match_all(true); }));
    report("match, grouped only", best_of_three([&] { match_all(false); }));

    // What a record scan would test first: does any data text hold one of the needles of the
    // rules an event of its channel and Event ID can meet (or is there none to tell)?
    struct Kind {
        std::string channel;
        std::uint32_t id;
        std::optional<std::vector<std::string>> needles;
        std::unique_ptr<det::NeedleScanner> scanner;
        std::size_t events = 0;
    };
    std::vector<Kind> kinds;
    std::size_t passed = 0;
    const double scan_ms = best_of_three([&] {
        passed = 0;
        kinds.clear();
        for (const Event& e : events) {
            std::size_t k = 0;
            while (k < kinds.size() && (kinds[k].id != e.id || kinds[k].channel != e.channel)) {
                ++k;
            }
            if (k == kinds.size()) {
                Kind kind{e.channel, e.id, set.event_needles(e.channel, e.id), nullptr, 0};
                kind.scanner = std::make_unique<det::NeedleScanner>(
                    kind.needles.value_or(std::vector<std::string>{}));
                kinds.push_back(std::move(kind));
            }
            ++kinds[k].events;
            if (!kinds[k].needles) {
                ++passed;
                continue;
            }
            for (const auto& item : e.content.data) {
                if (kinds[k].scanner->any_in(item.value)) {
                    ++passed;
                    break;
                }
            }
        }
    });
    std::printf("needle scan: %.0f ms, %.1f MB/s of event XML; %zu of %zu events pass (%.1f%%)\n",
                scan_ms, double(xml_bytes) / 1e6 / (scan_ms / 1000.0), passed, events.size(),
                100.0 * double(passed) / double(std::max<std::size_t>(events.size(), 1)));
    std::size_t told = 0;
    for (const Kind& kind : kinds) {
        told += kind.needles ? kind.events : 0;
    }
    std::printf("  events of a channel and Event ID with needles to tell: %zu of %zu (%zu kinds)\n",
                told, events.size(), kinds.size());
    return 0;
}
