#pragma once
// The virtual 80 x 25 text screen: cells, the cursor, and which rows changed since they were last shown.

#include "runtime/terminal/terminal.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zarviko {

class VirtualScreen {
public:
    static constexpr int rows = 25;
    static constexpr int cols = 80;

    VirtualScreen() { clear(ColourPair{}); }

    // Writes codes from (row, col) in one colour; what falls outside the screen is dropped.
    void write(int row, int col, std::string_view codes, ColourPair colour);
    void fill(int top, int left, int bottom, int right, ColourPair colour); // blanks
    void clear(ColourPair colour) { fill(0, 0, rows - 1, cols - 1, colour); }
    // Moves the rows of the region up by n (down for a negative n), blanking what is uncovered.
    void scroll(int top, int left, int bottom, int right, int n, ColourPair colour);

    const Cell& at(int row, int col) const { return m_cells[row][col]; }
    std::span<const Cell> row_cells(int row) const { return m_cells[row]; }

    int cursor_row = 0;
    int cursor_col = 0;
    int cursor_shape = cursor_underline;

    // Sends the rows changed since the last call, then the cursor, then flushes once;
    // sends nothing when nothing changed.
    void present(Terminal& out);
    void mark_all_dirty() {
        m_dirty.fill(true);
        m_sent_cursor = {-1, -1, -1};
    }
    // Grows whenever a write, fill or scroll changes a cell: equal counts mean nothing was drawn in between
    // (sending it all again is no change).
    std::uint64_t changes() const { return m_changes; }

private:
    std::array<std::array<Cell, cols>, rows> m_cells{};
    std::array<bool, rows> m_dirty{};
    std::array<int, 3> m_sent_cursor{-1, -1, -1};
    std::uint64_t m_changes = 0;
};

} // namespace zarviko
