#pragma once
// What the virtual screen and the keyboard need from a terminal; a real one (a tty, over terminfo) and an
// in-memory one.

#include <cstdint>
#include <optional>
#include <span>

namespace zarviko {

// Colour numbers as on the PC: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright.
struct ColourPair {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    friend bool operator==(const ColourPair&, const ColourPair&) = default;
};

struct Cell {
    std::uint8_t code = ' '; // code page 850 code; mapped to a glyph only on output
    ColourPair colour{};
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Cursor shapes as the run-time numbers them.
enum CursorShape : int {
    cursor_none = 0,
    cursor_underline = 1,
    cursor_lower_half = 2,
    cursor_block = 3,
    cursor_upper_half = 4
};

// The terminal's mouse as the mouse driver sees it: buttons held and the pointer's text cell.
struct MouseReport {
    int buttons = 0; // bit 0 left, bit 1 right, bit 2 middle
    int row = 0;
    int col = 0;
    friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

struct InputEvent {
    // terminate: SIGTERM, SIGHUP or SIGINT arrived, or the terminal went away.
    enum class Kind { key, mouse, resize, terminate } kind = Kind::key;
    int key = 0;         // the run-time's key code, for Kind::key
    MouseReport mouse{}; // for Kind::mouse
};

class Terminal {
public:
    virtual ~Terminal() = default;
    // The terminal's real size; the virtual screen shows what fits.
    virtual int rows() const = 0;
    virtual int cols() const = 0;
    // Replaces one row of the display; cells past the terminal's width are not shown.
    virtual void put_row(int row, std::span<const Cell> cells) = 0;
    virtual void set_cursor(int row, int col, int shape) = 0;
    virtual void bell() = 0;
    // Sends everything put so far to the display.
    virtual void flush() = 0;
    // Waits up to timeout_ms (negative: without limit) for input; the next event, or nothing.
    virtual std::optional<InputEvent> read_event(int timeout_ms) = 0;
    // Switches the terminal's mouse reporting; false when the terminal has no mouse.
    virtual bool set_mouse_reporting(bool on) = 0;
    // Whether closing it clears what it shows (so a last screen need not be sent before).
    virtual bool clears_when_closed() const { return false; }
};

} // namespace zarviko
