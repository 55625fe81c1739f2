#include <QComboBox>
#include <QSignalBlocker>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "search/advanced_provider_dialog.h"
#include "search/channel_choice.h"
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
        // The closed list shows a shortened text: its tooltip names every channel behind it.
        cboChannel->setToolTip(cboChannel->itemData(idx, Qt::ToolTipRole).toString());
        _debounce_search->call();
        return;
    }

    // Built before the dialog shows: the window waits for the enumeration.
    AdvancedProviderDialog dlg(advanced_catalogue(_platform.get()), this, _keep_copies);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    const std::optional<ChannelChoice> choice = dlg.choice();
    if (!accepted || !choice) {
        _revert_channel_selection();
        return;
    }
    // Every search from now on, whichever channel it reads.
    _keep_copies = dlg.keep_copies();

    {
        const QSignalBlocker hold(cboChannel);
        for (int i = 0; i < cboChannel->count(); ++i) {
            if (cboChannel->itemText(i).startsWith(sources::advanced_prefix)) {
                cboChannel->removeItem(i);
                break;
            }
        }
        cboChannel->insertItem(1, channel_entry_text(*choice));
        // One channel leaves both empty, so its entry is the plain text entry it always was.
        const QStringList channels = request_channels(*choice);
        if (!channels.isEmpty()) {
            cboChannel->setItemData(1, channels, channels_role);
            cboChannel->setItemData(1, channel_entry_tooltip(*choice), Qt::ToolTipRole);
        }
    }
    // Notified as usual: the new entry comes back here and schedules the search.
    cboChannel->setCurrentIndex(1);
    emit statusChanged(channel_choice_status(*choice));
}

void EventLogViewer::_revert_channel_selection() {
    const QSignalBlocker hold(cboChannel);
    cboChannel->setCurrentIndex(0);
    cboChannel->setToolTip(cboChannel->itemData(0, Qt::ToolTipRole).toString());
}

}  // namespace ravelstone
