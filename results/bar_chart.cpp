#include "results/bar_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QLegend>
#include <QPen>
#include <QPointer>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>

#include <cmath>
#include <limits>
#include <vector>

#include "app/palette.h"
#include "results/chart_labels.h"

namespace ravelstone {

namespace {

constexpr double kOutlinePoints = 0.8;
constexpr double kLabelGapPoints = 3.0;
constexpr double kLabelPointSize = 9.0;
constexpr double kBarWidth = 0.6;        // of a category's width
constexpr double kVerticalShare = 0.35;  // of the chart's height, at most, for upright labels

// Whether the chart stands in a view on screen: before that its plot area is a guess of the
// toolkit's, not the room its labels will have.
bool on_screen(const QChart& chart) {
    const QGraphicsScene* scene = chart.scene();
    if (scene == nullptr) {
        return false;
    }
    const QList<QGraphicsView*> views = scene->views();
    return std::any_of(views.begin(), views.end(),
                       [](const QGraphicsView* view) { return view->isVisible(); });
}

// The value labels of one drawing: an invisible graphics item on the chart whose children are
// the texts, so that dropping it (next drawing) or the chart (its end) frees them exactly once.
// A QObject as well, so that its link to the chart's layout ends with it.
class BarValueLabels final : public QGraphicsObject {
public:
    static constexpr int Type = QGraphicsItem::UserType + 71;

    BarValueLabels(QChart& chart, QAbstractBarSeries& series, const ChartBars& bars, double dpi,
                   bool upright_when_wide)
        : QGraphicsObject(&chart),
          chart_(chart),
          series_(&series),
          gap_(points_to_pixels(kLabelGapPoints, dpi)),
          upright_when_wide_(upright_when_wide) {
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
    // chart's origin, so chart positions are its own. When asked, a text wider than its bar's
    // share stands upright, and one that would still run into the text before it is left out
    // (pointing at its bar tells the value), so that neighbours never overlap.
    void place() {
        if (series_.isNull()) {
            return;
        }
        const double share = items_.empty() ? 0.0 : chart_.plotArea().width() / items_.size();
        double last_right = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const QPointF top = chart_.mapToPosition(
                QPointF(static_cast<double>(i), static_cast<double>(values_[i])), series_);
            QGraphicsSimpleTextItem* item = items_[i];
            const QRectF box = item->boundingRect();
            const bool upright = upright_when_wide_ && share > 0.0 && box.width() > share;
            item->setRotation(upright ? -90.0 : 0.0);
            double left = 0.0;
            if (upright) {
                // Turned about its origin: the text's start is at the bottom, its height across.
                left = top.x() - box.height() / 2.0;
                item->setPos(left, top.y() - gap_);
            } else {
                left = top.x() - box.width() / 2.0;
                item->setPos(left, top.y() - gap_ - box.height());
            }
            const bool shown = !upright || left >= last_right;
            item->setVisible(shown);
            if (shown) {
                last_right = left + (upright ? box.height() : box.width());
            }
        }
    }

private:
    QChart& chart_;
    QPointer<QAbstractBarSeries> series_;
    double gap_;
    bool upright_when_wide_;
    std::vector<QGraphicsSimpleTextItem*> items_;  // owned as graphics children
    std::vector<qint64> values_;
};

// Keeps the categories of one drawing fitted to the room each bar has, as the chart is resized.
// A graphics child of the chart like the value labels, dropped with them.
class CategoryFitter final : public QGraphicsObject {
public:
    static constexpr int Type = QGraphicsItem::UserType + 72;

    CategoryFitter(QChart& chart, QBarCategoryAxis& axis, QStringList labels)
        : QGraphicsObject(&chart), chart_(chart), axis_(&axis), labels_(std::move(labels)) {
        setFlag(QGraphicsItem::ItemHasNoContents);
        connect(&chart, &QChart::plotAreaChanged, this, &CategoryFitter::fit);
    }

    int type() const override { return Type; }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    // Fitted to the plot area as it stands, or, before the chart was ever laid out, as whole
    // labels. Writing the labels moves the plot area's bottom, not its width: a second pass
    // finds nothing to change, and a few passes at one chart size are the most it takes.
    void fit() {
        if (axis_.isNull() || labels_.isEmpty()) {
            return;
        }
        const QSizeF size = chart_.size();
        passes_ = size == fitted_size_ ? passes_ + 1 : 0;
        fitted_size_ = size;
        if (passes_ > 3) {
            return;
        }
        const double share = on_screen(chart_) ? chart_.plotArea().width() / labels_.size() : 0.0;
        const CategoryLabels fitted = fit_category_labels(
            labels_, share, QFontMetricsF(axis_->labelsFont()), size.height() * kVerticalShare);
        if (axis_->categories() != fitted.markup) {
            axis_->setCategories(fitted.markup);
        }
        const int angle = fitted.vertical ? -90 : 0;
        if (axis_->labelsAngle() != angle) {
            axis_->setLabelsAngle(angle);
        }
    }

private:
    QChart& chart_;
    QPointer<QBarCategoryAxis> axis_;
    QStringList labels_;
    QSizeF fitted_size_;
    int passes_ = 0;
};

void drop_labels(QChart& chart) {
    for (QGraphicsItem* child : chart.childItems()) {
        if (child->type() == BarValueLabels::Type) {
            delete child;
        }
    }
}

void drop_fitter(QChart& chart) {
    for (QGraphicsItem* child : chart.childItems()) {
        if (child->type() == CategoryFitter::Type) {
            delete child;
        }
    }
}

void clear_chart(QChart& chart) {
    drop_labels(chart);
    drop_fitter(chart);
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

}  // namespace

void _label_bars(QChart& chart, QAbstractBarSeries& series, const ChartBars& bars, double dpi,
                 bool upright_when_wide) {
    drop_labels(chart);
    new BarValueLabels(chart, series, bars, dpi, upright_when_wide);
}

void draw_bar_chart(QChart& chart, const ChartBars& bars, double dpi, CategoryFit fit) {
    clear_chart(chart);
    chart.setTitle(QString());
    chart.legend()->hide();

    // Stacked sets, one per bar, each holding its value in its own category and 0 elsewhere:
    // every bar stands centred on its category with a colour of its own.
    auto* series = new QStackedBarSeries;
    series->setBarWidth(kBarWidth);
    QPen outline(Palette::BarBorder);
    outline.setWidthF(points_to_pixels(kOutlinePoints, dpi));
    QStringList labels;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const ChartBar& bar = bars.at(i);
        auto* set = new QBarSet(bar.label);
        for (qsizetype j = 0; j < bars.size(); ++j) {
            set->append(j == i ? static_cast<double>(bar.value) : 0.0);
        }
        set->setBrush(bar.colour);
        set->setPen(outline);
        series->append(set);
        labels.append(bar.label);
    }
    chart.addSeries(series);
    // A narrow bar's label may be cut short: pointing at the bar names it whole.
    QObject::connect(series, &QAbstractBarSeries::hovered, series, [](bool on, int, QBarSet* set) {
        if (on && set != nullptr) {
            QToolTip::showText(QCursor::pos(),
                               QStringLiteral("%1: %2").arg(
                                   set->label(), group_thousands(static_cast<qint64>(set->sum()))));
        } else {
            QToolTip::hideText();
        }
    });

    auto* x_axis = new QBarCategoryAxis;
    const double share = bars.isEmpty() || fit == CategoryFit::Whole || !on_screen(chart)
                             ? 0.0
                             : chart.plotArea().width() / bars.size();
    const CategoryLabels categories = fit_category_labels(
        labels, share, QFontMetricsF(x_axis->labelsFont()), chart.size().height() * kVerticalShare);
    x_axis->append(categories.markup);
    x_axis->setLabelsAngle(categories.vertical ? -90 : 0);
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

    _label_bars(chart, *series, bars, dpi, fit == CategoryFit::Fit);
    if (fit == CategoryFit::Fit) {
        new CategoryFitter(chart, *x_axis, labels);
    }
}

}  // namespace ravelstone
