/*
 * Turns the terminal's cell-based mouse reports into driver units and keeps them inside limits the
 * caller may narrow. A reset starts reporting and restores the defaults; status then answers from
 * the latest report, or from a place set by the caller while that report stays unchanged. Release
 * ends the reporting.
 */
#include "extension/terminal_mouse_driver.hpp"

#include "runtime/console.hpp"

#include <algorithm>
#include <utility>

namespace zarviko {

namespace {
constexpr int units_per_cell = 8;
// The last unit, not the count: 80 * 8 - 1 = 639, so the last column, 79, starts at 632.
constexpr int screen_right = 80 * units_per_cell - 1;
constexpr int screen_bottom = 25 * units_per_cell - 1;
} // namespace

TerminalMouseDriver::~TerminalMouseDriver() { release(); }

bool TerminalMouseDriver::reset() {
    try {
        m_reporting = console_mouse_reporting(true);
    } catch (const TerminalUnavailable&) {
        m_reporting = false; // no terminal, so no mouse: the routines above never see an error
    }
    m_shown = false;
    m_left = 0;
    m_right = screen_right;
    m_top = 0;
    m_bottom = screen_bottom;
    m_placed.reset();
    return m_reporting;
}

MouseStatus TerminalMouseDriver::status() {
    const MouseReport report = console_mouse_state();
    // Any change in what the terminal reports is a new report, and it outdates a place given since.
    if (m_placed && !(report == m_placed->over)) m_placed.reset();
    // The stored place is clamped again because the limits may have changed since it was given.
    if (m_placed)
        return {report.buttons, clamp_horizontal(m_placed->horizontal), clamp_vertical(m_placed->vertical)};
    return {report.buttons, clamp_horizontal(report.col * units_per_cell),
            clamp_vertical(report.row * units_per_cell)};
}

void TerminalMouseDriver::set_position(int horizontal, int vertical) {
    m_placed = Placed{clamp_horizontal(horizontal), clamp_vertical(vertical), console_mouse_state()};
}

void TerminalMouseDriver::set_horizontal_limits(int minimum, int maximum) {
    // Ordering the pair keeps m_left <= m_right, which std::clamp requires.
    m_left = std::min(minimum, maximum);
    m_right = std::max(minimum, maximum);
}

void TerminalMouseDriver::set_vertical_limits(int minimum, int maximum) {
    m_top = std::min(minimum, maximum);
    m_bottom = std::max(minimum, maximum);
}

void TerminalMouseDriver::release() {
    // The flag is cleared as it is read, so the destructor does nothing after an explicit release.
    if (std::exchange(m_reporting, false)) console_mouse_reporting(false);
}

int TerminalMouseDriver::clamp_horizontal(int value) const { return std::clamp(value, m_left, m_right); }

int TerminalMouseDriver::clamp_vertical(int value) const { return std::clamp(value, m_top, m_bottom); }

} // namespace zarviko
