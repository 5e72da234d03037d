#pragma once
// ZARVIKO, the byte editor: the main routine, entered once with the first command-line argument.

#include <optional>
#include <string>

namespace zarviko {

// Opens the file named exactly as typed for reading and writing and browses it until Esc. It never returns:
// every path ends the program through ProgramEnd, the two start-up refusals with status 1.
// Expects the public GETLIST to exist, as main creates it.
[[noreturn]] void ZARVIKO(std::optional<std::string> file);

} // namespace zarviko
