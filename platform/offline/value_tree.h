#pragma once

// An event's tree built straight from its record's template values, without rendering: the
// tree that reading the rendered XML would build, or as much of it as the caller needs.

#include <cstddef>

namespace ravelstone::platform::offline {

class EventTree;
namespace evtx {
class Chunk;
}

enum class TreeExtent {
    whole,
    // The root with its children up to and including the first System, where nothing after it
    // could be another System or a RenderingInfo; else the whole.
    head,
    // Up to the end of the first Data item of the root's first EventData (or of that EventData,
    // when it holds none); the elements then open are closed. Enough for what comes from System
    // and the first insertion string, where System comes first as it does in real events.
    first_item,
};

// Builds record `k` of `chunk` into `tree` (names plain). False when only rendering can tell
// (see Chunk::build_tree) or the event nests deeper than an XML reader takes; `tree` is then
// to be dropped.
bool build_value_tree(evtx::Chunk& chunk, std::size_t k, EventTree& tree, TreeExtent extent);

}  // namespace ravelstone::platform::offline
