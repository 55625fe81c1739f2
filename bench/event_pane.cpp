// Times showing one event of about 4 KB in the event pane (field lines, XML layout, widget
// items), offscreen. Run by hand: bench_event_pane [repetitions]
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "results/event_field_list.h"
#include "results/event_view.h"
#include "sources/event_content_xml.h"

using namespace ravelstone;

namespace {

// An event as a channel renders it, its data filling it to about `bytes`.
std::string event_xml(std::size_t bytes) {
    // The System part is fixed, so only the number of data items grows with `bytes`.
    std::string xml =
        "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
        "<Provider Name='Microsoft-Windows-Sysmon' Guid='{5770385f-c22a-43e0-bf4c-06f5698ffbd9}'/>"
        "<EventID>1</EventID><Version>5</Version><Level>4</Level><Task>1</Task><Opcode>0</Opcode>"
        "<Keywords>0x8000000000000000</Keywords><TimeCreated "
        "SystemTime='2024-03-05T13:07:09.1234567Z'/><EventRecordID>4242</EventRecordID>"
        "<Correlation/><Execution ProcessID='3048' ThreadID='4016'/>"
        "<Channel>Microsoft-Windows-Sysmon/Operational</Channel><Computer>WS01</Computer>"
        "<Security UserID='S-1-5-18'/></System><EventData>";
    // The size is tested before each item, so the text ends up past `bytes` by less than one item
    // plus the closing tags. The index makes names and values differ: item 2 is Field2 with
    // value-15838.dll.
    for (int i = 0; xml.size() < bytes; ++i) {
        xml += "<Data Name='Field" + std::to_string(i) + "'>C:\\Windows\\System32\\value-" +
               std::to_string(i * 7919) + ".dll</Data>";
    }
    return xml + "</EventData></Event>";
}

}  // namespace

// Measures four ways of handling the same event, each as the average over `repetitions` passes,
// 200 unless given.
int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin while being built;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 200;

    EventRow row;
    row.Time = naive_datetime(QDate(2024, 3, 5), QTime(13, 7, 9));
    row.Channel = QStringLiteral("Microsoft-Windows-Sysmon/Operational");
    row.Level = QStringLiteral("Information");
    row.EventID = 1;
    row.Provider = QStringLiteral("Microsoft-Windows-Sysmon");
    const std::string xml = event_xml(4096);
    // As a result row holds it: the XML packed, the data read back from it.
    row.Content = std::make_shared<const platform::EventContent>(
        sources::packed_for_row(sources::content_from_event_xml(xml)));

    // Shown and painted once before any clock starts, so the cost of the first layout is not
    // counted in the averages.
    EventView view;
    view.resize(360, 500);
    view.show();
    QApplication::processEvents();

    // The text work alone, without a widget: both results are dropped. Comparing it with the later
    // figures shows how much the widgets add.
    auto start = bench::Clock::now();
    for (int i = 0; i < repetitions; ++i) {
        (void)event_field_list(row);
        (void)indented_xml(sources::event_xml(*row.Content));
    }
    const double texts_ms = bench::ms_since(start) / repetitions;

    start = bench::Clock::now();
    for (int i = 0; i < repetitions; ++i) {
        view.show_event(row);
        QApplication::processEvents();  // the repaint belongs to showing
    }
    const double show_ms = bench::ms_since(start) / repetitions;

    // No events are processed in this loop, so repaints stay pending; the gap to the painted
    // figure above is roughly what painting costs.
    start = bench::Clock::now();
    for (int i = 0; i < repetitions; ++i) {
        view.show_event(row);
    }
    const double build_ms = bench::ms_since(start) / repetitions;
    // The tab is switched before the clock starts, so the loop times showing events with the XML
    // in front; a repaint the switch leaves pending falls into the first pass.
    view.setCurrentIndex(1);
    start = bench::Clock::now();
    for (int i = 0; i < repetitions; ++i) {
        view.show_event(row);
        QApplication::processEvents();
    }
    const double xml_ms = bench::ms_since(start) / repetitions;

    std::printf("event of %zu bytes, %zu data items\n", xml.size(),
                sources::event_data(*row.Content).size());
    std::printf("field lines + XML layout: %.3f ms\n", texts_ms);
    std::printf("show in the pane, painted: %.3f ms\n", show_ms);
    std::printf("show in the pane, not painted: %.3f ms\n", build_ms);
    std::printf("show with the XML tab in front, painted: %.3f ms\n", xml_ms);
    return 0;
}
