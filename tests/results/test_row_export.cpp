// Rows as the command line writes them: CSV lines as the export writes them, JSON lines.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "results/row_export.h"
#include "support/results_fixtures.h"

using namespace ravelstone;
using ravelstone::test::make_row;

class RowExportTest final : public QObject {
    Q_OBJECT
private slots:
    void csvHeaderAndLines_data();
    void csvHeaderAndLines();
    void jsonLineHasTheSevenFields();
    void jsonLineCarriesAnyText();
};

void RowExportTest::csvHeaderAndLines_data() {
    QTest::addColumn<EventRow>("row");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << make_row("2024-03-05 14:07:09", "System", "Error", 7,
                                       "Service Control Manager", "stopped", "SYSTEM")
                           << QByteArray(
                                  "2024-03-05 14:07:09,System,Error,7,SYSTEM,"
                                  "Service Control Manager,stopped\r\n");
    QTest::newRow("comma, quote, line break, empty user")
        << make_row("2024-03-05 14:07:11", "Microsoft-Windows-Sysmon/Operational", "Warning",
                    4294967295LL, "App, Inc.", "Say \"hi\"\r\nnow", "")
        << QByteArray(
               "2024-03-05 14:07:11,Microsoft-Windows-Sysmon/Operational,Warning,"
               "4294967295,,\"App, Inc.\",\"Say \"\"hi\"\"  now\"\r\n");
    QTest::newRow("blanks and non-ASCII stay bare")
        << make_row("2024-03-05 14:07:10", "Application", "Information", 1, "Jürgen", "  東京 🚀  ",
                    "")
        << QByteArray(
               "2024-03-05 14:07:10,Application,Information,1,,J\xc3\xbcrgen,  "
               "\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x9a\x80  \r\n");
}

void RowExportTest::csvHeaderAndLines() {
    QFETCH(EventRow, row);
    QCOMPARE(rows_preamble(RowFormat::Csv),
             QByteArray("Time,Channel,Level,Event ID,User,Provider,Message\r\n"));
    QTEST(row_line(row, RowFormat::Csv), "line");
}

void RowExportTest::jsonLineHasTheSevenFields() {
    QCOMPARE(rows_preamble(RowFormat::Jsonl), QByteArray());
    const QByteArray line = row_line(
        make_row("2024-03-05 04:07:09", "Security", "Information", 4624,
                 "Microsoft-Windows-Security-Auditing", "An account was logged on.", "CORP\\alice"),
        RowFormat::Jsonl);
    QCOMPARE(line, QByteArray(R"({"Time":"2024-03-05T04:07:09","Channel":"Security",)"
                              R"("Level":"Information","EventID":4624,"User":"CORP\\alice",)"
                              R"("Provider":"Microsoft-Windows-Security-Auditing",)"
                              R"("Message":"An account was logged on."})"
                              "\n"));
}

void RowExportTest::jsonLineCarriesAnyText() {
    const EventRow row = make_row("2024-12-31 23:59:59", "Microsoft-Windows-PowerShell/Operational",
                                  "7", 4294967295LL, "PowerShell \"core\"",
                                  "line one\r\nline\ttwo \\ Grüße 東京 🚀\u0001", "");
    const QByteArray line = row_line(row, RowFormat::Jsonl);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    const nlohmann::json parsed = nlohmann::json::parse(line.toStdString());
    QCOMPARE(parsed.size(), std::size_t(7));
    QCOMPARE(parsed["Time"].get<std::string>(), std::string("2024-12-31T23:59:59"));
    QCOMPARE(parsed["Channel"].get<std::string>(), row.Channel.toStdString());
    QCOMPARE(parsed["Level"].get<std::string>(), std::string("7"));
    QVERIFY(parsed["EventID"].is_number_integer());
    QCOMPARE(parsed["EventID"].get<qint64>(), 4294967295LL);
    QCOMPARE(parsed["User"].get<std::string>(), std::string());
    QCOMPARE(parsed["Provider"].get<std::string>(), row.Provider.toStdString());
    QCOMPARE(QString::fromStdString(parsed["Message"].get<std::string>()), row.Message);
}

QTEST_GUILESS_MAIN(RowExportTest)
#include "test_row_export.moc"
