/*
 * Builds the results table's style sheet by writing palette colours as rgb() text and placing them
 * in a template.
 */
#include "results/table_style.h"

#include <QColor>
#include <QStringList>

#include "app/palette.h"

namespace ravelstone {

namespace {

// With "," the parts 1, 2 and 3 give "rgb(1,2,3)", with ", " they give "rgb(1, 2, 3)".
QString rgb(const QColor& colour, const QString& separator) {
    const QStringList parts{QString::number(colour.red()), QString::number(colour.green()),
                            QString::number(colour.blue())};
    return QStringLiteral("rgb(") + parts.join(separator) + u')';
}

}  // namespace

QString table_style_sheet() {
    const QString tight = QStringLiteral(",");
    const QString bg1 = rgb(Palette::PaperBg1, tight);
    const QString bg2 = rgb(Palette::PaperBg2, tight);
    const QString ink = rgb(Palette::PaperInk, tight);
    const QString sel = rgb(Palette::PaperSel, tight);
    const QString rule = rgb(Palette::PaperRule, QStringLiteral(", "));
    const QString header_bg = QStringLiteral("rgb(235,229,214)");
    // Arguments fill the placeholders by position, so their order matters: rule is %3, sel is %4
    // and bg2 comes last as %6. %2 and %4 each stand in two places, and one argument fills both.
    return QStringLiteral(
               "QTableWidget { background: %1; color: %2; gridline-color: %3; "
               "selection-background-color: %4; selection-color: black; }\n"
               "QHeaderView::section { background: %5; color: %2; font-weight: 600; "
               "padding: 4px; }\n"
               "QTableWidget::item:alternate { background: %6; }\n"
               "QTableWidget::item:selected { background: %4; color: black; }")
        .arg(bg1, ink, rule, sel, header_bg, bg2);
}

}  // namespace ravelstone
