/*
 * Indexes an XML event file in one pass, noting where each event of acceptable size lies, its time
 * and the root namespace declarations it inherits, without keeping event text. run reads chunks
 * and passes tags to start_tag and end_tag, which track the open elements on a stack; begin_event
 * resets the per-event state and end_event turns it into a span. The scanner writes straight into
 * the index it was given, so one scanner serves one run. Afterwards build derives a newest-first
 * order from the record ids, while build_tail scans only from the first event start found near the
 * end of the file.
 */
#include "platform/offline/event_file_index.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/offline/file_pool.h"
#include "platform/xml_bounds.h"

namespace ravelstone::platform::offline {
namespace {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing reads in tiny chunks, so that any piece of markup may straddle two of them.
constexpr std::size_t kChunkBytes = 61;
#else
// The size of one read. Scanned bytes are dropped before the next read, so the buffer stays near
// this size unless a single tag is longer.
constexpr std::size_t kChunkBytes = 1u << 20;
#endif
// A start tag longer than the largest event cannot belong to an event worth reading.
constexpr std::size_t kMaxTagBytes = EventFileIndex::kMaxEventBytes;
// Real events nest a handful of levels; far deeper nesting is a malformed or hostile file.
constexpr std::size_t kMaxDepth = 256;
// The longest EventRecordID text worth reading: twenty digits and some white space.
constexpr std::size_t kMaxRecordIdText = 64;
// The root's namespace declarations, written as they stand: real exports declare one or none.
constexpr std::size_t kMaxRootDeclarationBytes = 16u << 10;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Not the full XML rule for names, only what the tag parser relies on: no delimiters or white
// space anywhere, and no digit, dot or hyphen at the front.
bool is_valid_name(std::string_view name) {
    if (name.empty() || std::strchr("-.0123456789", name.front()) != nullptr) {
        return false;
    }
    for (const char c : name) {
        if (is_space(c) || std::strchr("<>/='\"!?&;", c) != nullptr || c == '\0') {
            return false;
        }
    }
    return true;
}

// Takes what follows the last colon, so that ev:Event and Event compare alike.
std::string_view local_part(std::string_view qname) {
    const auto colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

bool is_namespace_declaration(std::string_view name) {
    return name == "xmlns" || name.substr(0, 6) == "xmlns:";
}

// The views point into the text given to parse_start_tag, which is the scanner's buffer, so they
// hold only until its next read.
struct TagAttribute {
    std::string_view name;
    std::string_view value;  // as written, entity references not replaced
    std::string_view raw;    // name="value" as written
};

struct StartTag {
    std::string_view name;
    std::vector<TagAttribute> attributes;
    bool self_closing = false;
};

// `text` runs from '<' to the closing '>' of a start tag.
bool parse_start_tag(std::string_view text, StartTag& tag) {
    // n marks where the usable text ends: at the closing '>' or at the '/' before it. For <a
    // b="1"/> it goes from 9 to 8, and the loop below finds name b, value 1 and raw b="1".
    std::size_t n = text.size() - 1;
    if (n >= 2 && text[n - 1] == '/') {
        tag.self_closing = true;
        --n;
    }
    std::size_t i = 1;
    while (i < n && !is_space(text[i])) {
        ++i;
    }
    tag.name = text.substr(1, i - 1);
    if (!is_valid_name(tag.name)) {
        return false;
    }
    for (;;) {
        const std::size_t gap = i;
        while (i < n && is_space(text[i])) {
            ++i;
        }
        if (i >= n) {
            return true;
        }
        if (i == gap) {
            return false;  // attributes are separated by white space
        }
        const std::size_t name_begin = i;
        while (i < n && !is_space(text[i]) && text[i] != '=') {
            ++i;
        }
        const std::string_view name = text.substr(name_begin, i - name_begin);
        while (i < n && is_space(text[i])) {
            ++i;
        }
        if (!is_valid_name(name) || i >= n || text[i] != '=') {
            return false;
        }
        ++i;
        while (i < n && is_space(text[i])) {
            ++i;
        }
        if (i >= n || (text[i] != '\'' && text[i] != '"')) {
            return false;
        }
        const char quote = text[i++];
        const std::size_t value_begin = i;
        while (i < n && text[i] != quote) {
            ++i;
        }
        if (i >= n) {
            return false;
        }
        const std::string_view value = text.substr(value_begin, i - value_begin);
        ++i;
        // XML allows no bare '<' in an attribute value, and markup() lets one pass inside quotes,
        // so it is caught here.
        if (value.find('<') != std::string_view::npos) {
            return false;
        }
        tag.attributes.push_back({name, value, text.substr(name_begin, i - name_begin)});
    }
}

// Where the first start tag named Event (with any prefix) begins in `text`.
std::optional<std::size_t> first_event_tag(std::string_view text) {
    // The name must be followed by a delimiter within `text`, so one cut off at the end does not
    // count. An end tag stops at its slash at once and yields an empty name, and EventData
    // compares unequal.
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && !is_space(text[end]) && text[end] != '>' && text[end] != '/' &&
               text[end] != '<') {
            ++end;
        }
        if (end < text.size() && local_part(text.substr(at + 1, end - at - 1)) == "Event") {
            return at;
        }
    }
    return std::nullopt;
}

}  // namespace

// One streaming pass over the file in chunks. The file is read, not memory-mapped: a log file
// rewritten in place while it is indexed then gives a failed or odd index, never a bus error.
class EventFileScanner final {
public:
    // Scans from `start`, which is 0 or where an event's start tag begins.
    EventFileScanner(const PooledFile& file, EventFileIndex& index, std::size_t max_events,
                     std::uint64_t start = 0)
        : file_(file), index_(index), read_at_(start), base_(start), max_events_(max_events) {}

    // Some top-level element is neither Events nor Event.
    bool foreign_root() const { return foreign_root_; }

    // The EventRecordID of each event found, in file order, when every event has a readable one.
    std::optional<std::vector<std::uint64_t>> record_ids() const {
        if (!all_record_ids_) {
            return std::nullopt;
        }
        return record_ids_;
    }

    std::string run() {
        // An empty file is no error and gives an index without events.
        if (!more(0)) {
            return io_error_ ? read_error() : std::string();
        }
        if (base_ > 0) {
            // Starts at an event: no byte-order mark to look for.
        } else if (available(3) && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) {
            pos_ = 3;
        } else if (available(2) && (std::memcmp(buf_.data(), "\xFF\xFE", 2) == 0 ||
                                    std::memcmp(buf_.data(), "\xFE\xFF", 2) == 0)) {
            return "not a UTF-8 XML file";
        }
        for (;;) {
            // Reaching the limit counts as success: the rest of the file is not checked, and the
            // root may still be open.
            if (index_.spans_.size() >= max_events_) {
                return {};
            }
            if (pos_ >= len_) {
                if (!more(pos_)) {
                    break;
                }
                continue;
            }
            // Handles the text up to the next '<' or, without one, to the end of the buffer. Text
            // split by a chunk edge therefore arrives over several turns.
            const char* from = buf_.data() + pos_;
            const void* lt = std::memchr(from, '<', len_ - pos_);
            const std::size_t stop =
                lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - buf_.data()) : len_;
            if (stack_.empty()) {
                for (std::size_t k = pos_; k < stop; ++k) {
                    if (!is_space(buf_[k])) {
                        return "text outside any element: not an XML event file";
                    }
                }
            } else if (in_record_id_) {
                note_record_id_text(std::string_view(from, stop - pos_));
            }
            pos_ = stop;
            if (lt) {
                std::string error = markup();
                if (!error.empty()) {
                    return error;
                }
            }
        }
        // more() returns false both at the end of the file and on a failed read. The flag has to
        // be looked at before the stack, or a failed read between tags would be reported as
        // truncation.
        if (io_error_) {
            return read_error();
        }
        if (!stack_.empty()) {
            return "the file ends inside an element (truncated)";
        }
        return {};
    }

private:
    // The name is a copy, since the tag it came from leaves the buffer with a later read.
    struct Open {
        std::string name;
        bool is_system = false;
    };

    std::string read_error() const { return "the file changed or cannot be read"; }

    // Drops the bytes before `keep` and appends the next chunk; false at the end of the file.
    bool more(std::size_t keep) {
        if (keep > 0) {
            // Moves the kept bytes to the front, so views into buf_ no longer hold. pos_ falls by
            // as much as base_ rises, which keeps base_ + pos_ the same file offset.
            std::memmove(buf_.data(), buf_.data() + keep, len_ - keep);
            len_ -= keep;
            pos_ -= keep;
            base_ += keep;
        }
        if (buf_.size() < len_ + kChunkBytes) {
            buf_.resize(len_ + kChunkBytes);
        }
        // Short of the size it had when opened: the file shrank or cannot be read.
        const std::uint64_t left = read_at_ < file_.size() ? file_.size() - read_at_ : 0;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkBytes));
        const std::size_t got = want == 0 ? 0 : file_.read_at(read_at_, buf_.data() + len_, want);
        if (got < want) {
            io_error_ = true;
            return false;
        }
        read_at_ += got;
        len_ += got;
        return got > 0;
    }

    // Makes `n` bytes from pos_ on contiguous in the buffer, reading more if needed. This may move
    // the buffer, so pointers taken earlier go stale; false when the file ends first.
    bool available(std::size_t n) {
        while (len_ - pos_ < n) {
            if (!more(pos_)) {
                return false;
            }
        }
        return true;
    }

    bool at(std::string_view marker) {
        return available(marker.size()) &&
               std::memcmp(buf_.data() + pos_, marker.data(), marker.size()) == 0;
    }

    // Skips a comment, CDATA section or processing instruction without holding it in memory.
    bool skip_past(std::size_t opener, std::string_view terminator) {
        std::size_t from = pos_ + opener;
        for (;;) {
            const std::string_view window(buf_.data() + from, len_ - from);
            const auto found = window.find(terminator);
            if (found != std::string_view::npos) {
                pos_ = from + found + terminator.size();
                return true;
            }
            // Keeps the last bytes that could begin the terminator, two of them for "-->", so that
            // one split between chunks is still found. The max stops the opener's own dashes from
            // counting towards it.
            pos_ = std::max(from, len_ - std::min(len_, terminator.size() - 1));
            if (!more(pos_)) {
                return false;
            }
            from = pos_;
        }
    }

    std::string markup() {
        // The order matters: the general "<!" test has to follow those for comments and CDATA
        // sections, which begin the same way.
        if (at("<!--")) {
            return skip_past(4, "-->") ? std::string() : "unterminated comment";
        }
        if (at("<![CDATA[")) {
            if (stack_.empty()) {
                return "character data outside any element: not an XML event file";
            }
            // Characters in a CDATA section are not collected, so an id that contains one counts
            // as unreadable.
            record_id_readable_ = record_id_readable_ && !in_record_id_;
            return skip_past(9, "]]>") ? std::string() : "unterminated CDATA section";
        }
        if (at("<?")) {
            return skip_past(2, "?>") ? std::string() : "unterminated processing instruction";
        }
        if (at("<!")) {
            return "document type declarations are not accepted";
        }
        std::size_t j = 1;
        char quote = 0;
        for (;;) {
            // j counts from pos_, so it stays right when more() moves the unfinished tag to the
            // front of the buffer.
            if (pos_ + j >= len_) {
                if (j > kMaxTagBytes) {
                    return "markup too long";
                }
                if (!more(pos_)) {
                    return "the file ends inside a tag (truncated)";
                }
                continue;
            }
            const char c = buf_[pos_ + j];
            if (quote != 0) {
                if (c == quote) {
                    quote = 0;
                }
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (c == '<') {
                return "malformed markup";
            }
            ++j;
        }
        const std::string_view tag(buf_.data() + pos_, j + 1);
        const std::uint64_t offset = base_ + pos_;
        pos_ += j + 1;
        return tag[1] == '/' ? end_tag(tag, offset) : start_tag(tag, offset);
    }

    // Depth decides what an element means: a top-level element or a child of the root may be an
    // event, a child of an event may be System, and a child of System may hold the time or the
    // record id. The same names elsewhere, as inside event data, have no effect.
    std::string start_tag(std::string_view text, std::uint64_t offset) {
        StartTag tag;
        if (!parse_start_tag(text, tag)) {
            return "malformed start tag";
        }
        const std::size_t depth = stack_.size();
        if (depth >= kMaxDepth) {
            return "elements nested too deeply";
        }
        const std::string_view local = local_part(tag.name);
        bool is_system = false;
        bool begins_event = false;
        if (depth == 0) {
            // Several top-level elements may follow one another, and the declarations of an
            // earlier root must not reach events under a later one.
            root_declarations_.clear();
            if (local == "Event") {
                begins_event = true;
            } else {
                // Not an error yet: events directly below some other root still count, and build
                // refuses the file only when it found none.
                foreign_root_ = foreign_root_ || local != "Events";
                std::size_t bytes = 0;
                for (const auto& attribute : tag.attributes) {
                    if (is_namespace_declaration(attribute.name)) {
                        root_declarations_.emplace_back(attribute.name, attribute.raw);
                        bytes += attribute.raw.size();
                    }
                }
                // Every event gets them written into its start tag, and each of its attributes
                // is looked for among them.
                if (root_declarations_.size() > kMaxNamespaceDeclarations ||
                    bytes > kMaxRootDeclarationBytes) {
                    return "the root element declares more namespaces than an event log does";
                }
            }
        } else if (!in_event_) {
            begins_event = depth == 1 && local == "Event";
        } else if (depth == event_depth_ + 1) {
            is_system = local == "System";
            systems_ += is_system ? 1 : 0;
        } else if (depth == event_depth_ + 2 && stack_.back().is_system && local == "TimeCreated") {
            note_time_created(tag);
        } else if (depth == event_depth_ + 2 && stack_.back().is_system &&
                   local == "EventRecordID") {
            ++record_id_elements_;
            record_id_text_.clear();
            // A self-closing element has no end tag to clear the flag; its empty text later fails
            // in record_id().
            in_record_id_ = !tag.self_closing;
        } else if (in_record_id_) {
            record_id_readable_ = false;  // markup inside the number
        }
        if (begins_event) {
            begin_event(tag, offset, depth);
        }
        // Self-closing elements never go on the stack, so an event written that way has to end
        // here.
        if (tag.self_closing) {
            if (begins_event) {
                end_event(offset + text.size());
            }
        } else {
            stack_.push_back({std::string(tag.name), is_system});
        }
        return {};
    }

    std::string end_tag(std::string_view text, std::uint64_t offset) {
        std::string_view name = text.substr(2, text.size() - 3);
        while (!name.empty() && is_space(name.back())) {
            name.remove_suffix(1);
        }
        if (stack_.empty() || stack_.back().name != name) {
            // build_tail compares with this exact text, so the two have to change together.
            return "mismatched end tag";
        }
        stack_.pop_back();
        // The event stands at index event_depth_ of the stack, with System and EventRecordID above
        // it. A size of event_depth_ + 2 after the pop thus means that EventRecordID itself has
        // closed, not an element inside it.
        if (in_record_id_ && stack_.size() == event_depth_ + 2) {
            in_record_id_ = false;
        }
        if (in_event_ && stack_.size() == event_depth_) {
            end_event(offset + text.size());
        }
        return {};
    }

    void begin_event(const StartTag& tag, std::uint64_t offset, std::size_t depth) {
        // From here on, everything that end_event and record_id() look at is reset, so that
        // nothing carries over from the previous event.
        in_event_ = true;
        event_depth_ = depth;
        event_begin_ = offset;
        // The offset from the event's start to just behind its name: 6 for plain Event, 9 for
        // ev:Event.
        name_end_ = static_cast<std::uint32_t>(1 + tag.name.size());
        systems_ = 0;
        times_created_ = 0;
        record_id_elements_ = 0;
        record_id_readable_ = true;
        in_record_id_ = false;
        record_id_text_.clear();
        time_ = EventFileIndex::kTimeMissing;
        std::string inherited;
        // A declaration on the event itself overrides the root's, and writing both into one tag
        // would give it a duplicate attribute.
        for (const auto& [name, raw] : root_declarations_) {
            bool own = false;
            for (const auto& attribute : tag.attributes) {
                own = own || attribute.name == name;
            }
            if (!own) {
                inherited.append(" ").append(raw);
            }
        }
        inherited_ = declaration_id(inherited);
    }

    void note_time_created(const StartTag& tag) {
        ++times_created_;
        int found = 0;
        for (const auto& attribute : tag.attributes) {
            if (!is_namespace_declaration(attribute.name) &&
                local_part(attribute.name) == "SystemTime") {
                ++found;
                if (attribute.value.find('&') != std::string_view::npos) {
                    time_ = EventFileIndex::kTimeUnknown;  // written with character references
                } else {
                    time_ =
                        parse_system_time(attribute.value).value_or(EventFileIndex::kTimeMissing);
                }
            }
        }
        // With two attributes of that local name, say one of them prefixed, the scan does not
        // choose between them.
        if (found > 1) {
            time_ = EventFileIndex::kTimeUnknown;
        }
    }

    void note_record_id_text(std::string_view text) {
        // Called for each stretch of text, so pieces split by a chunk edge or a comment are
        // joined. Text that is too long is refused, not cut, because a cut number could still
        // parse as a wrong id.
        if (record_id_text_.size() + text.size() > kMaxRecordIdText) {
            record_id_readable_ = false;
            return;
        }
        record_id_text_ += text;
    }

    // Decimal digits with optional white space around them, as EventRecordID is written.
    std::optional<std::uint64_t> record_id() const {
        if (systems_ != 1 || record_id_elements_ != 1 || !record_id_readable_) {
            return std::nullopt;
        }
        std::string_view text = record_id_text_;
        while (!text.empty() && is_space(text.front())) {
            text.remove_prefix(1);
        }
        while (!text.empty() && is_space(text.back())) {
            text.remove_suffix(1);
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
        return value;
    }

    void end_event(std::uint64_t end) {
        in_event_ = false;
        const std::uint64_t length = end - event_begin_;
        // An oversized event gets neither a span nor a record id, which keeps record_ids_ in step
        // with spans_.
        if (length > EventFileIndex::kMaxEventBytes) {
            return;
        }
        if (const auto id = record_id(); id && all_record_ids_) {
            record_ids_.push_back(*id);
        } else {
            // Once false this stays false: positions in the list stand for span numbers, so a
            // single gap makes all of it useless.
            all_record_ids_ = false;
            record_ids_.clear();
        }
        EventSpan span;
        span.begin = event_begin_;
        span.length = static_cast<std::uint32_t>(length);
        span.name_end = name_end_;
        span.inherited = inherited_;
        // Duplicates make the time unknown, since the scan does not pick one of them; an event
        // without System or TimeCreated has a missing time instead.
        if (systems_ > 1 || times_created_ > 1) {
            span.time = EventFileIndex::kTimeUnknown;
        } else if (systems_ == 1 && times_created_ == 1) {
            span.time = time_;
        } else {
            span.time = EventFileIndex::kTimeMissing;
        }
        index_.spans_.push_back(span);
    }

    // Equal texts share one id, so events that inherit the same declarations refer to a single
    // stored string. Nothing inherited gives 0.
    std::uint32_t declaration_id(const std::string& text) {
        if (text.empty()) {
            return 0;
        }
        const auto known = declaration_ids_.find(text);
        if (known != declaration_ids_.end()) {
            return known->second;
        }
        const auto id = static_cast<std::uint32_t>(index_.declarations_.size());
        index_.declarations_.push_back(text);
        declaration_ids_.emplace(text, id);
        return id;
    }

    const PooledFile& file_;
    EventFileIndex& index_;
    std::uint64_t read_at_;  // the file offset of the next read
    // Bytes before pos_ are done with, those from pos_ up to len_ are read but not yet scanned,
    // and the rest is room for the next read.
    std::vector<char> buf_;
    std::size_t len_ = 0;
    std::size_t pos_ = 0;
    std::uint64_t base_;  // the file offset of buf_[0]
    bool io_error_ = false;

    // The open elements, outermost first; its size is the depth of the next start tag.
    std::vector<Open> stack_;
    std::vector<std::pair<std::string, std::string>> root_declarations_;
    std::map<std::string, std::uint32_t> declaration_ids_;

    bool foreign_root_ = false;  // a top-level element other than Events or Event
    bool in_event_ = false;
    // The stack size when the event's start tag was met: 0 for a top-level event, 1 below a root.
    std::size_t event_depth_ = 0;
    std::uint64_t event_begin_ = 0;
    std::uint32_t name_end_ = 0;
    std::uint32_t inherited_ = 0;
    int systems_ = 0;
    int times_created_ = 0;
    Ticks time_ = EventFileIndex::kTimeMissing;

    const std::size_t max_events_;
    int record_id_elements_ = 0;
    bool record_id_readable_ = true;
    bool in_record_id_ = false;
    std::string record_id_text_;
    bool all_record_ids_ = true;
    // One entry per span, in the same order, for as long as all_record_ids_ holds.
    std::vector<std::uint64_t> record_ids_;
};

namespace {

// Newest first by record id; events of equal id keep the order of the file read from its end.
std::vector<std::uint32_t> order_by_record_id(const std::vector<std::uint64_t>& ids) {
    std::vector<std::uint32_t> order(ids.size());
    // Starts from reversed file order, which the stable sort then keeps among equal ids. For ids
    // 5, 7, 6 the order starts as 2, 1, 0 and becomes 1, 2, 0.
    std::iota(order.rbegin(), order.rend(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&ids](std::uint32_t a, std::uint32_t b) { return ids[a] > ids[b]; });
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k] != order.size() - 1 - k) {
            return order;
        }
    }
    // Empty stands for plain reverse file order, as ids 5, 6, 7 give, so that case needs no stored
    // list.
    return {};
}

}  // namespace

EventFileIndex::BuildResult EventFileIndex::build(const std::string& path, std::size_t max_events) {
    const auto opened = PooledFile::open(path);
    if (!opened.file) {
        return {nullptr, "cannot open " + opened.error};
    }
    return build(*opened.file, max_events);
}

EventFileIndex::BuildResult EventFileIndex::build(const PooledFile& file, std::size_t max_events) {
    std::shared_ptr<EventFileIndex> index(new EventFileIndex());
    EventFileScanner scanner(file, *index, max_events);
    std::string error = scanner.run();
    // Without events, only an Events root (or nothing at all) makes the file an empty log: any
    // other XML document is not one.
    if (error.empty() && index->spans_.empty() && scanner.foreign_root()) {
        error = "no events, and its root element is not Events";
    }
    if (!error.empty()) {
        return {nullptr, file.path() + ": " + error};
    }
    if (const auto ids = scanner.record_ids()) {
        index->newest_first_ = order_by_record_id(*ids);
    }
    index->spans_.shrink_to_fit();
    return {std::move(index), {}};
}

EventFileIndex::BuildResult EventFileIndex::build_tail(const PooledFile& file,
                                                       std::uint64_t window) {
    std::shared_ptr<EventFileIndex> index(new EventFileIndex());
    // A file of 1000 bytes with a window of 300 is read from 700; a window as large as the file or
    // larger starts at 0.
    const std::uint64_t from = file.size() > window ? file.size() - window : 0;
    std::string tail(static_cast<std::size_t>(file.size() - from), '\0');
    if (file.read_at(from, tail.data(), tail.size()) != tail.size()) {
        return {index, file.path() + ": the file changed or cannot be read"};
    }
    // The window may begin in the middle of an event, so the scan starts at the first start tag
    // inside it. The enclosing root is not seen then: events stand at depth 0 and inherit none of
    // its declarations.
    const std::optional<std::size_t> start = first_event_tag(tail);
    if (!start) {
        return {index, {}};
    }
    EventFileScanner scanner(file, *index, std::numeric_limits<std::size_t>::max(), from + *start);
    std::string error = scanner.run();
    // The end tag of an enclosing root closes no element the scan saw open: that is its end.
    if (error == "mismatched end tag") {
        error.clear();
    }
    // Unlike build, this returns the events found so far even when there is an error to report
    // beside them.
    return {std::move(index), error.empty() ? error : file.path() + ": " + error};
}

}  // namespace ravelstone::platform::offline
