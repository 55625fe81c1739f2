/*
 * Draws the window's two summary charts from made-up rows and reads the result back from the
 * QChart objects, so the checks concern what is on the chart. Each test gets a new window, a
 * temporary directory and a channel list of its own. Rows go straight to _plot_graphs, or through
 * _post_table and refresh_charts where the rows on display matter; the list's text or item data
 * decides which bars the first chart has. read_chart flattens a chart into a Drawn for comparison.
 * Tests that measure positions show the window first and wait until its start-up work ends, since
 * that redraws the charts too.
 */
#include <QProgressBar>
#include <QtTest>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLegend>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <memory>

#include "app/event_log_viewer.h"
#include "app/palette.h"
#include "results/bar_chart.h"
#include "search/channel_choice.h"
#include "support/results_fixtures.h"

using namespace ravelstone;
using ravelstone::test::make_row;

namespace {

// What a drawn chart shows, read back from the chart itself.
struct Drawn {
    QStringList categories;
    // One value per bar set. A set with a nonzero value outside its own category gives -1, which
    // no count can equal.
    QList<double> values;
    QList<QColor> fills;
    QList<double> outline_widths;
    QList<QColor> outline_colours;
    // Stays -1 when no value axis was read; the drawn axes are expected to start at 0.
    double y_min = -1;
    double y_max = -1;
    QString y_title;
    QStringList value_labels;
};

// The plain text items drawn on the chart, at any depth, in creation order.
QList<QGraphicsSimpleTextItem*> value_label_items(QGraphicsItem& parent) {
    // Goes depth first, an item before its descendants. QGraphicsItem is not a QObject, so the
    // type test needs dynamic_cast.
    QList<QGraphicsSimpleTextItem*> items;
    for (QGraphicsItem* child : parent.childItems()) {
        if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) {
            items.append(text);
        }
        items += value_label_items(*child);
    }
    return items;
}

Drawn read_chart(QChart& chart) {
    Drawn drawn;
    const QList<QAbstractSeries*> series = chart.series();
    // A blank chart, or one with leftover series, gives the default Drawn, whose empty lists make
    // a comparison fail without touching a missing series.
    if (series.size() != 1) {
        return drawn;
    }
    auto* bars = qobject_cast<QStackedBarSeries*>(series.first());
    const QList<QBarSet*> sets = bars->barSets();
    // Every bar is a set of its own, which lets it have its own colour, and stacking keeps it
    // centred on its category. Counts 12345, 3 and 6 are thus read from the diagonal: set 0 at
    // index 0, set 1 at index 1, set 2 at index 2.
    for (qsizetype i = 0; i < sets.size(); ++i) {
        QBarSet* set = sets.at(i);
        drawn.values.append(set->at(i));
        for (qsizetype j = 0; j < set->count(); ++j) {
            if (j != i && set->at(j) != 0.0) {
                drawn.values.last() = -1;  // a set must stand in its own category only
            }
        }
        drawn.fills.append(set->brush().color());
        drawn.outline_widths.append(set->pen().widthF());
        drawn.outline_colours.append(set->pen().color());
    }
    // With several axes in one direction the last would win; redrawReplacesEverything checks
    // separately that there are just two in all.
    for (QAbstractAxis* axis : chart.axes(Qt::Horizontal)) {
        drawn.categories = qobject_cast<QBarCategoryAxis*>(axis)->categories();
    }
    for (QAbstractAxis* axis : chart.axes(Qt::Vertical)) {
        auto* values = qobject_cast<QValueAxis*>(axis);
        drawn.y_min = values->min();
        drawn.y_max = values->max();
        drawn.y_title = values->titleText();
    }
    for (QGraphicsSimpleTextItem* text : value_label_items(chart)) {
        drawn.value_labels.append(text->text());
    }
    return drawn;
}

// The rows are identical, so a bar's height is simply the count passed in.
EventRows repeated(int count, const QString& channel, const QString& level) {
    EventRows rows;
    for (int i = 0; i < count; ++i) {
        rows.append(make_row("2024-03-05 14:07:09", channel, level, 1));
    }
    return rows;
}

}  // namespace

class SummaryChartsTest final : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, and before every data entry of modesFollowChannelText, so no list
    // entry or drawn chart carries over.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        window_ = std::make_unique<EventLogViewer>(test::isolated_environment(dir_->path()));
        // The channel list belongs to the filter panel; the charts only read its text.
        channels_ = new QComboBox(window_.get());
        // The first entry added to an empty combo box becomes the current one, so a test that
        // leaves the list alone draws in the mode of "All".
        channels_->addItems({"All", "Application", "System", "Security", "Advanced…"});
        window_->cboChannel = channels_;
    }
    // The window goes first because it was set up on the directory, which is deleted with its
    // QTemporaryDir. The combo box is a child of the window and goes with it.
    void cleanup() {
        window_.reset();
        dir_.reset();
    }

    void panelHalves() {
        QVERIFY(window_->fig1 != nullptr && window_->fig2 != nullptr);
        QCOMPARE(window_->canvas1->chart(), window_->fig1);
        QCOMPARE(window_->canvas2->chart(), window_->fig2);
        QVERIFY(window_->fig1->series().isEmpty());  // blank until the first redraw
        // Each canvas sits in a half of its own, and both halves share one parent, hence the two
        // steps up.
        QWidget* panel = window_->canvas1->parentWidget()->parentWidget();
        QCOMPARE(window_->canvas2->parentWidget()->parentWidget(), panel);
        QStringList titles;
        // The search covers all descendants, so an additional label anywhere in the panel fails
        // the comparison of titles.
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            titles.append(label->text());
            QCOMPARE(label->font(), window_->font_label);
        }
        QCOMPARE(titles, QStringList({"Totals by Channel", "Totals by Level"}));
    }

    void drawsBothCharts() {
        EventRows rows = repeated(12345, "Application", "Information");
        rows += repeated(3, "System", "Warning");
        rows += repeated(2, "Security", "Error");
        // These four count for Security, giving 2 + 4 = 6, but for no level: the level bars add up
        // to 12,350 of the 12,354 rows.
        rows += repeated(4, "Security", "0");  // an unnamed level: channel bar only
        window_->_plot_graphs(rows);

        // Converted with the canvas's own resolution, so that the expected width holds on any
        // display.
        const double outline = points_to_pixels(0.8, window_->canvas1->logicalDpiY());
        const Drawn channels = read_chart(*window_->fig1);
        QCOMPARE(channels.categories, QStringList({"Application", "System", "Security"}));
        QCOMPARE(channels.values, QList<double>({12345, 3, 6}));
        // The colours belong to the channels here, though they are borrowed from the level
        // palette.
        QCOMPARE(channels.fills, QList<QColor>({Palette::Info, Palette::Warning, Palette::Error}));
        QCOMPARE(channels.value_labels, QStringList({"12,345", "3", "6"}));
        QCOMPARE(channels.y_min, 0.0);
        // The axis leaves 8 percent above the tallest bar, room for its value label: 12345 * 1.08
        // = 13332.6.
        QCOMPARE(channels.y_max, 12345 * 1.08);
        QCOMPARE(channels.y_title, QStringLiteral("Events"));
        for (qsizetype i = 0; i < 3; ++i) {
            QCOMPARE(channels.outline_widths.at(i), outline);
            QCOMPARE(channels.outline_colours.at(i), Palette::BarBorder);
        }
        QVERIFY(!window_->fig1->legend()->isVisible());
        QVERIFY(window_->fig1->title().isEmpty());

        const Drawn levels = read_chart(*window_->fig2);
        // All five levels keep their place even without rows, and their zeros are labelled.
        QCOMPARE(levels.categories,
                 QStringList({"Critical", "Error", "Warning", "Information", "Verbose"}));
        QCOMPARE(levels.values, QList<double>({0, 2, 3, 12345, 0}));
        QCOMPARE(levels.fills, QList<QColor>({Palette::Critical, Palette::Error, Palette::Warning,
                                              Palette::Info, Palette::Verbose}));
        QCOMPARE(levels.value_labels, QStringList({"0", "2", "3", "12,345", "0"}));
        QVERIFY(!window_->fig2->legend()->isVisible());
    }

    void emptyRowsDrawZeros() {
        window_->refresh_charts();
        const Drawn channels = read_chart(*window_->fig1);
        QCOMPARE(channels.values, QList<double>({0, 0, 0}));
        // With no rows the tallest bar counts as 1, so the axis ends at 1 * 1.08. Taking 0 would
        // leave it without any height.
        QCOMPARE(channels.y_max, 1.08);
        QCOMPARE(read_chart(*window_->fig2).value_labels, QStringList({"0", "0", "0", "0", "0"}));
    }

    // refresh_charts redraws the rows on display in the mode of the list's current text.
    void modesFollowChannelText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QColor>("fill");
        const QString adv = "Advanced: Microsoft-Windows-PowerShell/Operational";
        // The text after "Advanced: " names the channel to count, while the bar keeps the whole
        // text as its category.
        QTest::newRow("advanced") << adv << QStringList{adv} << QList<double>{42} << Palette::Info;
        // The one System row is an Error, yet the bar has the Warning colour: the fill follows the
        // channel, not the level of its rows.
        QTest::newRow("system") << "System" << QStringList{"System"} << QList<double>{1}
                                << Palette::Warning;
        // The bare entry names no channel, so it gives a single bar of 0.
        QTest::newRow("advanced entry")
            << "Advanced…" << QStringList{"Advanced…"} << QList<double>{0} << Palette::Info;
    }
    void modesFollowChannelText() {
        QFETCH(QString, text);
        QFETCH(QStringList, categories);
        QFETCH(QList<double>, values);
        QFETCH(QColor, fill);
        EventRows rows = repeated(42, "Microsoft-Windows-PowerShell/Operational", "Information");
        rows += repeated(1, "System", "Error");
        rows += repeated(5, "Application", "Error");
        window_->_post_table(rows);
        // setCurrentText on a list that is not editable selects an existing entry and ignores
        // unknown text, so a missing one is inserted first.
        if (channels_->findText(text) < 0) {
            channels_->insertItem(1, text);
        }
        channels_->setCurrentText(text);
        window_->refresh_charts();
        const Drawn channels = read_chart(*window_->fig1);
        QCOMPARE(channels.categories, categories);
        QCOMPARE(channels.values, values);
        QCOMPARE(channels.fills.value(0), fill);
        // The level chart counts the displayed rows in every mode, whatever channel is chosen: 1 +
        // 5 = 6 errors and 42 of Information.
        QCOMPARE(read_chart(*window_->fig2).values, QList<double>({0, 6, 0, 42, 0}));
    }

    // A timeline's bars stand side by side: a path is broken after its last '/' so that the axis,
    // which leaves out a label wider than its bar's share, writes it whole.
    void timelineBarsBreakPaths() {
        EventRows rows = repeated(3, "Security", "Information");
        rows += repeated(2, "Microsoft-Windows-Sysmon/Operational", "Information");
        window_->_post_table(rows);
        channels_->insertItem(1, "Advanced: Security + 1 more");
        // The text says just "+ 1 more", so the channels to draw come from the item's data. It is
        // set before the entry is selected.
        channels_->setItemData(1, QStringList{"Security", "Microsoft-Windows-Sysmon/Operational"},
                               channels_role);
        channels_->setCurrentIndex(1);
        window_->refresh_charts();
        const Drawn channels = read_chart(*window_->fig1);
        // The bars follow the order of the item's list. "Security" has no slash and stays as it
        // is.
        QCOMPARE(channels.categories,
                 QStringList({"Security", "Microsoft-Windows-Sysmon/<br>Operational"}));
        QCOMPARE(channels.values, QList<double>({3, 2}));
    }

    // Thirty channels of a collection side by side, on screen: the category labels stand
    // upright and the value labels never overlap; with room again (fewer bars) the labels lie
    // flat and whole. Pointing at a bar is what names it whole meanwhile.
    void timelineLabelsNeverCollide() {
        window_->resize(1100, 640);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QTest::qWait(300);  // the start-up's searches and chart refresh redraw too
        // The hidden progress bar is the sign that the start-up searches have ended; a later
        // redraw would replace the chart under test.
        QTRY_VERIFY(window_->status_prog->isHidden());

        QStringList names;
        EventRows rows;
        for (int i = 0; i < 30; ++i) {
            names.append(QStringLiteral("Microsoft-Windows-Channel%1/Operational").arg(i));
            // Counts run from 100 to 129, so every value label has three digits and is about
            // equally wide.
            rows += repeated(100 + i, names.last(), "Information");
        }
        channels_->insertItem(1, "Advanced: every channel");
        // "*" selects every channel found in the rows, here 30.
        channels_->setItemData(1, QStringList{"*"}, channels_role);
        channels_->setCurrentIndex(1);
        window_->_plot_graphs(rows);
        QChart& chart = *window_->fig1;
        // value(0) gives null for an empty list, which the next check reports, where at(0) would
        // assert.
        auto* axis = qobject_cast<QBarCategoryAxis*>(chart.axes(Qt::Horizontal).value(0));
        QVERIFY(axis != nullptr);
        // The angle depends on the laid-out width, so it is polled until it settles.
        QTRY_COMPARE(axis->labelsAngle(), -90);
        // A category for every bar; those that show a label show what tells the bars apart
        // ("Channel7"), the others none, being too close to their neighbours.
        QCOMPARE(axis->categories().size(), 30);
        int labelled = 0;
        for (const QString& category : axis->categories()) {
            QString seen = category;
            // QBarCategoryAxis does not accept the same category twice, so blank labels must still
            // differ from one another. Zero-width spaces do that unseen; once they are removed, a
            // hidden label is empty.
            seen.remove(QChar(0x200B));
            if (!seen.isEmpty()) {
                ++labelled;
                // The part shared by all the names, "Microsoft-Windows-", has been cut from the
                // front.
                QVERIFY2(seen.startsWith(QStringLiteral("Ch")), qPrintable(seen));
            }
        }
        // Without a lower limit, a chart that hid every label would pass.
        QVERIFY(labelled >= 10);
        QCoreApplication::processEvents();
        const QList<QGraphicsSimpleTextItem*> labels = value_label_items(chart);
        // Labels without room are made invisible but still exist, one per bar.
        QCOMPARE(labels.size(), 30);
        QCOMPARE(labels.at(0)->rotation(), -90.0);  // "100" is wider than its bar's share
        // Upright, and where even that is too wide for the bars, every other one or fewer.
        QList<QRectF> shown;
        for (const QGraphicsSimpleTextItem* label : labels) {
            if (label->isVisible()) {
                // boundingRect ignores the item's own rotation. Mapping it to the chart gives the
                // upright box that is really covered.
                shown.append(label->mapRectToItem(&chart, label->boundingRect()));
            }
        }
        QVERIFY(shown.size() >= 10);
        for (qsizetype i = 1; i < shown.size(); ++i) {
            // Neighbours are compared in creation order, which runs from left to right; half a
            // pixel is allowed for rounding.
            QVERIFY2(shown.at(i - 1).right() <= shown.at(i).left() + 0.5,
                     qPrintable(QStringLiteral("%1 overlaps %2").arg(i - 1).arg(i)));
        }

        // Three channels in a wide window: flat, whole, as the two-channel case always was.
        channels_->setItemData(1, names.mid(0, 3), channels_role);
        // Only the width and the item's channel list change. The same 30 channels' rows are drawn
        // again, and the list narrows them to three bars.
        window_->resize(2000, 700);
        window_->_plot_graphs(rows);
        // The old axis went with the old drawing.
        axis = qobject_cast<QBarCategoryAxis*>(chart.axes(Qt::Horizontal).value(0));
        QVERIFY(axis != nullptr);
        QTRY_COMPARE(axis->categories(),
                     (QStringList{"Microsoft-Windows-Channel0/<br>Operational",
                                  "Microsoft-Windows-Channel1/<br>Operational",
                                  "Microsoft-Windows-Channel2/<br>Operational"}));
        QCOMPARE(axis->labelsAngle(), 0);
    }

    void redrawReplacesEverything() {
        window_->_plot_graphs(repeated(100, "System", "Warning"));
        window_->_plot_graphs(repeated(7, "Application", "Error"));
        // A series left from the first drawing would make this 2, and leftover axes would raise
        // the next count.
        QCOMPARE(window_->fig1->series().size(), 1);
        QCOMPARE(window_->fig1->axes().size(), 2);
        const Drawn channels = read_chart(*window_->fig1);
        QCOMPARE(channels.value_labels, QStringList({"7", "0", "0"}));
        // The scale shrinks with the data, from 108 to 7.56.
        QCOMPARE(channels.y_max, 7 * 1.08);
    }

    // Drawn on screen: each value label sits centred on its bar, its bottom 3 pt above the top.
    void labelsSitAboveBars() {
        window_->resize(1200, 700);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // The start-up's searches and chart refresh redraw too: let them end first.
        QTest::qWait(300);
        QTRY_VERIFY(window_->status_prog->isHidden());
        window_->_plot_graphs(repeated(100, "System", "Warning") +
                              repeated(40, "Application", "Error"));
        QChart& chart = *window_->fig1;
        // Positions mean nothing until the layout has given the plot area a size.
        QTRY_VERIFY(chart.plotArea().width() > 0);
        QCoreApplication::processEvents();
        const double gap = points_to_pixels(3.0, window_->canvas1->logicalDpiY());
        const QList<QGraphicsSimpleTextItem*> labels = value_label_items(chart);
        // Bars stand in the fixed order Application, System, Security, although the System rows
        // were passed first. The 0 checks that an empty bar's label stands just above the axis.
        const QList<double> values{40, 100, 0};
        QCOMPARE(labels.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Bar i is centred at x = i on the category axis, so this is the middle of its top
            // edge in chart coordinates.
            const QPointF top =
                chart.mapToPosition(QPointF(i, values.at(i)), chart.series().first());
            const QRectF box = labels.at(i)->mapRectToItem(&chart, labels.at(i)->boundingRect());
            QVERIFY(qAbs(box.center().x() - top.x()) < 0.5);
            // y grows downwards, so a point above the bar has the smaller value, hence the minus.
            QVERIFY(qAbs(box.bottom() - (top.y() - gap)) < 0.5);
            QCOMPARE(labels.at(i)->font().pointSizeF(), 9.0);
            // Drawn inside the chart, where the canvas shows it.
            QVERIFY2(QRectF(QPointF(0, 0), chart.size()).contains(box),
                     qPrintable(QStringLiteral("label %1 at %2,%3 in %4x%5 plot %6")
                                    .arg(i)
                                    .arg(box.x())
                                    .arg(box.y())
                                    .arg(chart.size().width())
                                    .arg(chart.size().height())
                                    .arg(chart.plotArea().top())));
        }
        // Resizing moves the labels with the plot area.
        window_->canvas1->resize(window_->canvas1->width() / 2, window_->canvas1->height());
        // Both sides are worked out anew at each try, as the bar moves along with its label. The
        // label pointers are still in use, so resizing must move the existing items and not create
        // new ones.
        QTRY_VERIFY(
            qAbs(labels.at(1)->mapRectToItem(&chart, labels.at(1)->boundingRect()).center().x() -
                 chart.mapToPosition(QPointF(1, 100), chart.series().first()).x()) < 0.5);
        const QImage shot = window_->canvas1->grab().toImage();
        QVERIFY(!shot.isNull());
    }

private:
    // Declared before window_, so that it is destroyed after it even if cleanup did not run.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EventLogViewer> window_;
    // Owned by the window, so the pointer is valid only between init and cleanup.
    QComboBox* channels_ = nullptr;
};

// Widgets and charts need a full QApplication, which this macro creates.
QTEST_MAIN(SummaryChartsTest)
#include "test_summary_charts.moc"
