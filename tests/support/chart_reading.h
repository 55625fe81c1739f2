#pragma once

#include <QList>
#include <QStringList>

class QChart;

namespace ravelstone::testing {

// What a summary chart shows, read back from the chart: the label under each bar as its text
// reads (the axis's markup and line breaks left out) and its height, left to right. Empty when
// the chart has not been drawn.
struct ChartReading {
    QStringList labels;
    QList<double> values;

    bool operator==(const ChartReading&) const = default;
};

ChartReading read_chart(const QChart& chart);

}  // namespace ravelstone::testing
