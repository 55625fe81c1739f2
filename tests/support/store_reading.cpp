/*
 * Collects channel paths by pulling one enumeration until it stops yielding paths.
 */
#include "support/store_reading.h"

#include "platform/event_platform.h"

namespace ravelstone::test {

QStringList channel_names(platform::EventPlatform& platform) {
    auto open = platform.open_channel_enum();
    QStringList names;
    // A null enumerator skips the loop, so a failed open gives an empty list.
    while (open.channels) {
        auto step = open.channels->next();
        if (step.outcome != platform::EnumOutcome::Path) {
            break;
        }
        names << QString::fromStdString(step.path);
    }
    return names;
}

}  // namespace ravelstone::test
