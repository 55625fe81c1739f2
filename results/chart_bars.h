#pragma once

#include "app/number_text.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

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
// An entry that searches several channels (`channels`, as SearchRequest::channels) gets a bar
// per channel instead, labelled with its path: the ones named, in their order, or for "*" every
// channel among the rows, in name order. There the three classic logs keep their colours and
// every other channel has one of its own (timeline_colour, in the order of the bars).
ChartBars channel_bars(const EventRows& rows, const QString& channel_text,
                       const QStringList& channels = {});

// The colour of the `n`-th bar (from 0) of a timeline that is none of the three classic logs:
// distinct from theirs and from each other, a fixed set first, then hues spread around the
// circle.
QColor timeline_colour(int n);

// The five level bars, always Critical, Error, Warning, Information, Verbose; other level texts
// count in no bar.
ChartBars level_bars(const EventRows& rows);

// Top of the y range: room above the highest bar for its value label, never a zero range.
double y_max(const ChartBars& bars);

}  // namespace ravelstone
