/*
 * Drawn rows land in a grid that can be read back, while the push methods queue events that
 * read_event hands out in the order pushed. Size changes travel in the same queue, so rows() and
 * cols() keep the old size until the reader reaches that event.
 */
#include "memory_terminal.hpp"

#include <algorithm>

namespace zarviko {

MemoryTerminal::MemoryTerminal(int rows, int cols)
    : m_rows(rows), m_cols(cols),
      m_cells(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(cols))) {}

void MemoryTerminal::put_row(int row, std::span<const Cell> cells) {
    // Counted before the range check, so a row off the screen counts too.
    ++rows_put;
    if (row < 0 || row >= m_rows) return;
    auto& line = m_cells[static_cast<std::size_t>(row)];
    // A short span leaves the cells to its right as they were; 100 cells on 80 columns store 80.
    const auto n = std::min(line.size(), cells.size());
    std::copy_n(cells.begin(), n, line.begin());
}

void MemoryTerminal::set_cursor(int row, int col, int shape) {
    cursor_row = row;
    cursor_col = col;
    cursor_shape = shape;
}

std::optional<InputEvent> MemoryTerminal::read_event(int) {
    if (m_input.empty()) return std::nullopt;
    InputEvent event = m_input.front();
    m_input.pop_front();
    if (event.kind == InputEvent::Kind::resize) {
        m_rows = event.mouse.row;
        m_cols = event.mouse.col;
        // Default cells throughout: nothing drawn before the resize survives it.
        m_cells.assign(static_cast<std::size_t>(m_rows), std::vector<Cell>(static_cast<std::size_t>(m_cols)));
    }
    return event;
}

bool MemoryTerminal::set_mouse_reporting(bool on) {
    mouse_reporting = on && has_mouse;
    return has_mouse;
}

void MemoryTerminal::push_key(int code) { m_input.push_back(InputEvent{InputEvent::Kind::key, code, {}}); }

void MemoryTerminal::push_keys(std::initializer_list<int> codes) {
    for (int code : codes) push_key(code);
}

void MemoryTerminal::push_text(std::string_view codes) {
    // Through unsigned char, byte 0xE9 becomes key 233, never a negative code.
    for (unsigned char c : codes) push_key(c);
}

void MemoryTerminal::push_mouse(MouseReport report) {
    m_input.push_back(InputEvent{InputEvent::Kind::mouse, 0, report});
}

void MemoryTerminal::push_resize(int rows, int cols) {
    // The new size travels in the event's mouse field; only this test terminal reads it back.
    m_input.push_back(InputEvent{InputEvent::Kind::resize, 0, MouseReport{0, rows, cols}});
}

std::string MemoryTerminal::row_text(int row) const {
    std::string text;
    for (const Cell& cell : m_cells[static_cast<std::size_t>(row)]) text += static_cast<char>(cell.code);
    return text;
}

} // namespace zarviko
