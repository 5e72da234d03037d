#pragma once
// The in-place edit of the byte under the cursor.

#include "runtime/tbrowse/tbrowse.hpp"

namespace zarviko {

// Brings the grid to rest (so the edit addresses the highlighted byte), reads that byte, offers it as two
// hexadecimal digits in an entry field over its cell and writes the confirmed value back at once, then
// asks for the row to be shown again and queues Right. An entry that is not one or two hexadecimal digits
// is refused and the field stays open. False when the read was left with Esc: nothing is written then.
bool edit_byte(TBrowse& grid);

} // namespace zarviko
