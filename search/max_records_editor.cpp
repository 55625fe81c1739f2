/*
 * Lays a frameless line edit over a label and passes the number typed there to a callback. One
 * event filter watches both widgets: a double-click on the label opens the edit, and Enter, Escape
 * or a loss of focus ends it. The text goes through parse_max_records before it is committed, so
 * the callback gets parsed numbers and no raw text.
 */
#include "search/max_records_editor.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>

#include "search/max_records.h"

namespace ravelstone {

// The label is the Qt parent of this object and of the edit, so it deletes both when it goes.
MaxRecordsEditor::MaxRecordsEditor(QLabel& label, std::function<int()> current,
                                   std::function<void(int)> commit)
    : QObject(&label),
      label_(label),
      edit_(new QLineEdit(&label)),
      current_(std::move(current)),
      commit_(std::move(commit)) {
    edit_->setFrame(false);
    edit_->setAlignment(Qt::AlignCenter);
    edit_->setFont(label.font());
    edit_->setMaxLength(32);
    edit_->hide();
    label.installEventFilter(this);
    edit_->installEventFilter(this);
    if (label.toolTip().isEmpty()) {
        label.setToolTip(QStringLiteral("Double-click to type a number (10 or more)"));
    }
}

void MaxRecordsEditor::open() {
    edit_->setGeometry(label_.rect());
    edit_->setText(QString::number(current_()));
    // Clears the reason that an earlier refused text left behind.
    edit_->setToolTip({});
    edit_->show();
    edit_->raise();
    edit_->setFocus(Qt::MouseFocusReason);
    edit_->selectAll();
}

bool MaxRecordsEditor::take_text() {
    const RecordsParse parsed = parse_max_records(edit_->text());
    if (!parsed.value) {
        edit_->setToolTip(parsed.error);
        QToolTip::showText(edit_->mapToGlobal(QPoint(0, edit_->height())), parsed.error, edit_);
        return false;
    }
    commit_(*parsed.value);
    return true;
}

void MaxRecordsEditor::close() {
    // The FocusOut caused by hide() reaches eventFilter during this call. Without the flag, Escape
    // could commit the text and Enter could commit it twice.
    closing_ = true;
    edit_->hide();
    closing_ = false;
}

bool MaxRecordsEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &label_ && event->type() == QEvent::MouseButtonDblClick) {
        open();
        return true;
    }
    // No layout manages the edit, so it has to be fitted to the label again by hand.
    if (watched == &label_ && event->type() == QEvent::Resize && edit_->isVisible()) {
        edit_->setGeometry(label_.rect());
    }
    if (watched != edit_) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            close();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (take_text()) {
                close();
            }
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && !closing_ && edit_->isVisible()) {
        // Leaving keeps a value that reads, and drops one that does not.
        const RecordsParse parsed = parse_max_records(edit_->text());
        // The text is parsed already, so the callback runs with the edit hidden.
        close();
        if (parsed.value) {
            commit_(*parsed.value);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ravelstone
