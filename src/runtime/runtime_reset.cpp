/*
 * Resets the run-time's own modules first, then calls the registered resets in the order they were
 * added.
 */
#include "runtime/runtime_reset.hpp"

#include "runtime/colour.hpp"
#include "runtime/console.hpp"
#include "runtime/keyboard.hpp"
#include "runtime/memvars.hpp"
#include "runtime/settings.hpp"

#include <vector>

namespace zarviko {

namespace {
std::vector<void (*)()>& extra_resets() {
    // Made at first use, so registering works even during another file's static initialization.
    static std::vector<void (*)()> r;
    return r;
}
} // namespace

void register_reset(void (*reset)()) { extra_resets().push_back(reset); }

void reset_runtime() {
    console().reset();
    reset_keyboard();
    reset_settings();
    reset_colours();
    reset_variables();
    for (auto reset : extra_resets()) reset();
}

} // namespace zarviko
