#pragma once

namespace ravelstone {

// The first sizes of the two splitters, from the sizes the splitters report.
struct InitialSplit {
    int panel = 0;   // filter panel
    int main = 0;    // main area
    int charts = 0;  // upper pane of the vertical splitter
    int table = 0;   // lower pane
};

// 220 for the filter panel and at least 700 for the main area; the height split 48 : 52, each
// part cut to whole pixels. A width or height reported as 0 counts as 1.
InitialSplit initial_split(int splitter_width, int splitter_v_height);

}  // namespace ravelstone
