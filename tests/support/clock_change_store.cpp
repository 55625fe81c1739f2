#include "support/clock_change_store.h"

#include <QDateTime>

#include <vector>

#include "support/event_xml.h"

namespace ravelstone::test {

bool write_clock_change_store(const QString& folder) {
    std::vector<EventXml> events;
    // Oldest instant first, as the event service writes them.
    const auto add = [&](int month, int day, int hour, int minute, int second, const char* pass) {
        const QDateTime utc(QDate(2024, month, day), QTime(hour, minute, second), Qt::UTC);
        const std::string time =
            utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'.0000000Z'")).toStdString();
        events.push_back(EventXml().record(events.size() + 1).time(time).data(pass).message(pass));
    };
    // UTC+1 before the spring change at 01:00 UTC, UTC+2 until the autumn one at 01:00 UTC.
    add(3, 31, 0, 59, 59, "-");
    add(3, 31, 1, 0, 0, "-");
    add(3, 31, 1, 20, 0, "-");
    add(10, 27, 0, 10, 0, "a");
    for (int minute = 40; minute <= 56; minute += 4) {
        add(10, 27, 0, minute, 0, "a");
    }
    for (int i = 0; i < kSecondPassEvents; ++i) {
        add(10, 27, 1, i * 10 / 60, i * 10 % 60, "b");
    }
    for (int minute = 0; minute <= 20; minute += 10) {
        add(10, 27, 2, minute, 0, "-");
    }
    return write_log(folder, "System", events);
}

}  // namespace ravelstone::test
