#include <QApplication>

#include <cstdio>

#include "app/event_log_viewer.h"
#include "platform/event_platform.h"

int main(int argc, char* argv[]) {
    auto platform = ravelstone::platform::make_event_platform("demo-logs");
    if (!platform) {
        std::fputs("This app requires Windows (win32).\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    ravelstone::ViewerEnvironment environment;
    environment.platform = platform;
    ravelstone::EventLogViewer window(std::move(environment));
    window.show();
    return app.exec();
}
