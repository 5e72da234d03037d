#include "runtime/colour.hpp"
#include "runtime/console.hpp"
#include "runtime/runtime_reset.hpp"
#include "runtime/tbrowse/tbrowse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zarviko {
namespace {

// A data source of `count` records that logs every call the grid makes of it: moves, and the cells it
// computes with the record they were computed on.
class Records {
public:
    explicit Records(int count) : m_count(count) {}

    std::vector<std::string> log;
    int at = 0; // the record the source stands on

    Value go_top() {
        at = 0;
        log.push_back("top");
        return {};
    }
    Value go_bottom() {
        at = m_count - 1;
        log.push_back("bottom");
        return {};
    }
    int skip(int n) {
        const int target = std::clamp(at + n, 0, std::max(m_count - 1, 0));
        const int moved = target - at;
        at = target;
        log.push_back("skip " + std::to_string(n) + " " + std::to_string(moved));
        return moved;
    }
    std::string cell(int column) {
        log.push_back("cell " + std::to_string(column) + " @" + std::to_string(at));
        return "r" + std::to_string(at) + "c" + std::to_string(column);
    }

    // A grid of `columns` columns over rows top..bottom, columns left..right.
    std::shared_ptr<TBrowse> grid(int top, int left, int bottom, int right, int columns) {
        auto g = TBROWSEDB(top, left, bottom, right);
        for (int c = 1; c <= columns; ++c)
            g->addColumn(
                TBCOLUMNNE("", Value::block([this, c](std::span<const Value>) { return Value(cell(c)); })));
        g->goTopBlock(Value::block([this](std::span<const Value>) { return go_top(); }));
        g->goBottomBlock(Value::block([this](std::span<const Value>) { return go_bottom(); }));
        g->skipBlock(Value::block(
            [this](std::span<const Value> a) { return Value(skip(static_cast<int>(a[0].number()))); }));
        return g;
    }

private:
    int m_count;
};

class Grid : public ::testing::Test {
protected:
    void SetUp() override {
        reset_runtime();
        SETCOLOR("w+/b");
    }

    // Stabilizes until the grid is at rest, checking that no call computes more than one row.
    static int settle(TBrowse& g, Records& source) {
        for (int calls = 1; calls < 1000; ++calls) {
            const std::size_t before = source.log.size();
            const bool rest = g.stabilize();
            const auto skips =
                std::count_if(source.log.begin() + static_cast<std::ptrdiff_t>(before), source.log.end(),
                              [](const std::string& e) { return e.rfind("skip", 0) == 0; });
            EXPECT_LE(skips, 1) << "one stabilize call did more than one positioning";
            if (rest) return calls;
        }
        ADD_FAILURE() << "the grid never came to rest";
        return 0;
    }

    static std::string row_text(int row, int left = 0, int right = 79) {
        std::string s;
        for (int c = left; c <= right; ++c) s += static_cast<char>(console().screen().at(row, c).code);
        return s;
    }
    static std::string trimmed(int row) {
        std::string s = row_text(row);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    // The records the data rows show, read back from their first cell ("r12c1" gives 12), -1 for blank.
    static std::vector<int> shown(int top, int rows) {
        std::vector<int> records;
        for (int r = top; r < top + rows; ++r) {
            const std::string s = row_text(r);
            const auto at = s.find('r');
            records.push_back(at == std::string::npos ? -1 : std::stoi(s.substr(at + 1)));
        }
        return records;
    }
    static std::vector<std::string> cells_on(const Records& source) {
        std::vector<std::string> cells;
        for (const auto& e : source.log)
            if (e.rfind("cell", 0) == 0) cells.push_back(e);
        return cells;
    }
};

TEST_F(Grid, FirstDisplayMeasuresThenFillsEachRowAfterASkipAndComesBackToTheCursorRow) {
    Records source(30);
    auto g = source.grid(2, 0, 5, 79, 3);
    settle(*g, source);
    const std::vector<std::string> expected = {
        // widths, with the source where it stands and no positioning first
        "cell 1 @0", "cell 2 @0", "cell 3 @0",
        // each row after a skip from where the source stands, 0 included, all cells in column order
        "skip 0 0", "cell 1 @0", "cell 2 @0", "cell 3 @0", //
        "skip 1 1", "cell 1 @1", "cell 2 @1", "cell 3 @1", //
        "skip 1 1", "cell 1 @2", "cell 2 @2", "cell 3 @2", //
        "skip 1 1", "cell 1 @3", "cell 2 @3", "cell 3 @3", //
        // back to the cursor's row
        "skip -3 -3"};
    EXPECT_EQ(source.log, expected);
    EXPECT_EQ(source.at, 0);
    // Three columns of 4 and two separators of one blank use 14 of 80 columns: 33 blanks on the left.
    EXPECT_EQ(trimmed(2), std::string(33, ' ') + "r0c1 r0c2 r0c3");
    EXPECT_EQ(trimmed(5), std::string(33, ' ') + "r3c1 r3c2 r3c3");
    // The cursor cell in the enhanced pair, the others in the standard pair, the screen cursor on it.
    EXPECT_EQ(console().screen().at(2, 33).colour, colour(colour_enhanced));
    EXPECT_EQ(console().screen().at(2, 37).colour, colour(colour_standard));
    EXPECT_EQ(console().screen().at(3, 33).colour, colour(colour_standard));
    EXPECT_EQ(console().screen().cursor_row, 2);
    EXPECT_EQ(console().screen().cursor_col, 33);
}

TEST_F(Grid, AtRestAStabilizeCallsNothingOfTheDataSource) {
    Records source(30);
    auto g = source.grid(1, 0, 10, 79, 2);
    settle(*g, source);
    source.log.clear();
    EXPECT_TRUE(g->stabilize());
    EXPECT_TRUE(g->stabilize());
    EXPECT_TRUE(source.log.empty());
}

TEST_F(Grid, LeftAndRightMoveTheHighlightFromTheKeptTextsWithoutComputingACell) {
    Records source(30);
    auto g = source.grid(1, 0, 10, 79, 3);
    g->right();
    settle(*g, source);
    source.log.clear();
    g->right();
    EXPECT_EQ(g->colPos(), 3);
    EXPECT_EQ(settle(*g, source), 1);
    EXPECT_TRUE(source.log.empty());
    const int x = console().screen().cursor_col;
    EXPECT_EQ(row_text(1, x, x + 3), "r0c3");
    EXPECT_EQ(console().screen().at(1, x).colour, colour(colour_enhanced));
    EXPECT_EQ(console().screen().at(1, x - 5).colour, colour(colour_standard)) << "the old cell is lit still";
    g->left();
    g->left();
    g->left(); // stops at the first column
    EXPECT_EQ(g->colPos(), 1);
    g->panEnd();
    EXPECT_EQ(g->colPos(), 3);
    g->panHome();
    EXPECT_EQ(g->colPos(), 1);
}

TEST_F(Grid, RowsPastTheEndAreBlankAndNotComputed) {
    Records source(3);
    auto g = source.grid(1, 0, 6, 79, 1);
    // Something already on the screen where the blank rows go.
    console().screen().write(5, 0, "old text", ColourPair{});
    settle(*g, source);
    EXPECT_EQ(shown(1, 6), (std::vector<int>{0, 1, 2, -1, -1, -1}));
    EXPECT_EQ(row_text(5), std::string(80, ' '));
    EXPECT_EQ(console().screen().at(5, 0).colour, colour(colour_standard));
    for (const auto& cell : cells_on(source)) EXPECT_EQ(cell.find("@3"), std::string::npos) << cell;
    EXPECT_EQ(source.at, 0);
    // Down stops at the last record.
    for (int i = 0; i < 5; ++i) g->down();
    settle(*g, source);
    EXPECT_EQ(g->rowPos(), 3);
    EXPECT_TRUE(g->hitBottom());
    EXPECT_EQ(source.at, 2);
}

TEST_F(Grid, DownOnTheLastRowScrollsAndComputesOnlyTheRowThatComesIntoView) {
    Records source(30);
    auto g = source.grid(1, 0, 4, 79, 2);
    settle(*g, source);
    for (int i = 0; i < 3; ++i) g->down();
    settle(*g, source);
    EXPECT_EQ(g->rowPos(), 4);
    source.log.clear();
    g->down();
    settle(*g, source);
    EXPECT_EQ(shown(1, 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(cells_on(source), (std::vector<std::string>{"cell 1 @4", "cell 2 @4"}));
    // The movement, then a skip of 0 before the new row is computed.
    EXPECT_EQ(source.log.front(), "skip 1 1");
    EXPECT_EQ(source.log[1], "skip 0 0");
    EXPECT_EQ(g->rowPos(), 4);
    EXPECT_EQ(source.at, 4);
    // Up on the top row scrolls the other way.
    for (int i = 0; i < 4; ++i) g->up();
    settle(*g, source);
    EXPECT_EQ(shown(1, 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(g->rowPos(), 1);
    g->up();
    settle(*g, source);
    EXPECT_TRUE(g->hitTop());
    EXPECT_EQ(source.at, 0);
}

TEST_F(Grid, RefreshCurrentComputesTheCursorRowAgainAfterASkipOfZero) {
    Records source(30);
    auto g = source.grid(1, 0, 8, 79, 2);
    g->down();
    g->down();
    settle(*g, source);
    source.log.clear();
    g->refreshCurrent();
    settle(*g, source);
    EXPECT_EQ(source.log, (std::vector<std::string>{"skip 0 0", "cell 1 @2", "cell 2 @2"}));
}

TEST_F(Grid, RefreshCurrentRefillsTheRowItWasSentForEvenWhenTheCursorMovesOnFirst) {
    Records source(30);
    auto g = source.grid(1, 0, 8, 79, 1);
    g->down();
    settle(*g, source);
    source.log.clear();
    g->refreshCurrent();
    g->down();
    settle(*g, source);
    EXPECT_EQ(cells_on(source), std::vector<std::string>{"cell 1 @1"});
    EXPECT_EQ(g->rowPos(), 3);
    EXPECT_EQ(source.at, 2);
}

TEST_F(Grid, GoBottomShowsTheLastRowsWithTheCursorOnTheLast) {
    const struct {
        int records;
        std::vector<int> shown;
        int row_pos;
    } cases[] = {
        {30, {25, 26, 27, 28, 29}, 5},
        {3, {0, 1, 2, -1, -1}, 3},
        {5, {0, 1, 2, 3, 4}, 5},
        {1, {0, -1, -1, -1, -1}, 1},
    };
    for (const auto& c : cases) {
        reset_runtime();
        Records source(c.records);
        auto g = source.grid(1, 0, 5, 79, 1);
        settle(*g, source);
        g->goBottom();
        EXPECT_EQ(source.log.back(), "bottom");
        settle(*g, source);
        EXPECT_EQ(shown(1, 5), c.shown) << "records " << c.records;
        EXPECT_EQ(g->rowPos(), c.row_pos) << "records " << c.records;
        EXPECT_EQ(source.at, c.records - 1) << "records " << c.records;
        g->goTop();
        settle(*g, source);
        EXPECT_EQ(shown(1, 1), std::vector<int>{0});
        EXPECT_EQ(g->rowPos(), 1);
        EXPECT_EQ(source.at, 0);
    }
}

TEST_F(Grid, PagesMoveByTheRowsShownAndStopAtTheEnds) {
    // A window of 5 rows over 23 records; each case starts at rest at the top and sends its moves.
    enum Key { D, U, PD, PU, BOTTOM };
    const struct {
        std::vector<Key> keys;
        int top;    // the record on the first row
        int cursor; // the record under the cursor
    } cases[] = {
        {{PD}, 5, 5},
        {{D, D, PD}, 5, 7},
        {{PD, PD, PD, PD}, 18, 20}, // not 20..22 and two blank rows: the last row comes to the bottom
        {{PD, PD, PD, PD, PD}, 18, 22},
        {{D, D, D, PD, PD, PD, PD}, 18, 22}, // the last row comes to the bottom
        {{D, D, PD, PD, PD, PD}, 18, 22},    // a whole page onto the last row
        {{PU}, 0, 0},
        {{PD, PU}, 0, 0},
        {{PD, D, D, PU}, 0, 2},
        {{PD, PD, D, PU}, 5, 6},
        {{BOTTOM, PU}, 13, 17},
        {{BOTTOM, PU, PU, PU, PU}, 0, 2}, // 22 -> 17 -> 12 -> 7 -> 2, the first row at the top
        {{BOTTOM, U, U, U, U, PU, PU, PU}, 3, 3},
        {{BOTTOM, U, U, U, U, PU, PU, PU, PU}, 0, 0},
    };
    for (const auto& c : cases) {
        reset_runtime();
        Records source(23);
        auto g = source.grid(1, 0, 5, 79, 1);
        settle(*g, source);
        for (Key k : c.keys) {
            if (k == D) g->down();
            if (k == U) g->up();
            if (k == PD) g->pageDown();
            if (k == PU) g->pageUp();
            if (k == BOTTOM) g->goBottom();
            settle(*g, source);
        }
        std::string name;
        for (Key k : c.keys) name += std::to_string(k) + ",";
        const auto rows = shown(1, 5);
        EXPECT_EQ(rows[0], c.top) << name;
        EXPECT_EQ(rows[static_cast<std::size_t>(g->rowPos() - 1)], c.cursor) << name;
        EXPECT_EQ(source.at, c.cursor) << name;
        // Every row shows its own record: consecutive from the top, then blanks.
        for (std::size_t i = 1; i < rows.size(); ++i)
            if (rows[i] != -1) {
                EXPECT_EQ(rows[i], rows[i - 1] + 1) << name;
            }
    }
}

TEST_F(Grid, APageForwardNeverLeavesRowsBlankThatTheDataCouldFill) {
    // 33 records (a file of 532 bytes) under 23 rows; the cursor starts on the record given.
    const struct {
        int records;
        int start;
        int top;    // the record on the first row after one page down
        int cursor; // the record under the cursor
    } cases[] = {
        {33, 0, 10, 23},  // not 23..32 over rows 1 to 10 with 13 blank rows
        {33, 5, 10, 28},  // the cursor moves by the rows shown wherever it was
        {33, 15, 10, 32}, // the page reaches past the end: the cursor stops on the last record
        {46, 0, 23, 23},  // exactly two pages: nothing to move back
        {40, 22, 17, 39}, // from the bottom row
        {20, 0, 0, 19},   // fewer records than rows: the first stays at the top, blank rows below
    };
    for (const auto& c : cases) {
        reset_runtime();
        Records source(c.records);
        auto g = source.grid(1, 0, 23, 79, 2);
        settle(*g, source);
        for (int i = 0; i < c.start; ++i) g->down();
        settle(*g, source);
        source.log.clear();
        g->pageDown();
        settle(*g, source);
        const auto rows = shown(1, 23);
        const std::string name = std::to_string(c.records) + " records from " + std::to_string(c.start);
        EXPECT_EQ(rows.front(), c.top) << name;
        EXPECT_EQ(rows[static_cast<std::size_t>(g->rowPos() - 1)], c.cursor) << name;
        EXPECT_EQ(source.at, c.cursor) << name;
        const int last_shown = std::min(c.top + 22, c.records - 1);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], c.top + static_cast<int>(i) <= last_shown ? c.top + static_cast<int>(i) : -1)
                << name << ", row " << i + 1;
        // Only the records that came into view are computed, each once, in order; those still shown
        // are drawn from their kept texts.
        std::vector<std::string> expected;
        for (int r = std::max(c.top, 23); r <= last_shown; ++r)
            for (int col = 1; col <= 2; ++col)
                expected.push_back("cell " + std::to_string(col) + " @" + std::to_string(r));
        EXPECT_EQ(cells_on(source), expected) << name;
    }
}

TEST_F(Grid, KeysSentBeforeTheGridComesToRestAreCarriedOutInOrder) {
    Records source(100);
    auto g = source.grid(1, 0, 23, 79, 2);
    g->stabilize(); // widths
    g->stabilize(); // first row
    g->pageDown();
    g->down();
    g->down();
    settle(*g, source);
    EXPECT_EQ(shown(1, 23).front(), 23);
    EXPECT_EQ(g->rowPos(), 3);
    EXPECT_EQ(source.at, 25);
    // A go-to-top drops the movements asked for before it: they were meant for the old place.
    g->down();
    g->down();
    g->goTop();
    settle(*g, source);
    EXPECT_EQ(g->rowPos(), 1);
    EXPECT_EQ(source.at, 0);
}

TEST_F(Grid, HeadingsAndSeparatorsTakeTheirRowsAndColumnSeparatorsStandLeftOfTheirColumn) {
    Records source(10);
    auto g = source.grid(0, 10, 5, 49, 2);
    g->getColumn(1)->heading("First");
    g->getColumn(2)->heading("Two");
    g->getColumn(2)->colSep(" | ");
    g->headSep("-");
    g->footSep("=");
    EXPECT_EQ(g->rowCount(), 3);
    settle(*g, source);
    // Widths 5 (heading and values) and 4, with " | " between: 12 of 40 columns, 14 blanks on the left.
    const std::string pad(14, ' ');
    EXPECT_EQ(row_text(0, 10, 49), pad + "First | Two " + pad);
    EXPECT_EQ(row_text(1, 10, 49), pad + std::string(12, '-') + pad);
    EXPECT_EQ(row_text(2, 10, 49), pad + "r0c1  | r0c2" + pad);
    EXPECT_EQ(row_text(4, 10, 49), pad + "r2c1  | r2c2" + pad);
    EXPECT_EQ(row_text(5, 10, 49), pad + std::string(12, '=') + pad);
    EXPECT_EQ(row_text(2, 0, 9), std::string(10, ' ')) << "drawn outside its rectangle";
    EXPECT_EQ(console().screen().cursor_row, 2);
}

TEST_F(Grid, ColumnsThatDoNotFitAreShownWhenTheCursorReachesThem) {
    Records source(5);
    auto g = source.grid(1, 0, 3, 11, 4); // four columns of 4 with blanks between: 19 > 12
    settle(*g, source);
    EXPECT_EQ(row_text(1, 0, 11), " r0c1 r0c2  ");
    g->right();
    settle(*g, source);
    EXPECT_EQ(row_text(1, 0, 11), " r0c1 r0c2  ");
    g->panEnd();
    settle(*g, source);
    EXPECT_EQ(row_text(1, 0, 11), " r0c3 r0c4  ");
    EXPECT_EQ(console().screen().cursor_col, 6);
    g->left();
    settle(*g, source);
    EXPECT_EQ(row_text(1, 0, 11), " r0c3 r0c4  ");
    g->panHome();
    settle(*g, source);
    EXPECT_EQ(row_text(1, 0, 11), " r0c1 r0c2  ");
}

TEST_F(Grid, NumbersStandOnTheRightOfTheirColumn) {
    auto g = TBROWSEDB(1, 0, 2, 9);
    int value = 12345;
    g->addColumn(TBCOLUMNNE("", Value::block([&value](std::span<const Value>) { return Value(value); })));
    g->skipBlock(Value::block([&value](std::span<const Value> a) {
        // Two records: 12345 and 7.
        const int at = value == 7 ? 1 : 0;
        const int target = std::clamp(at + static_cast<int>(a[0].number()), 0, 1);
        value = target == 1 ? 7 : 12345;
        return Value(target - at);
    }));
    while (!g->stabilize()) {
    }
    EXPECT_EQ(row_text(1, 0, 9), "  12345   ");
    EXPECT_EQ(row_text(2, 0, 9), "      7   ");
}

// A column's separator set once the grid has drawn its rows shows in every row drawn after it, those
// filled before the grid comes to rest again and those it fills later.
TEST_F(Grid, AColumnSeparatorSetAfterTheRowsWereDrawnShowsInTheRowsDrawnNext) {
    Records source(10);
    auto g = source.grid(1, 10, 3, 49, 2);
    settle(*g, source);
    // Widths 4 and 4, a blank between: 9 of 40 columns, 15 blanks on the left.
    const std::string left(15, ' ');
    const std::string right(16, ' ');
    EXPECT_EQ(row_text(1, 10, 49), left + "r0c1 r0c2" + right);
    g->getColumn(2)->colSep("|");
    g->refreshAll();
    settle(*g, source);
    EXPECT_EQ(row_text(1, 10, 49), left + "r0c1|r0c2" + right);
    EXPECT_EQ(row_text(3, 10, 49), left + "r2c1|r2c2" + right);
    g->pageDown();
    settle(*g, source);
    EXPECT_EQ(row_text(1, 10, 49), left + "r3c1|r3c2" + right);
    EXPECT_EQ(row_text(3, 10, 49), left + "r5c1|r5c2" + right);
}

} // namespace
} // namespace zarviko
