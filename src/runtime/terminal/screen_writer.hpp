#pragma once
// The bytes that bring a terminal's display from what it shows to what the program drew: only the cells
// that differ, the pen set only where it changes, the cheapest cursor movement, all in one string.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/terminal/terminal.hpp"

namespace zarviko {

// A cell's look on the terminal: colours as the terminal's setaf/setab (or setf/setb) take them, a palette
// index or a direct colour's 0xRRGGBB (-1: the terminal's own), bold, reverse.
struct Pen {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool reverse = false;
    friend bool operator==(const Pen&, const Pen&) = default;
};

// What the writer sends, from the terminal's description. Templates take terminfo parameters.
struct ScreenCapabilities {
    std::string address;                // cup, row and column (required)
    std::string address_column;         // hpa, column; empty: none
    std::string backspace;              // cub1; empty: none
    std::string carriage_return;        // cr; empty: none
    std::string down;                   // cud1; empty: none
    std::string exit_attributes;        // sgr0
    std::string foreground, background; // setaf and setab (or setf and setb); empty: no colours
    std::string bold, reverse;
    std::string clear;                   // clear_screen
    std::string margins_off, margins_on; // rmam and smam; empty: none
    // ich1, or ich with a count of 1, or smir and rmir: how the bottom right cell is drawn where the
    // margins cannot be switched off (written one cell to the left, then pushed right by an insert).
    std::string insert_one;                      // ich1, or ich already given its 1
    std::string insert_mode_on, insert_mode_off; // smir and rmir
    bool wraps = false;                          // am: writing the last column moves to the next line
    bool wrap_delayed = false;                   // xenl: ... only with the next character
    // Moving rows: a scrolling region (csr, top and bottom row) and, inside it, a line up at its bottom
    // (ind; indn for several) or down at its top (ri; rin); or, without a region, rows deleted and
    // inserted at the cursor's (dl1 and il1; dl and il for several). Empty: none.
    std::string scroll_region;
    std::string scroll_up, scroll_up_by;     // ind, indn
    std::string scroll_down, scroll_down_by; // ri, rin
    std::string delete_row, delete_rows;     // dl1, dl
    std::string insert_row, insert_rows;     // il1, il
};

// A terminfo string without its padding marks ($<5>): they are delays for tputs, not bytes to send.
std::string unpadded(std::string_view s);

class ScreenWriter {
public:
    using Glyphs = std::array<std::string, 256>; // each code's bytes in the terminal's encoding
    using Pens = std::array<Pen, 256>;           // the pen of each colour, by foreground << 4 | background
    // The codes drawn with their cell's pen in reverse video (a blank for a full block the terminal has no
    // glyph for).
    using Reversed = std::array<bool, 256>;
    // The codes whose glyph is known to take exactly one column. A row that follows a glyph not known so
    // is started with an address: it cannot be told where the terminal left the cursor.
    using OneColumn = std::bitset<256>;

    ScreenWriter() = default;
    // Without `one_column`, the glyphs of one printable ASCII byte are the ones known to take one column.
    ScreenWriter(ScreenCapabilities caps, Glyphs glyphs, Pens pens,
                 std::optional<OneColumn> one_column = std::nullopt, const Reversed& reversed = {});

    // The display's size; what it shows is not known until the next update clears it.
    void resize(int rows, int cols);
    // The display was just cleared to the terminal's own colours (as when it was opened).
    void cleared();
    // What the terminal shows is no longer known (a write did not arrive, another program had the
    // terminal): the next update clears it and draws every cell put so far.
    void redraw();
    // The cells wanted on a row from column 0; those past the edge are not shown.
    void put_row(int row, std::span<const Cell> cells);
    // Appends the bytes that show what was put, then put the cursor at (row, col) when given.
    void update(std::string& out, std::optional<std::pair<int, int>> cursor);
    // Appends what gives the terminal back its own pen, when the writer changed it.
    void reset_pen(std::string& out);
    // What sets the scrolling region back to the whole screen (empty where the terminal has none). While
    // the page keeps scrolling an update leaves the region of its scroll set for the next one (which then
    // needs only a line up or down), and a frame cut short may leave one too: the terminal is given back
    // with this.
    const std::string& region_reset() const { return m_region_reset; }

private:
    // Where the rows wanted are those shown moved up or down over a band of rows, moves them so on the
    // terminal, when that costs less than writing them where they are.
    void scroll_shifted_rows(std::string& out);
    // The bytes that move rows `top` to `bottom` by `by` rows (up when positive), the rows that come in
    // blank; empty when the terminal cannot. Inside a scrolling region, which the bytes leave set (the
    // caller writes the row at the cursor, then sets it back), or not.
    struct Scrolling {
        std::string bytes;
        bool in_region = false;
        int cursor_row = -1; // in a region: where the cursor stands, at column 0
        std::string lines;   // in a region already set: the lines up or down alone
    };
    Scrolling scrolling(int top, int bottom, int by) const;
    // Whether a row outside rows `top` to `bottom` goes whole in this update.
    bool repairs_outside(int top, int bottom) const;
    // Writes the cells of wanted row `row` that differ from shown row `shown_row`, from the cursor, which
    // stands on that row, up to the first that does not.
    void write_at_cursor(std::string& out, int row, int shown_row);
    void set_region_reset();
    // Sets the scrolling region back to the whole screen where one may be set.
    void drop_region(std::string& out);
    // Before glyphs go on the region's bottom row up to column `end` (exclusive), whether they may wrap
    // there (which scrolls the region): `known` where each glyph is known to take one column.
    void keep_from_wrapping(std::string& out, int row, int end, bool known);
    // Whether a line feed or a wrap from `row` would scroll a region rather than move down.
    bool at_region_bottom(int row) const { return m_region_unknown || (m_region && m_region->second == row); }
    // About how many bytes bring the terminal's row `shown_row` to what is wanted on row `row`.
    int cost_against(int row, int shown_row) const;
    std::uint64_t wanted_hash(int row) const;
    std::uint64_t shown_hash(int row) const;
    bool wanted_is_shown(int row, int shown_row) const;

    // `glyph_next`: a glyph is written right after the move, at (row, col).
    void move_to(std::string& out, int row, int col, bool glyph_next);
    bool differs(std::size_t index) const { return !m_known[index] || m_shown[index] != m_wanted[index]; }
    void mark_shown(std::size_t index, const Cell& cell) {
        m_shown[index] = cell;
        m_known[index] = 1;
    }
    // Where the cursor stands once glyphs were written up to `col` (exclusive) on `row`: past the last
    // column, where the terminal decides, but for the next glyph of a terminal that wraps (move_to).
    void after_glyphs(int row, int col);
    // As after_glyphs, but where `code`'s glyph is not known to take one column, where the cursor is is not
    // known.
    void after_glyph(int row, int col, std::uint8_t code) {
        if (m_one_column[code])
            after_glyphs(row, col);
        else
            m_at.reset();
    }
    // Whether every glyph of the row's cells from column 0 to `end` is known to take one column.
    bool columns_known(int row, int end) const;
    bool goes_whole(int row) const;
    // Appends the shortest way along `row` from column `from` to `col`; false when the terminal has none.
    bool along(std::string& out, int row, int from, int col);
    void set_pen(std::string& out, const Pen& pen);
    void write_cell(std::string& out, int row, int col);
    void write_corner_by_insert(std::string& out, int row, int col);
    void write_whole_row(std::string& out, int row, int width);
    void put_glyph(std::string& out, std::uint8_t code) {
        out.append(m_glyph_bytes[code].data(), m_glyph_sizes[code]);
    }
    const Pen& pen_of(const Cell& cell) const {
        const auto index =
            static_cast<std::size_t>((cell.colour.foreground & 15) << 4 | (cell.colour.background & 15));
        return m_reversed[cell.code] ? m_reversed_pens[index] : m_pens[index];
    }

    ScreenCapabilities m_caps;
    // Each glyph's bytes where a copy needs no allocation (no encoding takes more than 16 for one), in
    // aligned rooms of 16 that a row's writing copies whole, and how many of each room's bytes are the
    // glyph's.
    alignas(16) std::array<std::array<char, 16>, 256> m_glyph_bytes{};
    std::array<std::uint8_t, 256> m_glyph_sizes{};
    OneColumn m_one_column;
    bool m_every_glyph_one_column = false;
    Pens m_pens{};
    Pens m_reversed_pens{}; // each pen with its reverse video switched, for the reversed codes
    Reversed m_reversed{};
    bool m_any_reversed = false;
    // Each colour's sequence for the foreground or the background, worked out at its first use: a screen
    // uses a few of the 32.
    struct ColourSequences {
        std::vector<std::pair<int, std::string>> made; // by the colour as the pattern takes it
        const std::string& of(const std::string& pattern, int colour);
    };
    ColourSequences m_foreground, m_background;
    int m_rows = 0, m_cols = 0;
    std::vector<Cell> m_wanted;
    // What the terminal shows, cell by cell, where it is known (m_known); kept apart, so that a row written
    // whole is noted with two copies.
    std::vector<Cell> m_shown;
    std::vector<std::uint8_t> m_known;
    std::vector<std::string> m_across; // the column address of each column, once first used
    std::vector<int> m_widths;         // of each row as last put
    std::vector<bool> m_row_changed;
    std::vector<bool> m_row_whole;     // of the update under way
    std::vector<bool> m_came_in_blank; // rows a scroll of the update under way brought in blank
    std::string m_region_reset;        // the scrolling region set back to the whole screen
    // The scrolling region the writer left set (top and bottom row), and whether one may be set that it
    // does not know of (a frame cut short, a size changed under it).
    std::optional<std::pair<int, int>> m_region;
    bool m_region_unknown = false;
    bool m_clear_first = false;
    // Where the terminal's cursor is and which pen it writes with; nothing while unknown. A column of m_cols
    // is just past the last column of a terminal that wraps.
    std::optional<std::pair<int, int>> m_at;
    std::optional<Pen> m_pen;
};

} // namespace zarviko
