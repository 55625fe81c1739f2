#include "results/chart_labels.h"

#include <QFontMetricsF>

#include <algorithm>

namespace ravelstone {

namespace {

constexpr double kPadding = 6.0;  // between neighbouring labels
constexpr int kFewestCharacters = 6;

// The label's lines side by side: a path broken after its last '/'.
QStringList label_lines(const QString& label, qsizetype bars) {
    const qsizetype slash = label.lastIndexOf(u'/');
    if (bars < 2 || slash <= 0 || slash + 1 >= label.size()) {
        return {label};
    }
    return {label.left(slash + 1), label.mid(slash + 1)};
}

QString markup_of(const QStringList& lines) {
    QStringList escaped;
    for (const QString& line : lines) {
        escaped.append(line.toHtmlEscaped());
    }
    return escaped.join(QStringLiteral("<br>"));
}

}  // namespace

QString whole_category_label(const QString& label, qsizetype bars) {
    return markup_of(label_lines(label, bars));
}

CategoryLabels fit_category_labels(const QStringList& labels, double width,
                                   const QFontMetricsF& metrics, double vertical_room) {
    CategoryLabels fitted;
    const qsizetype bars = labels.size();
    const double room = width - kPadding;
    bool fits = width <= 0.0;
    if (!fits) {
        fits = std::all_of(labels.begin(), labels.end(), [&](const QString& label) {
            const QStringList lines = label_lines(label, bars);
            return std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
                return metrics.horizontalAdvance(line) <= room;
            });
        });
    }
    if (fits) {
        for (const QString& label : labels) {
            fitted.markup.append(whole_category_label(label, bars));
        }
        return fitted;
    }
    const double fewest = metrics.horizontalAdvance(QStringLiteral("…")) +
                          metrics.averageCharWidth() * kFewestCharacters;
    fitted.vertical = room < fewest;
    for (const QString& label : labels) {
        if (fitted.vertical) {
            fitted.markup.append(
                metrics.elidedText(label, Qt::ElideLeft, std::max(vertical_room, fewest))
                    .toHtmlEscaped());
            continue;
        }
        QStringList lines = label_lines(label, bars);
        lines.first() = metrics.elidedText(lines.first(), Qt::ElideLeft, room);
        if (lines.size() > 1) {
            lines.last() = metrics.elidedText(lines.last(), Qt::ElideRight, room);
        }
        fitted.markup.append(markup_of(lines));
    }
    return fitted;
}

}  // namespace ravelstone
