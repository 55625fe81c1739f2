/*
 * Turns one ChannelChoice into what its entry in the channel list shows and requests. Each
 * function tests `every` first and then asks several(), so all four sort a choice the same way. A
 * single path yields an empty tooltip and an empty request list, because the entry text already
 * carries that path whole.
 */
#include "search/channel_choice.h"

#include "sources/channel_reader.h"

namespace ravelstone {

namespace {

bool several(const ChannelChoice& choice) {
    return !choice.every && choice.paths.size() > 1;
}

}  // namespace

QString channel_entry_text(const ChannelChoice& choice) {
    if (choice.every) {
        return sources::advanced_prefix + QStringLiteral("every channel");
    }
    if (choice.paths.isEmpty()) {
        return {};
    }
    QString text = sources::advanced_prefix + choice.paths.front();
    if (several(choice)) {
        // The first path is already in the text and is not counted: three paths give " + 2 more".
        text += QStringLiteral(" + %1 more").arg(choice.paths.size() - 1);
    }
    return text;
}

QString channel_entry_tooltip(const ChannelChoice& choice) {
    if (choice.every) {
        return QStringLiteral("Every channel of these logs, as one timeline");
    }
    if (several(choice)) {
        return choice.paths.join(u'\n');
    }
    return {};
}

QStringList request_channels(const ChannelChoice& choice) {
    if (choice.every) {
        return {every_channel_mark};
    }
    if (several(choice)) {
        return choice.paths;
    }
    return {};
}

QString channel_choice_status(const ChannelChoice& choice) {
    if (choice.every) {
        return QStringLiteral(
            "Advanced providers selected: every channel of these logs (using modern API).");
    }
    if (several(choice)) {
        return QStringLiteral("Advanced providers selected: %1 (using modern API).")
            .arg(choice.paths.join(QStringLiteral(", ")));
    }
    // value(0) yields an empty string when there is no path, where front() would be undefined.
    return QStringLiteral("Advanced provider selected: %1 (using modern API).")
        .arg(choice.paths.value(0));
}

}  // namespace ravelstone
