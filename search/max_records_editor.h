#pragma once

#include <QObject>

#include <functional>

class QLabel;
class QLineEdit;

namespace ravelstone {

// Typing the Max Records value: a double-click on its label opens a line editor over the label,
// filled with `current()` and selected. Enter, or leaving the editor, hands a value that
// parse_max_records accepts to `commit` and closes; Enter on a refused text keeps the editor open
// and says why in its tooltip, leaving it closes without a change, as Escape does. The label
// itself, its width and its text stay the window's.
class MaxRecordsEditor final : public QObject {
public:
    MaxRecordsEditor(QLabel& label, std::function<int()> current, std::function<void(int)> commit);

    QLineEdit* editor() const { return edit_; }
    void open();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands a valid text on; returns false, and says why, for a refused one.
    bool take_text();
    void close();

    QLabel& label_;
    QLineEdit* edit_;
    std::function<int()> current_;
    std::function<void(int)> commit_;
    bool closing_ = false;  // hiding the editor takes its focus: not a second "leave"
};

}  // namespace ravelstone
