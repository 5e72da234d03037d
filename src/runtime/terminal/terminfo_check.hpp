#pragma once
// Whether a terminal type can run the full-screen display, asked of terminfo before curses starts.

#include <optional>
#include <string>

namespace zarviko::internal {

// Why the terminal type cannot be used (unknown to terminfo, or no cursor addressing); nothing when
// it can. Leaves no terminfo state behind.
std::optional<std::string> terminfo_problem(const std::string& term, int fd);

} // namespace zarviko::internal
