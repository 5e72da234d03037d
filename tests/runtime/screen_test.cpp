/*
 * Checks what the output calls leave on a terminal held in memory. Most tests set a position,
 * write, call present() and then read back the terminal's rows, colours, cursor and counters, so
 * an expectation on the terminal has to come after present(). The console is shared by all these
 * calls, which is why the fixture resets the runtime before each test. The last test needs no
 * console: it writes to a VirtualScreen directly and compares every cell with a plain model of the
 * write.
 */
#include "memory_console.hpp"
#include "memory_terminal.hpp"
#include "runtime/colour.hpp"
#include "runtime/console.hpp"
#include "runtime/keyboard.hpp"
#include "runtime/runtime_reset.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/text_ops.hpp"
#include "runtime/virtual_screen.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zarviko {
namespace {

class Screen : public ::testing::Test {
protected:
    // Not owned here. It stays null until a test calls attach() or its own terminal factory runs,
    // and each attach() replaces it.
    MemoryTerminal* term = nullptr;
    void SetUp() override { reset_runtime(); }
    void attach(int rows = 25, int cols = 80) { term = testing::fresh_memory_console(rows, cols); }
};

TEST_F(Screen, ConsoleLinesBeforeTheScreenIsUsedLeaveTheTerminalClosed) {
    std::string lines;
    console().set_line_writer([&](std::string_view codes) { lines += codes; });
    bool opened = false;
    console().set_terminal_factory([&] {
        opened = true;
        return std::make_unique<MemoryTerminal>();
    });
    // QOUT puts its line break before the text, so the expected string starts with a newline, and
    // CHR(7) comes through as a plain \a. The escape \xc6 ends at the "o" because that is no hex
    // digit.
    QOUT("Arquivo n\xc6o existente ou n\xc6o encontrado" + CHR(7));
    console().present();
    EXPECT_EQ(lines, "\nArquivo n\xc6o existente ou n\xc6o encontrado\a");
    EXPECT_FALSE(opened);
}

TEST_F(Screen, DrawingOpensTheTerminalOnTheFirstPresent) {
    bool opened = false;
    console().set_terminal_factory([&] {
        opened = true;
        auto t = std::make_unique<MemoryTerminal>();
        // The pointer must be taken before the return, which moves ownership out of the factory.
        term = t.get();
        return t;
    });
    DEVPOS(2, 3);
    DEVOUT("hi");
    EXPECT_FALSE(opened);
    console().present();
    ASSERT_TRUE(opened);
    EXPECT_EQ(term->row_text(2).substr(0, 6), "   hi ");
    EXPECT_EQ(term->cursor_row, 2);
    // Column 3 plus the two characters of "hi".
    EXPECT_EQ(term->cursor_col, 5);
}

TEST_F(Screen, OutputUsesTheStandardColourOrThePairGivenThisOnce) {
    attach();
    SETCOLOR("w+/b");
    SETPOS(0, 0);
    DEVOUT("ab");
    // The pair holds for this one call: "d" is back to 15 on 1 without another SETCOLOR.
    DEVOUT("c", "n/w");
    DEVOUT("d");
    console().present();
    EXPECT_EQ(term->cell(0, 0).colour, (ColourPair{15, 1}));
    EXPECT_EQ(term->cell(0, 2).colour, (ColourPair{0, 7}));
    EXPECT_EQ(term->cell(0, 3).colour, (ColourPair{15, 1}));
    EXPECT_EQ(COL(), 4);
}

TEST_F(Screen, WritingPastTheRightEdgeIsDroppedAndBellsRingInsteadOfShowing) {
    attach();
    SETPOS(1, 78);
    DEVOUT("xyz");
    SETPOS(3, 0);
    // The bell takes no column, so "b" lands in column 1, right after "a".
    QQOUT("a" + CHR(7) + "b");
    console().present();
    EXPECT_EQ(term->row_text(1).substr(78), "xy");
    EXPECT_EQ(term->row_text(3).substr(0, 3), "ab ");
    EXPECT_EQ(term->bells, 1);
}

// The cursor may be placed anywhere; writing from far outside the screen draws nothing there, and the
// cursor moves on as far as an int reaches instead of overflowing.
TEST_F(Screen, WritingFromAnyCursorPositionStopsTheCursorAtTheLimitOfAnInt) {
    constexpr int max = std::numeric_limits<int>::max(), min = std::numeric_limits<int>::min();
    const struct {
        int row, col;
        std::string text;
        // COL() after the write. From max - 1, three characters would overflow, so it stops at
        // max; from 78 it goes to 81, past the last column, as no limit but the int's applies.
        int col_after;
    } cases[] = {
        {0, max, "ab", max},    {3, max - 1, "abc", max}, {0, max, "a" + CHR(7) + "b", max},
        {max, max, "xyz", max}, {0, min, "ab", min + 2},  {min, 5, "ab", 7},
        {2, 78, "abc", 81},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + " " + c.text);
        // A new terminal for each case, so that the blank rows and the bell count are not those of
        // the case before.
        attach();
        SETPOS(c.row, c.col);
        DEVOUT(c.text);
        EXPECT_EQ(ROW(), c.row);
        EXPECT_EQ(COL(), c.col_after);
        SETPOS(0, 0);
        console().present();
        for (int r = 0; r <= MAXROW(); ++r) {
            // Row 2 is left out because the last case does draw there: "ab" in columns 78 and 79.
            if (r != 2) {
                EXPECT_EQ(term->row_text(r), std::string(80, ' ')) << "row " << r;
            }
        }
        EXPECT_EQ(term->bells, c.text.find('\a') == std::string::npos ? 0 : 1);
    }
    SETPOS(0, max);
    QQOUT("ab");
    EXPECT_EQ(COL(), max);
}

TEST_F(Screen, ScrollClearsToTheStandardColour) {
    attach();
    SETPOS(5, 5);
    DEVOUT("junk");
    SETCOLOR("w/n");
    SCROLL();
    SETPOS(0, 0);
    console().present();
    for (int r = 0; r <= MAXROW(); ++r) EXPECT_EQ(term->row_text(r), std::string(80, ' ')) << "row " << r;
    EXPECT_EQ(term->cell(5, 5).colour, (ColourPair{7, 0}));
}

TEST_F(Screen, QoutScrollsAtTheBottomRow) {
    attach();
    SETPOS(0, 0);
    DEVOUT("top");
    SETPOS(MAXROW(), 0);
    // The line break comes first, and on the bottom row it moves the screen up by one, so "last"
    // still lands on MAXROW().
    QOUT("last");
    console().present();
    EXPECT_EQ(term->row_text(MAXROW()).substr(0, 4), "last");
    EXPECT_EQ(term->row_text(0).substr(0, 3), "   ") << "the top row scrolled away";
}

TEST_F(Screen, OnlyChangedRowsAreSentAgain) {
    attach();
    SETPOS(0, 0);
    DEVOUT("a");
    console().present();
    // The counters run on from earlier presents, so the test compares differences.
    const int before = term->rows_put;
    SETPOS(7, 0);
    DEVOUT("b");
    console().present();
    EXPECT_EQ(term->rows_put - before, 1);
    const int flushes = term->flushes;
    console().present();
    EXPECT_EQ(term->flushes, flushes) << "nothing changed, nothing sent";
}

TEST_F(Screen, AResizeRedrawsTheWholeScreenAndASmallTerminalShowsWhatFits) {
    attach();
    SETPOS(24, 0);
    DEVOUT("bottom");
    SETPOS(0, 0);
    DEVOUT("top");
    console().present();
    term->push_resize(10, 40);
    // INKEY() takes the resize and redraws without a present() here; 0 means that no key came out
    // of it.
    EXPECT_EQ(INKEY(), 0);
    EXPECT_EQ(term->rows(), 10);
    EXPECT_EQ(term->row_text(0).substr(0, 3), "top") << "redrawn after the resize";
    term->push_resize(30, 100);
    EXPECT_EQ(INKEY(), 0);
    // Row 24 did not fit on the 10-row terminal, yet it returns without being written again.
    EXPECT_EQ(term->row_text(24).substr(0, 6), "bottom");
}

TEST_F(Screen, CursorShapeIsKeptAndSent) {
    attach();
    EXPECT_EQ(SETCURSOR(), 1);
    // SETCURSOR returns the shape in force before the call, so this gives 1 although it sets 3.
    EXPECT_EQ(SETCURSOR(3), 1);
    EXPECT_EQ(SETCURSOR(9), 3) << "an unknown shape is ignored";
    console().present();
    EXPECT_EQ(term->cursor_shape, 3);
}

// Every cell a write covers takes its code and colour, and no other cell changes, whatever the length and
// the place (four cells at a time or one); a write that changes nothing is no change.
TEST(VirtualScreenWrite, SetsExactlyTheCellsItCovers) {
    const ColourPair before{7, 0};
    const ColourPair after{14, 1};
    std::string codes;
    // Even places run from 0xC9 up and wrap past 255: place 62 gives 263, stored as 7. Odd places
    // are capital letters. No code is a blank, and 7 must be stored like any other code here.
    for (int i = 0; i < 90; ++i) codes += static_cast<char>(i % 2 == 0 ? 0xC9 + i : 'A' + i % 26);
    // Starts left of the screen, at each offset within a group of four, near the right edge and
    // just past it. Lengths up to 90 also overrun a full row.
    for (const int col : {-5, -1, 0, 1, 2, 3, 37, 76, 79, 80}) {
        for (std::size_t length = 0; length <= codes.size(); ++length) {
            SCOPED_TRACE("column " + std::to_string(col) + ", length " + std::to_string(length));
            VirtualScreen screen;
            screen.clear(before);
            const auto start = screen.changes();
            const std::string_view text(codes.data(), length);
            screen.write(3, col, text, after);
            bool changed = false;
            for (int r = 0; r < VirtualScreen::rows; ++r)
                for (int c = 0; c < VirtualScreen::cols; ++c) {
                    // The test c >= col must come first: a negative difference cast to size_t
                    // would be huge. With col -5, column 0 takes text[5], so lengths up to 5 cover
                    // nothing.
                    const bool covered = r == 3 && c >= col && static_cast<std::size_t>(c - col) < length;
                    const Cell expected =
                        covered
                            ? Cell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(c - col)]), after}
                            : Cell{' ', before};
                    ASSERT_EQ(screen.at(r, c), expected) << "row " << r << " column " << c;
                    changed = changed || covered;
                }
            // A write that covers no cell, such as length 0 or column 80, must leave the change
            // count alone.
            EXPECT_EQ(screen.changes() != start, changed);
            const auto again = screen.changes();
            screen.write(3, col, text, after);
            EXPECT_EQ(screen.changes(), again) << "the same write again changed something";
        }
    }
}

} // namespace
} // namespace zarviko
