/*
 * Resets the run-time before attaching, and takes the raw pointer before the move empties the
 * unique_ptr; the caller must not delete it.
 */
#include "memory_console.hpp"

#include "runtime/console.hpp"
#include "runtime/runtime_reset.hpp"

#include <memory>

namespace zarviko::testing {

MemoryTerminal* fresh_memory_console(int rows, int cols) {
    reset_runtime();
    auto terminal = std::make_unique<MemoryTerminal>(rows, cols);
    MemoryTerminal* shown = terminal.get();
    console().attach(std::move(terminal));
    return shown;
}

} // namespace zarviko::testing
