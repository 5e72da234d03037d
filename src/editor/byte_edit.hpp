#pragma once
// The in-place edit of the byte under the cursor.

#include "editor/edited_file.hpp"
#include "runtime/tbrowse/tbrowse.hpp"

namespace zarviko {

// Brings the grid to rest (so the edit addresses the highlighted byte), reads that byte, offers it as two
// hexadecimal digits in an entry field over its cell and writes the confirmed value back at once, then
// asks for the row to be shown again and queues Right. An entry that is not one or two hexadecimal digits
// is refused and the field stays open. False when the read was left with Esc: nothing is written then.
// A byte the file no longer holds (another program shortened it) is refused with the bell and nothing is
// written, before the field opens or after it. A write that fails or takes nothing, and a byte whose read
// fails, ring the bell, are noted in `file` as edits not written and leave the cursor on the byte; the row
// is shown again from what the file holds either way.
// Once the name no longer gives the open file (EditedFile::still_named), every edit is refused with the
// bell and writes nothing, and is counted in `file`.
bool edit_byte(TBrowse& grid, EditedFile& file);

} // namespace zarviko
