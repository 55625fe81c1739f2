#pragma once

#include <QStringList>
#include <QTableWidgetItem>

#include "results/row_texts.h"

class QTableWidget;

namespace ravelstone {

// A results-table cell. Cells compare by text (case-sensitive, by character code); equal texts
// keep the order the rows had before the sort, in either direction, because the comparison
// falls back to the row's position in the display order (`seq`) read against the direction the
// header's sort indicator shows. The toolkit's sort gives no stability promise of its own.
// Its type() tells it apart from other items without a dynamic cast.
class TableItem final : public QTableWidgetItem {
public:
    static constexpr int Type = QTableWidgetItem::UserType + 1;

    TableItem(const QString& text, int seq)
        : QTableWidgetItem(text, Type), text_(text), seq_(seq) {}

    bool operator<(const QTableWidgetItem& other) const override;
    void setData(int role, const QVariant& value) override;

    int seq() const { return seq_; }
    void set_seq(int seq) { seq_ = seq; }

private:
    QString text_;  // the display text, kept at hand: sorting compares it n log n times
    int seq_;
};

// Gives every cell of each row that row's current position, so that the next sort breaks ties
// by the order the operator sees now. Called after every sort.
void renumber_rows(QTableWidget& table);

}  // namespace ravelstone
