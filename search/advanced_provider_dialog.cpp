/*
 * Shows a filterable list of channel paths and turns the widgets' state into a ChannelChoice.
 * Typing in the filter only hides rows, so a selection made earlier survives it. Select, a
 * double-click and the every-channel button all accept the dialog; the last one sets _every first,
 * which makes choice() ignore the rows. choice() and keep_copies() read the live widgets, so the
 * caller asks them after exec() returns and while the dialog still exists.
 */
#include "search/advanced_provider_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/fonts.h"

namespace ravelstone {

AdvancedProviderDialog::AdvancedProviderDialog(const QStringList& providers, QWidget* parent,
                                               bool keep_copies)
    : QDialog(parent),
      txtFilter(new QLineEdit),
      list(new QListWidget),
      btnOk(new QPushButton(QStringLiteral("Select"))),
      btnCancel(new QPushButton(QStringLiteral("Cancel"))),
      btnEvery(new QPushButton(QStringLiteral("All channels of these logs"))),
      chkKeepCopies(new QCheckBox(QStringLiteral("Keep copies: a row for each file that holds "
                                                 "the same event"))) {
    setWindowTitle(QStringLiteral("Select Advanced Log"));
    resize(560, 520);

    auto* filter_label = new QLabel(QStringLiteral("Filter"));
    filter_label->setFont(ui_font(10));
    txtFilter->setFont(ui_font(10));
    txtFilter->setPlaceholderText(QStringLiteral("Type to filter providers…"));
    txtFilter->setMinimumWidth(220);
    auto* filter_row = new QHBoxLayout;
    filter_row->addWidget(filter_label);
    filter_row->addWidget(txtFilter, 1);

    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setToolTip(QStringLiteral("Ctrl+click or Shift+click to pick several channels"));
    list->addItems(providers);

    btnOk->setFont(ui_font(10, true));
    btnCancel->setFont(ui_font(10));
    btnEvery->setFont(ui_font(10));
    auto* button_row = new QHBoxLayout;
    button_row->addWidget(btnEvery);
    button_row->addStretch();
    button_row->addWidget(btnOk);
    button_row->addWidget(btnCancel);

    chkKeepCopies->setFont(ui_font(10));
    chkKeepCopies->setChecked(keep_copies);
    chkKeepCopies->setToolTip(
        QStringLiteral("Collected logs often hold one log twice (collected twice, a backup beside "
                       "the live file). Unchecked, an event with the same Computer, Channel, "
                       "record ID and time is one row, the other files named in its Copies."));

    // The layout built on `this` gives the dialog ownership of the widgets and inner rows added
    // below, all of which were created without a parent. One left out would neither show nor be
    // freed with the dialog.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter_row);
    layout->addWidget(list);
    layout->addLayout(button_row);
    // Below the rows the dialog always had: it holds for every search, not only this choice.
    layout->addWidget(chkKeepCopies);

    connect(txtFilter, &QLineEdit::textChanged, this, &AdvancedProviderDialog::_apply_filter);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // _every has to be set before accept(), because choice() is read once the dialog has closed.
    // Nothing clears it again: the caller builds a new dialog for each pick.
    connect(btnEvery, &QPushButton::clicked, this, [this] {
        _every = true;
        accept();
    });
    connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A double-click picks that channel alone, whatever else was selected.
        list->selectionModel()->setCurrentIndex(list->indexFromItem(item),
                                                QItemSelectionModel::ClearAndSelect);
        accept();
    });
}

// The current item is the one with the keyboard focus and need not be selected: a Ctrl+click can
// deselect a row and leave it current. That is why choice() only falls back on it.
std::optional<QString> AdvancedProviderDialog::selected_provider() const {
    const QListWidgetItem* item = list->currentItem();
    if (!item) {
        return std::nullopt;
    }
    return item->text();
}

// Decides in this order: the every-channel flag, the selected rows, then the current row. With A,
// B and C listed and C clicked before A, paths is {A, C}, in list order. The caller treats an
// absent choice like Cancel.
std::optional<ChannelChoice> AdvancedProviderDialog::choice() const {
    if (_every) {
        return ChannelChoice{{}, true};
    }
    ChannelChoice picked;
    for (int i = 0; i < list->count(); ++i) {
        // Not selectedItems(): the view leaves hidden items out of it. An empty path names no
        // channel.
        if (list->item(i)->isSelected() && !list->item(i)->text().isEmpty()) {
            picked.paths << list->item(i)->text();
        }
    }
    // An empty text is refused here as well, so a choice that is returned has either `every` set
    // or at least one non-empty path.
    if (picked.paths.isEmpty()) {
        const std::optional<QString> current = selected_provider();
        if (!current || current->isEmpty()) {
            return std::nullopt;
        }
        picked.paths << *current;
    }
    return picked;
}

bool AdvancedProviderDialog::keep_copies() const {
    return chkKeepCopies->isChecked();
}

// Both sides are lower-cased, so "sys" finds "System". An empty filter is contained in every text
// and shows the whole list again.
void AdvancedProviderDialog::_apply_filter(const QString& text) {
    // Deliberately not trimmed: a typed space is part of what the operator looks for.
    const QString needle = text.toLower();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setHidden(!item->text().toLower().contains(needle));
    }
}

}  // namespace ravelstone
