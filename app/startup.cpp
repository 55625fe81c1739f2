/*
 * Takes the viewer from its command line to its exit code. run_program gets a ViewerEnvironment
 * from prepare_program, moves it into the window, runs the event loop and leaves through
 * end_process, also when there is no environment. The longer prepare_program builds on the shorter
 * one, then puts collected logs in place of the platform when some were named. Preparation comes
 * before QApplication exists, so the refusal goes to standard error.
 */
#include "app/startup.h"

#include <QApplication>
#include <QList>
#include <QMetaType>
#include <QPersistentModelIndex>
#include <QVector>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/event_log_viewer.h"
#include "app/event_row.h"
#include "app/trace.h"
#include "insight/ai_insight.h"
#include "settings/settings_store.h"

namespace ravelstone {

namespace {

// Follows the system's link to the running program first. Where that cannot be read, argv0 is made
// absolute against the current directory; with no argv0 either, the path is empty.
std::filesystem::path executable_path(const char* argv0) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !self.empty()) {
        return self;
    }
    if (argv0 == nullptr || *argv0 == '\0') {
        return {};
    }
    self = std::filesystem::absolute(std::filesystem::path(argv0), error);
    return error ? std::filesystem::path(argv0) : self;
}

template <typename T>
MetaTypeRegistration registration(const char* name) {
    // The lambda keeps the pointer, not a copy of the text, so `name` must outlive the
    // registration; string literals do.
    return {QString::fromLatin1(name), [name] { return qRegisterMetaType<T>(name); }};
}

}  // namespace

std::string default_store_dir(const char* argv0) {
    // For /opt/app/viewer this gives /opt/app/demo-logs; an empty executable path leaves the
    // relative "demo-logs".
    return (executable_path(argv0).parent_path() / "demo-logs").string();
}

std::string store_dir_argument(int argc, char** argv) {
    if (argc < 2 || argv[1] == nullptr || argv[1][0] == '\0' || argv[1][0] == '-') {
        return {};
    }
    return argv[1];
}

std::vector<std::string> log_arguments(int argc, char** argv) {
    std::vector<std::string> named;
    // For `a.evtx b.evtx -style fusion c.evtx` this yields the first two: what follows an option
    // may be its value, so reading does not resume.
    for (int i = 1; i < argc && argv[i] != nullptr && argv[i][0] != '\0' && argv[i][0] != '-';
         ++i) {
        named.emplace_back(argv[i]);
    }
    return named;
}

std::vector<MetaTypeRegistration> startup_registrations() {
    return {registration<QVector<int>>("QVector<int>"),
            registration<QList<QPersistentModelIndex>>("QList<QPersistentModelIndex>"),
            registration<Qt::SortOrder>("Qt::SortOrder")};
}

std::optional<QString> run_registrations(const std::vector<MetaTypeRegistration>& steps) {
    for (const MetaTypeRegistration& step : steps) {
        // Exceptions become a text like other failures, so a throwing registration cannot end
        // program start.
        try {
            if (step.run() <= 0) {
                return QStringLiteral("the type %1 could not be registered").arg(step.name);
            }
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("the type %1 could not be registered").arg(step.name);
        }
    }
    return std::nullopt;
}

std::optional<ViewerEnvironment> prepare_program(const char* argv0, PlatformFactory make_platform,
                                                 const std::string& store_dir) {
    auto platform = make_platform(default_store_dir(argv0), store_dir);
    if (!platform) {
        std::fputs("This app requires Windows (win32).\n", stderr);
        std::fflush(stderr);
        return std::nullopt;
    }
    ViewerEnvironment environment;
    environment.platform = std::move(platform);
    environment.env_api_key = qEnvironmentVariable("OPENAI_API_KEY").trimmed();
    environment.settings_file = get_settings_path();
    environment.ai_base_url = ai_base_url_from_environment();
    // A failure is only logged and start goes on, though the steps after the failed one have not
    // run.
    if (const auto failure = run_registrations(startup_registrations())) {
        write_line({QStringLiteral("[WARN] qRegisterMetaType failed:"), *failure});
    }
    // The rows travel between threads; registered apart from the three above so that a failure
    // there cannot skip them.
    qRegisterMetaType<EventRow>();
    qRegisterMetaType<EventRows>();
    return environment;
}

std::optional<ViewerEnvironment> prepare_program(const char* argv0, PlatformFactory make_platform,
                                                 const std::vector<std::string>& named_logs,
                                                 const LogOpeners& openers) {
    if (!openers.open_collected) {
        // Without an opener for collected logs, the first name is passed on as the store folder
        // and further names are ignored.
        return prepare_program(argv0, make_platform,
                               named_logs.empty() ? std::string() : named_logs.front());
    }
    // The build's own platform first: its absence is the refusal, before anything else.
    auto environment = prepare_program(argv0, make_platform);
    if (!environment) {
        return environment;
    }
    // Copied out because the window calls the lambda long after this function, when the object
    // behind the `openers` reference may be gone.
    const auto open_collected = openers.open_collected;
    environment->open_logs = [open_collected](const std::vector<std::string>& paths) {
        return open_collected(paths);
    };
    if (openers.live_logs) {
        environment->open_live_logs = [make_platform] {
            return make_platform(std::string(), std::string());
        };
    }
    if (!named_logs.empty()) {
        // The platform is opened from the paths kept in `logs`, so what the window says is open
        // and what it searches are the same set. It replaces the platform made above.
        environment->logs = choice_of_paths(qt_paths(named_logs));
        environment->platform = open_collected(std_paths(environment->logs.paths));
    }
    return environment;
}

void end_process(int code) {
    // quick_exit need not flush the C streams, so buffered text could be lost without these two
    // calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(code);
}

void run_program(int argc, char** argv, PlatformFactory make_platform, const LogOpeners& openers) {
    // The log names are read before QApplication is built, since it removes the options it knows
    // from argv and would move later arguments forward.
    auto environment = prepare_program(argc > 0 ? argv[0] : nullptr, make_platform,
                                       log_arguments(argc, argv), openers);
    if (!environment) {
        end_process(1);
    }
    // Declared outside the block to outlive it: quick_exit destroys no locals, so the window and
    // the application have to be gone before end_process is called.
    int code = 0;
    {
        QApplication app(argc, argv);
        EventLogViewer window(std::move(*environment));
        window.show();
        code = app.exec();
        // The window goes first, cutting off every worker, while the application still exists.
    }
    end_process(code);
}

}  // namespace ravelstone
