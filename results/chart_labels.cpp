#include "results/chart_labels.h"

#include <QFontMetricsF>
#include <QSet>

#include <algorithm>
#include <cmath>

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

bool fits(const QStringList& labels, double room, const QFontMetricsF& metrics) {
    return std::all_of(labels.begin(), labels.end(), [&](const QString& label) {
        const QStringList lines = label_lines(label, labels.size());
        return std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
            return metrics.horizontalAdvance(line) <= room;
        });
    });
}

// The labels with what every channel path among them shares left out: the kind after the last
// '/' when all name the same one ("Operational"), and a start common to all of them up to a '-'
// ("Microsoft-Windows-"). What is left tells the bars apart. Labels that are no path stay.
QStringList distinctive_parts(const QStringList& labels) {
    QStringList paths;
    for (const QString& label : labels) {
        if (label.lastIndexOf(u'/') > 0) {
            paths.append(label);
        }
    }
    if (paths.size() < 2) {
        return labels;
    }
    const auto kind = [](const QString& path) { return path.mid(path.lastIndexOf(u'/')); };
    const QString shared_kind = kind(paths.first());
    const bool same_kind = std::all_of(
        paths.begin(), paths.end(), [&](const QString& path) { return kind(path) == shared_kind; });
    // The longest start that every path has, cut back to its last '-'.
    qsizetype common = paths.first().lastIndexOf(u'/');
    for (const QString& path : paths) {
        qsizetype same = 0;
        while (same < common && same < path.size() && path.at(same) == paths.first().at(same)) {
            ++same;
        }
        common = same;
    }
    const qsizetype dash = paths.first().left(common).lastIndexOf(u'-');
    const qsizetype start = dash < 0 ? 0 : dash + 1;
    QStringList parts;
    for (const QString& label : labels) {
        const qsizetype slash = label.lastIndexOf(u'/');
        if (slash <= 0) {
            parts.append(label);
            continue;
        }
        QString part = same_kind ? label.left(slash) : label;
        part = part.mid(start);
        parts.append(part.isEmpty() ? label : part);
    }
    return parts;
}

// The axis keeps one category per text: texts elided alike get zero-width spaces, unseen, to
// stay apart.
void keep_apart(QStringList& markup) {
    QSet<QString> seen;
    for (QString& text : markup) {
        while (seen.contains(text)) {
            text += QChar(0x200B);
        }
        seen.insert(text);
    }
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
    if (width <= 0.0 || fits(labels, room, metrics)) {
        for (const QString& label : labels) {
            fitted.markup.append(whole_category_label(label, bars));
        }
        return fitted;
    }
    const QStringList parts = distinctive_parts(labels);
    const bool parts_fit = fits(parts, room, metrics);
    const double fewest = metrics.horizontalAdvance(QStringLiteral("…")) +
                          metrics.averageCharWidth() * kFewestCharacters;
    fitted.vertical = !parts_fit && room < fewest;
    for (const QString& part : parts) {
        if (fitted.vertical) {
            fitted.markup.append(
                metrics.elidedText(part, Qt::ElideRight, std::max(vertical_room, fewest))
                    .toHtmlEscaped());
            continue;
        }
        QStringList lines = label_lines(part, bars);
        for (QString& line : lines) {
            line = metrics.elidedText(line, Qt::ElideRight, room);
        }
        fitted.markup.append(markup_of(lines));
    }
    if (fitted.vertical && metrics.height() > width) {
        // Even upright lines are wider than the bars: every k-th bar keeps its label.
        const auto stride = static_cast<qsizetype>(std::ceil(metrics.height() / width));
        for (qsizetype i = 0; i < fitted.markup.size(); ++i) {
            if (i % stride != 0) {
                fitted.markup[i] = QString(QChar(0x200B));  // unseen, yet a category
            }
        }
    }
    keep_apart(fitted.markup);
    return fitted;
}

}  // namespace ravelstone
