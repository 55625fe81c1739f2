#pragma once

#include <QTabWidget>

#include "app/event_row.h"

class QPlainTextEdit;
class QTreeWidget;

namespace ravelstone {

// One event as two tabs: "Fields", its System fields and data as name/value lines, and "XML",
// its XML laid out for reading (a note instead for rows without XML). Shown beside the results
// table and inside the details. Copy (context menu or Ctrl+C) takes the value of the current
// field line, or the lines of a whole group, and in the XML the selection or else the line of
// the cursor.
class EventView final : public QTabWidget {
    Q_OBJECT
public:
    explicit EventView(QWidget* parent = nullptr);

    void show_event(const EventRow& row);
    void clear_event();

    // What Copy puts on the clipboard from `source` (the field list or the XML) right now.
    QString copy_text(const QWidget* source) const;
    void copy_from(const QWidget* source);

    QTreeWidget* fields = nullptr;
    QPlainTextEdit* xml = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ravelstone
