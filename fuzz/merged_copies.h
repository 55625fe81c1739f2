#pragma once

// The oracle of the store's reading of one event held in several files: a file merged with
// itself, as a collection holding one log twice is read, gives the file's own events, none lost
// and none made up. An event with an identity (see event_identity.h) comes at least once and at
// most twice (twice only once the identities given lately no longer remember it); one without
// comes exactly twice, as copies are told by identity alone. Keeping every copy gives every
// event exactly twice.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/event_platform.h"
#include "platform/offline/event_identity.h"
#include "platform/offline/event_query.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx_log.h"
#include "platform/offline/merged_cursor.h"
#include "platform/offline/offline_handles.h"

namespace ravelstone::fuzz {

namespace copies {

namespace offline = platform::offline;

// Every event the channel view gives of `events`, newest first, as XML.
inline std::vector<std::string> delivered(std::unique_ptr<offline::LogCursor> events) {
    std::vector<std::string> out;
    offline::OfflineChannelQuery reader(std::move(events),
                                        offline::EventQuery::parse("*", 0).query);
    for (;;) {
        platform::NextBatch batch = reader.next(64);
        if (batch.outcome != platform::NextOutcome::Events) {
            return out;
        }
        for (const auto& event : batch.events) {
            out.push_back(event->render_xml().xml);
        }
    }
}

inline std::unique_ptr<offline::LogCursor> twice(
    const std::shared_ptr<const offline::EvtxLogFile>& log, bool keep) {
    std::vector<std::unique_ptr<offline::LogCursor>> files;
    files.push_back(log->newest_first());
    files.push_back(log->newest_first());
    auto merged = std::make_unique<offline::MergedCursor>(std::move(files));
    merged->keep_copies(keep);
    return merged;
}

// How often each event comes: by identity where it has one, else by its XML.
inline std::map<std::string, int> counted(const std::vector<std::string>& events) {
    std::map<std::string, int> counts;
    offline::EventTree tree;
    for (const std::string& xml : events) {
        const auto identity = offline::identity_of(xml, tree);
        const std::string key = identity ? "id " + identity->computer + '\n' + identity->channel +
                                               '\n' + std::to_string(identity->record_id) + '\n' +
                                               std::to_string(identity->time)
                                         : "xml " + xml;
        ++counts[key];
    }
    return counts;
}

}  // namespace copies

inline void check_copies(const std::shared_ptr<const platform::offline::evtx::EvtxFile>& file,
                         std::size_t max_chunks) {
    if (file->chunk_count() > max_chunks) {
        return;
    }
    const auto log = std::make_shared<const platform::offline::EvtxLogFile>("fuzz", file);
    const std::vector<std::string> alone = copies::delivered(log->newest_first());

    std::vector<std::string> every = copies::delivered(copies::twice(log, true));
    std::vector<std::string> both = alone;
    both.insert(both.end(), alone.begin(), alone.end());
    std::sort(every.begin(), every.end());
    std::sort(both.begin(), both.end());
    expect(every == both, "a file merged with itself, every copy kept, is not each event twice");

    const std::map<std::string, int> expected = copies::counted(alone);
    const std::map<std::string, int> once =
        copies::counted(copies::delivered(copies::twice(log, false)));
    for (const auto& [key, count] : once) {
        expect(expected.count(key) > 0, "a file merged with itself gives an event it lacks");
    }
    for (const auto& [key, count] : expected) {
        const auto found = once.find(key);
        expect(found != once.end(), "a file merged with itself loses an event");
        const bool identified = key.rfind("id ", 0) == 0;
        expect(identified ? found->second >= 1 && found->second <= 2 * count
                          : found->second == 2 * count,
               "a file merged with itself gives an event more often than it holds it");
    }
}

}  // namespace ravelstone::fuzz
