#pragma once
// The browse loop: keeps the grid up to date while no key is pending and turns each key into a grid
// movement, the start of a byte edit or the end of the program.

#include "editor/edited_file.hpp"
#include "runtime/tbrowse/tbrowse.hpp"

namespace zarviko {

// Runs until Esc, then closes the file, clears the screen white on black with the cursor at the top left
// and ends the program. A file without a complete row (FINAL < 0) shows no rows and only Esc acts. Right on
// the file's last byte shown leaves the cursor there, rings the bell and drops the keys typed ahead.
[[noreturn]] void browse_file(TBrowse& grid, EditedFile& file);

} // namespace zarviko
