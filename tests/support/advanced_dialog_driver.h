#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>

class QWidget;

namespace ravelstone {
class AdvancedProviderDialog;
}

namespace ravelstone::testing {

// Answers the advanced channel dialog from inside its modal loop. While the driver lives, each
// AdvancedProviderDialog that opens takes the next scripted answer; one without an answer is
// cancelled, and one that an answer leaves open is rejected, so a test never hangs on a modal
// loop. Records what each opening offered and how it was shown.
class AdvancedDialogDriver final : public QObject {
public:
    using Answer = std::function<void(AdvancedProviderDialog&)>;

    struct Opening {
        QStringList offered;        // the list's texts, in order
        QWidget* parent = nullptr;  // the dialog's parent widget
        bool modal = false;         // it was the application's active modal widget
        bool had_current = false;   // its list had a current item when answered
    };

    AdvancedDialogDriver();
    ~AdvancedDialogDriver() override;

    void answer(Answer next);
    const QList<Opening>& openings() const { return _openings; }

    // Answers. `pick` makes the item current (typing `filter` first, if any) and presses
    // Select; `pick_then_hide` makes it current, then types a filter that hides it, then
    // presses Select; `double_click` double-clicks the item.
    static Answer pick(const QString& path, const QString& filter = {});
    static Answer pick_then_hide(const QString& path, const QString& filter);
    static Answer double_click(const QString& path);
    // Selects every path (as Ctrl+click does), then types `filter`, if any, and presses Select.
    static Answer pick_several(const QStringList& paths, const QString& filter = {});
    static Answer press_every();   // "All channels of these logs"
    static Answer press_select();  // with whatever is current, if anything
    static Answer press_cancel();
    static Answer close_window();
    static Answer press_escape();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _respond(AdvancedProviderDialog* dialog, qsizetype opening, const Answer& answer);

    std::deque<Answer> _answers;
    QList<Opening> _openings;
};

}  // namespace ravelstone::testing
