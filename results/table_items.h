#pragma once

#include <QStringList>
#include <QTableWidgetItem>

#include <optional>

#include "app/event_row.h"
#include "results/row_texts.h"

class QTableWidget;

namespace ravelstone {

// A results-table cell. Cells compare by text (case-sensitive, by character code), cells of a
// numeric optional column that both hold a number by that number; equal texts
// keep the order the rows had before the sort, in either direction, because the comparison
// falls back to the row's position in the display order (`seq`) read against the direction the
// header's sort indicator shows. The toolkit's sort gives no stability promise of its own.
// Its type() tells it apart from other items without a dynamic cast.
class TableItem final : public QTableWidgetItem {
public:
    static constexpr int Type = QTableWidgetItem::UserType + 1;

    TableItem(const QString& text, int seq, std::optional<quint64> number = std::nullopt)
        : QTableWidgetItem(text, Type), text_(text), seq_(seq), number_(number) {}

    bool operator<(const QTableWidgetItem& other) const override;
    void setData(int role, const QVariant& value) override;

    int seq() const { return seq_; }
    void set_seq(int seq) { seq_ = seq; }

private:
    QString text_;  // the display text, kept at hand: sorting compares it n log n times
    int seq_;
    std::optional<quint64> number_;
};

// The role under which a row's "Time" cell keeps the row's position in the list the fill
// received (the rows on display): the cell travels with its row through every sort.
constexpr int kEventIndexRole = Qt::UserRole + 1;

// The event shown in table row `row` (display order), found through its "Time" cell; null when
// the row or its cell is missing or does not belong to `events`.
const EventRow* event_at(const QTableWidget& table, const EventRows& events, int row);

// Gives every cell of each row that row's current position, so that the next sort breaks ties
// by the order the operator sees now. Called after every sort.
void renumber_rows(QTableWidget& table);

}  // namespace ravelstone
