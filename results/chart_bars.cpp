#include "results/chart_bars.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <iterator>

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

QColor timeline_colour(int n) {
    // Chosen away from the classic logs' blue, purple and orange.
    static const QColor fixed[] = {
        {0, 137, 123}, {67, 160, 71}, {121, 85, 72}, {216, 27, 96},  {158, 157, 36},
        {0, 172, 193}, {57, 73, 171}, {255, 179, 0}, {84, 110, 122}, {141, 110, 99},
    };
    constexpr int kFixed = static_cast<int>(std::size(fixed));
    n = std::max(n, 0);
    if (n < kFixed) {
        return fixed[n];
    }
    // The golden angle keeps each new hue far from the ones before it; the hues that come
    // closest again are an odd count of steps apart (13, 21), so odd and even steps differ in
    // depth as well.
    const int step = n - kFixed;
    const double hue = std::fmod(static_cast<double>(step) * 137.507764 + 15.0, 360.0);
    const bool deep = step % 2 != 0;
    return QColor::fromHsv(static_cast<int>(hue), deep ? 230 : 170, deep ? 150 : 205);
}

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
        int others = 0;
        for (const QString& name : names) {
            const bool classic = name == u"Application" || name == u"System" || name == u"Security";
            bars.append({name, counts.value(name),
                         classic ? channel_colour(name) : timeline_colour(others++)});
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
