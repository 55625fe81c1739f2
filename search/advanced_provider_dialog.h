#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

#include "search/channel_choice.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ravelstone {

// Lets the operator pick channel paths from the catalogue, narrowing the list as they type: one,
// several (Ctrl or Shift and click) to read as one timeline, or every channel at once.
class AdvancedProviderDialog final : public QDialog {
    Q_OBJECT
public:
    // `keep_copies`: the state chkKeepCopies starts in.
    explicit AdvancedProviderDialog(const QStringList& providers, QWidget* parent = nullptr,
                                    bool keep_copies = false);

    // The current item's text; absent when the list has no current item (a hidden one counts).
    std::optional<QString> selected_provider() const;

    // What the operator picked: every channel when btnEvery closed the dialog; else the selected
    // items in list order (hidden ones count, so a filter typed later keeps earlier picks), or
    // the current item alone when none is selected; absent when there is neither.
    std::optional<ChannelChoice> choice() const;

    // Whether an event that several collected files hold is to be a row per file.
    bool keep_copies() const;

    void _apply_filter(const QString& text);

    QLineEdit* txtFilter;
    QListWidget* list;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnEvery;  // "All channels of these logs": accepts with every channel
    QCheckBox* chkKeepCopies;

private:
    bool _every = false;
};

}  // namespace ravelstone
