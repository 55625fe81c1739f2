#include "sources/catalogue.h"

#include "app/trace.h"
#include "platform/event_platform.h"

#include <algorithm>
#include <exception>

namespace ravelstone::sources {

namespace {

// Moves surrogates above the rest of the BMP so that UTF-16 units compare in code-point order.
char16_t code_point_rank(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return static_cast<char16_t>(unit + 0x2000);
    }
    if (unit >= 0xE000) {
        return static_cast<char16_t>(unit - 0x800);
    }
    return unit;
}

}  // namespace

bool code_point_less(const QString& a, const QString& b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) {
            return code_point_rank(x) < code_point_rank(y);
        }
    }
    return a.size() < b.size();
}

QStringList list_all_event_logs(platform::EventPlatform& platform) {
    QStringList paths;
    platform::OpenEnumResult opened;
    try {
        opened = platform.open_channel_enum();
    } catch (const std::exception& e) {
        opened.channels.reset();
        opened.error = e.what();
    }
    if (!opened.channels) {
        write_line(
            {QStringLiteral("Error enumerating logs:"), QString::fromStdString(opened.error)});
        return paths;
    }
    try {
        for (;;) {
            const platform::EnumStep step = opened.channels->next();
            if (step.outcome != platform::EnumOutcome::Path || step.path.empty()) {
                break;
            }
            paths.append(QString::fromStdString(step.path));
        }
    } catch (const std::exception&) {
        // A failure while stepping ends the list with what was taken.
    }
    return paths;
}

QStringList get_advanced_providers(platform::EventPlatform& platform) {
    QStringList paths = list_all_event_logs(platform);
    for (const QLatin1String channel : must_have) {
        paths.append(QString(channel));
    }
    const auto unwanted = [](const QString& path) {
        return path.isEmpty() ||
               std::find(defaults.begin(), defaults.end(), path) != defaults.end();
    };
    paths.erase(std::remove_if(paths.begin(), paths.end(), unwanted), paths.end());
    std::sort(paths.begin(), paths.end(), code_point_less);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace ravelstone::sources
