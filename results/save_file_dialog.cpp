/*
 * Gets a save path from the function in stand_in when it holds one, and opens the toolkit's dialog
 * only when it is empty.
 */
#include "results/save_file_dialog.h"

#include <QFileDialog>

namespace ravelstone {

QString ask_save_file_name(const SaveFileNameFn& stand_in, QWidget* parent, const QString& caption,
                           const QString& proposed, const QString& filter) {
    if (stand_in) {
        return stand_in(parent, caption, proposed, filter);
    }
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

}  // namespace ravelstone
