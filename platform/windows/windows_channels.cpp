// Channel queries and the channel enumeration of the Windows backend.
#include <algorithm>
#include <cwchar>
#include <memory>
#include <utility>
#include <vector>

#include "platform/windows/win_support.h"
#include "platform/windows/windows_platform.h"

namespace ravelstone::platform {

namespace {

// A starting size only, 16 KiB as wchar_t; render_xml grows its buffer when EvtRender asks for
// more.
constexpr std::size_t kInitialRenderChars = 8 * 1024;
constexpr std::size_t kInitialPathChars = 512;
// Bounds one EvtNext call whatever a caller asks for.
constexpr std::size_t kMaxEventsPerNext = 1024;

// One event of a channel. It owns its handle and renders the XML only when asked, with a fresh
// buffer on each call.
class WindowsChannelEvent final : public ChannelEvent {
public:
    explicit WindowsChannelEvent(win::EvtHandle handle) : handle_(std::move(handle)) {}

    RenderResult render_xml() override {
        std::vector<wchar_t> buffer(kInitialRenderChars);
        for (;;) {
            // EvtRender counts in bytes while the vector counts in wchar_t, so sizes are converted
            // in both directions.
            const DWORD buffer_bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
            DWORD used_bytes = 0;
            DWORD property_count = 0;
            if (EvtRender(nullptr, handle_.get(), EvtRenderEventXml, buffer_bytes, buffer.data(),
                          &used_bytes, &property_count)) {
                // The reported size takes in the terminating null, so wcsnlen cuts the text there;
                // the minimum keeps that scan inside the buffer.
                const std::size_t units =
                    std::min<std::size_t>(used_bytes / sizeof(wchar_t), buffer.size());
                return {true, win::from_wide(buffer.data(), wcsnlen(buffer.data(), units)), {}};
            }
            const DWORD error = GetLastError();
            // Tries again only when the call wants more than it was given; otherwise the same
            // buffer would be refused again and again.
            if (error == ERROR_INSUFFICIENT_BUFFER && used_bytes > buffer_bytes) {
                // Rounds up to whole characters: 20001 bytes give 10001 wchar_t, where plain
                // division would leave the buffer one byte short.
                buffer.resize((used_bytes + sizeof(wchar_t) - 1) / sizeof(wchar_t));
                continue;
            }
            return {false, {}, win::describe_error("EvtRender", error)};
        }
    }

private:
    win::EvtHandle handle_;
};

// Hands out the results of one query in batches. Each event gets a handle of its own, separate
// from the query's.
class WindowsChannelQuery final : public ChannelQuery {
public:
    explicit WindowsChannelQuery(win::EvtHandle handle) : handle_(std::move(handle)) {}

    NextBatch next(std::size_t max_events) override {
        NextBatch batch;
        // An empty batch means the end of the results further down, so a request for zero events
        // is reported as a failure instead.
        if (max_events == 0) {
            batch.outcome = NextOutcome::Failed;
            batch.error = "EvtNext asked for no events";
            return batch;
        }
        const std::size_t wanted = std::min(max_events, kMaxEventsPerNext);
        std::vector<EVT_HANDLE> raw(wanted, nullptr);
        // Reserved before the call so that taking ownership of what it delivers cannot throw.
        std::vector<win::EvtHandle> owned;
        owned.reserve(wanted);
        batch.events.reserve(wanted);

        DWORD returned = 0;
        // INFINITE sets no time limit, so the calling thread waits until the call delivers events,
        // ends or fails.
        if (!EvtNext(handle_.get(), static_cast<DWORD>(wanted), raw.data(), INFINITE, 0,
                     &returned)) {
            const DWORD error = GetLastError();
            if (error == ERROR_NO_MORE_ITEMS) {
                batch.outcome = NextOutcome::End;
            } else {
                batch.outcome = NextOutcome::Failed;
                batch.error = win::describe_error("EvtNext", error);
            }
            return batch;
        }
        const std::size_t delivered = std::min<std::size_t>(returned, wanted);
        // Every raw handle gets an owner before the next loop allocates. If make_unique throws
        // there, the handles not yet moved are still closed by `owned`.
        for (std::size_t i = 0; i < delivered; ++i) {
            owned.emplace_back(raw[i]);
        }
        for (win::EvtHandle& handle : owned) {
            batch.events.push_back(std::make_unique<WindowsChannelEvent>(std::move(handle)));
        }
        // A call that succeeds with no events also counts as the end, so an Events batch is never
        // empty and a caller's loop cannot spin on it.
        batch.outcome = batch.events.empty() ? NextOutcome::End : NextOutcome::Events;
        return batch;
    }

private:
    win::EvtHandle handle_;
};

// Gives one channel path per step. The buffer belongs to the object, so once grown for a long path
// it serves the later steps too.
class WindowsChannelEnum final : public ChannelEnum {
public:
    explicit WindowsChannelEnum(win::EvtHandle handle)
        : handle_(std::move(handle)), buffer_(kInitialPathChars) {}

    EnumStep next() override {
        for (;;) {
            DWORD used_chars = 0;
            // This call counts in characters, not in bytes as EvtRender does, so the buffer's size
            // is passed and grown without conversion.
            if (EvtNextChannelPath(handle_.get(), static_cast<DWORD>(buffer_.size()),
                                   buffer_.data(), &used_chars)) {
                const std::size_t units = std::min<std::size_t>(used_chars, buffer_.size());
                return {EnumOutcome::Path,
                        win::from_wide(buffer_.data(), wcsnlen(buffer_.data(), units)),
                        {}};
            }
            const DWORD error = GetLastError();
            if (error == ERROR_NO_MORE_ITEMS) {
                return {EnumOutcome::End, {}, {}};
            }
            // Same rule as in render_xml: without a larger size to grow to, the error is reported
            // rather than tried again.
            if (error == ERROR_INSUFFICIENT_BUFFER && used_chars > buffer_.size()) {
                buffer_.resize(used_chars);
                continue;
            }
            return {EnumOutcome::Failed, {}, win::describe_error("EvtNextChannelPath", error)};
        }
    }

private:
    win::EvtHandle handle_;
    std::vector<wchar_t> buffer_;
};

// Sets apart the two failures that have a QueryError of their own; every other code becomes Other
// and is told only by the error text.
QueryError classify_query_error(DWORD error) {
    switch (error) {
        case ERROR_EVT_CHANNEL_NOT_FOUND:
            return QueryError::ChannelNotFound;
        case ERROR_EVT_INVALID_QUERY:
            return QueryError::InvalidQuery;
        default:
            return QueryError::Other;
    }
}

}  // namespace

// Opens the query newest event first. On success the handle moves into the returned object, which
// closes it.
QueryResult WindowsEventPlatform::query_channel(const std::string& path, const std::string& xpath) {
    const std::wstring wide_path = win::to_wide(path);
    const std::wstring wide_query = win::to_wide(xpath);
    win::EvtHandle handle(EvtQuery(nullptr, wide_path.c_str(), wide_query.c_str(),
                                   EvtQueryChannelPath | EvtQueryReverseDirection));
    if (!handle) {
        // The code is saved at once, since later calls may replace the thread's last error, and
        // both the class and the text are made from it.
        const DWORD error = GetLastError();
        return {nullptr, classify_query_error(error), win::describe_error("EvtQuery", error)};
    }
    return {std::make_unique<WindowsChannelQuery>(std::move(handle)), QueryError::None, {}};
}

RenderResult channel_record_xml(const std::string& path, std::uint64_t record_number) {
    const std::wstring wide_path = win::to_wide(path);
    // For record 42 this reads *[System[EventRecordID=42]].
    const std::wstring query = L"*[System[EventRecordID=" + std::to_wstring(record_number) + L"]]";
    win::EvtHandle results(EvtQuery(nullptr, wide_path.c_str(), query.c_str(),
                                    EvtQueryChannelPath | EvtQueryReverseDirection));
    if (!results) {
        return {false, {}, win::describe_error("EvtQuery", GetLastError())};
    }
    // Shared by both ways of finding nothing: ERROR_NO_MORE_ITEMS, and a call that succeeds but
    // returns no event.
    const std::string missing =
        "no event of record number " + std::to_string(record_number) + " in the channel " + path;
    EVT_HANDLE raw = nullptr;
    DWORD returned = 0;
    if (!EvtNext(results.get(), 1, &raw, INFINITE, 0, &returned)) {
        const DWORD error = GetLastError();
        return {false,
                {},
                error == ERROR_NO_MORE_ITEMS ? missing : win::describe_error("EvtNext", error)};
    }
    if (returned == 0) {
        return {false, {}, missing};
    }
    // Takes ownership of the raw handle before rendering, so it is closed however render_xml ends.
    WindowsChannelEvent event{win::EvtHandle(raw)};
    return event.render_xml();
}

// The null session means the local computer.
OpenEnumResult WindowsEventPlatform::open_channel_enum() {
    win::EvtHandle handle(EvtOpenChannelEnum(nullptr, 0));
    if (!handle) {
        return {nullptr, win::describe_error("EvtOpenChannelEnum", GetLastError())};
    }
    return {std::make_unique<WindowsChannelEnum>(std::move(handle)), {}};
}

}  // namespace ravelstone::platform
