/*
 * Works out the first pane sizes by arithmetic alone, touching no widget.
 */
#include "app/initial_split.h"

#include <algorithm>

namespace ravelstone {

InitialSplit initial_split(int splitter_width, int splitter_v_height) {
    constexpr int kPanel = 220;
    constexpr int kMinMain = 700;
    const int total_w = std::max(splitter_width, 1);
    const int total_h = std::max(splitter_v_height, 1);
    InitialSplit split;
    split.panel = kPanel;
    // A width of 800 gives 220 and 700, more than there is; QSplitter shares out the shortfall.
    split.main = std::max(total_w - kPanel, kMinMain);
    // A height of 101 gives 48 and 52, one pixel short.
    split.charts = static_cast<int>(total_h * 0.48);
    split.table = static_cast<int>(total_h * 0.52);
    return split;
}

}  // namespace ravelstone
