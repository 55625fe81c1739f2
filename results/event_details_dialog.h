#pragma once

#include <QDialog>
#include <QString>

#include <functional>

#include "app/event_row.h"
#include "app/viewer_environment.h"

class QPushButton;
class QTableWidget;
class QTextEdit;

namespace ravelstone {

class EventView;

// The seven cell texts of one table row, read once when the details open.
struct EventTexts {
    QString time;
    QString channel;
    QString level;
    QString event_id;
    QString user;
    QString provider;
    QString message;
};

// Reads row `row` of the table as shown now; a cell without an item gives the empty text.
EventTexts read_event_texts(const QTableWidget& table, int row);

// The details as shown: six "Name: value" lines, an empty line, "Message:" and the message.
QString details_text(const EventTexts& texts);

// What Copy and Export give: the details, then the AI text under "--- AI Insight ---" when it
// holds anything but white space.
QString full_text(const QString& details, const QString& ai_text);

// The question put to the AI service about the event.
QString ai_prompt(const EventTexts& texts);

// The proposed name "event_{Event ID}_{Channel}_{Provider}_{Level}.txt" with every character
// that is a path separator or is forbidden in Windows file names replaced by "_": event fields
// such as the "/" of a channel path or a provider holding "\" or ".." would otherwise make the
// save dialog propose another folder.
QString proposed_txt_name(const EventTexts& texts);

// Replaces < > : " / \ | ? * and control characters with "_".
QString safe_file_name(const QString& name);

// The text as it is written to a file: UTF-8 without byte-order mark, every LF as CR LF.
QByteArray crlf_utf8(const QString& text);

// Asks the AI service about a prompt; always returns a text to show.
using InsightFn = std::function<QString(const QString& prompt)>;

// The modal details of one event: the text, its AI insight, and Copy / Export to TXT /
// AI Insight / Close. It works only on the texts it was given.
class EventDetailsDialog final : public QDialog {
    Q_OBJECT
public:
    EventDetailsDialog(const EventTexts& texts, InsightFn insight, SaveFileNameFn save_file_name,
                       QWidget* parent = nullptr);

    QString get_full_text() const;

    void do_copy();
    void do_export();
    void do_ai_insight();

    // Puts the details text in a "Details" tab beside the fields and XML of `row`, with
    // "Copy XML" at the tabs' corner. The text, the buttons and what they do stay as they are.
    void add_event_views(const EventRow& row);
    void do_copy_xml();

    QTextEdit* text_edit = nullptr;
    QTextEdit* ai_output = nullptr;
    EventView* event_view = nullptr;
    QPushButton* copy_xml = nullptr;

private:
    EventTexts texts_;
    QString xml_;
    InsightFn insight_;
    SaveFileNameFn save_file_name_;
};

}  // namespace ravelstone
