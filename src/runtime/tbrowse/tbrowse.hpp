#pragma once
// The browse grid: rows of a data source it knows only through three bindings (go to the top, go to the
// bottom, skip n rows), shown in a rectangle of the virtual screen with one highlighted cell.
//
// The grid keeps these promises to its data source and its columns:
//  1. Before it computes the cells of a row it calls the skip binding with the signed distance from the
//     row the data source stands on to that row, a distance of 0 included.
//  2. It then computes every cell of that row once, in column order, and calls nothing of the data
//     source in between.
//  3. It draws, highlights and un-highlights only from the texts it kept; a row is computed again only
//     as a whole, under 1 and 2 (when it comes into view, or after refreshCurrent).
//  4. Before its first display it evaluates each column once, in column order and without positioning,
//     to learn the widths.
//  5. A skip that moves fewer rows than asked marks the end of the data: the screen rows below the last
//     row are drawn blank and their cells are not computed.
//  6. When it comes to rest it has moved the data source back to the cursor's row with the skip binding
//     and put the screen cursor on the first character of the highlighted cell.
// Vertical movements (up, down, pageUp, pageDown) are carried out by the following stabilize calls, as
// far as the skip binding reports; goTop and goBottom call their binding at once. A page move never
// leaves rows blank that the data could fill: a page forward that reaches the end of the data shows the
// last row on the bottom row (as goBottom does), the cursor on the row it moved to; a page back near the
// start shows the first row at the top.

#include "runtime/tbrowse/tbcolumn.hpp"
#include "runtime/terminal/terminal.hpp"
#include "runtime/value.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zarviko {

class TBrowse : public Object {
public:
    // A grid over the rectangle, drawn in the colour setting current now: cells in the standard pair, the
    // cursor cell in the enhanced pair. Its bindings describe a data source that never moves.
    TBrowse(int top, int left, int bottom, int right);
    std::string_view class_name() const override { return "TBROWSE"; }

    int nTop() const { return m_top; }
    int nLeft() const { return m_left; }
    int nBottom() const { return m_bottom; }
    int nRight() const { return m_right; }

    // Drawn across the grid under the heading row and over the footing row; empty: no such line.
    const std::string& headSep() const { return m_head_sep; }
    void headSep(std::string text);
    const std::string& footSep() const { return m_foot_sep; }
    void footSep(std::string text);
    // The separator of a column that has none of its own.
    const std::string& colSep() const { return m_col_sep; }
    void colSep(std::string text);

    // Called with no argument; the result is not looked at.
    const Value& goTopBlock() const { return m_go_top; }
    void goTopBlock(Value block) { m_go_top = std::move(block); }
    const Value& goBottomBlock() const { return m_go_bottom; }
    void goBottomBlock(Value block) { m_go_bottom = std::move(block); }
    // Called with the signed number of rows wanted; gives the number of rows it really moved.
    const Value& skipBlock() const { return m_skip; }
    void skipBlock(Value block) { m_skip = std::move(block); }

    void addColumn(std::shared_ptr<TBColumn> column);
    // Column n counted from 1; nullptr for a number with no column.
    std::shared_ptr<TBColumn> getColumn(int n) const;
    int colCount() const { return static_cast<int>(m_columns.size()); }

    // The cursor's column, counted from 1.
    int colPos() const { return m_col_pos; }
    void colPos(int n);
    // The cursor's row among the data rows, counted from 1.
    int rowPos() const { return static_cast<int>(m_cursor) + 1; }
    // The number of data rows the rectangle shows.
    int rowCount();
    // The last vertical movement found the first or the last row and could not go on.
    bool hitTop() const { return m_hit_top; }
    bool hitBottom() const { return m_hit_bottom; }
    // Every row is drawn and the cursor cell highlighted.
    bool stable() const { return m_stable; }

    void up();
    void down();
    void pageUp();   // by the number of data rows
    void pageDown(); // by the number of data rows
    void goTop();    // first row at the top, cursor on it
    void goBottom(); // last row at the bottom (or as low as the data allows), cursor on it
    void left();
    void right();
    void panHome(); // first column
    void panEnd();  // last column
    // The next stabilize calls compute the cursor's row again, or every row.
    void refreshCurrent();
    void refreshAll();

    // Does one bounded part of the display work (one row fill at most) and tells whether the grid is now
    // at rest; at rest it only draws the highlighted cell again from its kept text.
    bool stabilize();

private:
    struct CellText {
        std::string text;
        bool right_aligned = false; // numbers stand on the right of their column
    };
    enum class RowState { stale, filled, past_end };
    struct RowSlot {
        RowState state = RowState::stale;
        std::vector<CellText> cells;
    };
    enum class Move { up, down, page_up, page_down };

    void invalidate_frame();
    void prepare_rows();
    void measure();
    bool place_columns();
    // One line of the rectangle: the shown columns' texts at their places, the separators between them.
    // The line is built in m_line, which it returns.
    // text_of gives a column's text, fitted to its width, made in `room` where it is not in place already.
    template <class TextOf> const std::string& compose_line(const TextOf& text_of) const;
    // A data row's line: the separators, laid out once for all rows (separators_line), then the texts.
    const std::string& data_line(const RowSlot& row);
    const std::string& separators_line();
    void draw_frame();
    void draw_row(int slot);
    void draw_cell(int slot, int col, bool lit);
    void unlight();
    const std::string& separator_of(int col) const;
    std::int64_t skip(std::int64_t n);
    void fill_step(int slot);
    void apply(Move move);
    void page_forward();
    void scroll_slots(std::int64_t by);
    void all_stale();
    int data_top() const { return m_top + m_head_rows; }

    int m_top, m_left, m_bottom, m_right;
    ColourPair m_standard, m_enhanced;
    std::string m_head_sep, m_foot_sep, m_col_sep = " ";
    Value m_go_top, m_go_bottom, m_skip;
    std::vector<std::shared_ptr<TBColumn>> m_columns;

    // Vertical layout, worked out again when the columns or separators change.
    bool m_frame_ready = false;
    int m_head_rows = 0;
    int m_foot_rows = 0;
    std::vector<RowSlot> m_slots;
    mutable std::string m_line; // the line compose_line builds, kept so that each row reuses its room
    // The data rows' line with only the separators in place, for the columns as place_columns last placed
    // them and the separators as they were at separator_changes() = m_separators_at; empty: to be made.
    // Used only while no column's separator was set since the columns were placed (m_placed_at), as then
    // no separator reaches into a text and the order they are written in makes no difference.
    std::string m_separators;
    std::uint64_t m_separators_at = 0;
    std::uint64_t m_placed_at = 0;

    // Widths and horizontal placement; a column left of m_first_shown or right of m_last_shown is not shown.
    std::vector<int> m_widths; // measured once, in column order
    std::vector<int> m_x;      // screen column of each shown column's first character
    int m_first_shown = 0;
    int m_last_shown = -1;

    // Row positions count data rows from the top of the rectangle; the data source's row may lie outside.
    std::int64_t m_source = 0; // the row the data source stands on
    std::int64_t m_cursor = 0; // the cursor's row, always inside
    int m_col_pos = 1;
    std::deque<Move> m_moves;
    bool m_hit_top = false;
    bool m_hit_bottom = false;
    bool m_stable = false;
    int m_lit_slot = -1; // where the highlight is drawn now
    int m_lit_col = 0;
};

// A grid over the rectangle from (top, left) to (bottom, right).
std::shared_ptr<TBrowse> TBROWSEDB(int top, int left, int bottom, int right);

} // namespace zarviko
