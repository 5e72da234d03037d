#pragma once
// A terminal in memory for tests: it keeps what was shown and plays back scripted input.

#include "runtime/terminal/terminal.hpp"

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace zarviko {

class MemoryTerminal : public Terminal {
public:
    explicit MemoryTerminal(int rows = 25, int cols = 80);

    int rows() const override { return m_rows; }
    int cols() const override { return m_cols; }
    void put_row(int row, std::span<const Cell> cells) override;
    void set_cursor(int row, int col, int shape) override;
    void bell() override { ++bells; }
    void flush() override { ++flushes; }
    // Scripted input first; with none left, a wait without limit gives nothing: the script has ended.
    std::optional<InputEvent> read_event(int timeout_ms) override;
    bool set_mouse_reporting(bool on) override;

    // Scripting.
    void push_key(int code);
    void push_keys(std::initializer_list<int> codes);
    void push_text(std::string_view codes); // each character's code as a key
    void push_mouse(MouseReport report);
    void push_resize(int rows, int cols);
    std::size_t pending_input() const { return m_input.size(); }

    // What the terminal shows: a row's codes as text (code page 850 codes), a cell, the cursor.
    std::string row_text(int row) const;
    const Cell& cell(int row, int col) const {
        return m_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    }
    int cursor_row = 0;
    int cursor_col = 0;
    int cursor_shape = cursor_underline;
    int bells = 0;
    int flushes = 0;
    int rows_put = 0;
    bool has_mouse = true;
    bool mouse_reporting = false;

private:
    int m_rows;
    int m_cols;
    std::vector<std::vector<Cell>> m_cells;
    std::deque<InputEvent> m_input;
};

} // namespace zarviko
