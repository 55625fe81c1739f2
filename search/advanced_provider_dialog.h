#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace ravelstone {

// Lets the operator pick one channel path from the catalogue, narrowing the list as they type.
class AdvancedProviderDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AdvancedProviderDialog(const QStringList& providers, QWidget* parent = nullptr);

    // The current item's text; absent when the list has no current item (a hidden one counts).
    std::optional<QString> selected_provider() const;

    void _apply_filter(const QString& text);

    QLineEdit* txtFilter;
    QListWidget* list;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

}  // namespace ravelstone
