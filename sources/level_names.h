#pragma once

#include <QString>

namespace ravelstone::sources {

// Level name of a classic record's EventType. Type 0 (success) is shown as "Critical"; types
// without a name give their decimal value.
QString map_legacy_event_type(int event_type);

// Level name of a channel event's Level value; 0 and every value outside 1..5 give the decimal
// value.
QString map_event_type(qint64 level_num);

}  // namespace ravelstone::sources
