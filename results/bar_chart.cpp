#include "results/bar_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QFont>
#include <QGraphicsObject>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QPen>
#include <QPointer>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <cmath>
#include <vector>

#include "app/palette.h"

namespace ravelstone {

namespace {

constexpr double kOutlinePoints = 0.8;
constexpr double kLabelGapPoints = 3.0;
constexpr double kLabelPointSize = 9.0;
constexpr double kBarWidth = 0.6;  // of a category's width

// The value labels of one drawing: an invisible graphics item on the chart whose children are
// the texts, so that dropping it (next drawing) or the chart (its end) frees them exactly once.
// A QObject as well, so that its link to the chart's layout ends with it.
class BarValueLabels final : public QGraphicsObject {
public:
    static constexpr int Type = QGraphicsItem::UserType + 71;

    BarValueLabels(QChart& chart, QAbstractBarSeries& series, const ChartBars& bars, double dpi)
        : QGraphicsObject(&chart),
          chart_(chart),
          series_(&series),
          gap_(points_to_pixels(kLabelGapPoints, dpi)) {
        setFlag(QGraphicsItem::ItemHasNoContents);
        setZValue(100);  // over the bars and the grid
        QFont font;
        font.setPointSizeF(kLabelPointSize);
        for (const ChartBar& bar : bars) {
            auto* item = new QGraphicsSimpleTextItem(group_thousands(bar.value), this);
            item->setFont(font);
            items_.push_back(item);
            values_.push_back(bar.value);
        }
        connect(&chart, &QChart::plotAreaChanged, this, &BarValueLabels::place);
        place();
    }

    int type() const override { return Type; }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    // Centres each text on its bar's top, its bottom the gap above it. The holder sits at the
    // chart's origin, so chart positions are its own.
    void place() {
        if (series_.isNull()) {
            return;
        }
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const QPointF top = chart_.mapToPosition(
                QPointF(static_cast<double>(i), static_cast<double>(values_[i])), series_);
            const QRectF box = items_[i]->boundingRect();
            items_[i]->setPos(top.x() - box.width() / 2.0, top.y() - gap_ - box.height());
        }
    }

private:
    QChart& chart_;
    QPointer<QAbstractBarSeries> series_;
    double gap_;
    std::vector<QGraphicsSimpleTextItem*> items_;  // owned as graphics children
    std::vector<qint64> values_;
};

void drop_labels(QChart& chart) {
    for (QGraphicsItem* child : chart.childItems()) {
        if (child->type() == BarValueLabels::Type) {
            delete child;
        }
    }
}

void clear_chart(QChart& chart) {
    drop_labels(chart);
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
}

// A tick step of 1, 2 or 5 times a power of ten giving about five intervals up to `top`.
double tick_step(double top) {
    const double rough = top / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= rough) {
            return factor * magnitude;
        }
    }
    return 10.0 * magnitude;
}

// The axis writes its labels as rich text. Side by side, a channel path is wider than its
// bar's share of the axis, which then leaves it out: it is broken after its last '/'.
QString category_label(const QString& label, qsizetype bars) {
    const qsizetype slash = label.lastIndexOf(u'/');
    if (bars < 2 || slash <= 0 || slash + 1 >= label.size()) {
        return label;
    }
    return label.left(slash + 1).toHtmlEscaped() + QStringLiteral("<br>") +
           label.mid(slash + 1).toHtmlEscaped();
}

}  // namespace

void _label_bars(QChart& chart, QAbstractBarSeries& series, const ChartBars& bars, double dpi) {
    drop_labels(chart);
    new BarValueLabels(chart, series, bars, dpi);
}

void draw_bar_chart(QChart& chart, const ChartBars& bars, double dpi) {
    clear_chart(chart);
    chart.setTitle(QString());
    chart.legend()->hide();

    // Stacked sets, one per bar, each holding its value in its own category and 0 elsewhere:
    // every bar stands centred on its category with a colour of its own.
    auto* series = new QStackedBarSeries;
    series->setBarWidth(kBarWidth);
    QPen outline(Palette::BarBorder);
    outline.setWidthF(points_to_pixels(kOutlinePoints, dpi));
    QStringList categories;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const ChartBar& bar = bars.at(i);
        auto* set = new QBarSet(bar.label);
        for (qsizetype j = 0; j < bars.size(); ++j) {
            set->append(j == i ? static_cast<double>(bar.value) : 0.0);
        }
        set->setBrush(bar.colour);
        set->setPen(outline);
        series->append(set);
        categories.append(category_label(bar.label, bars.size()));
    }
    chart.addSeries(series);

    auto* x_axis = new QBarCategoryAxis;
    x_axis->append(categories);
    x_axis->setTruncateLabels(false);  // a category is always written whole
    chart.addAxis(x_axis, Qt::AlignBottom);
    series->attachAxis(x_axis);

    const double top = y_max(bars);
    const double step = tick_step(top);
    auto* y_axis = new QValueAxis;
    y_axis->setRange(0.0, top);
    y_axis->setTickType(QValueAxis::TicksDynamic);
    y_axis->setTickAnchor(0.0);
    y_axis->setTickInterval(step);
    y_axis->setLabelFormat(step >= 1.0 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    y_axis->setTitleText(QStringLiteral("Events"));
    chart.addAxis(y_axis, Qt::AlignLeft);
    series->attachAxis(y_axis);

    _label_bars(chart, *series, bars, dpi);
}

}  // namespace ravelstone
