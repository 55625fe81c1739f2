/*
 * Turns the cell texts of one table row into a modal dialog that shows them, asks for an AI answer
 * and copies or exports the result. The texts are kept from construction on, so the question and
 * the proposed file name come from them, while Copy and Export read the two text boxes as they
 * stand at that moment. add_event_views comes after construction, because it moves the finished
 * details box into a tab.
 */
#include "results/event_details_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "results/event_view.h"
#include "results/save_file_dialog.h"
#include "sources/event_content_xml.h"

namespace ravelstone {

EventTexts read_event_texts(const QTableWidget& table, int row) {
    const auto text_at = [&table, row](int column) {
        const QTableWidgetItem* cell = table.item(row, column);
        return cell != nullptr ? cell->text() : QString();
    };
    // Paired with the members of EventTexts by position alone, so columns 0 to 6 and the struct
    // must keep the same order.
    return {text_at(0), text_at(1), text_at(2), text_at(3), text_at(4), text_at(5), text_at(6)};
}

QString details_text(const EventTexts& texts) {
    // One arg call with all seven texts fills the places in a single pass. With chained calls a
    // user text holding "%7" would take in the message.
    return QStringLiteral(
               "Time: %1\nChannel: %2\nLevel: %3\nEvent ID: %4\nUser: %5\n"
               "Provider: %6\n\nMessage:\n%7")
        .arg(texts.time, texts.channel, texts.level, texts.event_id, texts.user, texts.provider,
             texts.message);
}

QString full_text(const QString& details, const QString& ai_text) {
    if (ai_text.trimmed().isEmpty()) {
        return details;
    }
    return details + QStringLiteral("\n\n--- AI Insight ---\n") + ai_text;
}

QString ai_prompt(const EventTexts& texts) {
    return QStringLiteral(
               "Explain this Windows Event:\nEvent ID: %1\nSource: %2\nLevel: %3\nUser: %4\n"
               "Message: %5")
        .arg(texts.event_id, texts.provider, texts.level, texts.user, texts.message);
}

QString safe_file_name(const QString& name) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString safe = name;
    for (QChar& c : safe) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c)) {
            c = u'_';
        }
    }
    return safe;
}

QString proposed_txt_name(const EventTexts& texts) {
    // Cleaned after it is put together, as the pattern itself holds no forbidden character. ID
    // 7036, channel "A/B", provider "P" and level "Error" give "event_7036_A_B_P_Error.txt".
    return safe_file_name(QStringLiteral("event_%1_%2_%3_%4.txt")
                              .arg(texts.event_id, texts.channel, texts.provider, texts.level));
}

QByteArray crlf_utf8(const QString& text) {
    // Works on a copy because replace changes the string in place. Line ends must come in as bare
    // LF, as toPlainText gives them: CR LF would turn into CR CR LF.
    return QString(text).replace(u'\n', QStringLiteral("\r\n")).toUtf8();
}

EventDetailsDialog::EventDetailsDialog(const EventTexts& texts, InsightFn insight,
                                       SaveFileNameFn save_file_name, QWidget* parent)
    : QDialog(parent),
      texts_(texts),
      insight_(std::move(insight)),
      save_file_name_(std::move(save_file_name)) {
    setWindowTitle(QStringLiteral("Event ID: %1").arg(texts_.event_id));
    resize(700, 600);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Event Details:")));

    text_edit = new QTextEdit;
    text_edit->setReadOnly(true);
    // setText, not setPlainText: a message that looks like mark-up is shown as rich text.
    text_edit->setText(details_text(texts_));
    text_edit->setMinimumHeight(180);
    layout->addWidget(text_edit);

    auto* ai_label = new QLabel(QStringLiteral("AI Insight:"));
    ai_label->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 12px;"));
    layout->addWidget(ai_label);

    ai_output = new QTextEdit;
    ai_output->setReadOnly(true);
    ai_output->setPlaceholderText(
        QStringLiteral("Click 'AI Insight' to fetch analysis for this event."));
    ai_output->setMinimumHeight(180);
    ai_output->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(ai_output);

    auto* buttons = new QHBoxLayout;
    auto* copy = new QPushButton(QStringLiteral("Copy"));
    auto* export_txt = new QPushButton(QStringLiteral("Export to TXT"));
    auto* ask_ai = new QPushButton(QStringLiteral("AI Insight"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    for (QPushButton* button : {copy, export_txt, ask_ai, close}) {
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(copy, &QPushButton::clicked, this, &EventDetailsDialog::do_copy);
    connect(export_txt, &QPushButton::clicked, this, &EventDetailsDialog::do_export);
    connect(ask_ai, &QPushButton::clicked, this, &EventDetailsDialog::do_ai_insight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QString EventDetailsDialog::get_full_text() const {
    // A placeholder is no part of toPlainText, so before the first question the AI part counts as
    // empty and the details stand alone.
    return full_text(text_edit->toPlainText(), ai_output->toPlainText());
}

void EventDetailsDialog::do_copy() {
    QApplication::clipboard()->setText(get_full_text());
}

void EventDetailsDialog::do_export() {
    const QString path =
        ask_save_file_name(save_file_name_, this, QStringLiteral("Export Event to TXT"),
                           proposed_txt_name(texts_), QStringLiteral("Text Files (*.txt)"));
    if (path.isEmpty()) {
        return;
    }
    // A file that cannot be written is left as it is, silently; the dialog stays open.
    QFile file(path);
    // Opened without the Text flag: crlf_utf8 has written the CRs already, and on Windows the flag
    // would add another one before each LF.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(crlf_utf8(get_full_text()));
        file.close();
    }
}

void EventDetailsDialog::do_ai_insight() {
    const QString prompt = ai_prompt(texts_);
    ai_output->setPlainText(QStringLiteral("Fetching AI insight…"));
    // The only chance to paint the notice before the blocking request.
    QCoreApplication::processEvents();
    ai_output->setPlainText(insight_(prompt));
}

}  // namespace ravelstone

namespace ravelstone {

void EventDetailsDialog::add_event_views(const EventRow& row) {
    // A second call changes nothing: the views stay with the first event.
    if (event_view != nullptr) {
        return;
    }
    event_view = new EventView;
    // Done while the box is still in the layout; moved into the tab first, it would have left no
    // place to find. replaceWidget hands back the old layout item, which is the caller's to
    // delete; the box itself lives on.
    delete layout()->replaceWidget(text_edit, event_view);
    event_view->insertTab(0, text_edit, QStringLiteral("Details"));
    // A tab inserted before the current one pushes the current index up, so Details has to be
    // chosen.
    event_view->setCurrentIndex(0);
    event_view->show_event(row);

    // The XML as the event carries it, not the indented form in the view's XML tab.
    xml_ = row.Content ? QString::fromStdString(sources::event_xml(*row.Content)) : QString();
    copy_xml = new QPushButton(QStringLiteral("Copy XML"));
    copy_xml->setEnabled(!xml_.isEmpty());
    event_view->setCornerWidget(copy_xml, Qt::TopRightCorner);
    connect(copy_xml, &QPushButton::clicked, this, &EventDetailsDialog::do_copy_xml);
}

void EventDetailsDialog::do_copy_xml() {
    // Also callable without the button; an empty text would wipe the clipboard.
    if (!xml_.isEmpty()) {
        QApplication::clipboard()->setText(xml_);
    }
}

}  // namespace ravelstone
