#pragma once
// Ending the program: unwinds to main, so that every way out closes the file and restores the terminal.

namespace zarviko {

struct ProgramEnd {
    int status = 0;
};

namespace internal {
// Ends the program with exit status 0.
[[noreturn]] inline void QUIT() { throw ProgramEnd{0}; }
} // namespace internal

} // namespace zarviko
