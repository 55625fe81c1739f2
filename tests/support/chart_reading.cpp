#include "support/chart_reading.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QStackedBarSeries>

namespace ravelstone::testing {

ChartReading read_chart(const QChart& chart) {
    ChartReading reading;
    const QList<QAbstractSeries*> series = chart.series();
    if (series.size() != 1) {
        return reading;
    }
    const auto* bars = qobject_cast<const QAbstractBarSeries*>(series.first());
    if (bars == nullptr) {
        return reading;
    }
    // Bars are drawn one set per category, each standing in its own category only; a set's
    // height is therefore the sum of its values.
    for (const QBarSet* set : bars->barSets()) {
        reading.values.append(set->sum());
    }
    for (QAbstractAxis* axis : chart.axes(Qt::Horizontal)) {
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) {
            // The axis writes rich text: a label reads as its text, line breaks aside.
            for (QString label : categories->categories()) {
                label.remove(QStringLiteral("<br>"));
                label.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
                label.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
                label.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
                label.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
                reading.labels.append(label);
            }
        }
    }
    return reading;
}

}  // namespace ravelstone::testing
