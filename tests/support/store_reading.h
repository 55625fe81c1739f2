#pragma once

#include <QStringList>

namespace ravelstone::platform {
class EventPlatform;
}

namespace ravelstone::test {

// The channel paths a platform enumerates, in their order; those before a failure.
QStringList channel_names(platform::EventPlatform& platform);

}  // namespace ravelstone::test
