#include "platform/offline/xml_log.h"

#include "platform/offline/event_file_index.h"
#include "platform/offline/event_file_reader.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/log_channel.h"

namespace ravelstone::platform::offline {
namespace {

// How many events at the head of a file may be tried for the channel name.
constexpr std::size_t kChannelProbeEvents = 16;

class XmlLogCursor final : public LogCursor {
public:
    XmlLogCursor(const std::string& path, std::shared_ptr<const EventFileIndex> index)
        : reader_(path, std::move(index)) {}

    bool valid() const override { return k_ < reader_.index().size(); }
    void next() override { ++k_; }

    Ticks time_hint() override {
        const Ticks time = reader_.index().span(position()).time;
        if (time == EventFileIndex::kTimeUnknown) {
            return kTimeUnknown;
        }
        return time == EventFileIndex::kTimeMissing ? kTimeMissing : time;
    }

    ReadStatus read(std::string& xml, std::string& error) override {
        return reader_.read_event(position(), xml, error) ? ReadStatus::Ok : ReadStatus::Fail;
    }

private:
    std::size_t position() const { return reader_.index().newest(k_); }

    EventFileReader reader_;
    std::size_t k_ = 0;
};

}  // namespace

XmlLogFile::OpenResult XmlLogFile::open(const std::string& path) {
    auto built = EventFileIndex::build(path);
    if (!built.index) {
        return {nullptr, std::move(built.error)};
    }
    return {std::make_shared<XmlLogFile>(path, std::move(built.index)), {}};
}

XmlLogFile::XmlLogFile(std::string path, std::shared_ptr<const EventFileIndex> index)
    : path_(std::move(path)), index_(std::move(index)) {}

std::unique_ptr<LogCursor> XmlLogFile::newest_first() const {
    return std::make_unique<XmlLogCursor>(path_, index_);
}

std::optional<std::string> xml_log_channel(const std::string& path) {
    auto head = EventFileIndex::build(path, kChannelProbeEvents);
    if (!head.index) {
        return std::nullopt;
    }
    const std::size_t count = head.index->size();
    EventFileReader reader(path, std::move(head.index));
    std::string xml;
    std::string error;
    EventTree tree;
    for (std::size_t i = 0; i < count; ++i) {
        if (!reader.read_event(i, xml, error)) {
            return std::nullopt;
        }
        if (auto channel = channel_of_event(xml, tree)) {
            return channel;
        }
    }
    return std::nullopt;
}

}  // namespace ravelstone::platform::offline
