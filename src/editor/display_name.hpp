#pragma once
// The file name as the title line shows it, and as messages on the terminal show it.

#include <string>
#include <string_view>

namespace zarviko {

// The name as typed (bytes of the command line, UTF-8) in code page 850 codes: each character the code
// page has becomes its code; control characters, characters it lacks and bytes that are no UTF-8 become
// "?". The name used to open the file is never this one.
std::string display_name(std::string_view typed);

// The name as typed, safe to write on the user's terminal in a message: a character that is a control
// (C0, DEL, C1), a bidirectional format character (U+202E and the like), or a byte that is no character of
// the terminal's encoding (UTF-8 when `utf8`, an 8-bit code page otherwise) becomes \xNN, the rest stays as
// typed.
std::string printable_name(std::string_view typed, bool utf8);

} // namespace zarviko
