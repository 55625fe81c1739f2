// Memory a result row holds with and without what its event says (System fields, data, XML),
// on the shared Security and Sysmon samples, through both readers:
//   bench_row_content [SAMPLES_FOLDER]
#include <QCoreApplication>
#include <QSet>

#include <atomic>
#include <cstdio>
#include <string>

#include "app/event_row.h"
#include "platform/event_platform.h"
#include "sources/classic_reader.h"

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

void measure(ravelstone::platform::EventPlatform& platform, const QString& channel) {
    const std::atomic_bool cancelled{false};
    const QDateTime from(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    const EventRows rows = ravelstone::sources::fetch_events(
        platform, from, to, channel, std::nullopt, 1000000, {}, std::nullopt, cancelled);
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
    return 0;
}
