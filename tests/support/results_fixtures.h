#pragma once

#include <QByteArray>
#include <QString>

#include "app/event_row.h"
#include "app/viewer_environment.h"

namespace ravelstone::test {

// A row as a reader would produce it; `time` is "yyyy-MM-dd HH:mm:ss".
EventRow make_row(const QString& time, const QString& channel, const QString& level,
                  qint64 event_id, const QString& provider = QStringLiteral("Provider"),
                  const QString& message = QStringLiteral("Message"),
                  const QString& user = QString());

// A window environment without an event platform whose settings and credential entry live in
// `folder` and a service name of its own, so that no test touches the operator's.
ViewerEnvironment isolated_environment(const QString& folder);

// The whole content of a file; empty when it cannot be read.
QByteArray file_bytes(const QString& path);

}  // namespace ravelstone::test
