// The whole program moving its page by a few rows (Down on the last row, Up on the first, Right and Left
// across the page's edges, a PgDn that reaches the end), on terminals that scroll in different ways: after
// each move the screen is exactly what a full redraw shows, cell by cell with its colours, and the cursor
// stands where it does after one.

#include "pty_session.hpp"
#include "shown_rows.hpp"
#include "temp_file.hpp"
#include "vectors.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace zarviko {
namespace {

using namespace std::chrono_literals;
using test::byte_column;
using test::CellColour;
using test::PtyOptions;
using test::PtySession;
using test::shown_row;
using testing::counting_bytes;
using testing::TempFile;

constexpr int data_rows = 23;

struct CellLook {
    char32_t ch;
    CellColour fg, bg;
    bool bold, reverse;
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

struct Look {
    std::vector<CellLook> cells;
    int cursor_row, cursor_col;
    friend bool operator==(const Look&, const Look&) = default;
};

Look look_of(const PtySession& p) {
    Look l{{}, p.cursor().row, p.cursor().col};
    for (int r = 0; r < p.rows(); ++r)
        for (int c = 0; c < p.cols(); ++c)
            l.cells.push_back({p.cell_char(r, c), p.foreground(r, c), p.background(r, c), p.bold(r, c),
                               p.reverse(r, c)});
    return l;
}

// The rows and columns where two looks differ, for a failure's message.
std::string differences(const Look& a, const Look& b, int cols) {
    std::string out;
    for (std::size_t i = 0; i < a.cells.size() && out.size() < 400; ++i)
        if (!(a.cells[i] == b.cells[i]))
            out += " (" + std::to_string(i / static_cast<std::size_t>(cols)) + "," +
                   std::to_string(i % static_cast<std::size_t>(cols)) + ")";
    if (a.cursor_row != b.cursor_row || a.cursor_col != b.cursor_col) out += " cursor";
    return out;
}

// Reads whatever else comes for a moment: a frame may reach the terminal in more than one read.
void settle(PtySession& p) { p.wait_for([] { return false; }, 60ms); }

class Program {
public:
    Program(const std::string& bytes, const std::string& term) : m_bytes(bytes), m_file(bytes, "scroll.bin") {
        PtyOptions options;
        options.term = term;
        m_p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{m_file.path()}, options);
    }
    PtySession& p() { return *m_p; }

    // Whether the page from row `top` of the file is shown, the cursor on `row` (of the page) and `byte`
    // (anywhere for a row of -1).
    bool shows(std::uint64_t top, int row, int byte) const {
        for (int r = 0; r < data_rows; ++r)
            if (m_p->row_text(r + 1) != shown_row(16 * (top + r), m_bytes.substr(16 * (top + r), 16))) return false;
        return row < 0 || (m_p->cursor().row == row + 1 && m_p->cursor().col == byte_column(byte));
    }
    // Sends the keys and waits for the page, the cursor where they put it; the screen as it was then.
    Look after(const std::string& keys, std::uint64_t top, int row, int byte) {
        const std::size_t before = m_p->raw_output().size();
        m_p->send(keys);
        EXPECT_TRUE(m_p->wait_for([&] { return shows(top, row, byte); })) << m_p->screen_text();
        settle(*m_p);
        m_step_bytes = m_p->raw_output().size() - before;
        return look_of(*m_p);
    }
    // The terminal bytes of the last step `after` took.
    std::size_t step_bytes() const { return m_step_bytes; }
    // What a full redraw shows: after a stop (the program is not stopped here, having no shell above it,
    // but gives the terminal back and takes it again) the screen is cleared and drawn anew.
    void expect_redraw_shows(const Look& before, const std::string& what) {
        SCOPED_TRACE(what);
        const std::size_t sent = m_p->raw_output().size();
        m_p->signal(SIGTSTP);
        ASSERT_TRUE(m_p->wait_for([&] { return m_p->raw_output().size() > sent + 1000; })) << m_p->screen_text();
        settle(*m_p);
        m_p->wait_for([&] { return look_of(*m_p) == before; }, 2s);
        const Look redrawn = look_of(*m_p);
        EXPECT_TRUE(redrawn == before) << "differs at" << differences(before, redrawn, m_p->cols()) << "\n"
                                       << m_p->screen_text();
    }

private:
    std::string m_bytes;
    TempFile m_file;
    std::unique_ptr<PtySession> m_p;
    std::size_t m_step_bytes = 0;
};

// A move of the page by one row sends about a row, not the screen (some thousands of bytes here).
constexpr std::size_t about_a_row = 400;

const std::string down = "\x1b[B", up = "\x1b[A", right = "\x1b[C", left = "\x1b[D", page_down = "\x1b[6~";

std::string times(const std::string& key, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += key;
    return out;
}

class Scrolls : public ::testing::TestWithParam<const char*> {};

TEST_P(Scrolls, EachMoveOfThePageShowsWhatAFullRedrawShows) {
    const std::string bytes = counting_bytes(16 * 60);
    Program prog(bytes, GetParam());
    PtySession& p = prog.p();
    ASSERT_TRUE(p.wait_for([&] { return prog.shows(0, 0, 0); })) << p.screen_text();
    prog.after(times(down, data_rows - 1), 0, data_rows - 1, 0);
    for (std::uint64_t top = 1; top <= 3; ++top) {
        prog.expect_redraw_shows(prog.after(down, top, data_rows - 1, 0), "Down on the last row");
        EXPECT_LT(prog.step_bytes(), about_a_row);
    }
    prog.after(times(right, 15), 3, data_rows - 1, 15);
    prog.expect_redraw_shows(prog.after(right, 4, data_rows - 1, 0), "Right from the last byte");
    prog.after(times(up, data_rows - 1), 4, 0, 0);
    for (std::uint64_t top = 3; top >= 2; --top) {
        prog.expect_redraw_shows(prog.after(up, top, 0, 0), "Up on the first row");
        EXPECT_LT(prog.step_bytes(), about_a_row);
    }
    prog.expect_redraw_shows(prog.after(left, 1, 0, 15), "Left from the first byte");
    // From the top, PgDn moves a whole page, and the next one the 14 rows left to the end.
    prog.after(times(up, 1), 0, 0, 15);
    prog.after(page_down, 23, 0, 15);
    prog.expect_redraw_shows(prog.after(page_down, 37, -1, 0), "PgDn by fewer rows than a page");
    p.send("\x1b");
    EXPECT_TRUE(p.wait_exit().has_value());
}

INSTANTIATE_TEST_SUITE_P(Terminals, Scrolls,
                         ::testing::Values("xterm-256color", "screen", "tmux-256color", "linux", "vt100", "ansi"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (auto& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Another program's line over the rows moves with them when the page scrolls (the terminal moved it),
// and is gone after the next page.
TEST(Scrolls, AnotherProgramsLineIsGoneAfterTheNextPage) {
    const std::string bytes = counting_bytes(16 * 200);
    Program prog(bytes, "xterm-256color");
    PtySession& p = prog.p();
    ASSERT_TRUE(p.wait_for([&] { return prog.shows(0, 0, 0); })) << p.screen_text();
    prog.after(times(down, data_rows - 1), 0, data_rows - 1, 0);
    const int other = ::open(p.terminal_path().c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(other, 0);
    const std::string line = "\x1b" "7\x1b[11;1H\x1b[1;31mbackup: 1204 files copied, 0 errors\x1b" "8";
    ASSERT_EQ(::write(other, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(other);
    ASSERT_TRUE(p.wait_for_text("backup: 1204")) << p.screen_text();
    p.send(down);
    ASSERT_TRUE(p.wait_for([&] { return p.row_text(1).rfind("00000010: ", 0) == 0; })) << p.screen_text();
    settle(p);
    prog.expect_redraw_shows(prog.after(page_down, 24, data_rows - 1, 0), "the next page");
    EXPECT_EQ(p.screen_text().find("backup"), std::string::npos);
}

// A held Down (keys typed ahead in one write) cut by a stop and continue and by resizes: once it is over,
// the screen is exact, and the keys read are acted on exactly once.
TEST(Scrolls, AStopAndAResizeInAHeldDownStillGiveTheExactScreen) {
    const std::string bytes = counting_bytes(16 * 400);
    Program prog(bytes, "xterm-256color");
    PtySession& p = prog.p();
    ASSERT_TRUE(p.wait_for([&] { return prog.shows(0, 0, 0); })) << p.screen_text();
    prog.after(times(down, data_rows - 1), 0, data_rows - 1, 0);
    std::uint64_t top = 0;
    for (int round = 0; round < 4; ++round) {
        p.send(times(down, 30));
        top += 30;
        p.wait_for([] { return false; }, 5ms);
        if (round % 2 == 0) {
            p.signal(SIGTSTP);
            p.signal(SIGCONT);
            // A continue drops the keys not yet read (they may have been typed while the shell had the
            // terminal): the page stands wherever the Downs read before it took it, once the screen is
            // drawn again and nothing more changes.
            const auto page_shown = [&]() -> std::optional<std::uint64_t> {
                const std::string first = p.row_text(1);
                if (first.size() < 9 || first[8] != ':') return std::nullopt;
                const std::uint64_t shown = std::stoull(first.substr(0, 8), nullptr, 16) / 16;
                if (shown + 30 < top || shown > top || !prog.shows(shown, data_rows - 1, 0)) return std::nullopt;
                return shown;
            };
            bool still = false;
            for (int look = 0; look < 20 && !still; ++look) {
                const Look before = look_of(p);
                p.wait_for([] { return false; }, 250ms);
                still = page_shown() && look_of(p) == before;
            }
            ASSERT_TRUE(still) << round << "\n" << p.screen_text();
            top = *page_shown();
        } else {
            p.resize(24, 80);
            p.resize(25, 80);
        }
        p.send(times(down, 10));
        top += 10;
        ASSERT_TRUE(p.wait_for([&] { return prog.shows(top, data_rows - 1, 0); })) << round << "\n" << p.screen_text();
        settle(p);
        prog.expect_redraw_shows(look_of(p), "round " + std::to_string(round));
    }
}

// Whether the bytes leave a scrolling region set: the last region set is not followed by a reset.
bool leaves_region_set(const std::string& bytes) {
    std::size_t last_set = std::string::npos;
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end < bytes.size() && bytes[end] == 'r' && end > at + 2) last_set = at;
    }
    return last_set != std::string::npos && bytes.find("\x1b[r", last_set) == std::string::npos;
}

// The page held moving leaves its region set from one frame to the next; every way the terminal is given
// back (a stop, an ending signal, the program's end) sets it back to the whole screen.
TEST(Scrolls, NoRegionIsLeftSetWhenTheTerminalIsGivenBack) {
    const std::string bytes = counting_bytes(16 * 400);
    const struct {
        const char* name;
        std::function<void(PtySession&)> give_back;
    } ways[] = {
        {"a stop", [](PtySession& p) { p.signal(SIGTSTP); }},
        {"an ending signal", [](PtySession& p) { p.signal(SIGTERM); }},
        {"the end", [](PtySession& p) { p.send("\x1b"); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Program prog(bytes, "xterm-256color");
        PtySession& p = prog.p();
        ASSERT_TRUE(p.wait_for([&] { return prog.shows(0, 0, 0); })) << p.screen_text();
        prog.after(times(down, data_rows + 2), 3, data_rows - 1, 0);
        ASSERT_TRUE(leaves_region_set(p.raw_output())) << "the page scrolled without a region kept";
        const std::size_t before = p.raw_output().size();
        way.give_back(p);
        EXPECT_TRUE(p.wait_for([&] { return !leaves_region_set(p.raw_output()); }))
            << test::printable(p.raw_output().substr(before));
    }
}

} // namespace
} // namespace zarviko
