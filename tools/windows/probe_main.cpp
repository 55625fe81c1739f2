// Console probe of the Windows backend: exercises each operation once through the platform
// interface and prints what came back, to check a build on a real machine.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/event_platform.h"
#include "platform/windows/windows_platform.h"

namespace {

using namespace ravelstone::platform;

// Caps the channel paths printed, not the channels counted.
constexpr std::size_t kChannelsShown = 5;
constexpr std::size_t kEventsPerFetch = 10;

// Walks the enumeration to its end, so the closing total covers every channel returned, not just
// those listed: with 12 channels, 5 paths are printed and then "channels: 12".
void probe_channels(EventPlatform& platform) {
    OpenEnumResult opened = platform.open_channel_enum();
    if (!opened.channels) {
        std::printf("channels: open failed: %s\n", opened.error.c_str());
        return;
    }
    std::size_t count = 0;
    for (;;) {
        EnumStep step = opened.channels->next();
        // A failure midway leaves the loop rather than the function, so the total still prints and
        // shows how many channels came back before the error.
        if (step.outcome == EnumOutcome::Failed) {
            std::printf("channels: enumeration failed: %s\n", step.error.c_str());
            break;
        }
        if (step.outcome == EnumOutcome::End) {
            break;
        }
        if (count < kChannelsShown) {
            std::printf("  %s\n", step.path.c_str());
        }
        ++count;
    }
    std::printf("channels: %zu\n", count);
}

// Reads one batch from the local Application log, so its counts describe that batch and not the
// whole log.
void probe_classic(EventPlatform& platform) {
    OpenClassicResult opened = platform.open_classic_log("localhost", "Application");
    if (!opened.log) {
        std::printf("Application: open failed: %s\n", opened.error.c_str());
        return;
    }
    const ReadBatch batch = opened.log->read_next();
    // Only Records goes on past the switch; an empty log and a failed read each print their own
    // line and return, since the code below takes the first record.
    switch (batch.outcome) {
        case ReadOutcome::EndOfLog:
            std::printf("Application: empty\n");
            return;
        case ReadOutcome::Failed:
            std::printf("Application: read failed: %s\n", batch.error.c_str());
            return;
        case ReadOutcome::Records:
            break;
    }
    std::size_t with_sid = 0;
    for (const ClassicRecord& record : batch.records) {
        with_sid += record.user_sid ? 1 : 0;
    }
    std::printf("Application: first batch %zu records, %zu with a user SID\n", batch.records.size(),
                with_sid);
    const ClassicRecord& newest = batch.records.front();
    // The cast matches %lu, whatever integer type the id has. The braces around event_type refuse
    // a narrowing conversion at compile time.
    std::printf("  newest: id %lu type %u source %s, %zu strings\n",
                static_cast<unsigned long>(newest.event_id), unsigned{newest.event_type},
                newest.source.c_str(), newest.strings.size());
    // One account lookup is enough here, so the loop stops at the first record that carries a SID;
    // with none, nothing is printed.
    for (const ClassicRecord& record : batch.records) {
        if (record.user_sid) {
            const auto name = platform.lookup_account_name(*record.user_sid);
            std::printf("  %s is %s\n", record.user_sid->c_str(),
                        name ? name->c_str() : "(not found)");
            break;
        }
    }
}

void probe_query(EventPlatform& platform) {
    QueryResult result = platform.query_channel("Application", "*");
    if (!result.query) {
        std::printf("query: failed: %s\n", result.message.c_str());
        return;
    }
    NextBatch batch = result.query->next(kEventsPerFetch);
    if (batch.outcome == NextOutcome::Failed) {
        std::printf("query: next failed: %s\n", batch.error.c_str());
        return;
    }
    std::printf("query: first fetch %zu events\n", batch.events.size());
    // A fetch can succeed with no events, and front() needs at least one.
    if (!batch.events.empty()) {
        const RenderResult rendered = batch.events.front()->render_xml();
        if (rendered.ok) {
            std::printf("  newest rendered as %zu bytes of XML\n", rendered.xml.size());
        } else {
            std::printf("  render failed: %s\n", rendered.error.c_str());
        }
    }
    // Asks for a channel name meant not to exist, to show that the backend reports ChannelNotFound
    // as such; any other result prints its message instead.
    const QueryResult missing = platform.query_channel("Ravelstone-Probe/Missing", "*");
    std::printf("query of a missing channel: %s\n", missing.error == QueryError::ChannelNotFound
                                                        ? "channel not found"
                                                        : missing.message.c_str());
}

}  // namespace

int wmain(int, wchar_t*[]) {
    // printf passes narrow strings on byte for byte, so the console has to decode UTF-8 before the
    // first probe prints.
    SetConsoleOutputCP(CP_UTF8);
    const std::shared_ptr<EventPlatform> platform = std::make_shared<WindowsEventPlatform>();
    if (!platform) {
        std::printf("no event-log platform in this build\n");
        return 1;
    }
    // Each probe reports its own failures and returns, so a failed one doesn't stop the next. The
    // exit code stays 0 even then: the result is in the printed text.
    probe_channels(*platform);
    probe_classic(*platform);
    probe_query(*platform);
    return 0;
}
