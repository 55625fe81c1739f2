// ravelstone-screenshot OUT.png: builds the window exactly as the program does, on the log store
// named by RAVELSTONE_LOG_STORE, lets the start-up run until its second search has reported, and
// saves a picture of the window.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <cstdio>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "app/startup.h"
#include "platform/event_platform.h"

namespace {

constexpr qint64 kMinimumRunMs = 300;
constexpr qint64 kGiveUpMs = 60000;

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: ravelstone-screenshot OUT.png\n", stderr);
        return 2;
    }
    auto environment =
        ravelstone::prepare_program(argv[0], &ravelstone::platform::make_event_platform);
    if (!environment) {
        ravelstone::end_process(1);
    }
    int code = 0;
    {
        QApplication app(argc, argv);
        const QString out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
        QElapsedTimer clock;
        clock.start();
        ravelstone::EventLogViewer window(std::move(*environment));
        // The start-up's second search is the one the search debouncer starts; once it has
        // started, the first one's reports can no longer reach the window.
        bool second_started = false;
        QObject::connect(window._debounce_search, &ravelstone::Debouncer::trigger, &window,
                         [&second_started] { second_started = true; });
        window.show();

        const auto settled = [&] {
            return second_started && clock.elapsed() >= kMinimumRunMs &&
                   window.status_prog->isHidden() && window.btnSearch->isEnabled();
        };
        while (!settled() && clock.elapsed() < kGiveUpMs) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        if (!settled()) {
            std::fputs("ravelstone-screenshot: the start-up searches did not finish in time\n",
                       stderr);
            code = 1;
        } else if (!window.grab().save(out, "PNG")) {
            std::fprintf(stderr, "ravelstone-screenshot: cannot write %s\n", qPrintable(out));
            code = 1;
        } else {
            std::printf("%s\n", qPrintable(out));
        }
    }
    ravelstone::end_process(code);
}
