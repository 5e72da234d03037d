// The writer's bytes as a terminal emulator (libvterm) shows them: after every update the emulator's
// screen and cursor are what was put, on terminal descriptions that move and wrap differently.

#include "runtime/terminal/cp850.hpp"
#include "runtime/terminal/screen_writer.hpp"

#include <gtest/gtest.h>
#include <random>
#include <vterm.h>

namespace zarviko {
namespace {

constexpr int rows = 25, cols = 80;

ScreenCapabilities xterm_like() {
    ScreenCapabilities c;
    c.address = "\x1b[%i%p1%d;%p2%dH";
    c.address_column = "\x1b[%i%p1%dG";
    c.backspace = "\b";
    c.exit_attributes = "\x1b(B\x1b[m";
    c.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    c.background = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    c.bold = "\x1b[1m";
    c.reverse = "\x1b[7m";
    c.clear = "\x1b[H\x1b[2J";
    c.margins_off = "\x1b[?7l";
    c.margins_on = "\x1b[?7h";
    c.wraps = true;
    c.wrap_delayed = true;
    return c;
}

// Only absolute addressing, and margins switched off around the bottom right cell (libvterm wraps late
// either way, so what that guards against is not seen here).
ScreenCapabilities plain_addressing() {
    ScreenCapabilities c = xterm_like();
    c.address_column.clear();
    c.backspace.clear();
    c.wrap_delayed = false;
    return c;
}

constexpr std::array<short, 8> ansi = {0, 4, 2, 6, 1, 5, 3, 7}; // PC colour bits to the terminal's numbers

ScreenWriter writer_for(const ScreenCapabilities& caps) {
    ScreenWriter::Glyphs glyphs;
    for (int code = 0; code < 256; ++code)
        append_utf8(glyphs[static_cast<std::size_t>(code)], cp850_glyph(static_cast<std::uint8_t>(code)));
    ScreenWriter::Pens pens;
    for (int i = 0; i < 256; ++i) {
        const int fg = i >> 4, bg = i & 15;
        pens[static_cast<std::size_t>(i)] = {static_cast<short>(ansi[fg & 7] + (fg & 8)),
                                             static_cast<short>(ansi[bg & 7] + (bg & 8)), false, false};
    }
    ScreenWriter w(caps, glyphs, pens);
    w.resize(rows, cols);
    return w;
}

class Emulator {
public:
    Emulator() : m_vt(vterm_new(rows, cols)) {
        vterm_set_utf8(m_vt, 1);
        m_screen = vterm_obtain_screen(m_vt);
        vterm_screen_reset(m_screen, 1);
    }
    ~Emulator() { vterm_free(m_vt); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(m_vt, bytes.data(), bytes.size()); }

    void expect_screen(const std::vector<std::vector<Cell>>& wanted) const {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(m_screen, {r, c}, &cell);
                const Cell& w = wanted[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
                ASSERT_EQ(cell.chars[0], cp850_glyph(w.code));
                ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg));
                ASSERT_EQ(cell.fg.indexed.idx, ansi[w.colour.foreground & 7] + (w.colour.foreground & 8));
                ASSERT_EQ(cell.bg.indexed.idx, ansi[w.colour.background & 7] + (w.colour.background & 8));
            }
    }
    std::pair<int, int> cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &pos);
        return {pos.row, pos.col};
    }

private:
    VTerm* m_vt;
    VTermScreen* m_screen;
};

TEST(ScreenWriter, TheEmulatorShowsEveryScreenPutWhateverChangedBetweenThem) {
    for (const auto& [name, caps] :
         {std::pair{"xterm-like", xterm_like()}, {"plain addressing", plain_addressing()}}) {
        SCOPED_TRACE(name);
        ScreenWriter w = writer_for(caps);
        Emulator e;
        std::mt19937 random(7);
        std::vector<std::vector<Cell>> screen(rows, std::vector<Cell>(cols));
        for (int round = 0; round < 40; ++round) {
            // From a few cells to every cell changed, in few or many colours, codes of one to three bytes.
            const int changes = round % 4 == 0 ? rows * cols : 1 + static_cast<int>(random() % 40);
            const int colours = round % 3 == 0 ? 2 : 256;
            for (int i = 0; i < changes; ++i) {
                Cell& cell = screen[random() % rows][random() % cols];
                const auto colour = static_cast<std::uint8_t>(random() % colours);
                cell = {static_cast<std::uint8_t>(random() % 256),
                        {static_cast<std::uint8_t>(colour >> 4), static_cast<std::uint8_t>(colour & 15)}};
            }
            for (int r = 0; r < rows; ++r) w.put_row(r, screen[static_cast<std::size_t>(r)]);
            const std::pair cursor{static_cast<int>(random() % rows), static_cast<int>(random() % cols)};
            std::string out;
            w.update(out, cursor);
            e.feed(out);
            SCOPED_TRACE("round " + std::to_string(round));
            e.expect_screen(screen);
            EXPECT_EQ(e.cursor(), cursor);
        }
    }
}

TEST(ScreenWriter, WhatTheDisplayAlreadyShowsIsNotSentAgain) {
    ScreenWriter w = writer_for(xterm_like());
    Emulator e;
    std::vector<Cell> row(cols, Cell{'x', {15, 1}});
    for (int r = 0; r < rows; ++r) w.put_row(r, row);
    std::string first;
    w.update(first, std::pair{3, 4});
    e.feed(first);
    EXPECT_GT(first.size(), static_cast<std::size_t>(rows * cols));

    for (int r = 0; r < rows; ++r) w.put_row(r, row);
    std::string again;
    w.update(again, std::pair{3, 4});
    EXPECT_EQ(again, "");

    // One cell next to the cursor in another colour: its colour, its glyph, the cursor back over it, and
    // the pen is left as it is for the next update.
    row[5] = Cell{'y', {0, 7}};
    w.put_row(3, row);
    std::string one;
    w.update(one, std::pair{3, 5});
    EXPECT_EQ(one, "x\x1b[30;47my\b");
}

} // namespace
} // namespace zarviko
