#include "editor_session.hpp"
#include "runtime/console.hpp"
#include "runtime/memvars.hpp"
#include "shown_rows.hpp"
#include "temp_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace zarviko {
namespace {

using namespace zarviko::testing;

const ColourPair black_on_white{0, 7};

using test::byte_column;

std::string counting_rows(int rows) { return counting_bytes(16u * static_cast<unsigned>(rows)); }

double variable(const char* name) { return find_variable(name)->number(); }

// The rows the screen shows, against the file's bytes formatted on their own.
void expect_rows(const MemoryTerminal& term, const std::string& bytes, std::uint64_t first_row,
                 const char* what) {
    const std::uint64_t rows = bytes.size() / 16;
    for (int line = 0; line < 23; ++line) {
        const std::uint64_t row = first_row + static_cast<std::uint64_t>(line);
        const std::string expected =
            row < rows ? expected_row(16 * row, std::string_view(bytes).substr(16 * row, 16))
                       : std::string(80, ' ');
        EXPECT_EQ(term.row_text(line + 1).substr(0, 80), expected) << what << ", screen row " << line + 1;
    }
}

// Keys typed ahead of a run over the file, and where they must leave the view and the cursor.
struct PageCase {
    std::vector<int> keys;
    std::uint64_t top;    // the row on screen row 1
    std::uint64_t cursor; // RECNO: the highlighted row
};

// Runs the editor over the file with the case's keys typed ahead and checks the rows shown (against the
// rows of `shown`), RECNO and the cursor's screen row; gives the cursor's screen column.
int expect_page(const std::string& bytes, const std::string& shown, const PageCase& c) {
    TempFile file(bytes);
    EditorSession session;
    for (int k : c.keys) session.term().push_key(k);
    session.run(file.path());
    std::string what = "keys";
    for (int k : c.keys) what += " " + std::to_string(k);
    expect_rows(session.term(), shown, c.top, what.c_str());
    EXPECT_EQ(variable("RECNO"), static_cast<double>(c.cursor)) << what;
    EXPECT_EQ(session.term().cursor_row, static_cast<int>(c.cursor - c.top) + 1) << what;
    return session.term().cursor_col;
}

TEST(KeyLoop, PagesAndTheEndsShowTheRightRows) {
    // 80 rows: three full pages and a part.
    const std::string bytes = counting_rows(80);
    const PageCase cases[] = {
        {{key::page_down}, 23, 23},
        {{key::page_down, key::page_down}, 46, 46},
        {{key::down, key::down, key::page_down}, 23, 25},
        {{key::page_down, key::page_down, key::page_down},
         57,
         69}, // the last row on the bottom, not 69..79 and blanks
        {{key::page_down, key::page_down, key::page_down, key::page_down}, 57, 79},
        {{key::ctrl_page_down}, 57, 79},
        {{key::ctrl_page_down, key::page_up}, 34, 56},
        {{key::ctrl_page_down, key::ctrl_page_up}, 0, 0},
        {{key::page_down, key::page_up}, 0, 0},
        {{key::page_down, key::up}, 22, 22},
        {{key::page_up, key::up}, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expect_page(bytes, bytes, c), byte_column(0)) << c.keys.size() << " keys";
}

TEST(KeyLoop, APageDownNearTheEndKeepsThePageFull) {
    // 532 bytes: rows 0 to 32, the last 4 bytes in no row.
    const std::string bytes = counting_bytes(532);
    const PageCase cases[] = {
        {{key::page_down}, 10, 23}, // not rows 23..32 on screen rows 1 to 10 and 13 blank rows
        {{key::down, key::down, key::down, key::down, key::down, key::page_down}, 10, 28},
        {{key::page_down, key::page_down}, 10, 32},
        {{key::page_down, key::page_up}, 0, 0}, // near the top a page back shows row 0 at the top
    };
    for (const auto& c : cases) expect_page(bytes, bytes.substr(0, 528), c);
}

TEST(KeyLoop, KeysAndTheRowFillsTheyCauseReachTheTerminalAsOneUpdateAtTheWait) {
    const std::string bytes = counting_rows(80);
    TempFile file(bytes);
    EditorSession session;
    // A clock that never moves: no frame ever passes, so the screen goes out only when the program waits.
    const auto frozen = Console::Clock::now();
    console().set_clock([frozen] { return frozen; });
    session.keys({key::page_down, key::page_down, key::down});
    session.run(file.path());
    EXPECT_EQ(session.term().flushes, 1); // the start-up screen and three keys' fills, then the wait
    EXPECT_LE(session.term().rows_put, 25);
    expect_rows(session.term(), bytes, 46, "two pages and a row down");
    EXPECT_EQ(variable("RECNO"), 47);
}

TEST(KeyLoop, TheCursorStaysOnTheByteColumnsAndWrapsBetweenRows) {
    const struct {
        std::vector<int> keys;
        int row;  // RECNO
        int byte; // byte of the row under the cursor
    } cases[] = {
        {{}, 0, 0},
        {{key::right, key::right, key::right}, 0, 3},
        {{key::down, key::down, key::down, key::down, key::down, key::left}, 4, 15},
        {{key::down, key::down, key::down, key::down, key::left, key::right}, 4, 0},
        {{key::down, key::down, key::down, key::down, key::left, key::right, key::left, key::left}, 3, 14},
        {{key::left}, 0, 15},
        {{key::left, key::right}, 1, 0},
        {{key::ctrl_page_down, key::left, key::down, key::right},
         9,
         15},                                                 // byte 15 of the last row: no byte after it
        {{key::ctrl_page_down, key::left, key::right}, 9, 0}, // byte 15 of the row above: on to the last
        {{key::right, key::right, key::ctrl_page_down}, 9, 2},
        {{key::right, key::right, key::ctrl_page_down, key::ctrl_page_up}, 0, 2},
        {{key::down, key::down, key::down, key::up}, 2, 0},
        // Home, End, Tab, Ctrl+Home, Ctrl+End, Ctrl+Left, Ctrl+Right, Ins, Del, Shift+Tab, Backspace,
        // Ctrl+Bksp and codes no key of the table has: nothing.
        {{key::down, key::right, key::home, key::end, key::tab, key::ctrl_home, key::ctrl_end, key::ctrl_left,
          key::ctrl_right, key::ins, key::del, key::shift_tab, key::backspace, key::ctrl_backspace, key::f1,
          key::function_key(2), key::function_key(10), 200, 255},
         1,
         1},
    };
    for (const auto& c : cases) {
        TempFile file(counting_rows(10));
        EditorSession session;
        for (int k : c.keys) session.term().push_key(k);
        session.run(file.path());
        std::string what = "keys";
        for (int k : c.keys) what += " " + std::to_string(k);
        const MemoryTerminal& term = session.term();
        EXPECT_EQ(variable("RECNO"), c.row) << what;
        EXPECT_EQ(term.cursor_row, c.row + 1) << what;
        EXPECT_EQ(term.cursor_col, byte_column(c.byte)) << what;
        EXPECT_EQ(term.cell(c.row + 1, byte_column(c.byte)).colour, black_on_white) << what;
        EXPECT_EQ(term.cell(c.row + 1, byte_column(c.byte) + 1).colour, black_on_white) << what;
        // One lit cell on the whole grid.
        int lit = 0;
        for (int row = 1; row <= 23; ++row)
            for (int col = 0; col < 80; ++col) lit += term.cell(row, col).colour == black_on_white;
        EXPECT_EQ(lit, 2) << what;
        expect_rows(term, counting_rows(10), 0, what.c_str());
    }
}

TEST(KeyLoop, RightOnTheFilesLastByteRingsAndDropsTheKeysTypedAhead) {
    const std::vector<int> to_last_byte = {key::ctrl_page_down, key::left, key::down}; // row 9, byte 15
    const auto then = [&](std::vector<int> more) {
        std::vector<int> keys = to_last_byte;
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    const struct {
        const char* name;
        std::vector<int> keys; // all typed ahead
        int row;
        int byte;
        int bells;
    } cases[] = {
        {"on the last byte", to_last_byte, 9, 15, 0},
        {"Right", then({key::right}), 9, 15, 1},
        {"Right, then digits meant for the byte after it", then({key::right, '4', '1'}), 9, 15, 1},
        {"Right three times", then({key::right, key::right, key::right}), 9, 15, 1},
        {"Right, then Left and Up", then({key::right, key::left, key::up}), 9, 15, 1},
        {"Left then Right: no end reached", then({key::left, key::right}), 9, 15, 0},
    };
    for (const auto& c : cases) {
        TempFile file(counting_rows(10));
        EditorSession session;
        for (int k : c.keys) session.term().push_key(k);
        session.run(file.path());
        EXPECT_EQ(variable("RECNO"), c.row) << c.name;
        EXPECT_EQ(session.term().cursor_col, byte_column(c.byte)) << c.name;
        EXPECT_EQ(session.term().bells, c.bells) << c.name;
        EXPECT_EQ(file.contents(), counting_rows(10)) << c.name;
        expect_rows(session.term(), counting_rows(10), 0, c.name);
    }
}

TEST(KeyLoop, KeysTypedAheadAreAllCarriedOut) {
    const std::string bytes = counting_rows(100);
    TempFile file(bytes);
    EditorSession session;
    for (int i = 0; i < 30; ++i) session.term().push_key(key::down);
    for (int i = 0; i < 20; ++i) session.term().push_key(key::right);
    session.run(file.path());
    EXPECT_EQ(variable("RECNO"), 31);
    expect_rows(session.term(), bytes, 9, "30 Down and 20 Right");
    EXPECT_EQ(session.term().cursor_col, byte_column(4));
}

TEST(KeyLoop, EscClosesTheFileAndLeavesABlankWhiteOnBlackScreen) {
    for (const std::size_t size : {160u, 8u}) {
        TempFile file(counting_bytes(size));
        EditorSession session;
        session.keys({key::page_down, key::right, key::esc, key::down});
        EXPECT_TRUE(session.run(file.path()));
        const int handle = static_cast<int>(variable("HANDLE"));
        EXPECT_EQ(::fcntl(handle, F_GETFD), -1) << "the file is still open, size " << size;
        const VirtualScreen& screen = console().screen();
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                ASSERT_EQ(screen.at(row, col).code, ' ') << row << "," << col;
                ASSERT_EQ(screen.at(row, col).colour, (ColourPair{7, 0})) << row << "," << col;
            }
        EXPECT_EQ(screen.cursor_row, 0);
        EXPECT_EQ(screen.cursor_col, 0);
        EXPECT_EQ(file.contents(), counting_bytes(size));
    }
}

TEST(KeyLoop, ARunThatEndsAnotherWayClosesTheFileToo) {
    TempFile file(counting_rows(4));
    EditorSession session;
    session.keys({key::down});
    EXPECT_FALSE(session.run(file.path())); // the script runs out while browsing
    EXPECT_EQ(::fcntl(static_cast<int>(variable("HANDLE")), F_GETFD), -1);
}

TEST(KeyLoop, ATerminalOfAnotherSizeShowsWhatFitsAndAResizeRedrawsEverything) {
    const std::string bytes = counting_rows(40);
    TempFile file(bytes);
    {
        EditorSession session(20, 60);
        session.keys({key::down, key::down});
        session.run(file.path());
        for (int row = 1; row < 20; ++row)
            EXPECT_EQ(session.term().row_text(row),
                      expected_row(16u * (row - 1), bytes.substr(16u * (row - 1), 16)).substr(0, 60));
        EXPECT_EQ(variable("RECNO"), 2);
    }
    {
        EditorSession session(30, 100);
        session.keys({key::page_down});
        session.run(file.path());
        expect_rows(session.term(), bytes, 17, "on 30 x 100"); // rows 17..39: the page stays full
        EXPECT_EQ(session.term().row_text(24).substr(0, 80), std::string(80, '\xDB'));
        EXPECT_EQ(session.term().row_text(27), std::string(100, ' '));
    }
    {
        EditorSession session(25, 80);
        session.keys({key::down});
        session.term().push_resize(24, 70);
        session.keys({key::down});
        session.term().push_resize(25, 80);
        session.keys({key::page_down, key::up});
        session.run(file.path());
        // The terminal lost what it showed at each resize; everything was drawn again.
        for (int row = 0; row < 25; ++row)
            EXPECT_EQ(session.term().row_text(row), EditorSession::screen_row(row)) << row;
        EXPECT_EQ(session.term().row_text(0).substr(0, 10), "Arquivo.: ");
        EXPECT_EQ(variable("RECNO"), 24);
        expect_rows(session.term(), bytes, 17, "after two resizes");
    }
}

} // namespace
} // namespace zarviko
