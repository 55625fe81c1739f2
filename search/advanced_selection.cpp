#include <QComboBox>
#include <QSignalBlocker>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "search/advanced_provider_dialog.h"
#include "sources/catalogue.h"
#include "sources/channel_reader.h"

namespace ravelstone {

namespace {

QStringList advanced_catalogue(platform::EventPlatform* platform) {
    if (platform) {
        return sources::get_advanced_providers(*platform);
    }
    QStringList always;  // no platform to enumerate: only the channels always offered
    for (const QLatin1String path : sources::must_have) {
        always << path;
    }
    always.sort();
    return always;
}

}  // namespace

void EventLogViewer::_on_channel_changed(int idx) {
    if (cboChannel->itemText(idx) != ADV_ITEM) {
        _debounce_search->call();
        return;
    }

    // Built before the dialog shows: the window waits for the enumeration.
    AdvancedProviderDialog dlg(advanced_catalogue(_platform.get()), this);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    const std::optional<QString> path = dlg.selected_provider();
    if (!accepted || !path || path->isEmpty()) {
        _revert_channel_selection();
        return;
    }

    {
        const QSignalBlocker hold(cboChannel);
        for (int i = 0; i < cboChannel->count(); ++i) {
            if (cboChannel->itemText(i).startsWith(sources::advanced_prefix)) {
                cboChannel->removeItem(i);
                break;
            }
        }
        cboChannel->insertItem(1, sources::advanced_prefix + *path);
    }
    // Notified as usual: the new entry comes back here and schedules the search.
    cboChannel->setCurrentIndex(1);
    emit statusChanged(
        QStringLiteral("Advanced provider selected: %1 (using modern API).").arg(*path));
}

void EventLogViewer::_revert_channel_selection() {
    const QSignalBlocker hold(cboChannel);
    cboChannel->setCurrentIndex(0);
}

}  // namespace ravelstone
