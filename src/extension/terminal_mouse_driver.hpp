#pragma once
// The mouse driver on a terminal: the terminal's mouse reporting, switched on only by a reset.

#include "extension/mouse_driver.hpp"
#include "runtime/terminal/terminal.hpp"

#include <optional>

namespace zarviko {

class TerminalMouseDriver final : public MouseDriver {
public:
    TerminalMouseDriver() = default;
    TerminalMouseDriver(const TerminalMouseDriver&) = delete;
    TerminalMouseDriver& operator=(const TerminalMouseDriver&) = delete;
    // Turns the reporting off if a reset turned it on.
    ~TerminalMouseDriver() override;

    // Switches the terminal's mouse reporting on; false when the terminal has no mouse or there is no
    // terminal to open. Like the PC
    // driver's reset, it also hides the pointer and gives back the whole screen as the limits.
    bool reset() override;
    // A terminal draws its own pointer: these only keep track of whether it is meant to be shown.
    void show() override { m_shown = true; }
    void hide() override { m_shown = false; }
    bool shown() const { return m_shown; }
    // The buttons held and the pointer's cell in units (column * 8, row * 8), kept within the limits.
    MouseStatus status() override;
    // A terminal cannot move the user's pointer: the place given stands until the terminal reports the
    // mouse again.
    void set_position(int horizontal, int vertical) override;
    // Reversed limits are taken the right way round, as the PC driver does.
    void set_horizontal_limits(int minimum, int maximum) override;
    void set_vertical_limits(int minimum, int maximum) override;
    // Turns the reporting off (program end).
    void release() override;
    bool reporting() const { return m_reporting; }

private:
    struct Placed {
        int horizontal;
        int vertical;
        MouseReport over; // the terminal's report when the place was given
    };

    int clamp_horizontal(int value) const;
    int clamp_vertical(int value) const;

    bool m_reporting = false;
    bool m_shown = false;
    int m_left = 0, m_right = 639, m_top = 0, m_bottom = 199;
    std::optional<Placed> m_placed;
};

} // namespace zarviko
