// ravelstone-search when the system refuses it a worker thread: the search fails like any other
// (exit 1, the error on standard error) instead of ending the process. The program is run in
// this process, which therefore makes no application object of its own.
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "app/search_cli.h"
#include "platform/event_platform.h"
#include "support/event_xml.h"
#include "support/stdout_capture.h"

using namespace ravelstone;
using test_support::StdoutCapture;

class SearchCliRefusedThreadTest final : public QObject {
    Q_OBJECT
private slots:
    void refusedThreadIsASearchError();
};

void SearchCliRefusedThreadTest::refusedThreadIsASearchError() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(test::write_log(dir.path(), "System", {test::EventXml()}));
    std::vector<std::string> arguments{
        "ravelstone-search", "--store", dir.path().toStdString(), "--from",
        "2024-03-05 00:00",  "--to",    "2024-03-06 00:00"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());
    const ThreadStarter refuse = [](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread refused");
    };

    StdoutCapture out(1);
    StdoutCapture err(2);
    const int code = run_search_cli(argc, argv.data(), &platform::make_event_platform,
                                    &platform::event_store_folder, refuse);
    const QByteArray error = err.finish();
    QCOMPARE(out.finish(), QByteArray());
    QCOMPARE(code, 1);
    QVERIFY2(error.startsWith("ravelstone-search: Search error: thread refused"),
             error.constData());
    QCOMPARE(error.count('\n'), 1);
}

QTEST_APPLESS_MAIN(SearchCliRefusedThreadTest)
#include "test_search_cli_refused_thread.moc"
