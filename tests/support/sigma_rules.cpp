/*
 * Turns environment settings into the absolute path of an existing folder.
 */
#include "support/sigma_rules.h"

#include <QDir>

namespace ravelstone::test {

std::string sigma_folder() {
    // A variable that is set but empty also takes the fallback.
    QString folder = qEnvironmentVariable("RAVELSTONE_SIGMA");
    if (folder.isEmpty()) {
        folder = qEnvironmentVariable("RAVELSTONE_SOURCE_DIR") + "/../shared/sigma";
    }
    return QDir(folder).exists() ? QDir(folder).absolutePath().toStdString() : std::string();
}

}  // namespace ravelstone::test
