// Memory a result row holds with and without what its event says (System fields, data, XML),
// on the shared Security and Sysmon samples, through both readers; then the time a row with its
// content costs through the classic reader and through the channel reader, side by side on the
// same log in the same run (best of several searches, with and without a data term):
//   bench_row_content [SAMPLES_FOLDER]
#include <QCoreApplication>
#include <QSet>

#include <atomic>
#include <cstdio>
#include <string>

#include "app/event_row.h"
#include "bench/bench_support.h"
#include "platform/event_platform.h"
#include "sources/classic_reader.h"
#include "sources/data_filter.h"

namespace {

using ravelstone::EventRow;
using ravelstone::EventRows;

std::size_t text_bytes(const QString& text) {
    return static_cast<std::size_t>(text.capacity()) * sizeof(QChar);
}

// Heap and inline bytes of the seven fields, as a row held them before it carried content.
std::size_t plain_bytes(const EventRow& row) {
    return sizeof(EventRow) + text_bytes(row.Channel) + text_bytes(row.Level) +
           text_bytes(row.Provider) + text_bytes(row.Message) + text_bytes(row.User);
}

std::size_t content_bytes(const EventRow& row) {
    if (!row.Content) {
        return 0;
    }
    const auto& c = *row.Content;
    // The shared block's control block and the content, then every string's heap part beyond
    // the short-string buffer.
    std::size_t bytes = sizeof(c) + 16;
    const auto heap = [](const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; };
    bytes += heap(c.computer) + heap(c.user_sid) + heap(c.activity_id) + heap(c.file) +
             heap(c.xml) + heap(c.packed_xml);
    bytes += c.data.capacity() * sizeof(ravelstone::platform::DataItem);
    for (const auto& item : c.data) {
        bytes += heap(item.name) + heap(item.value);
    }
    return bytes;
}

EventRows search(ravelstone::platform::EventPlatform& platform, const QString& channel,
                 const QString& data = {}) {
    const std::atomic_bool cancelled{false};
    const QDateTime from(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    const auto terms = ravelstone::sources::parse_data_filter(data);
    return ravelstone::sources::fetch_events(
        platform, from, to, channel, std::nullopt, 1000000, {}, std::nullopt, cancelled,
        terms.filter.value_or(ravelstone::sources::DataFilter()));
}

// The best of `runs` searches, in milliseconds, and the rows the last gave.
double best_ms(ravelstone::platform::EventPlatform& platform, const QString& channel,
               const QString& data, int runs, qsizetype& rows) {
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        const auto start = ravelstone::bench::Clock::now();
        rows = search(platform, channel, data).size();
        const double ms = ravelstone::bench::ms_since(start);
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// The classic log and its channel read side by side: what one row with its content costs.
void time_readers(ravelstone::platform::EventPlatform& platform, const QString& log,
                  const QString& data) {
    constexpr int kRuns = 7;
    qsizetype classic_rows = 0;
    qsizetype channel_rows = 0;
    // One search first, so that both readers find the files indexed.
    search(platform, log, data);
    const double classic = best_ms(platform, log, data, kRuns, classic_rows);
    const double channel =
        best_ms(platform, QStringLiteral("Advanced: ") + log, data, kRuns, channel_rows);
    const auto per_row = [](double ms, qsizetype rows) {
        return rows > 0 ? 1000.0 * ms / static_cast<double>(rows) : 0.0;
    };
    std::printf(
        "%-9s data %-22s classic %6lld rows %7.1f ms (%5.1f us/row), channel %6lld rows %7.1f "
        "ms (%5.1f us/row): classic/channel %.2f\n",
        qPrintable(log), data.isEmpty() ? "(none)" : qPrintable(data),
        static_cast<long long>(classic_rows), classic, per_row(classic, classic_rows),
        static_cast<long long>(channel_rows), channel, per_row(channel, channel_rows),
        channel > 0 ? classic / channel : 0.0);
}

void measure(ravelstone::platform::EventPlatform& platform, const QString& channel) {
    const EventRows rows = search(platform, channel);
    std::size_t plain = 0;
    std::size_t content = 0;
    std::size_t xml = 0;
    for (const EventRow& row : rows) {
        plain += plain_bytes(row);
        content += content_bytes(row);
        xml += row.Content ? row.Content->packed_xml.size() : 0;
    }
    const double n = rows.isEmpty() ? 1.0 : static_cast<double>(rows.size());
    std::printf(
        "%-58s %6lld rows: %6.0f B/row before, %6.0f B/row with content (+%.0f, of which "
        "XML %.0f)\n",
        qPrintable(channel), static_cast<long long>(rows.size()), plain / n, (plain + content) / n,
        content / n, xml / n);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string folder =
        argc > 1 ? argv[1] : std::string(RAVELSTONE_SOURCE_DIR) + "/../shared/evtx-samples";
    auto platform = ravelstone::platform::make_event_platform(folder, folder);
    if (!platform) {
        std::fprintf(stderr, "no event platform in this build\n");
        return 1;
    }
    std::printf("samples: %s\n", folder.c_str());
    measure(*platform, QStringLiteral("Security"));
    measure(*platform, QStringLiteral("Advanced: Security"));
    measure(*platform, QStringLiteral("Advanced: Microsoft-Windows-Sysmon/Operational"));
    std::printf("time per row with its content, best of 7 searches, every level:\n");
    for (const QString& data :
         {QString(), QStringLiteral("TargetUserName~a"), QStringLiteral("LogonType=3")}) {
        time_readers(*platform, QStringLiteral("Security"), data);
    }
    time_readers(*platform, QStringLiteral("System"), {});
    return 0;
}
