/*
 * Keeps the screen as cells in memory and sends it to a terminal row by row. Drawing changes
 * cells, marks their rows in m_dirty and raises m_changes; present then sends the marked rows,
 * clears the marks and places the cursor. Coordinates are clipped to the screen before cells are
 * touched.
 */
#include "runtime/virtual_screen.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace zarviko {

void VirtualScreen::write(int row, int col, std::string_view codes, ColourPair colour) {
    if (row < 0 || row >= rows || col >= cols) return;
    if (col < 0) {
        // What lies left of the screen is dropped.
        if (codes.size() <= static_cast<std::size_t>(-static_cast<std::int64_t>(col))) return;
        // With col -3, "ABCDE" loses three codes and "DE" is written from column 0. The 64-bit
        // negation cannot overflow.
        codes.remove_prefix(static_cast<std::size_t>(-static_cast<std::int64_t>(col)));
        col = 0;
    }
    const std::size_t n = std::min(codes.size(), static_cast<std::size_t>(cols - col));
    Cell* cell = &m_cells[row][static_cast<std::size_t>(col)];
    // Up to the first cell that changes, each is compared; from there on each is simply written.
    std::size_t i = 0;
    while (i < n && cell[i] == Cell{static_cast<std::uint8_t>(codes[i]), colour}) ++i;
    // Text that is already there leaves the row unmarked and the count as it was.
    if (i == n) return;
    if constexpr (std::endian::native == std::endian::little) {
        // Four cells at a time, their twelve bytes made from four codes and the colour's pattern.
        static_assert(sizeof(Cell) == 3 && offsetof(Cell, colour) == 1);
        // The twelve bytes run code, foreground, background four times over. The first eight go in
        // low, ending with the third cell's foreground; its background starts high.
        const std::uint64_t fg = colour.foreground;
        const std::uint64_t bg = colour.background;
        const std::uint64_t low_colours = fg << 8 | bg << 16 | fg << 32 | bg << 40 | fg << 56;
        const auto high_colours = static_cast<std::uint32_t>(bg | fg << 16 | bg << 24);
        // Needs four whole cells, so nothing past the text or the row is touched. From i = 1 with
        // n = 10 it writes cells 1 to 8 and leaves cell 9 to the plain loop.
        for (; i + 4 <= n; i += 4) {
            std::uint32_t four;
            std::memcpy(&four, codes.data() + i, sizeof four);
            const std::uint64_t w = four;
            const std::uint64_t low = (w & 0xff) | (w & 0xff00) << 16 | (w & 0xff0000) << 32 | low_colours;
            const auto high = static_cast<std::uint32_t>((w >> 16) & 0xff00) | high_colours;
            std::memcpy(static_cast<void*>(cell + i), &low, sizeof low);
            std::memcpy(reinterpret_cast<unsigned char*>(static_cast<void*>(cell + i)) + sizeof low, &high,
                        sizeof high);
        }
    }
    for (; i < n; ++i) cell[i] = Cell{static_cast<std::uint8_t>(codes[i]), colour};
    m_dirty[row] = true;
    ++m_changes;
}

void VirtualScreen::fill(int top, int left, int bottom, int right, ColourPair colour) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, rows - 1);
    right = std::min(right, cols - 1);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            Cell& cell = m_cells[r][c];
            const Cell blank{' ', colour};
            // A different colour alone counts as a change, even when the cell is already blank.
            if (cell != blank) {
                cell = blank;
                m_dirty[r] = true;
                ++m_changes;
            }
        }
}

void VirtualScreen::scroll(int top, int left, int bottom, int right, int n, ColourPair colour) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, rows - 1);
    right = std::min(right, cols - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    // A shift by the whole height or more leaves no row to keep, so the region is just blanked.
    if (n >= height || -n >= height || n == 0) {
        if (n != 0) fill(top, left, bottom, right, colour);
        return;
    }
    const auto copy_row = [&](int from, int to) {
        for (int c = left; c <= right; ++c) m_cells[to][c] = m_cells[from][c];
        m_dirty[to] = true;
        ++m_changes;
    };
    if (n > 0) {
        // Going downwards reads each row before it is overwritten. For rows 5 to 10 and n = 2,
        // rows 7 to 10 move to 5 to 8, and 9 and 10 are blanked.
        for (int r = top; r <= bottom - n; ++r) copy_row(r + n, r);
        fill(bottom - n + 1, left, bottom, right, colour);
    } else {
        // Moving down needs the opposite order: with n = -2, row 8 goes to 10 first and 5 to 7
        // last, then 5 and 6 are blanked.
        for (int r = bottom; r >= top - n; --r) copy_row(r + n, r);
        fill(top, left, top - n - 1, right, colour);
    }
}

void VirtualScreen::present(Terminal& out) {
    const std::array<int, 3> cursor{cursor_row, cursor_col, cursor_shape};
    bool sent = false;
    for (int row = 0; row < rows; ++row)
        if (std::exchange(m_dirty[row], false)) {
            out.put_row(row, m_cells[row]);
            sent = true;
        }
    // A cursor that moved or changed shape is sent even when no row changed.
    if (!sent && cursor == m_sent_cursor) return;
    out.set_cursor(cursor_row, cursor_col, cursor_shape);
    m_sent_cursor = cursor;
    out.flush();
}

} // namespace zarviko
