#include "search/date_time_typing.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QString>

namespace ravelstone {

namespace {

class SectionTyping final : public QObject {
public:
    SectionTyping(QDateTimeEdit& edit, QLineEdit& line)
        : QObject(&edit), edit_(edit), line_(line) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &line_) {
            return QObject::eventFilter(watched, event);
        }
        switch (event->type()) {
            case QEvent::MouseButtonRelease:
                // The press has placed the cursor and made its section current; a drag that
                // selected text keeps its selection.
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                    !line_.hasSelectedText()) {
                    edit_.setSelectedSection(edit_.currentSection());
                }
                break;
            case QEvent::KeyPress: {
                const QString typed = static_cast<QKeyEvent*>(event)->text();
                if (typed.size() == 1 && typed.front().isDigit() && !line_.hasSelectedText() &&
                    typing_replaces_section(line_.text(), line_.cursorPosition())) {
                    edit_.setSelectedSection(edit_.currentSection());
                }
                break;
            }
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDateTimeEdit& edit_;
    QLineEdit& line_;
};

}  // namespace

bool typing_replaces_section(const QString& text, int cursor) {
    return cursor >= 0 && cursor < text.size() && text.at(cursor).isDigit();
}

void let_sections_take_typing(QDateTimeEdit& edit) {
    // The editor's text field is its only line edit, a private child the toolkit makes.
    auto* line = edit.findChild<QLineEdit*>();
    if (line == nullptr) {
        return;
    }
    line->installEventFilter(new SectionTyping(edit, *line));
}

}  // namespace ravelstone
