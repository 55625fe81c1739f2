#pragma once

#include <QString>

#include "app/viewer_environment.h"

class QWidget;

namespace ravelstone {

// Asks for a file to write through the stand-in when one is given, else through the toolkit's
// save dialog. Returns the chosen path, empty when the operator cancelled.
QString ask_save_file_name(const SaveFileNameFn& stand_in, QWidget* parent, const QString& caption,
                           const QString& proposed, const QString& filter);

}  // namespace ravelstone
