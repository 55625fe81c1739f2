#include "results/chart_bars.h"

#include <QHash>

#include <algorithm>

#include "app/palette.h"
#include "search/channel_choice.h"

namespace ravelstone {

namespace {

// One pass over the rows: how many carry each text of the chosen field.
template <typename Field>
QHash<QString, qint64> count_by(const EventRows& rows, Field field) {
    QHash<QString, qint64> counts;
    for (const EventRow& row : rows) {
        ++counts[row.*field];
    }
    return counts;
}

QColor channel_colour(const QString& channel) {
    if (channel == u"System") {
        return Palette::Warning;
    }
    if (channel == u"Security") {
        return Palette::Error;
    }
    return Palette::Info;
}

}  // namespace

ChartBars channel_bars(const EventRows& rows, const QString& channel_text,
                       const QStringList& channels) {
    const QHash<QString, qint64> counts = count_by(rows, &EventRow::Channel);
    if (!channels.isEmpty()) {
        QStringList names = channels;
        if (channels == QStringList{every_channel_mark}) {
            names = counts.keys();
            names.sort();  // QHash has no order of its own
        }
        ChartBars bars;
        for (const QString& name : names) {
            bars.append({name, counts.value(name), channel_colour(name)});
        }
        return bars;
    }
    const QString prefix = QStringLiteral("Advanced: ");
    if (channel_text.startsWith(prefix)) {
        // The same derivation as the search's: every occurrence of the prefix goes.
        const QString path = QString(channel_text).remove(prefix);
        return {{channel_text, counts.value(path), Palette::Info}};
    }
    if (channel_text == u"All") {
        ChartBars bars;
        for (const QString& name : {QStringLiteral("Application"), QStringLiteral("System"),
                                    QStringLiteral("Security")}) {
            bars.append({name, counts.value(name), channel_colour(name)});
        }
        return bars;
    }
    return {{channel_text, counts.value(channel_text), channel_colour(channel_text)}};
}

ChartBars level_bars(const EventRows& rows) {
    const QHash<QString, qint64> counts = count_by(rows, &EventRow::Level);
    const std::pair<QString, QColor> levels[] = {
        {QStringLiteral("Critical"), Palette::Critical},
        {QStringLiteral("Error"), Palette::Error},
        {QStringLiteral("Warning"), Palette::Warning},
        {QStringLiteral("Information"), Palette::Info},
        {QStringLiteral("Verbose"), Palette::Verbose},
    };
    ChartBars bars;
    for (const auto& [name, colour] : levels) {
        bars.append({name, counts.value(name), colour});
    }
    return bars;
}

double y_max(const ChartBars& bars) {
    qint64 highest = 1;
    for (const ChartBar& bar : bars) {
        highest = std::max(highest, bar.value);
    }
    return static_cast<double>(highest) * 1.08;
}

}  // namespace ravelstone
