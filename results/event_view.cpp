/*
 * Shows one event as a tree of name and value lines and as indented XML, and puts parts of either
 * on the clipboard. show_event rebuilds both tabs from the row and keeps no reference to it;
 * copying reads the widgets back. The context menu and the copy keys, caught in eventFilter, both
 * end in copy_from, which takes its text from copy_text.
 */
#include "results/event_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTreeWidget>

#include "results/event_field_list.h"
#include "sources/event_content_xml.h"

namespace ravelstone {

namespace {

// Set as the placeholder, so it can be neither selected nor copied as if it were XML.
const QString kNoXml = QStringLiteral("This event has no XML: classic log records carry none.");

// Builds the item outside the tree; it owns its lines, and the tree takes it over in
// addTopLevelItems.
QTreeWidgetItem* group(const QString& title, const QList<FieldLine>& lines) {
    auto* item = new QTreeWidgetItem(QStringList{title});
    QList<QTreeWidgetItem*> children;
    children.reserve(lines.size());
    for (const FieldLine& line : lines) {
        children.append(new QTreeWidgetItem(QStringList{line.name, line.value}));
    }
    item->addChildren(children);
    return item;
}

// Gives `widget` a context menu with "Copy" that copies from it through `view`.
void add_copy_action(EventView* view, QWidget* widget) {
    auto* copy = new QAction(QStringLiteral("Copy"), widget);
    QObject::connect(copy, &QAction::triggered, view, [view, widget] { view->copy_from(widget); });
    widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    widget->addAction(copy);
    // Ctrl+C is caught before the widget's own copy, which knows nothing of lines and values.
    widget->installEventFilter(view);
}

}  // namespace

EventView::EventView(QWidget* parent) : QTabWidget(parent) {
    fields = new QTreeWidget;
    fields->setColumnCount(2);
    fields->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    fields->setColumnWidth(0, 150);
    fields->setUniformRowHeights(true);
    fields->setSelectionBehavior(QAbstractItemView::SelectRows);
    fields->setAlternatingRowColors(true);
    add_copy_action(this, fields);
    addTab(fields, QStringLiteral("Fields"));

    xml = new QPlainTextEdit;
    xml->setReadOnly(true);
    xml->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    xml->setLineWrapMode(QPlainTextEdit::NoWrap);
    add_copy_action(this, xml);
    addTab(xml, QStringLiteral("XML"));
}

void EventView::show_event(const EventRow& row) {
    const EventFieldList list = event_field_list(row);
    fields->clear();
    QList<QTreeWidgetItem*> groups{group(QStringLiteral("System"), list.system)};
    if (!list.data.isEmpty()) {
        groups.append(group(QStringLiteral("Event data"), list.data));
    }
    fields->addTopLevelItems(groups);
    fields->expandAll();

    const std::string text = row.Content ? sources::event_xml(*row.Content) : std::string();
    // The text is empty for a row without Content and for Content without XML; the note covers
    // both.
    xml->setPlaceholderText(text.empty() ? kNoXml : QString());
    xml->setPlainText(text.empty() ? QString() : indented_xml(text));
}

void EventView::clear_event() {
    fields->clear();
    // Removes the note too, which would otherwise speak of an event while none is shown.
    xml->setPlaceholderText(QString());
    xml->clear();
}

QString EventView::copy_text(const QWidget* source) const {
    if (source == xml) {
        const QTextCursor cursor = xml->textCursor();
        // The selection as plain text: its paragraph separators back to line feeds.
        return cursor.hasSelection()
                   ? cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n')
                   : cursor.block().text();
    }
    const QTreeWidgetItem* item = fields->currentItem();
    if (item == nullptr) {
        return {};
    }
    // A child is one line and gives its value alone. A top-level item is a group and gives all its
    // lines: Level "Error" and User "X" become "Level: Error" and "User: X" on two lines.
    if (item->parent() != nullptr) {
        return item->text(1);
    }
    QStringList lines;
    for (int i = 0; i < item->childCount(); ++i) {
        lines.append(item->child(i)->text(0) + QStringLiteral(": ") + item->child(i)->text(1));
    }
    return lines.join(u'\n');
}

void EventView::copy_from(const QWidget* source) {
    const QString text = copy_text(source);
    // An empty value leaves the clipboard as it was.
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

bool EventView::eventFilter(QObject* watched, QEvent* event) {
    // The details dialog adds a tab with a text box of its own, which is not watched here and
    // keeps its own copy.
    const bool ours = watched == fields || watched == xml;
    if (ours && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            // Ctrl+C can arrive first as ShortcutOverride. Accepting that claims the key from
            // window shortcuts, so that a KeyPress follows; copying waits for it, or it would run
            // twice. Only the KeyPress is swallowed.
            if (event->type() == QEvent::KeyPress) {
                copy_from(static_cast<QWidget*>(watched));
            }
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

}  // namespace ravelstone
