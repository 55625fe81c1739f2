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

#include "platform/event_platform.h"
#include "platform/os/os_services.h"
#include "results/row_export.h"
#include "search/search_options.h"
#include "search/search_pipeline.h"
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
// counting the seconds, rewritten in place, that ends as the window's status line; elsewhere
// only that status line. Nothing for a search quicker than the delay.
class ProgressLine final {
public:
    explicit ProgressLine(bool wanted)
        : _wanted(wanted), _terminal(platform::stderr_is_terminal()) {}

    SearchOutcome wait(std::future<SearchOutcome>& search) {
        if (!_wanted) {
            return search.get();
        }
        const std::chrono::milliseconds delay = progress_delay();
        if (search.wait_for(delay) != std::future_status::ready) {
            _shown = true;
            auto waited = std::chrono::duration_cast<std::chrono::seconds>(delay);
            do {
                if (_terminal) {
                    _rewrite(QStringLiteral("Searching… %1 s").arg(waited.count()));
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

int search(std::shared_ptr<platform::EventPlatform> platform, const SearchOptions& options,
           const ThreadStarter& start_thread) {
    const SearchRequest& request = options.request;
    const SearchSource source = platform_search_source(std::move(platform));
    const std::atomic_bool never_cancelled{false};
    ProgressLine progress(ravelstone::platform::stdout_is_regular_file());
    auto task = std::make_shared<std::packaged_task<SearchOutcome()>>(
        [&] { return run_search_pipeline(request, source, never_cancelled); });
    std::future<SearchOutcome> running = task->get_future();
    // Joined on every way out, after the search has ended: it uses the values above.
    std::jthread worker;

    SearchOutcome outcome;
    try {
        // A thread the system refuses ends the search like a failed one, as in the window.
        if (start_thread) {
            start_thread([task] { (*task)(); });
        } else {
            worker = std::jthread([task] { (*task)(); });
        }
        outcome = progress.wait(running);
    } catch (const std::exception& e) {
        progress.finish(std::nullopt, 0);
        say(QStringLiteral("Search error: %1").arg(QString::fromUtf8(e.what())));
        return kFailed;
    }
    switch (outcome.kind) {
        case SearchOutcome::Kind::InvalidRange:
            progress.finish(std::nullopt, outcome.elapsed_ms);
            say(QStringLiteral("--from/--to: Invalid range. (%1 is not earlier than %2)")
                    .arg(request.frm ? request.frm->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                     : QString(),
                         request.to ? request.to->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                    : QString()));
            return kBadOption;
        case SearchOutcome::Kind::FetchFailed:
            progress.finish(std::nullopt, outcome.elapsed_ms);
            say(QStringLiteral("Error fetching events. %1").arg(outcome.failure));
            return kFailed;
        case SearchOutcome::Kind::BadDataTerm:
            // The window's status line says the same; like any value an option cannot take, it
            // is a bad option.
            progress.finish(std::nullopt, outcome.elapsed_ms);
            say(outcome.failure);
            return kBadOption;
        case SearchOutcome::Kind::Rows:
            break;
    }

    // The window shows these rows in this order too: its table sorts by the time text, newest
    // first and stably, which leaves rows already ordered by time as they are.
    bool written = put(rows_preamble(options.format, options.columns));
    for (qsizetype i = 0; written && i < outcome.rows.size(); ++i) {
        written = put(row_line(outcome.rows.at(i), options.format, options.columns));
    }
    written = written && put(rows_epilogue(options.format));
    written = std::fflush(stdout) == 0 && written && !std::ferror(stdout);
    progress.finish(
        search_status_line(outcome.rows.size(), *request.frm, *request.to, outcome.elapsed_ms),
        outcome.elapsed_ms);
    if (!written) {
        say(QStringLiteral("cannot write the output"));
        return kFailed;
    }
    return 0;
}

}  // namespace

int run_search_cli(int argc, char** argv, PlatformFactory make_platform, StoreFolderFn store_folder,
                   const ThreadStarter& start_thread) {
    // CSV lines end with CR LF exactly as written.
    platform::set_stdout_binary();
    // For the arguments in the system's encoding, and the application's name; no event loop.
    QCoreApplication app(argc, argv);
    const SearchOptionsParse parsed =
        parse_search_options(QCoreApplication::arguments().mid(1), QDateTime::currentDateTime());
    if (!parsed.options) {
        say(parsed.error);
        return kBadOption;
    }
    const SearchOptions& options = *parsed.options;
    if (options.help) {
        put(search_options_help().toUtf8());
        return std::fflush(stdout) == 0 ? 0 : kFailed;
    }

    const std::string default_dir = default_store_dir(argc > 0 ? argv[0] : nullptr);
    const std::string chosen_dir = QFile::encodeName(options.store).toStdString();
    const std::optional<std::string> folder = store_folder(default_dir, chosen_dir);
    if (folder) {
        if (const auto why = unreadable_folder(*folder)) {
            say(QStringLiteral("cannot read the log store %1: %2")
                    .arg(QFile::decodeName(QByteArray::fromStdString(*folder)), *why));
            return kFailed;
        }
    } else if (!options.store.isEmpty()) {
        say(QStringLiteral("--store: this build reads the machine's own event logs"));
        return kBadOption;
    }
    std::shared_ptr<platform::EventPlatform> platform = make_platform(default_dir, chosen_dir);
    if (!platform) {
        say(QStringLiteral("this build has no event-log platform"));
        return kFailed;
    }
    return options.list_channels ? list_channels(*platform)
                                 : search(std::move(platform), options, start_thread);
}

}  // namespace ravelstone
