// Times the results table fill with generated rows, a re-sort of the filled table and a redraw
// of both summary charts, offscreen. Run by hand: bench_table_fill [repetitions]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/event_log_viewer.h"

using namespace ravelstone;

namespace {

// Rows as a search delivers them: newest first, several per second, mixed channels and levels.
EventRows generate_rows(int count) {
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
        if (random.bounded(3) == 0) {
            time = time.addSecs(-1);
        }
        EventRow row;
        row.Time = time;
        row.Channel = channels.at(random.bounded(channels.size()));
        row.Level = levels.at(random.bounded(levels.size()));
        row.EventID = random.bounded(10000);
        row.Provider = providers.at(random.bounded(providers.size()));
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

template <typename Step>
double best_ms(int repetitions, Step step) {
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir dir;
    ViewerEnvironment env;
    env.settings_file = dir.filePath(QStringLiteral("settings.json"));
    env.credential_service = QStringLiteral("Ravelstone bench");
    EventLogViewer window(env);
    auto* channels = new QComboBox(&window);
    channels->addItem(QStringLiteral("All"));
    window.cboChannel = channels;
    window.resize(1200, 700);
    window.show();
    QCoreApplication::processEvents();

    std::printf("best of %d, ms\n", repetitions);
    for (const int count : {1000, 10000, 100000}) {
        const EventRows rows = generate_rows(count);
        // Each step includes the event-loop pass that lays out and paints what it changed.
        const double fill = best_ms(repetitions, [&] {
            window._post_table(rows);
            QCoreApplication::processEvents();
        });
        const double resort = best_ms(repetitions, [&] {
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
    return 0;
}
