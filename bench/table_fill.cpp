// Times the results table fill with generated rows, a re-sort of the filled table and a redraw
// of both summary charts, offscreen; then the fill of rows that carry their event's content (as
// the readers give them) against the same rows without. Run by hand:
// bench_table_fill [repetitions]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/event_log_viewer.h"
#include "sources/event_content_xml.h"

using namespace ravelstone;

namespace {

// Rows as a search delivers them: newest first, several per second, mixed channels and levels.
EventRows generate_rows(int count) {
    // The fixed seed repeats the same draws on each run, so timings from two runs compare the same
    // data. The draws for a row do not depend on count: the 1000-row set equals the first 1000
    // rows of the larger ones.
    QRandomGenerator random(20240305);
    const QStringList channels{"Application", "System", "Security"};
    const QStringList levels{"Critical", "Error", "Warning", "Information", "Verbose", "0"};
    const QStringList providers{"Service Control Manager",
                                "Microsoft-Windows-Security-Auditing",
                                "Application Error",
                                "Kernel-Power",
                                "VSS",
                                "Winlogon"};
    QDateTime time = naive_datetime(QDate(2024, 3, 5), QTime(14, 7, 9));
    EventRows rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Time steps back one second for about one row in three and never moves forward, which
        // keeps the list newest first with runs of equal times. 100000 rows span roughly 33000
        // seconds, a little over nine hours.
        if (random.bounded(3) == 0) {
            time = time.addSecs(-1);
        }
        EventRow row;
        row.Time = time;
        row.Channel = channels.at(random.bounded(channels.size()));
        row.Level = levels.at(random.bounded(levels.size()));
        row.EventID = random.bounded(10000);
        row.Provider = providers.at(random.bounded(providers.size()));
        // The second number is padded to eight hex digits, so 255 becomes 000000ff. The line break
        // makes the message a two-line text.
        row.Message =
            QStringLiteral("The operation %1 completed with status 0x%2.\r\nDetails follow.")
                .arg(i)
                .arg(random.bounded(0x7fffffff), 8, 16, QLatin1Char('0'));
        row.User =
            random.bounded(2) == 0 ? QStringLiteral("DOMAIN\\user%1").arg(i % 50) : QString();
        rows.append(row);
    }
    return rows;
}

// A logon event as collected logs hold it, about 1.5 KB of XML.
std::string logon_xml(int i) {
    // Values are spliced in without XML escaping, so anything added here must be free of markup
    // characters such as < and &. The index varies some fields, for example thread IDs from 800 to
    // 896, so the events are not identical.
    std::string xml =
        "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
        "<Provider Name='Microsoft-Windows-Security-Auditing' "
        "Guid='{54849625-5478-4994-a5ba-3e3b0328c30d}'/><EventID>4624</EventID>"
        "<Version>2</Version><Level>0</Level><Task>12544</Task><Opcode>0</Opcode>"
        "<Keywords>0x8020000000000000</Keywords>"
        "<TimeCreated SystemTime='2024-03-05T14:07:09.1234567Z'/><EventRecordID>" +
        std::to_string(100000 + i) +
        "</EventRecordID><Correlation ActivityID='{4d3a8c6e-9f1b-0002-c38d-3a4d1b9fda01}'/>"
        "<Execution ProcessID='716' ThreadID='" +
        std::to_string(800 + i % 97) +
        "'/><Channel>Security</Channel><Computer>FS03.corp.example</Computer><Security/>"
        "</System><EventData>";
    const std::pair<const char*, std::string> data[] = {
        {"SubjectUserSid", "S-1-5-18"},
        {"SubjectUserName", "FS03$"},
        {"SubjectDomainName", "CORP"},
        {"SubjectLogonId", "0x3e7"},
        {"TargetUserSid", "S-1-5-21-3623811015-3361044348-30300820-" + std::to_string(1000 + i)},
        {"TargetUserName", "user" + std::to_string(i % 50)},
        {"TargetDomainName", "CORP"},
        {"TargetLogonId", "0x" + std::to_string(0x8d2f3 + i)},
        {"LogonType", "3"},
        {"LogonProcessName", "NtLmSsp "},
        {"AuthenticationPackageName", "NTLM"},
        {"WorkstationName", "WS" + std::to_string(i % 200)},
        {"LogonGuid", "{00000000-0000-0000-0000-000000000000}"},
        {"TransmittedServices", "-"},
        {"LmPackageName", "NTLM V2"},
        {"KeyLength", "128"},
        {"ProcessId", "0x0"},
        {"ProcessName", "-"},
        {"IpAddress", "10.1." + std::to_string(i % 250) + ".17"},
        {"IpPort", std::to_string(49152 + i % 1000)},
        {"ImpersonationLevel", "%%1833"},
        {"VirtualAccount", "%%1843"},
        {"ElevatedToken", "%%1842"},
    };
    // The leading std::string is needed: name is a plain char pointer, and two of those cannot be
    // joined with +.
    for (const auto& [name, value] : data) {
        xml += std::string("<Data Name='") + name + "'>" + value + "</Data>";
    }
    return xml + "</EventData></Event>";
}

// The same rows, each with its event's content as a reader keeps it.
EventRows with_content(EventRows rows) {
    // The list was passed by value, so the caller's rows stay without content and main can time
    // both sets. Parsing and packing happen here, outside the timed steps.
    for (int i = 0; i < rows.size(); ++i) {
        rows[i].Content = std::make_shared<const platform::EventContent>(
            sources::packed_for_row(sources::content_from_event_xml(logon_xml(i))));
    }
    return rows;
}

template <typename Step>
double best_ms(int repetitions, Step step) {
    // The minimum is kept because other load on the machine can only lengthen a repetition. The
    // huge start value would be returned unchanged for zero repetitions, so callers must pass at
    // least one.
    double best = 1e300;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when QApplication is constructed, so this must come first. A
    // value already set in the environment wins, which lets the bench run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, so "abc", "0" and "-5" each become one repetition;
    // without an argument it is three.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    // Declared before the window, so the folder with the settings file is removed after the window
    // is destroyed.
    QTemporaryDir dir;
    ViewerEnvironment env;
    env.settings_file = dir.filePath(QStringLiteral("settings.json"));
    env.credential_service = QStringLiteral("Ravelstone bench");
    EventLogViewer window(env);
    // The window is the parent and deletes the combo box, hence no delete here.
    auto* channels = new QComboBox(&window);
    channels->addItem(QStringLiteral("All"));
    window.cboChannel = channels;
    window.resize(1200, 700);
    window.show();
    // Handles the first show before any timing starts, so its layout and paint are not charged to
    // the first fill.
    QCoreApplication::processEvents();

    std::printf("best of %d, ms\n", repetitions);
    for (const int count : {1000, 10000, 100000}) {
        const EventRows rows = generate_rows(count);
        // Each step includes the event-loop pass that lays out and paints what it changed.
        const double fill = best_ms(repetitions, [&] {
            // The first repetition meets whatever the table held before, later ones the same rows
            // again; the last step of this loop times a fill that starts from an emptied table.
            window._post_table(rows);
            QCoreApplication::processEvents();
        });
        const double resort = best_ms(repetitions, [&] {
            // Sorting by another column first gives the second sort real work, and ending on
            // column 0 descending starts each repetition from the same order.
            window.table->sortByColumn(2, Qt::AscendingOrder);
            window.table->sortByColumn(0, Qt::DescendingOrder);
            QCoreApplication::processEvents();
        });
        const double charts = best_ms(repetitions, [&] {
            window._plot_graphs(rows);
            QCoreApplication::processEvents();
        });
        const double clear = best_ms(repetitions, [&] {
            window._post_table({});
            window._post_table(rows);
            QCoreApplication::processEvents();
        });
        std::printf(
            "%7d rows: fill %9.1f   two re-sorts %8.1f   charts redraw %7.1f   "
            "empty+refill %9.1f\n",
            count, fill, resort, charts, clear);
    }
    const EventRows plain = generate_rows(1000);
    const EventRows full = with_content(plain);
    // Emptying first gives both row sets the same starting point; the time therefore includes the
    // clearing.
    const auto fill = [&](const EventRows& rows) {
        return best_ms(repetitions, [&] {
            window._post_table({});
            window._post_table(rows);
            QCoreApplication::processEvents();
        });
    };
    const double plain_ms = fill(plain);
    const double full_ms = fill(full);
    std::printf("   1000 rows: fill without content %7.1f   with content %7.1f   ratio %.2fx\n",
                plain_ms, full_ms, full_ms / plain_ms);
    // A ratio of 1.00 means content adds nothing to the fill; 10 ms without and 12 ms with it
    // print 1.20x.
    return 0;
}
