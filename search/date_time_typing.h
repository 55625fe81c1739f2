#pragma once

class QDateTimeEdit;
class QString;

namespace ravelstone {

// Lets digits typed into `edit` replace the section they land in. The toolkit's editor takes a
// digit only where its section has room: clicked into a year, or moved into it with the
// arrow keys, the cursor stands inside a section already full ("2024"), and every digit typed
// is refused, so that only the arrows and the calendar could change a year. Here a click
// selects the section under the pointer (as Tab does), and a digit typed inside a full section
// first selects it, so "2015" typed over "2024" reads 2015; seconds and the rest of the value
// stay as they were. Digits typed at a section's end are the toolkit's to take or refuse.
void let_sections_take_typing(QDateTimeEdit& edit);

// Whether a digit typed with the cursor at `cursor` (no selection) in the editor's `text`
// should first select the section: the cursor stands before a digit of a run of digits (a
// section of a numeric display format).
bool typing_replaces_section(const QString& text, int cursor);

}  // namespace ravelstone
