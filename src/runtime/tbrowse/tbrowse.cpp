#include "runtime/tbrowse/tbrowse.hpp"

#include "runtime/colour.hpp"
#include "runtime/console.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/text_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace zarviko {

namespace {

std::int64_t text_width(std::string_view text) { return static_cast<std::int64_t>(text.size()); }

// A text shorter than n filled with blanks to n on the side away from its alignment, in `room`.
[[gnu::noinline]] std::string_view filled(const std::string& text, std::size_t n, bool right_aligned,
                                          std::string& room) {
    room.assign(n, ' ');
    std::copy(text.begin(), text.end(),
              room.begin() + static_cast<std::ptrdiff_t>(right_aligned ? n - text.size() : 0));
    return room;
}

// The first count codes of text, filled with blanks on the side away from its alignment.
// The same without a copy where the text fits as it is or is cut.
inline std::string_view fitted(const std::string& text, int count, bool right_aligned, std::string& room) {
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    if (text.size() >= n) return std::string_view(text.data(), n);
    return filled(text, n, right_aligned, room);
}

std::string fit(const std::string& text, int count, bool right_aligned) {
    std::string room;
    return std::string(fitted(text, count, right_aligned, room));
}

VirtualScreen& screen() { return console().screen(); }

// Copies n characters. Most texts are a byte's two digits or a separator of a character or two: those are
// copied here, a longer one by the library.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, std::size_t n) {
    if (n == 2) {
        std::memcpy(to, from, 2);
    } else if (n == 1) {
        to[0] = from[0];
    } else if (n > 2) {
        std::memcpy(to, from, n);
    }
}

// Writes what fits of text into the line of `size` characters at `line`, from `at` on.
[[gnu::always_inline]] inline void place(char* line, std::size_t size, std::size_t at,
                                         std::string_view text) {
    if (at >= size) return;
    copy_short(line + at, text.data(), std::min(text.size(), size - at));
}

// A column's texts are mostly of one length from row to row (a byte's two digits): those are copied over
// the kept text in place, without the library's checks for a change of size.
[[gnu::always_inline]] inline void keep_text(std::string& kept, const std::string& text) {
    const std::size_t n = text.size();
    if (n != kept.size()) {
        kept = text;
        return;
    }
    copy_short(kept.data(), text.data(), n);
}

} // namespace

std::shared_ptr<TBColumn> TBCOLUMNNE(std::string heading, Value block) {
    return std::make_shared<TBColumn>(std::move(heading), std::move(block));
}

std::shared_ptr<TBrowse> TBROWSEDB(int top, int left, int bottom, int right) {
    return std::make_shared<TBrowse>(top, left, bottom, right);
}

TBrowse::TBrowse(int top, int left, int bottom, int right)
    : m_top(top), m_left(left), m_bottom(bottom), m_right(right), m_standard(colour(colour_standard)),
      m_enhanced(colour(colour_enhanced)) {}

void TBrowse::invalidate_frame() {
    m_frame_ready = false;
    m_stable = false;
}

void TBrowse::headSep(std::string text) {
    m_head_sep = std::move(text);
    invalidate_frame();
}

void TBrowse::footSep(std::string text) {
    m_foot_sep = std::move(text);
    invalidate_frame();
}

void TBrowse::colSep(std::string text) {
    m_col_sep = std::move(text);
    invalidate_frame();
}

void TBrowse::addColumn(std::shared_ptr<TBColumn> column) {
    if (!column) return;
    m_columns.push_back(std::move(column));
    invalidate_frame();
}

std::shared_ptr<TBColumn> TBrowse::getColumn(int n) const {
    if (n < 1 || n > colCount()) return nullptr;
    return m_columns[static_cast<std::size_t>(n - 1)];
}

void TBrowse::colPos(int n) {
    m_col_pos = std::clamp(n, 1, std::max(colCount(), 1));
    m_stable = false;
}

int TBrowse::rowCount() {
    prepare_rows();
    return static_cast<int>(m_slots.size());
}

// Works out how many screen rows the headings, footings and their separators take, and so how many data
// rows are left. The kept rows stay valid when that number does not change.
void TBrowse::prepare_rows() {
    if (m_frame_ready) return;
    bool headings = false;
    bool footings = false;
    for (const auto& column : m_columns) {
        headings = headings || !column->heading().empty();
        footings = footings || !column->footing().empty();
    }
    m_head_rows = (headings ? 1 : 0) + (m_head_sep.empty() ? 0 : 1);
    m_foot_rows = (footings ? 1 : 0) + (m_foot_sep.empty() ? 0 : 1);
    const int rows = std::max(0, m_bottom - m_top + 1 - m_head_rows - m_foot_rows);
    if (static_cast<int>(m_slots.size()) != rows) {
        m_slots.assign(static_cast<std::size_t>(rows), RowSlot{});
        m_cursor = std::clamp<std::int64_t>(m_cursor, 0, std::max(rows - 1, 0));
        m_lit_slot = -1;
    }
    // The frame lines are drawn again at the next step with the columns in place.
    m_last_shown = -1;
    m_separators.clear();
    m_frame_ready = true;
}

// Evaluates each column not measured yet, once, in column order, with the data source where it stands.
void TBrowse::measure() {
    for (std::size_t j = m_widths.size(); j < m_columns.size(); ++j) {
        const TBColumn& column = *m_columns[j];
        const std::string first = plain_text(column.block().eval());
        std::int64_t width = column.width();
        if (width == 0)
            width = std::max({text_width(first), text_width(column.heading()), text_width(column.footing())});
        m_widths.push_back(static_cast<int>(std::min<std::int64_t>(width, m_right - m_left + 1)));
    }
}

// Chooses the columns shown so that the cursor's column is among them and places them, centred in the
// rectangle. True when what is shown changed.
bool TBrowse::place_columns() {
    const int count = colCount();
    const int avail = m_right - m_left + 1;
    const int cursor = std::clamp(m_col_pos - 1, 0, count - 1);
    // The last column that fits when `first` is the leftmost one, and the width they use.
    const auto span = [&](int first, int& used) {
        used = m_widths[static_cast<std::size_t>(first)];
        int last = first;
        while (last + 1 < count) {
            const int more = static_cast<int>(separator_of(last + 1).size()) +
                             m_widths[static_cast<std::size_t>(last + 1)];
            if (used + more > avail) break;
            used += more;
            ++last;
        }
        return last;
    };
    int first = std::min(m_first_shown, cursor);
    int used = 0;
    int last = span(first, used);
    while (cursor > last) last = span(++first, used);
    const bool changed = first != m_first_shown || last != m_last_shown;
    m_first_shown = first;
    m_last_shown = last;
    m_placed_at = TBColumn::separator_changes();
    // The separators' line is laid out again only when a column moved.
    bool moved = changed || m_x.size() != static_cast<std::size_t>(count);
    if (moved) m_x.assign(static_cast<std::size_t>(count), m_left);
    const auto place_at = [&](int j, int at) {
        int& kept = m_x[static_cast<std::size_t>(j)];
        moved = moved || kept != at;
        kept = at;
    };
    for (int j = 0; j < first; ++j) place_at(j, m_left);
    int x = m_left + std::max(avail - used, 0) / 2;
    for (int j = first; j <= last; ++j) {
        if (j > first) x += static_cast<int>(separator_of(j).size());
        place_at(j, x);
        x += m_widths[static_cast<std::size_t>(j)];
    }
    for (int j = last + 1; j < count; ++j) place_at(j, m_left);
    if (moved) m_separators.clear();
    return changed;
}

template <class TextOf> const std::string& TBrowse::compose_line(const TextOf& text_of) const {
    std::string& line = m_line;
    const auto size = static_cast<std::size_t>(std::max(m_right - m_left + 1, 0));
    line.assign(size, ' ');
    // What the loop reads of the grid is taken into locals first: the line's characters are written
    // through a char pointer, which could otherwise alias any of it and have it read again at each column.
    char* const chars = line.data();
    const int* const x = m_x.data();
    const int left = m_left;
    const int first = m_first_shown;
    const int last = m_last_shown;
    std::string room;
    for (int j = first; j <= last; ++j) {
        const auto at = static_cast<std::size_t>(x[j] - left);
        if (j > first) {
            const std::string& sep = separator_of(j);
            if (at >= sep.size()) place(chars, size, at - sep.size(), sep);
        }
        place(chars, size, at, text_of(j, room));
    }
    return line;
}

const std::string& TBrowse::separators_line() {
    if (m_separators.empty() || m_separators_at != TBColumn::separator_changes()) {
        m_separators = compose_line([](int, std::string&) { return std::string_view(); });
        m_separators_at = TBColumn::separator_changes();
    }
    return m_separators;
}

const std::string& TBrowse::data_line(const RowSlot& row) {
    if (m_placed_at != TBColumn::separator_changes()) {
        // A separator set since the columns were placed may be longer than the room left for it.
        return compose_line([&](int j, std::string& room) {
            const CellText& cell = row.cells[static_cast<std::size_t>(j)];
            return fitted(cell.text, m_widths[static_cast<std::size_t>(j)], cell.right_aligned, room);
        });
    }
    m_line = separators_line();
    const auto size = m_line.size();
    // As in compose_line, what the loop reads of the grid is in locals.
    char* const chars = m_line.data();
    const int* const x = m_x.data();
    const int* const widths = m_widths.data();
    const CellText* const cells = row.cells.data();
    const int left = m_left;
    const int last = m_last_shown;
    std::string room;
    for (int j = m_first_shown; j <= last; ++j) {
        const CellText& cell = cells[j];
        place(chars, size, static_cast<std::size_t>(x[j] - left),
              fitted(cell.text, widths[j], cell.right_aligned, room));
    }
    return m_line;
}

// The heading row, the separator lines and the footing row, from the columns shown.
void TBrowse::draw_frame() {
    const int width = m_right - m_left + 1;
    if (width <= 0 || m_last_shown < m_first_shown) return;
    const int used_from = m_x[static_cast<std::size_t>(m_first_shown)];
    const int used_to =
        m_x[static_cast<std::size_t>(m_last_shown)] + m_widths[static_cast<std::size_t>(m_last_shown)];
    const auto text_row = [&](int row, bool head) {
        const std::string& line = compose_line([&](int j, std::string& room) {
            const TBColumn& column = *m_columns[static_cast<std::size_t>(j)];
            return fitted(head ? column.heading() : column.footing(), m_widths[static_cast<std::size_t>(j)],
                          false, room);
        });
        screen().write(row, m_left, line, m_standard);
    };
    const auto rule_row = [&](int row, const std::string& pattern) {
        std::string line(static_cast<std::size_t>(width), ' ');
        for (int x = used_from; x < used_to; ++x)
            line[static_cast<std::size_t>(x - m_left)] =
                pattern[static_cast<std::size_t>(x - used_from) % pattern.size()];
        screen().write(row, m_left, line, m_standard);
    };
    int row = m_top;
    if (m_head_rows - (m_head_sep.empty() ? 0 : 1) > 0) text_row(row++, true);
    if (!m_head_sep.empty()) rule_row(row, m_head_sep);
    row = m_bottom - m_foot_rows + 1;
    if (!m_foot_sep.empty()) rule_row(row++, m_foot_sep);
    if (m_foot_rows - (m_foot_sep.empty() ? 0 : 1) > 0) text_row(row, false);
}

// A data row from its kept texts (blank when past the end), with the highlight where it is drawn now.
void TBrowse::draw_row(int slot) {
    const int width = m_right - m_left + 1;
    if (width <= 0) return;
    const RowSlot& row = m_slots[static_cast<std::size_t>(slot)];
    std::string_view line;
    if (row.state == RowState::filled) {
        line = data_line(row);
    } else {
        m_line.assign(static_cast<std::size_t>(width), ' ');
        line = m_line;
    }
    const int y = data_top() + slot;
    if (slot == m_lit_slot && row.state == RowState::filled && m_lit_col >= m_first_shown &&
        m_lit_col <= m_last_shown) {
        // Around the lit cell in the standard pair, so that no cell is written twice.
        const auto at = static_cast<std::size_t>(m_x[static_cast<std::size_t>(m_lit_col)] - m_left);
        const auto cell = std::min(static_cast<std::size_t>(m_widths[static_cast<std::size_t>(m_lit_col)]),
                                   line.size() - at);
        screen().write(y, m_left, line.substr(0, at), m_standard);
        screen().write(y, m_left + static_cast<int>(at), line.substr(at, cell), m_enhanced);
        screen().write(y, m_left + static_cast<int>(at + cell), line.substr(at + cell), m_standard);
    } else {
        screen().write(y, m_left, line, m_standard);
    }
}

void TBrowse::draw_cell(int slot, int col, bool lit) {
    if (slot < 0 || slot >= static_cast<int>(m_slots.size()) || col < m_first_shown || col > m_last_shown)
        return;
    const RowSlot& row = m_slots[static_cast<std::size_t>(slot)];
    if (row.state != RowState::filled) return;
    const CellText& cell = row.cells[static_cast<std::size_t>(col)];
    const int x = m_x[static_cast<std::size_t>(col)];
    std::string text = fit(cell.text, m_widths[static_cast<std::size_t>(col)], cell.right_aligned);
    if (x + static_cast<int>(text.size()) > m_right + 1)
        text.resize(static_cast<std::size_t>(std::max(m_right + 1 - x, 0)));
    screen().write(data_top() + slot, x, text, lit ? m_enhanced : m_standard);
}

const std::string& TBrowse::separator_of(int col) const {
    const auto& own = m_columns[static_cast<std::size_t>(col)]->colSep();
    return own ? *own : m_col_sep;
}

void TBrowse::unlight() {
    if (m_lit_slot >= 0) draw_cell(m_lit_slot, m_lit_col, false);
    m_lit_slot = -1;
}

std::int64_t TBrowse::skip(std::int64_t n) {
    const Value moved = m_skip.eval({Value(n)});
    if (!moved.is_number() || !std::isfinite(moved.number())) return 0;
    return moved.integer();
}

// Positions the data source on the row and computes the row's cells, or learns from a short skip where
// the data ends or starts.
void TBrowse::fill_step(int slot) {
    const std::int64_t wanted = slot - m_source;
    const std::int64_t moved = skip(wanted);
    m_source += moved;
    if (moved == wanted) {
        RowSlot& row = m_slots[static_cast<std::size_t>(slot)];
        // The texts go into the row's cells where they are, so that a refilled row makes none anew.
        row.cells.resize(m_columns.size());
        for (std::size_t j = 0; j < m_columns.size(); ++j) {
            const Value v = m_columns[j]->block().eval();
            CellText& cell = row.cells[j];
            if (v.is_text())
                keep_text(cell.text, v.text());
            else
                cell.text = plain_text(v);
            cell.right_aligned = v.is_number();
        }
        row.state = RowState::filled;
        draw_row(slot);
        return;
    }
    const auto rows = static_cast<std::int64_t>(m_slots.size());
    if (wanted > 0 && moved < wanted) {
        // The data ends on the row the source now stands on: nothing below it is computed.
        for (std::int64_t s = std::max<std::int64_t>(m_source + 1, 0); s < rows; ++s) {
            m_slots[static_cast<std::size_t>(s)].state = RowState::past_end;
            if (m_lit_slot == s) m_lit_slot = -1;
            draw_row(static_cast<int>(s));
        }
        m_cursor = std::clamp<std::int64_t>(m_cursor, 0, std::max<std::int64_t>(m_source, 0));
        return;
    }
    if (wanted < 0 && moved > wanted) {
        // The data starts on the row the source now stands on: bring that row up to this one.
        scroll_slots(m_source - slot);
    }
}

// Moves what the rectangle shows by `by` rows (positive: further into the data); the rows that come into
// view are computed by the following steps, the others are drawn again from their kept texts.
void TBrowse::scroll_slots(std::int64_t by) {
    if (by == 0) return;
    const auto rows = static_cast<std::int64_t>(m_slots.size());
    // The rows still shown move to their new places; those that come into view are stale, and keep the
    // cells of the rows that left as room for their texts.
    if (by >= rows || -by >= rows) {
        for (auto& row : m_slots) row.state = RowState::stale;
    } else if (by > 0) {
        std::rotate(m_slots.begin(), m_slots.begin() + by, m_slots.end());
        for (std::int64_t i = rows - by; i < rows; ++i)
            m_slots[static_cast<std::size_t>(i)].state = RowState::stale;
    } else {
        std::rotate(m_slots.begin(), m_slots.end() + by, m_slots.end());
        for (std::int64_t i = 0; i < -by; ++i) m_slots[static_cast<std::size_t>(i)].state = RowState::stale;
    }
    m_source -= by;
    m_cursor = std::clamp<std::int64_t>(m_cursor - by, 0, std::max<std::int64_t>(rows - 1, 0));
    m_lit_slot = -1;
    // Rows still to be computed keep what the screen shows until they are.
    for (std::int64_t i = 0; i < rows; ++i)
        if (m_slots[static_cast<std::size_t>(i)].state != RowState::stale) draw_row(static_cast<int>(i));
}

void TBrowse::apply(Move move) {
    const auto rows = static_cast<std::int64_t>(m_slots.size());
    m_hit_top = m_hit_bottom = false;
    if (move == Move::page_down) {
        page_forward();
        return;
    }
    const bool forward = move == Move::down || move == Move::page_down;
    const std::int64_t step = move == Move::up || move == Move::down ? 1 : rows;
    const std::int64_t wanted = forward ? step : -step;
    m_source += skip(m_cursor + wanted - m_source);
    const std::int64_t moved = m_source - m_cursor;
    if (moved == 0) {
        (forward ? m_hit_bottom : m_hit_top) = true;
        return;
    }
    if (moved != wanted) (forward ? m_hit_bottom : m_hit_top) = true;
    m_cursor = m_source;
    if (step > 1 && moved == wanted) {
        // A whole page: the rectangle moves with the cursor, which keeps its screen row.
        scroll_slots(wanted);
    } else if (m_cursor < 0) {
        scroll_slots(m_cursor);
    } else if (m_cursor >= rows) {
        scroll_slots(m_cursor - (rows - 1));
    }
}

// A page forward asks the data source for the row that would be the bottom one a page further on: how
// far it gets tells both where the cursor lands (the rows shown further, or the last row) and where the
// data ends. The last row it reached is shown on the bottom row, so that a page never leaves rows blank
// that the data could fill; rows still shown are kept, the others are computed by the following steps.
void TBrowse::page_forward() {
    const auto rows = static_cast<std::int64_t>(m_slots.size());
    m_source += skip(2 * rows - 1 - m_source);
    const std::int64_t last = m_source; // the furthest row known to exist
    if (last <= m_cursor) {
        m_hit_bottom = true;
        return;
    }
    const std::int64_t target = std::min(m_cursor + rows, last);
    m_hit_bottom = target - m_cursor < rows;
    m_cursor = target;
    if (last > rows - 1) scroll_slots(last - (rows - 1));
}

void TBrowse::all_stale() {
    for (auto& row : m_slots) row.state = RowState::stale;
    m_lit_slot = -1; // each row is drawn again, unlit, when it is computed
    m_stable = false;
}

void TBrowse::up() {
    m_moves.push_back(Move::up);
    m_stable = false;
}

void TBrowse::down() {
    m_moves.push_back(Move::down);
    m_stable = false;
}

void TBrowse::pageUp() {
    m_moves.push_back(Move::page_up);
    m_stable = false;
}

void TBrowse::pageDown() {
    m_moves.push_back(Move::page_down);
    m_stable = false;
}

void TBrowse::goTop() {
    prepare_rows();
    // Movements asked for before this one would otherwise be carried out after it.
    m_moves.clear();
    m_go_top.eval();
    m_source = 0;
    m_cursor = 0;
    m_hit_top = m_hit_bottom = false;
    all_stale();
}

void TBrowse::goBottom() {
    prepare_rows();
    m_moves.clear();
    m_go_bottom.eval();
    const auto last = std::max<std::int64_t>(static_cast<std::int64_t>(m_slots.size()) - 1, 0);
    m_source = last;
    m_cursor = last;
    m_hit_top = m_hit_bottom = false;
    all_stale();
}

void TBrowse::left() {
    if (m_col_pos > 1) --m_col_pos;
    m_stable = false;
}

void TBrowse::right() {
    if (m_col_pos < colCount()) ++m_col_pos;
    m_stable = false;
}

void TBrowse::panHome() {
    m_col_pos = 1;
    m_stable = false;
}

void TBrowse::panEnd() {
    m_col_pos = std::max(colCount(), 1);
    m_stable = false;
}

void TBrowse::refreshCurrent() {
    // The row is marked now: a movement asked for after this must not make another row the one refilled.
    prepare_rows();
    if (!m_slots.empty()) m_slots[static_cast<std::size_t>(m_cursor)].state = RowState::stale;
    m_stable = false;
}

void TBrowse::refreshAll() { all_stale(); }

bool TBrowse::stabilize() {
    prepare_rows();
    const int rows = static_cast<int>(m_slots.size());
    if (m_columns.empty() || rows == 0) {
        m_stable = true;
        return true;
    }
    console().use_screen();
    if (m_widths.size() < m_columns.size()) {
        const bool had_rows = std::any_of(m_slots.begin(), m_slots.end(),
                                          [](const RowSlot& r) { return r.state != RowState::stale; });
        measure();
        if (had_rows) all_stale();
        place_columns();
        draw_frame();
        return false;
    }
    if (m_last_shown < m_first_shown) {
        // The frame changed (columns or separators): place and draw it again.
        place_columns();
        draw_frame();
        for (int slot = 0; slot < rows; ++slot)
            if (m_slots[static_cast<std::size_t>(slot)].state != RowState::stale) draw_row(slot);
    }
    if (!m_moves.empty()) {
        const Move move = m_moves.front();
        m_moves.pop_front();
        apply(move);
        return false;
    }
    for (int slot = 0; slot < rows; ++slot)
        if (m_slots[static_cast<std::size_t>(slot)].state == RowState::stale) {
            fill_step(slot);
            return false;
        }
    if (m_source != m_cursor) {
        m_source += skip(m_cursor - m_source);
        if (m_source != m_cursor) {
            // The data source could not get back to the cursor's row: the data changed under the grid.
            m_cursor = std::clamp<std::int64_t>(m_source, 0, rows - 1);
            all_stale();
            return false;
        }
    }
    if (place_columns()) {
        m_lit_slot = -1;
        draw_frame();
        for (int slot = 0; slot < rows; ++slot) draw_row(slot);
    }
    const int col = std::clamp(m_col_pos - 1, 0, colCount() - 1);
    const int cursor = static_cast<int>(m_cursor);
    if (m_lit_slot != cursor || m_lit_col != col) unlight();
    m_lit_slot = cursor;
    m_lit_col = col;
    draw_cell(cursor, col, true);
    SETPOS(data_top() + cursor, m_x[static_cast<std::size_t>(col)]);
    m_stable = true;
    return true;
}

} // namespace zarviko
