#pragma once

#include "sources/display_zone.h"

class QComboBox;

namespace ravelstone {

// The settings dialog's "Show times in" list: "Local" (this computer's clock, as always), "UTC",
// then the system's zone names in their order, `current` selected (a zone the list lacks is
// added after "UTC"). Typing a name's first letters goes to it, as in any list.
QComboBox* make_time_zone_box(const sources::DisplayZone& current);

// The zone chosen in a list made by make_time_zone_box; the local clock when it holds none.
sources::DisplayZone chosen_time_zone(const QComboBox& box);

}  // namespace ravelstone
