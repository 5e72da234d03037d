#pragma once
// A fresh run-time whose console shows on a new in-memory terminal, for tests that drive the screen and
// the keyboard with a script.

#include "memory_terminal.hpp"

namespace zarviko::testing {

// Resets the whole run-time and attaches a new in-memory terminal of that size; the console owns it.
MemoryTerminal* fresh_memory_console(int rows = 25, int cols = 80);

} // namespace zarviko::testing
