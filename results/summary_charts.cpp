/*
 * Builds a panel with two bar charts side by side and redraws them from event rows.
 * _build_charts_panel fills fig1, canvas1, fig2 and canvas2, and _plot_graphs dereferences them,
 * so the panel has to be built before anything is plotted.
 */
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/event_log_viewer.h"
#include "results/bar_chart.h"
#include "results/chart_bars.h"
#include "search/channel_choice.h"

namespace ravelstone {

namespace {

// One half of the panel: its title over a canvas showing `figure`.
QWidget* chart_half(const QString& title, const QFont& font, QChart*& figure, QChartView*& canvas) {
    // Created without a parent; it gets one when the caller adds it to the panel's layout.
    auto* half = new QWidget;
    auto* layout = new QVBoxLayout(half);
    auto* label = new QLabel(title);
    label->setFont(font);
    layout->addWidget(label);
    // figure and canvas refer to the caller's pointers, so the objects made here are the ones
    // later drawing reaches.
    figure = new QChart;
    figure->legend()->hide();
    canvas = new QChartView(figure);
    canvas->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(canvas);
    return half;
}

}  // namespace

QWidget* EventLogViewer::_build_charts_panel() {
    auto* panel = new QWidget;
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(chart_half(QStringLiteral("Totals by Channel"), font_label, fig1, canvas1),
                      1);
    layout->addWidget(chart_half(QStringLiteral("Totals by Level"), font_label, fig2, canvas2), 1);
    return panel;
}

void EventLogViewer::_plot_graphs(const EventRows& rows) {
    const QString channel_text = cboChannel->currentText();
    // An entry that stores no channel list yields an empty one here, and that selects
    // CategoryFit::Whole below.
    const QStringList channels = cboChannel->currentData(channels_role).toStringList();
    // A timeline's bars may be many and their paths long: fitted to the room they have.
    draw_bar_chart(*fig1, channel_bars(rows, channel_text, channels), canvas1->logicalDpiY(),
                   channels.isEmpty() ? CategoryFit::Whole : CategoryFit::Fit);
    canvas1->viewport()->update();
    draw_bar_chart(*fig2, level_bars(rows), canvas2->logicalDpiY());
    canvas2->viewport()->update();
}

void EventLogViewer::refresh_charts() {
    _plot_graphs(events);
}

}  // namespace ravelstone
