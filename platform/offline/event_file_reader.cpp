/*
 * Turns an index entry into the text of one event. read_event takes the event's span from the
 * index, has load_window fetch bytes when the held window doesn't cover it, checks the ends of the
 * event, and splices in the inherited namespace declarations. The window is state kept between
 * calls, so reading towards lower offsets costs few file reads.
 */
#include "platform/offline/event_file_reader.h"

#include <algorithm>
#include <utility>

#include "platform/offline/event_file_index.h"
#include "platform/offline/file_pool.h"

namespace ravelstone::platform::offline {
namespace {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing reads through small windows, so that events are read from memory and anew.
constexpr std::uint64_t kWindowBytes = 300;
#else
constexpr std::uint64_t kWindowBytes = 256u << 10;
#endif

}  // namespace

EventFileReader::EventFileReader(std::shared_ptr<const PooledFile> file,
                                 std::shared_ptr<const EventFileIndex> index)
    : index_(std::move(index)), file_(std::move(file)) {}

bool EventFileReader::load_window(std::uint64_t begin, std::uint64_t end, std::string& error) {
    // The window ends at the event's end: for an event at 300000 to 301000 it starts at 38856
    // (301000 - 262144). An event longer than the window moves the start back to its own begin, so
    // it is held whole.
    const std::uint64_t from = std::min(begin, end > kWindowBytes ? end - kWindowBytes : 0);
    window_.resize(static_cast<std::size_t>(end - from));
    if (file_->read_at(from, window_.data(), window_.size()) != window_.size()) {
        window_.clear();
        error = "cannot read " + file_->path() + ": the file changed or cannot be read";
        return false;
    }
    window_begin_ = from;
    return true;
}

bool EventFileReader::read_event(std::size_t i, std::string& xml, std::string& error) {
    const EventSpan& span = index_->span(i);
    const std::uint64_t end = span.begin + span.length;
    if (span.begin < window_begin_ || end > window_begin_ + window_.size()) {
        if (!load_window(span.begin, end, error)) {
            return false;
        }
    }
    const std::string_view bytes(window_.data() + (span.begin - window_begin_), span.length);
    if (bytes.front() != '<' || bytes.back() != '>') {
        error = "the log file changed since it was indexed";
        return false;
    }
    const std::string& inherited = index_->inherited_declarations(span);
    xml.clear();
    xml.reserve(bytes.size() + inherited.size());
    // The declarations go in just past the tag's name, ahead of the event's own attributes.
    xml.append(bytes.substr(0, span.name_end)).append(inherited);
    xml.append(bytes.substr(span.name_end));
    return true;
}

}  // namespace ravelstone::platform::offline
