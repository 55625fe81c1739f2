#pragma once

#include <QString>
#include <QStringList>

class QFontMetricsF;

namespace ravelstone {

// The category labels under a bar chart, as the axis writes them (its markup: escaped text,
// "<br>" between lines), and whether they stand vertically.
struct CategoryLabels {
    QStringList markup;
    bool vertical = false;

    bool operator==(const CategoryLabels&) const = default;
};

// A label written whole: a channel path side by side with others is broken after its last '/'
// (the axis leaves out a label wider than its bar's share).
QString whole_category_label(const QString& label, qsizetype bars);

// Labels fitted to `width` pixels per category in `metrics`: whole when every line fits; else
// what tells the bars apart, the parts every channel path shares left out (a common start such
// as "Microsoft-Windows-", and the kind after the '/' when all name the same one, such as
// "Operational"): whole when that fits, else each line elided at its end; when a category is too
// narrow for a few characters, one upright line each, at most `vertical_room` long, and where
// even such lines are wider than the bars, only every k-th bar keeps its label. Texts elided
// alike, and labels left out, are kept apart (the axis keeps one category per text). A width of 0
// or less is not known yet: whole labels.
CategoryLabels fit_category_labels(const QStringList& labels, double width,
                                   const QFontMetricsF& metrics, double vertical_room);

}  // namespace ravelstone
