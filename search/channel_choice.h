#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <Qt>

namespace ravelstone {

// What the advanced entry of the channel list stands for: one channel, several channels read as
// one timeline, or every channel of the open logs.
struct ChannelChoice {
    QStringList paths;  // as the catalogue lists them; empty when `every`
    bool every = false;
};

// The single SearchRequest::channels entry that stands for every channel of the logs.
inline constexpr QLatin1String every_channel_mark{"*"};

// The role under which the channel list's advanced entry keeps its request channels
// (request_channels); entries without it search their text alone.
inline constexpr int channels_role = Qt::UserRole;

// The channel-list text: "Advanced: {path}" for one channel, "Advanced: {first} + {n} more" for
// several, "Advanced: every channel" for all of them.
QString channel_entry_text(const ChannelChoice& choice);

// The entry's tooltip: every path, one a line, for several channels; a sentence for every
// channel; nothing for one, whose text names it whole.
QString channel_entry_tooltip(const ChannelChoice& choice);

// SearchRequest::channels for the choice: nothing for one channel (its entry text is the request,
// as it always was), the paths for several, every_channel_mark alone for every channel.
QStringList request_channels(const ChannelChoice& choice);

// The status text once the choice is made.
QString channel_choice_status(const ChannelChoice& choice);

}  // namespace ravelstone
