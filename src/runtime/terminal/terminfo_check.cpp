#include "runtime/terminal/terminfo_check.hpp"

// term.h defines macros named after every capability (lines, columns, bell, ...): kept to this file.
#include <curses.h>
#include <term.h>

namespace zarviko::internal {

std::optional<std::string> terminfo_problem(const std::string& term, int fd) {
    // Asked here rather than of newterm(), which on an unknown type fails without freeing what it set up.
    int status = 0;
    if (setupterm(term.c_str(), fd, &status) != OK) return "unknown terminal type '" + term + "'";
    const char* cup = tigetstr("cup");
    const bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    if (!addressable) return "terminal type '" + term + "' cannot place the cursor";
    return std::nullopt;
}

} // namespace zarviko::internal
