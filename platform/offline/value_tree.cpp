#include "platform/offline/value_tree.h"

#include "platform/offline/event_tree.h"
#include "platform/offline/evtx/evtx_file.h"

namespace ravelstone::platform::offline {
namespace {

// Builds an event's tree from the decoded record, as reading its XML would build it.
class TreeBuilder final : public evtx::TreeSink {
public:
    // Deeper events are the XML readers' to refuse (real ones nest a few levels).
    static constexpr std::size_t kMaxDepth = 64;

    TreeBuilder(EventTree& tree, bool to_first_item) : tree_(tree), to_first_item_(to_first_item) {}
    void open(std::string_view name) override {
        too_deep_ = too_deep_ || tree_.depth() >= kMaxDepth;
        if (to_first_item_) {
            if (tree_.depth() == 1 && name == "EventData" && !seen_event_data_) {
                seen_event_data_ = in_first_event_data_ = true;
            } else if (tree_.depth() == 2 && in_first_event_data_) {
                item_is_data_ = name == "Data";
            }
        }
        tree_.begin_element(name);
    }
    bool too_deep() const { return too_deep_; }
    void attribute(std::string_view name, std::string_view value) override {
        tree_.add_attribute(name, value);
    }
    void text(std::string_view text) override { tree_.append_text(text); }
    void close() override {
        // Depth 2 closes the first EventData itself; depth 3 one of its items.
        if (in_first_event_data_ && (tree_.depth() == 2 || (tree_.depth() == 3 && item_is_data_))) {
            full_ = true;
        }
        tree_.end_element();
    }
    bool full() const override { return full_; }
    // Closes what a full builder left open.
    void close_open() {
        while (full_ && tree_.depth() > 0) {
            tree_.end_element();
        }
    }

private:
    EventTree& tree_;
    const bool to_first_item_;
    bool too_deep_ = false;
    bool seen_event_data_ = false;
    bool in_first_event_data_ = false;
    bool item_is_data_ = false;
    bool full_ = false;
};

}  // namespace

bool build_value_tree(evtx::Chunk& chunk, std::size_t k, EventTree& tree, TreeExtent extent) {
    tree.clear();
    TreeBuilder builder(tree, extent == TreeExtent::first_item);
    if (!chunk.build_tree(k, builder, extent == TreeExtent::head) || builder.too_deep()) {
        return false;
    }
    builder.close_open();
    if (tree.depth() != 0 || tree.size() == 0) {
        return false;
    }
    tree.set_names_plain(true);
    return true;
}

}  // namespace ravelstone::platform::offline
