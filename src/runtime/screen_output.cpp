/*
 * Puts values on the virtual screen as text at its cursor, and scrolls or clears regions of it. A
 * value becomes text, gets a colour pair and goes through one writer, which advances the cursor
 * kept in the screen itself. QOUT and QQOUT send their text to the console as plain output until
 * the screen is in use; DEVOUT and SCROLL put it in use themselves, while SETPOS and SETCURSOR
 * only change the cursor's state.
 */
#include "runtime/screen_output.hpp"

#include "runtime/colour.hpp"
#include "runtime/console.hpp"
#include "runtime/text_ops.hpp"

#include <cstdint>
#include <limits>

namespace zarviko {

namespace {

VirtualScreen& used_screen() {
    console().use_screen();
    return console().screen();
}

// Writes at the cursor, ringing the bell for code 7 instead of showing it.
void write_at_cursor(std::string_view text, ColourPair pair) {
    VirtualScreen& screen = used_screen();
    std::size_t start = 0;
    // Runs one step past the last character so that the final piece is written too: "ab", code 7,
    // "c" writes "ab", rings, then writes "c".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\a') continue;
        const auto piece = text.substr(start, i - start);
        screen.write(screen.cursor_row, screen.cursor_col, piece, pair);
        screen.cursor_col = column_after(screen.cursor_col, piece.size());
        if (i < text.size()) console().bell();
        start = i + 1;
    }
}

ColourPair pair_for(std::optional<std::string_view> colour) {
    // A colour that does not parse gives the standard pair, just as no colour does.
    if (colour)
        if (auto pair = parse_colour_pair(*colour)) return *pair;
    return zarviko::colour(colour_standard);
}

} // namespace

int column_after(int col, std::size_t cells) {
    constexpr auto last = static_cast<std::int64_t>(std::numeric_limits<int>::max());
    // Subtracted in 64 bits, so a negative col cannot overflow. With col 2147483640 the room is 7,
    // and 7 cells or more give 2147483647.
    const auto room = static_cast<std::uint64_t>(last - col);
    return cells >= room ? static_cast<int>(last) : col + static_cast<int>(cells);
}

int MAXROW() { return VirtualScreen::rows - 1; }
int MAXCOL() { return VirtualScreen::cols - 1; }

int SETCURSOR(std::optional<int> shape) {
    VirtualScreen& screen = console().screen();
    const int old = screen.cursor_shape;
    // A shape out of range is ignored, and the current one is still returned.
    if (shape && *shape >= cursor_none && *shape <= cursor_upper_half) screen.cursor_shape = *shape;
    return old;
}

void DEVPOS(int row, int col) { SETPOS(row, col); }

void SETPOS(int row, int col) {
    VirtualScreen& screen = console().screen();
    screen.cursor_row = row;
    screen.cursor_col = col;
}

int ROW() { return console().screen().cursor_row; }
int COL() { return console().screen().cursor_col; }

void DEVOUT(const Value& v, std::optional<std::string_view> colour) {
    write_at_cursor(plain_text(v), pair_for(colour));
}

void DISPOUT(const Value& v, std::optional<std::string_view> colour) { DEVOUT(v, colour); }

void QOUT(const Value& v) {
    if (!console().screen_in_use()) {
        std::string line = "\n";
        line += plain_text(v);
        console().write_line_output(line);
        return;
    }
    VirtualScreen& screen = used_screen();
    // With the cursor on the bottom row or below it, the screen scrolls up one row and the
    // cursor's row stays.
    if (screen.cursor_row >= MAXROW())
        screen.scroll(0, 0, MAXROW(), MAXCOL(), 1, colour(colour_standard));
    else
        ++screen.cursor_row;
    screen.cursor_col = 0;
    QQOUT(v);
}

void QQOUT(const Value& v) {
    if (!console().screen_in_use()) {
        console().write_line_output(plain_text(v));
        return;
    }
    write_at_cursor(plain_text(v), colour(colour_standard));
}

void SCROLL() { used_screen().clear(colour(colour_standard)); }

void SCROLL(int top, int left, int bottom, int right, int n) {
    VirtualScreen& screen = used_screen();
    if (n == 0)
        screen.fill(top, left, bottom, right, colour(colour_standard));
    else
        screen.scroll(top, left, bottom, right, n, colour(colour_standard));
}

} // namespace zarviko
