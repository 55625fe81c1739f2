/*
 * Sets TZ in the environment, then makes the C runtime reread it.
 */
#include "support/time_zone.h"

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace ravelstone::test_support {

void use_time_zone(const char* zone) {
    qputenv("TZ", QByteArray(zone));
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}

}  // namespace ravelstone::test_support
