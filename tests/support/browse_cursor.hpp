#pragma once
// Where the editor's highlighted byte goes for each browse key, worked out from the keys alone: the model
// that the whole-program soak and the editor fuzz target check the program against.

#include "runtime/key_codes.hpp"

#include <algorithm>
#include <cstdint>

namespace zarviko::testing {

class BrowseCursor {
public:
    static constexpr std::int64_t page_rows = 23;

    // A file whose last complete row is last_row (-1: none); the cursor starts on byte 0 of row 0.
    explicit BrowseCursor(std::int64_t last_row) : m_last(last_row) {}

    // Moves as the key moves the cursor while browsing: a row or a page at a time, held to the rows there
    // are; Left and Right wrap onto the row above and below, but Right on the file's last byte shown stays
    // there (the program rings the bell and drops the keys typed ahead: at_end). The other keys do not
    // move it.
    void key(int code) {
        switch (code) {
        case key::up:
            m_row = std::max<std::int64_t>(m_row - 1, 0);
            break;
        case key::down:
            m_row = std::min(m_row + 1, m_last);
            break;
        case key::page_up:
            m_row = std::max<std::int64_t>(m_row - page_rows, 0);
            break;
        case key::page_down:
            m_row = std::min(m_row + page_rows, m_last);
            break;
        case key::ctrl_page_up:
            m_row = 0;
            break;
        case key::ctrl_page_down:
            m_row = m_last;
            break;
        case key::left:
            if (m_byte > 0)
                --m_byte;
            else
                m_byte = 15, m_row = std::max<std::int64_t>(m_row - 1, 0);
            break;
        case key::right:
            if (m_byte < 15)
                ++m_byte;
            else if (m_row < m_last)
                m_byte = 0, ++m_row;
            break;
        default:
            break;
        }
    }

    // Puts the cursor on the byte at that offset (a model that follows what the screen shows).
    void place(std::int64_t offset) {
        m_row = offset / 16;
        m_byte = static_cast<int>(offset % 16);
    }

    // On the file's last byte shown, where Right does not move.
    bool at_end() const { return m_row == m_last && m_byte == 15; }

    std::int64_t row() const { return m_row; }
    int byte() const { return m_byte; }
    std::int64_t offset() const { return m_row * 16 + m_byte; }

private:
    std::int64_t m_last;
    std::int64_t m_row = 0;
    int m_byte = 0;
};

} // namespace zarviko::testing
