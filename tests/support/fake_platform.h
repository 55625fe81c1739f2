#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_platform.h"

namespace ravelstone::test_support {

// A classic log as a script: the batches its reads deliver, newest first, then the end of the log.
struct FakeClassicLog {
    std::vector<std::vector<platform::ClassicRecord>> batches;
    std::optional<std::string> open_error;    // the open fails with this description
    std::optional<std::size_t> fail_at_read;  // this read (0-based) fails instead of delivering
    std::string read_error = "The event log file is corrupted.";
    // What the log tells of a record that comes without its XML, as a live log asks its channel
    // (ClassicLog::record_content): by record number, the event's XML; a number without one
    // has nothing to tell. With `content_error` every such record fails with it instead.
    std::map<std::uint32_t, std::string> channel_xml;
    std::optional<std::string> content_error;
};

// A channel as a script: the rendered XML of each event, in batches of what one fetch delivers
// (a batch longer than the fetch asks for is cut and the rest delivered next).
struct FakeChannel {
    std::vector<std::vector<std::string>> batches;
    std::optional<std::size_t> fail_at_next;    // this fetch (0-based) of a query fails
    std::optional<std::size_t> fail_at_render;  // this render (0-based) of a query fails
    std::string next_error = "The RPC server is unavailable.";
    std::string render_error = "The data area passed to a system call is too small.";
};

// A scripted event-log platform for failure injection and for watching what a reader asks.
// Scripts are set before use; calls may come from several threads. Handles stay valid after
// the platform is gone.
class FakePlatform final : public platform::EventPlatform {
public:
    FakePlatform();
    ~FakePlatform() override;

    // ---- Script ----
    void set_classic_log(const std::string& name, FakeClassicLog log);
    // Like Windows, an unknown log name opens Application when there is one; otherwise it fails.
    void set_account(const std::string& sid, const std::string& name);
    void set_channel(const std::string& path, FakeChannel channel);
    // A query of a path without a script fails with ChannelNotFound.
    void set_channel_paths(std::vector<std::string> paths,
                           std::optional<std::size_t> fail_at_step = std::nullopt);
    void fail_channel_enum_open(std::string error);

    // Called inside every classic read, after the read is counted and before it returns: the
    // log name and the read's index within its open (0-based). Lets a test cancel mid-log.
    void on_classic_read(std::function<void(const std::string&, std::size_t)> hook);

    // ---- Observations ----
    std::vector<std::pair<std::string, std::string>> classic_opens() const;  // (server, name)
    std::size_t classic_reads(const std::string& name) const;  // by the name opened with
    // The record numbers whose content was asked of records without XML, by log name.
    std::vector<std::uint32_t> content_lookups(const std::string& name) const;
    std::vector<std::string> account_lookups() const;
    std::vector<std::pair<std::string, std::string>> channel_queries() const;  // (path, xpath)
    std::vector<std::size_t> fetch_sizes() const;  // what each fetch asked for
    std::size_t renders() const;
    std::size_t events_delivered() const;
    std::size_t enum_steps() const;
    // Handles (logs, result sets, events, enumerations) not yet released.
    int open_handles() const;

    // ---- EventPlatform ----
    platform::OpenClassicResult open_classic_log(const std::string& server,
                                                 const std::string& name) override;
    std::optional<std::string> lookup_account_name(const std::string& sid) override;
    platform::QueryResult query_channel(const std::string& path, const std::string& xpath) override;
    platform::OpenEnumResult open_channel_enum() override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A classic record at a UTC instant given in seconds since 1970.
platform::ClassicRecord classic_record(std::int64_t time_generated, std::uint32_t event_id,
                                       std::uint16_t event_type = 4,
                                       const std::string& source = "TestSource",
                                       std::vector<std::string> strings = {"message"},
                                       std::optional<std::string> user_sid = std::nullopt);

}  // namespace ravelstone::test_support
