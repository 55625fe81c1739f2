#pragma once

#include "results/chart_bars.h"

class QAbstractBarSeries;
class QChart;

namespace ravelstone {

// How the categories under the bars are written: whole, or fitted to the room each bar has
// (elided, or standing vertically when bars are narrow; fit_category_labels), again whenever
// the chart is resized. Pointing at a bar names it whole, with its value, in either case.
enum class CategoryFit { Whole, Fit };

// Redraws `chart` as a bar chart of `bars`, discarding whatever it showed before: one bar per
// category, each in its own colour with a 0.8 pt outline, categories under the axis, y axis
// "Events" from 0 to y_max(bars), value labels above the bars, no title and no legend.
// `dpi` turns point sizes into the scene's pixels (the canvas's logical dots per inch). Fitted
// categories also turn a value label that is wider than its bar upright.
void draw_bar_chart(QChart& chart, const ChartBars& bars, double dpi,
                    CategoryFit fit = CategoryFit::Whole);

// Writes each bar's value, with thousands grouped, centred above it, the bottom of the text
// 3 pt above the bar's top, in 9 pt. The labels follow the plot area when the chart is laid out
// again, and go with the next call or the next redraw.
void _label_bars(QChart& chart, QAbstractBarSeries& series, const ChartBars& bars, double dpi,
                 bool upright_when_wide = false);

// Points to scene pixels: a point is 1/72 inch.
inline double points_to_pixels(double points, double dpi) {
    return points * dpi / 72.0;
}

}  // namespace ravelstone
