#pragma once
// The file name as the title line shows it.

#include <string>
#include <string_view>

namespace zarviko {

// The name as typed (bytes of the command line, UTF-8) in code page 850 codes: each character the code
// page has becomes its code; control characters, characters it lacks and bytes that are no UTF-8 become
// "?". The name used to open the file is never this one.
std::string display_name(std::string_view typed);

} // namespace zarviko
