#pragma once

#include "app/number_text.h"

#include <QColor>
#include <QList>
#include <QString>

#include "app/event_row.h"

namespace ravelstone {

// One bar of a summary chart: what is written under it, its height and its fill.
struct ChartBar {
    QString label;
    qint64 value = 0;
    QColor colour;
};

using ChartBars = QList<ChartBar>;

// Bars of the channel chart for the channel list's current text: the three classic logs for
// "All", otherwise one bar labelled with that text. Counts are exact, case-sensitive matches.
ChartBars channel_bars(const EventRows& rows, const QString& channel_text);

// The five level bars, always Critical, Error, Warning, Information, Verbose; other level texts
// count in no bar.
ChartBars level_bars(const EventRows& rows);

// Top of the y range: room above the highest bar for its value label, never a zero range.
double y_max(const ChartBars& bars);

}  // namespace ravelstone
