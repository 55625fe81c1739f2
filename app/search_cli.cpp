#include "app/search_cli.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <system_error>
#include <thread>

#include "app/number_text.h"
#include "platform/event_platform.h"
#include "platform/os/os_services.h"
#include "results/row_export.h"
#include "search/search_options.h"
#include "search/search_pipeline.h"
#include "search/search_stream.h"
#include "search/search_text.h"
#include "sources/catalogue.h"

namespace ravelstone {

namespace {

constexpr int kBadOption = 2;
constexpr int kFailed = 1;

void say(const QString& text) {
    const QByteArray line = QStringLiteral("ravelstone-search: %1\n").arg(text).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

bool put(const QByteArray& bytes) {
    return std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) ==
           static_cast<std::size_t>(bytes.size());
}

// The description of why the store's folder cannot be read, or nothing when it can. The store
// itself takes a missing folder for an empty machine; asked for by name, it is an error here.
std::optional<QString> unreadable_folder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error || !fs::exists(status)) {
        return QStringLiteral("no such folder");
    }
    if (!fs::is_directory(status)) {
        return QStringLiteral("not a folder");
    }
    fs::directory_iterator listing(folder, error);
    if (error) {
        return QString::fromStdString(error.message());
    }
    return std::nullopt;
}

// Milliseconds a search runs before the progress line appears. The environment may lower it,
// so that tests can see the line without a slow search.
std::chrono::milliseconds progress_delay() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("RAVELSTONE_SEARCH_PROGRESS_MS", &ok);
    return std::chrono::milliseconds(ok && ms >= 0 ? ms : 1000);
}

// The progress of a search whose rows go to a file, on standard error: on a terminal a line
// counting the seconds and the rows written, rewritten in place, that ends as the window's
// status line; elsewhere only that status line. Nothing for a search quicker than the delay.
class ProgressLine final {
public:
    explicit ProgressLine(bool wanted)
        : _wanted(wanted), _terminal(platform::stderr_is_terminal()) {}

    template <typename Outcome>
    Outcome wait(std::future<Outcome>& search, const std::atomic<qint64>& rows) {
        if (!_wanted) {
            return search.get();
        }
        const std::chrono::milliseconds delay = progress_delay();
        if (search.wait_for(delay) != std::future_status::ready) {
            _shown = true;
            auto waited = std::chrono::duration_cast<std::chrono::seconds>(delay);
            do {
                if (_terminal) {
                    _rewrite(QStringLiteral("Searching… %1 s \u2022 %2 rows")
                                 .arg(waited.count())
                                 .arg(group_thousands(rows.load())));
                }
                ++waited;
            } while (search.wait_for(std::chrono::seconds(1)) != std::future_status::ready);
        }
        return search.get();
    }

    // Ends the line: with the status line after rows, with nothing before an error message.
    void finish(const std::optional<QString>& status, qint64 elapsed_ms) {
        if (!_wanted || (!_shown && elapsed_ms < progress_delay().count())) {
            return;
        }
        if (status) {
            _rewrite(*status);
        }
        if (status || _written > 0) {
            std::fputs("\n", stderr);
        }
        std::fflush(stderr);
    }

private:
    void _rewrite(const QString& text) {
        QString line = text;
        if (_terminal) {
            // Blanks wipe what a longer previous text left behind.
            line = u'\r' + text.leftJustified(_written);
            _written = static_cast<int>(text.size());
        }
        std::fputs(line.toUtf8().constData(), stderr);
        std::fflush(stderr);
    }

    const bool _wanted;
    const bool _terminal;
    bool _shown = false;
    int _written = 0;
};

int list_channels(platform::EventPlatform& platform) {
    for (const QString& path : sources::get_advanced_providers(platform)) {
        if (!put(path.toUtf8() + '\n')) {
            break;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        say(QStringLiteral("cannot write the output"));
        return kFailed;
    }
    return 0;
}

// Set by Ctrl-C; the search stops at its next row.
std::atomic_bool interrupted{false};

constexpr int kInterrupted = 130;  // as shells report a program ended by SIGINT

// Writes each row as soon as the search hands it on, whole and flushed, so that a reader at the
// other end of a pipe has it at once and an interrupted search leaves no half line.
class RowWriter final {
public:
    explicit RowWriter(const SearchOptions& options) : _options(options) {}

    bool take(const EventRow& row) {
        _ok = _ok && put(row_line(row, _options.format, _options.columns, _options.request.zone)) &&
              std::fflush(stdout) == 0;
        rows.fetch_add(_ok ? 1 : 0, std::memory_order_relaxed);
        return _ok;
    }
    bool begin() {
        _ok = put(rows_preamble(_options.format, _options.columns)) && std::fflush(stdout) == 0;
        return _ok;
    }
    bool end() {
        _ok = _ok && put(rows_epilogue(_options.format));
        _ok = std::fflush(stdout) == 0 && _ok && !std::ferror(stdout);
        return _ok;
    }

    std::atomic<qint64> rows{0};  // written so far, read by the progress line

private:
    const SearchOptions& _options;
    bool _ok = true;
};

int search(std::shared_ptr<platform::EventPlatform> platform, const SearchOptions& options,
           const ThreadStarter& start_thread) {
    const SearchRequest& request = options.request;
    // What nothing is read for is told before anything is written.
    if (!valid_range(request)) {
        say(QStringLiteral("--from/--to: Invalid range. (%1 is not earlier than %2)")
                .arg(request.frm ? request.frm->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                 : QString(),
                     request.to ? request.to->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                : QString()));
        return kBadOption;
    }
    if (!request.data_error.isEmpty()) {
        // The window's status line says the same; like any value an option cannot take, it is
        // a bad option.
        say(request.data_error);
        return kBadOption;
    }

    RowWriter writer(options);
    platform::catch_interrupt(&interrupted);
    ProgressLine progress(ravelstone::platform::stdout_is_regular_file());
    // The worker writes everything but the end, so that nothing is written without a search.
    auto task = std::make_shared<std::packaged_task<StreamOutcome()>>([&] {
        if (!writer.begin()) {
            StreamOutcome refused;
            refused.sink_stopped = true;
            return refused;
        }
        // Each row is written at once and dropped: its content is not packed for keeping.
        return stream_search(
            request, platform.get(), interrupted,
            [&writer](EventRow&& row) { return writer.take(row); }, RowContent::AsRead);
    });
    std::future<StreamOutcome> running = task->get_future();
    // Joined on every way out, after the search has ended: it uses the values above.
    std::jthread worker;

    StreamOutcome outcome;
    try {
        // A thread the system refuses ends the search like a failed one, as in the window.
        if (start_thread) {
            start_thread([task] { (*task)(); });
        } else {
            worker = std::jthread([task] { (*task)(); });
        }
        outcome = progress.wait(running, writer.rows);
    } catch (const std::exception& e) {
        progress.finish(std::nullopt, 0);
        say(QStringLiteral("Search error: %1").arg(QString::fromUtf8(e.what())));
        return kFailed;
    }
    const bool written = writer.end();
    if (outcome.kind == SearchOutcome::Kind::FetchFailed) {
        progress.finish(std::nullopt, outcome.elapsed_ms);
        say(QStringLiteral("Error fetching events. %1").arg(outcome.failure));
        return kFailed;
    }
    if (outcome.cancelled) {
        progress.finish(std::nullopt, outcome.elapsed_ms);
        return kInterrupted;
    }
    progress.finish(search_status_line(outcome.rows, *request.frm, *request.to, outcome.elapsed_ms,
                                       request.zone),
                    outcome.elapsed_ms);
    if (!options.quiet) {
        for (const QString& failure : outcome.channel_failures) {
            say(QStringLiteral("channel skipped: %1").arg(failure));
        }
        for (const QString& warning : outcome.read_warnings) {
            say(QStringLiteral("log file stopped: %1").arg(warning));
        }
        for (const QString& skipped : outcome.skipped_records) {
            say(skipped);
        }
        if (outcome.unnamed_levels_left_out > 0) {
            say(QStringLiteral("%1 events left out: their level has no name (--levels \"\" keeps "
                               "them)")
                    .arg(outcome.unnamed_levels_left_out));
        }
    }
    if (!written || outcome.sink_stopped) {
        say(QStringLiteral("cannot write the output"));
        return kFailed;
    }
    return 0;
}

// The paths of the --store options in the system's encoding.
std::vector<std::string> store_paths(const QStringList& stores) {
    std::vector<std::string> paths;
    for (const QString& store : stores) {
        paths.push_back(QFile::encodeName(store).toStdString());
    }
    return paths;
}

// Why collected logs cannot be searched, as the platform's overview tells it; nothing when they
// can. Damaged files are named on standard error unless `quiet`.
std::optional<QString> refused_logs(const platform::LogsOverview& overview, bool quiet) {
    const auto text = [](const std::string& s) {
        return QFile::decodeName(QByteArray::fromStdString(s));
    };
    switch (overview.state) {
        case platform::LogsOverview::State::Missing:
        case platform::LogsOverview::State::Unreadable:
            return QStringLiteral("cannot read the logs: %1").arg(text(overview.error));
        case platform::LogsOverview::State::NoLogs: {
            QStringList paths;
            for (const std::string& path : overview.paths) {
                paths.append(text(path));
            }
            return QStringLiteral("no event log in %1").arg(paths.join(QStringLiteral(", ")));
        }
        case platform::LogsOverview::State::Ready:
            break;
    }
    if (!quiet) {
        for (const platform::DamagedLog& damaged : overview.damaged) {
            say(QStringLiteral("%1: %2").arg(text(damaged.file), text(damaged.what)));
        }
    }
    return std::nullopt;
}

// The same checks for a platform that gives no overview: the paths exist and can be listed, and
// the logs hold at least one channel.
std::optional<QString> refused_without_overview(platform::EventPlatform& platform,
                                                const std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        const QString name = QFile::decodeName(QByteArray::fromStdString(path));
        if (error || !fs::exists(status)) {
            return QStringLiteral("cannot read the logs: %1: no such file or folder").arg(name);
        }
        if (fs::is_directory(status)) {
            if (const auto why = unreadable_folder(path)) {
                return QStringLiteral("cannot read the logs: %1: %2").arg(name, *why);
            }
        }
    }
    platform::OpenEnumResult channels = platform.open_channel_enum();
    if (!channels.channels || channels.channels->next().outcome != platform::EnumOutcome::Path) {
        QStringList names;
        for (const std::string& path : paths) {
            names.append(QFile::decodeName(QByteArray::fromStdString(path)));
        }
        return QStringLiteral("no event log in %1").arg(names.join(QStringLiteral(", ")));
    }
    return std::nullopt;
}

// The clock the range presets count from on collected logs: the second of their newest event,
// rounded up so that the event itself lies in the range, on the local clock.
QDateTime logs_clock(std::int64_t newest_ms) {
    const std::int64_t seconds = newest_ms / 1000 + (newest_ms % 1000 > 0 ? 1 : 0);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

}  // namespace

int run_search_cli(int argc, char** argv, PlatformFactory make_platform, StoreFolderFn store_folder,
                   const ThreadStarter& start_thread) {
    // CSV lines end with CR LF exactly as written.
    platform::set_stdout_binary();
    // For the arguments in the system's encoding, and the application's name; no event loop.
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    SearchOptionsParse parsed = parse_search_options(arguments, QDateTime::currentDateTime());
    if (!parsed.options) {
        say(parsed.error);
        return kBadOption;
    }
    if (parsed.options->help) {
        put(search_options_help().toUtf8());
        return std::fflush(stdout) == 0 ? 0 : kFailed;
    }

    std::shared_ptr<platform::EventPlatform> platform;
    std::vector<std::string> collected = store_paths(parsed.options->stores);
    if (!collected.empty()) {
        platform = platform::open_collected_logs(collected);
    } else {
        const std::string default_dir = default_store_dir(argc > 0 ? argv[0] : nullptr);
        if (const std::optional<std::string> folder = store_folder(default_dir, std::string())) {
            if (const auto why = unreadable_folder(*folder)) {
                say(QStringLiteral("cannot read the log store %1: %2")
                        .arg(QFile::decodeName(QByteArray::fromStdString(*folder)), *why));
                return kFailed;
            }
            collected.push_back(*folder);
        }
        platform = make_platform(default_dir, std::string());
    }
    if (!platform) {
        say(QStringLiteral("this build has no event-log platform"));
        return kFailed;
    }
    const std::optional<platform::LogsOverview> overview = platform->logs_overview();
    const std::optional<QString> refused = overview ? refused_logs(*overview, parsed.options->quiet)
                                           : collected.empty()
                                               ? std::nullopt
                                               : refused_without_overview(*platform, collected);
    if (refused) {
        say(*refused);
        return kFailed;
    }
    // Collected logs keep their own time: "now" is their newest event, unless --now says.
    if (!parsed.options->now && overview && overview->newest_ms) {
        parsed = parse_search_options(arguments, logs_clock(*overview->newest_ms));
    }
    const SearchOptions& options = *parsed.options;
    return options.list_channels ? list_channels(*platform)
                                 : search(std::move(platform), options, start_thread);
}

}  // namespace ravelstone
