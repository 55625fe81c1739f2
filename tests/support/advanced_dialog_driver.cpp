/*
 * An event filter on the whole application catches each AdvancedProviderDialog as it is shown,
 * records what it offers and takes the next queued answer. A zero timer then runs that answer
 * inside the dialog's own loop, where it types and clicks as a user would. The static factories
 * return closures holding copies of their arguments, so an answer may run long after it was built.
 * Queue answers before the code under test opens the dialog; they are used up in order.
 */
#include "support/advanced_dialog_driver.h"

#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "search/advanced_provider_dialog.h"

namespace ravelstone::testing {

namespace {

// Gives the first item whose text equals the path, or null when there is none, so callers must
// check before use.
QListWidgetItem* item_named(const AdvancedProviderDialog& dialog, const QString& path) {
    const QList<QListWidgetItem*> found = dialog.list->findItems(path, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

}  // namespace

AdvancedDialogDriver::AdvancedDialogDriver() {
    // The filter sits on the application because the dialog is created by the code under test and
    // cannot be reached beforehand; a QApplication must therefore exist already.
    qApp->installEventFilter(this);
}

AdvancedDialogDriver::~AdvancedDialogDriver() {
    qApp->removeEventFilter(this);
}

void AdvancedDialogDriver::answer(Answer next) {
    _answers.push_back(std::move(next));
}

// Every path returns false, so the watched object still handles its event. A dialog that is hidden
// and shown again counts as another opening and takes another answer.
bool AdvancedDialogDriver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) {
        return false;
    }
    auto* dialog = qobject_cast<AdvancedProviderDialog*>(watched);
    if (dialog == nullptr) {
        return false;
    }
    Opening opening;
    for (int i = 0; i < dialog->list->count(); ++i) {
        opening.offered << dialog->list->item(i)->text();
    }
    opening.parent = dialog->parentWidget();
    _openings.append(opening);
    Answer next = press_cancel();
    if (!_answers.empty()) {
        next = std::move(_answers.front());
        // The answer leaves the queue before it runs, so a second dialog opened while it runs gets
        // the following one.
        _answers.pop_front();
    }
    // The show happens before the dialog's own loop runs; answer from inside that loop.
    const qsizetype index = _openings.size() - 1;
    // With the dialog as context, the call is dropped if the dialog dies first. The index is
    // passed instead of a reference because a later append may move the list's elements.
    QTimer::singleShot(0, dialog, [this, dialog, index, next] { _respond(dialog, index, next); });
    return false;
}

void AdvancedDialogDriver::_respond(AdvancedProviderDialog* dialog, qsizetype opening,
                                    const Answer& answer) {
    _openings[opening].modal = QApplication::activeModalWidget() == dialog && dialog->isModal();
    _openings[opening].had_current = dialog->list->currentItem() != nullptr;
    // The answer may end in the dialog's deletion, which the raw pointer would not show. A dialog
    // still visible afterwards, say because the path was not in its list, is rejected so that its
    // loop ends.
    const QPointer<AdvancedProviderDialog> alive(dialog);
    answer(*dialog);
    if (alive && alive->isVisible()) {
        alive->reject();
    }
}

AdvancedDialogDriver::Answer AdvancedDialogDriver::pick(const QString& path,
                                                        const QString& filter) {
    return [path, filter](AdvancedProviderDialog& dialog) {
        if (!filter.isEmpty()) {
            QTest::keyClicks(dialog.txtFilter, filter);
        }
        // The lookup follows the typing, so the item is made current in the list as filtered.
        // Without a match nothing is pressed, and _respond rejects the dialog.
        if (QListWidgetItem* item = item_named(dialog, path)) {
            dialog.list->setCurrentItem(item);
            dialog.btnOk->click();
        }
    };
}

AdvancedDialogDriver::Answer AdvancedDialogDriver::pick_then_hide(const QString& path,
                                                                  const QString& filter) {
    return [path, filter](AdvancedProviderDialog& dialog) {
        if (QListWidgetItem* item = item_named(dialog, path)) {
            dialog.list->setCurrentItem(item);
            QTest::keyClicks(dialog.txtFilter, filter);
            dialog.btnOk->click();
        }
    };
}

AdvancedDialogDriver::Answer AdvancedDialogDriver::double_click(const QString& path) {
    return [path](AdvancedProviderDialog& dialog) {
        QListWidgetItem* item = item_named(dialog, path);
        if (item == nullptr || !QTest::qWaitForWindowExposed(&dialog)) {
            return;
        }
        // Scrolling comes before the rectangle is read, because visualItemRect is in viewport
        // coordinates and changes as the list scrolls.
        dialog.list->scrollToItem(item);
        const QPoint at = dialog.list->visualItemRect(item).center();
        QTest::mouseClick(dialog.list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dialog.list->viewport(), Qt::LeftButton, {}, at);
    };
}

AdvancedDialogDriver::Answer AdvancedDialogDriver::pick_several(const QStringList& paths,
                                                                const QString& filter) {
    return [paths, filter](AdvancedProviderDialog& dialog) {
        for (const QString& path : paths) {
            if (QListWidgetItem* item = item_named(dialog, path)) {
                // Select without a clearing flag adds to the selection, so earlier paths stay
                // selected. Unknown paths are skipped, and Select is pressed even if none matched.
                dialog.list->selectionModel()->setCurrentIndex(dialog.list->indexFromItem(item),
                                                               QItemSelectionModel::Select);
            }
        }
        if (!filter.isEmpty()) {
            QTest::keyClicks(dialog.txtFilter, filter);
        }
        dialog.btnOk->click();
    };
}

AdvancedDialogDriver::Answer AdvancedDialogDriver::press_every() {
    return [](AdvancedProviderDialog& dialog) { dialog.btnEvery->click(); };
}

AdvancedDialogDriver::Answer AdvancedDialogDriver::press_select() {
    return [](AdvancedProviderDialog& dialog) { dialog.btnOk->click(); };
}

AdvancedDialogDriver::Answer AdvancedDialogDriver::press_cancel() {
    return [](AdvancedProviderDialog& dialog) { dialog.btnCancel->click(); };
}

AdvancedDialogDriver::Answer AdvancedDialogDriver::close_window() {
    return [](AdvancedProviderDialog& dialog) { dialog.close(); };
}

AdvancedDialogDriver::Answer AdvancedDialogDriver::press_escape() {
    return [](AdvancedProviderDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); };
}

}  // namespace ravelstone::testing
