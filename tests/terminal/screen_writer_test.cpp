// The writer's bytes as a terminal emulator (libvterm) shows them: after every update the emulator's
// screen and cursor are what was put, on terminal descriptions that move and wrap differently.

#include "runtime/terminal/cp850.hpp"
#include "runtime/terminal/screen_writer.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vterm.h>

namespace zarviko {
namespace {

constexpr int rows = 25, cols = 80;

ScreenCapabilities xterm_like() {
    ScreenCapabilities c;
    c.address = "\x1b[%i%p1%d;%p2%dH";
    c.address_column = "\x1b[%i%p1%dG";
    c.backspace = "\b";
    c.carriage_return = "\r";
    c.down = "\n";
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
    c.carriage_return.clear();
    c.down.clear();
    c.wrap_delayed = false;
    return c;
}

// Only a cursor address: no column address, no backspace, no margins to switch off around the bottom right
// cell, which an insert of a character draws instead.
ScreenCapabilities cup_only() {
    ScreenCapabilities c = xterm_like();
    c.address_column.clear();
    c.backspace.clear();
    c.carriage_return.clear();
    c.margins_off.clear();
    c.margins_on.clear();
    c.wrap_delayed = false;
    c.insert_one = "\x1b[@";
    return c;
}

// The Linux console's kind: sgr0 also leaves the line-drawing set (SI), and lines are drawn through it.
ScreenCapabilities sgr0_with_charset() {
    ScreenCapabilities c = xterm_like();
    c.exit_attributes = "\x1b[m\x0f";
    return c;
}

constexpr std::array<short, 8> ansi = {0, 4, 2, 6, 1, 5, 3, 7}; // PC colour bits to the terminal's numbers

enum class PenSet { sixteen, eight, monochrome };

// The pens as the tty terminal makes them: white on black is the terminal's own colours; eight colours
// show a bright foreground in bold; without colours the lighter background is reverse video.
Pen pen_for(PenSet set, int fg, int bg) {
    if (fg == 7 && bg == 0) return Pen{};
    switch (set) {
    case PenSet::sixteen:
        return {static_cast<short>(ansi[fg & 7] + (fg & 8)), static_cast<short>(ansi[bg & 7] + (bg & 8)),
                false, false};
    case PenSet::eight:
        return {ansi[fg & 7], ansi[bg & 7], (fg & 8) != 0, false};
    case PenSet::monochrome: {
        const auto light = [](int c) { return (c & 1) + (c & 2) * 3 + (c & 4) + (c & 8); };
        return {-1, -1, (fg & 8) != 0, light(bg) > light(fg)};
    }
    }
    return Pen{};
}

// Codes whose glyph goes through the line-drawing set (SO, the set's letter, SI) where the set is used.
constexpr std::array<std::pair<std::uint8_t, char>, 7> line_drawn = {
    {{0xC4, 'q'}, {0xB3, 'x'}, {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'}, {0xC5, 'n'}}};

ScreenWriter writer_for(const ScreenCapabilities& caps, PenSet set = PenSet::sixteen, bool line_set = false) {
    ScreenWriter::Glyphs glyphs;
    for (int code = 0; code < 256; ++code)
        append_utf8(glyphs[static_cast<std::size_t>(code)], cp850_glyph(static_cast<std::uint8_t>(code)));
    if (line_set)
        for (const auto& [code, letter] : line_drawn) glyphs[code] = std::string("\x0e") + letter + "\x0f";
    ScreenWriter::Pens pens;
    for (int i = 0; i < 256; ++i) pens[static_cast<std::size_t>(i)] = pen_for(set, i >> 4, i & 15);
    // Every glyph here takes one column, as the locale's characters do.
    ScreenWriter w(caps, glyphs, pens, ScreenWriter::OneColumn().set());
    w.resize(rows, cols);
    return w;
}

class Emulator {
public:
    Emulator() : m_vt(vterm_new(rows, cols)) {
        vterm_set_utf8(m_vt, 1);
        m_screen = vterm_obtain_screen(m_vt);
        vterm_screen_reset(m_screen, 1);
        feed("\x1b)0"); // G1 is the line-drawing set, as enacs makes it
    }
    ~Emulator() { vterm_free(m_vt); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(m_vt, bytes.data(), bytes.size()); }

    void expect_screen(const std::vector<std::vector<Cell>>& wanted, PenSet set = PenSet::sixteen) const {
        for (int r = 0; r < rows; ++r) expect_row_start(r, wanted[static_cast<std::size_t>(r)], cols, set);
    }
    // The first `n` cells of a row.
    void expect_row_start(int r, const std::vector<Cell>& wanted, int n, PenSet set = PenSet::sixteen) const {
        for (int c = 0; c < n; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(m_screen, {r, c}, &cell);
            const Cell& w = wanted[static_cast<std::size_t>(c)];
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            ASSERT_EQ(cell.chars[0], cp850_glyph(w.code));
            const Pen pen = pen_for(set, w.colour.foreground, w.colour.background);
            if (pen.foreground < 0) {
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
            } else {
                ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
                ASSERT_EQ(cell.fg.indexed.idx, pen.foreground);
            }
            if (pen.background < 0) {
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
            } else {
                ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
                ASSERT_EQ(cell.bg.indexed.idx, pen.background);
            }
            ASSERT_EQ(cell.attrs.bold != 0, pen.bold);
            ASSERT_EQ(cell.attrs.reverse != 0, pen.reverse);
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
    struct Setup {
        const char* name;
        ScreenCapabilities caps;
        PenSet pens;
        bool line_set;
    };
    const Setup setups[] = {
        {"xterm-like", xterm_like(), PenSet::sixteen, false},
        {"plain addressing", plain_addressing(), PenSet::sixteen, false},
        {"eight colours", xterm_like(), PenSet::eight, false},
        {"monochrome", xterm_like(), PenSet::monochrome, false},
        {"monochrome, cup only", cup_only(), PenSet::monochrome, false},
        {"cup only", cup_only(), PenSet::sixteen, false},
        {"sgr0 with charset, lines drawn through the set", sgr0_with_charset(), PenSet::eight, true},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.name);
        ScreenWriter w = writer_for(setup.caps, setup.pens, setup.line_set);
        Emulator e;
        std::mt19937 random(7);
        std::vector<std::vector<Cell>> screen(rows, std::vector<Cell>(cols));
        for (int round = 0; round < 40; ++round) {
            // From a few cells to every cell changed, in few or many colours, codes of one to three bytes;
            // now and then a row changed mostly, and the corner.
            const int changes = round % 4 == 0 ? rows * cols : 1 + static_cast<int>(random() % 40);
            const int colours = round % 3 == 0 ? 2 : 256;
            const auto random_cell = [&] {
                const auto colour = static_cast<std::uint8_t>(random() % colours);
                return Cell{static_cast<std::uint8_t>(random() % 256),
                            {static_cast<std::uint8_t>(colour >> 4), static_cast<std::uint8_t>(colour & 15)}};
            };
            for (int i = 0; i < changes; ++i) screen[random() % rows][random() % cols] = random_cell();
            if (round % 5 == 1)
                for (int c = 0; c < cols * 3 / 4; ++c)
                    screen[random() % rows / 2][random() % cols] = random_cell();
            if (round % 3 == 2) screen[rows - 1][cols - 1] = random_cell();
            for (int r = 0; r < rows; ++r) w.put_row(r, screen[static_cast<std::size_t>(r)]);
            const std::pair cursor{static_cast<int>(random() % rows), static_cast<int>(random() % cols)};
            std::string out;
            w.update(out, cursor);
            e.feed(out);
            SCOPED_TRACE("round " + std::to_string(round));
            e.expect_screen(screen, setup.pens);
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

    // One cell next to the cursor in another colour: a frame of a few cells goes on from where the last
    // one left the cursor and the pen (the cell under the cursor written again is shorter than a move),
    // its glyph, the cursor back over it.
    row[5] = Cell{'y', {0, 7}};
    w.put_row(3, row);
    std::string one;
    w.update(one, std::pair{3, 5});
    EXPECT_EQ(one, "x\x1b[30;47my\b");
    e.feed(one);

    // A frame that writes a row whole trusts neither: another program may have moved the cursor and set
    // a pen since. It starts with an address and the terminal's own pen.
    std::vector<Cell> other(cols, Cell{'z', {15, 1}});
    w.put_row(7, other);
    std::string whole;
    w.update(whole, std::pair{3, 5});
    EXPECT_EQ(whole.rfind("\x1b[8;1H\x1b(B\x1b[m\x1b[97;44mzzz", 0), 0u) << whole;
}

// What another program wrote over a row: gone once most of the row changes, even in the cells that did
// not, while a row of which one cell changes sends that cell only.
TEST(ScreenWriter, ARowThatChangedMostlyIsWrittenWholeAndRepairsWhatAnotherProgramWrote) {
    ScreenWriter w = writer_for(xterm_like());
    Emulator e;
    std::vector<std::vector<Cell>> screen(rows, std::vector<Cell>(cols, Cell{' ', {15, 1}}));
    const auto put_text = [&](int row, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            screen[static_cast<std::size_t>(row)][i].code = static_cast<std::uint8_t>(text[i]);
        w.put_row(row, screen[static_cast<std::size_t>(row)]);
    };
    for (int r = 0; r < rows; ++r)
        put_text(r, "00000010: 10 11 12 13  14 15 16 17  18 19 1A 1B  1C 1D 1E 1F");
    std::string first;
    w.update(first, std::pair{0, 0});
    e.feed(first);
    e.feed("\x1b[3;1H\x1b[mbackup: 1204 files copied, 0 errors"); // another program, on row 2
    put_text(2, "00000180: 80 81 82 83  84 85 86 87  88 89 8A 8B  8C 8D 8E 8F");
    put_text(5, "00000010: 10 11 12 13  14 15 16 17  18 19 1A 1B  1C 1D 1E 1E");
    std::string next;
    w.update(next, std::pair{0, 0});
    e.feed(next);
    e.expect_screen(screen);
    // Row 5's one changed cell went out on its own: the row is not written again.
    EXPECT_EQ(next.find("00000010"), std::string::npos);
}

// Which rows are written whole: the changed cells and the runs of at most eight unchanged ones between
// them must cover more than half of the row. A row written whole repairs another program's text in the
// cells that stayed; a row that is not leaves it (it lies well away from every changed cell here).
TEST(ScreenWriter, ARowGoesWholeWhereItsChangedStretchesCoverMoreThanHalfOfIt) {
    const auto columns = [](std::initializer_list<std::pair<int, int>> ranges, int step = 1) {
        std::vector<int> cs;
        for (const auto& [from, to] : ranges)
            for (int c = from; c <= to; c += step) cs.push_back(c);
        return cs;
    };
    const struct {
        const char* name;
        std::vector<int> changed;
        bool whole;
    } cases[] = {
        {"41 cells in a run", columns({{0, 40}}), true},
        {"40 cells in a run: half, not more", columns({{0, 39}}), false},
        {"a cell every ninth column: eight unchanged between them join them", columns({{0, 63}}, 9), true},
        {"a cell every tenth column: nine unchanged between them part them", columns({{0, 60}}, 10), false},
        {"two stretches of 20 and 21", columns({{0, 19}, {30, 50}}), true},
        {"two stretches of 20 and 20", columns({{0, 19}, {30, 49}}), false},
        {"a single cell", columns({{3, 3}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenWriter w = writer_for(xterm_like());
        Emulator e;
        std::vector<std::vector<Cell>> screen(rows, std::vector<Cell>(cols, Cell{'.', {15, 1}}));
        for (int r = 0; r < rows; ++r) w.put_row(r, screen[static_cast<std::size_t>(r)]);
        std::string first;
        w.update(first, std::pair{0, 0});
        e.feed(first);
        // Another program, on row 4, columns 72 to 79, in the pen it found; it puts the cursor and the pen
        // back, as a frame of a few cells counts on.
        e.feed("\x1b"
               "7\x1b[5;73Hforeign!\x1b"
               "8");
        for (const int col : c.changed) screen[4][static_cast<std::size_t>(col)].code = '#';
        w.put_row(4, screen[4]);
        std::string next;
        w.update(next, std::pair{0, 0});
        e.feed(next);
        if (c.whole) {
            e.expect_screen(screen);
        } else {
            auto with_foreign = screen;
            for (int col = 72; col < 80; ++col)
                with_foreign[4][static_cast<std::size_t>(col)] =
                    Cell{static_cast<std::uint8_t>("foreign!"[col - 72]), {15, 1}};
            e.expect_screen(with_foreign);
        }
    }
}

// Codes drawn as a blank in the pen's reverse video (a full block the terminal has no glyph for) and pens
// of direct colours (0xRRGGBB, as a direct-colour setaf takes them): over random screens, rows written
// whole and cells one by one, the emulator shows each cell as put. So it does where only printable ASCII
// is known to take one column: the glyphs of other widths, the bottom right cell too, go where they can
// scroll nothing.
TEST(ScreenWriter, ReversedCodesAndDirectColoursShowAsPut) {
    ScreenCapabilities with_insert = xterm_like();
    with_insert.insert_one = "\x1b[@";
    const struct {
        const char* name;
        ScreenCapabilities caps;
        std::optional<ScreenWriter::OneColumn> one_column;
    } setups[] = {
        {"every glyph one column", xterm_like(), ScreenWriter::OneColumn().set()},
        {"only printable ASCII known", with_insert, std::nullopt},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.name);
        ScreenCapabilities caps = setup.caps;
        caps.foreground = "\x1b[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm";
        caps.background = "\x1b[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm";
        const auto rgb = [](int c) { return 0x0F0D0B * c + 0x0100; }; // sixteen colours, each above 255
        ScreenWriter::Glyphs glyphs;
        for (int code = 0; code < 256; ++code)
            append_utf8(glyphs[static_cast<std::size_t>(code)], cp850_glyph(static_cast<std::uint8_t>(code)));
        ScreenWriter::Reversed reversed{};
        for (const int code : {0xDB, 0xB0, int{'R'}}) {
            reversed[static_cast<std::size_t>(code)] = true;
            glyphs[static_cast<std::size_t>(code)] = " ";
        }
        ScreenWriter::Pens pens;
        for (int i = 0; i < 256; ++i)
            pens[static_cast<std::size_t>(i)] =
                (i >> 4) == 7 && (i & 15) == 0 ? Pen{} : Pen{rgb(i >> 4), rgb(i & 15)};
        ScreenWriter w(caps, glyphs, pens, setup.one_column, reversed);
        w.resize(rows, cols);

        VTerm* vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        VTermScreen* vs = vterm_obtain_screen(vt);
        vterm_screen_reset(vs, 1);
        std::mt19937 random(11);
        std::vector<std::vector<Cell>> screen(rows, std::vector<Cell>(cols));
        const std::uint8_t codes[] = {0xDB, 0xB0, 'R', 'a', 0xC4, ' '};
        for (int round = 0; round < 30; ++round) {
            const int changes = round % 3 == 0 ? rows * cols : 1 + static_cast<int>(random() % 60);
            const int colours = round % 2 == 0 ? 3 : 256;
            for (int i = 0; i < changes; ++i) {
                const auto colour =
                    static_cast<std::uint8_t>(random() % colours + (round % 2 == 0 ? 0x70 : 0));
                screen[random() % rows][random() % cols] =
                    Cell{codes[random() % std::size(codes)],
                         {static_cast<std::uint8_t>(colour >> 4), static_cast<std::uint8_t>(colour & 15)}};
            }
            for (int r = 0; r < rows; ++r) w.put_row(r, screen[static_cast<std::size_t>(r)]);
            std::string out;
            w.update(out, std::pair{0, 0});
            vterm_input_write(vt, out.data(), out.size());
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    SCOPED_TRACE("round " + std::to_string(round) + " row " + std::to_string(r) + " column " +
                                 std::to_string(c));
                    VTermScreenCell cell{};
                    vterm_screen_get_cell(vs, {r, c}, &cell);
                    const Cell& want = screen[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                    const bool is_reversed = reversed[want.code];
                    ASSERT_EQ(cell.chars[0], is_reversed ? U' ' : cp850_glyph(want.code));
                    ASSERT_EQ(cell.attrs.reverse != 0, is_reversed);
                    const Pen& pen =
                        pens[static_cast<std::size_t>(want.colour.foreground << 4 | want.colour.background)];
                    for (const auto& [colour, value, is_default] :
                         {std::tuple{cell.fg, pen.foreground, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)},
                          std::tuple{cell.bg, pen.background, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)}}) {
                        if (value < 0) {
                            ASSERT_TRUE(is_default);
                            continue;
                        }
                        ASSERT_TRUE(VTERM_COLOR_IS_RGB(&colour));
                        ASSERT_EQ(colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue, value);
                    }
                }
        }
        vterm_free(vt);
    }
}

// The terminal's scrolling, as each kind of terminal offers it: a region with a line up or down (one or
// several at a time), rows deleted and inserted, or nothing.
ScreenCapabilities with_region(ScreenCapabilities c) {
    c.scroll_region = "\x1b[%i%p1%d;%p2%dr";
    c.scroll_up = "\n";
    c.scroll_down = "\x1bM";
    return c;
}
ScreenCapabilities with_region_by_count(ScreenCapabilities c) {
    c = with_region(c);
    c.scroll_up_by = "\x1b[%p1%dS";
    c.scroll_down_by = "\x1b[%p1%dT";
    return c;
}
ScreenCapabilities with_rows_deleted(ScreenCapabilities c) {
    c.delete_row = "\x1b[M";
    c.insert_row = "\x1b[L";
    c.delete_rows = "\x1b[%p1%dM";
    c.insert_rows = "\x1b[%p1%dL";
    return c;
}

// Whether, on a terminal that wraps as soon as the last column is written (which libvterm does not show),
// the bytes write a glyph in the last column of a scrolling region's bottom row, which would scroll the
// region. `region_bottom` is the bottom row of what the bytes before left set (-1: none), and is left as
// these leave it. The bytes are of the
// cup-only kind: addresses, region sets and resets, pens, line feeds, inserts and glyphs.
bool fills_region_bottom(const std::string& out, int& region_bottom) {
    int row = 0, col = 0;
    for (std::size_t i = 0; i < out.size();) {
        if (out[i] == '\x1b') {
            std::size_t end = i + 1;
            if (end < out.size() && out[end] == '[') {
                ++end;
                while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
            } else {
                ++end; // ESC ( B: one byte more
            }
            if (end >= out.size()) break;
            const std::string params = out.substr(i + 2, end - i - 2);
            const int a = std::atoi(params.c_str());
            const auto semi = params.find(';');
            const int b = semi == std::string::npos ? 0 : std::atoi(params.c_str() + semi + 1);
            if (out[end] == 'H') {
                row = a > 0 ? a - 1 : 0;
                col = b > 0 ? b - 1 : 0;
            } else if (out[end] == 'r') {
                region_bottom = params.empty() ? -1 : b - 1;
                row = col = 0;
            }
            i = end + 1;
            continue;
        }
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte == '\n') {
            if (row != region_bottom) ++row;
        } else if (byte >= 0x20 && (byte & 0xC0) != 0x80) {
            if (row == region_bottom && col == cols - 1) return true;
            ++col;
        }
        ++i;
    }
    return false;
}

// The rows between a fixed first and last row moved up and down by some rows, the rows that come in new,
// a cell here and there changed as a cursor does: after every update the emulator shows the screen put,
// the scrolling region is the whole screen again, and a move of a row costs about that row.
TEST(ScreenWriter, RowsMovedUpOrDownAreShownExactlyOnEveryKindOfTerminal) {
    const struct {
        const char* name;
        ScreenCapabilities caps;
        bool scrolls;
    } setups[] = {
        {"region, a line at a time", with_region(xterm_like()), true},
        {"region, several lines at a time", with_region_by_count(xterm_like()), true},
        {"region, a wrap at once and cup only", with_region(cup_only()), true},
        {"rows deleted and inserted", with_rows_deleted(xterm_like()), true},
        {"rows deleted and inserted, cup only", with_rows_deleted(cup_only()), true},
        {"every way", with_rows_deleted(with_region_by_count(xterm_like())), true},
        {"no way: rows written again", xterm_like(), false},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.name);
        ScreenWriter w = writer_for(setup.caps);
        Emulator e;
        std::mt19937 random(3);
        const auto random_row = [&] {
            std::vector<Cell> row(cols);
            for (auto& c : row)
                c = Cell{static_cast<std::uint8_t>(random() % 256),
                         {15, static_cast<std::uint8_t>(random() % 2 ? 1 : 4)}};
            return row;
        };
        std::vector<std::vector<Cell>> screen(rows);
        for (auto& row : screen) row = random_row();
        screen[0].assign(cols, Cell{'T', {0, 7}});
        screen[rows - 1].assign(cols, Cell{0xDB, {7, 0}});
        for (int r = 0; r < rows; ++r) w.put_row(r, screen[static_cast<std::size_t>(r)]);
        std::string first;
        w.update(first, std::pair{1, 10});
        e.feed(first);
        int region_bottom = -1;
        const int shifts[] = {1, 1, -1, -1, 3, -5, 1, 22, -1, 2, -22, 1};
        for (const int by : shifts) {
            SCOPED_TRACE("moved by " + std::to_string(by));
            // Rows 1 to rows - 2 move by `by`: up when positive; those that come in are new.
            std::vector<std::vector<Cell>> next = screen;
            for (int r = 1; r <= rows - 2; ++r) {
                const int from = r + by;
                // A row that comes in is now and then what that row showed before: the terminal blanked
                // it all the same.
                next[static_cast<std::size_t>(r)] = from >= 1 && from <= rows - 2
                                                        ? screen[static_cast<std::size_t>(from)]
                                                    : random() % 2 ? screen[static_cast<std::size_t>(r)]
                                                                   : random_row();
            }
            // The cursor's cell moves to another row.
            const int cursor_row = 1 + static_cast<int>(random() % (rows - 2));
            // Now and then the last row changes whole (it is reached from the band's bottom row, where a
            // wrap or a line feed would scroll the region), or in its last cell.
            if (by == 3 || by == -5)
                next[rows - 1].assign(cols, Cell{by == 3 ? std::uint8_t{'B'} : std::uint8_t{0xDB}, {7, 0}});
            if (by == 22) next[rows - 1][cols - 1].code = 'E';
            next[static_cast<std::size_t>(cursor_row)][10].colour = {0, 7};
            screen = next;
            for (int r = 0; r < rows; ++r) w.put_row(r, screen[static_cast<std::size_t>(r)]);
            std::string out;
            w.update(out, std::pair{cursor_row, 10});
            e.feed(out);
            e.expect_screen(screen);
            EXPECT_EQ(e.cursor(), std::pair(cursor_row, 10));
            if (!setup.caps.wrap_delayed) {
                EXPECT_FALSE(fills_region_bottom(out, region_bottom))
                    << "a glyph in the last column of the region's "
                       "bottom row, which wraps at once";
            }
            if (setup.scrolls && (by == 1 || by == -1)) {
                EXPECT_LT(out.size(), static_cast<std::size_t>(cols * 3 * 2)) << "more than two rows' worth";
            }
        }
        // Whatever region the updates left, the screen scrolls whole again once the terminal is given
        // back with the writer's reset: a line feed on the last row moves the first row off it.
        e.feed(w.region_reset());
        e.feed("\x1b[25;1H\n");
        for (int r = 0; r + 1 < rows; ++r)
            e.expect_row_start(r, screen[static_cast<std::size_t>(r) + 1], cols);
    }
}

// The region a scroll set is left for the next scroll of the same rows, which then sets none: frames
// between them that write the region's bottom row and the row under it (through the wrap, a line feed
// down) scroll nothing, and a frame after a redraw (the terminal taken again after a stop) or a resize,
// like the give-back's reset, leaves the whole screen scrolling again.
TEST(ScreenWriter, ARegionLeftSetForTheNextScrollMovesNothingElse) {
    std::mt19937 random(5);
    const auto random_row = [&] {
        std::vector<Cell> row(cols);
        for (auto& c : row) c = Cell{static_cast<std::uint8_t>('A' + random() % 26), {15, 1}};
        return row;
    };
    std::vector<std::vector<Cell>> screen(rows);
    for (auto& row : screen) row = random_row();
    ScreenWriter w = writer_for(with_region(xterm_like()));
    Emulator e;
    const auto show = [&](std::pair<int, int> cursor) {
        for (int r = 0; r < rows; ++r) w.put_row(r, screen[static_cast<std::size_t>(r)]);
        std::string out;
        w.update(out, cursor);
        e.feed(out);
        e.expect_screen(screen);
        EXPECT_EQ(e.cursor(), cursor);
        return out;
    };
    // The page up by a row, the cursor's look (black on white) on the last row of the band, taken off the
    // cell it was on.
    const auto scroll_up = [&] {
        screen.erase(screen.begin() + 1);
        screen.insert(screen.begin() + rows - 2, random_row());
        screen[rows - 3][10].colour = {15, 1};
        screen[rows - 2][10].colour = {0, 7};
        return show({rows - 2, 10});
    };
    // Whether the screen scrolls whole: a line feed on the last row moves the first row off it.
    const auto scrolls_whole = [&] {
        e.feed("\x1b[25;1H\n");
        for (int r = 0; r + 1 < rows; ++r)
            e.expect_row_start(r, screen[static_cast<std::size_t>(r) + 1], cols);
        screen.erase(screen.begin());
        screen.push_back(std::vector<Cell>(cols, Cell{' ', {7, 0}}));
        w.redraw();
        show({0, 0});
    };
    show({rows - 2, 10});
    const std::string first = scroll_up();
    EXPECT_NE(first.find("\x1b[2;24r"), std::string::npos) << first;
    const std::string second = scroll_up();
    EXPECT_EQ(second.find('r'), std::string::npos) << "a region set again: " << second;
    // The cell the cursor stood on went out before the scroll, from where the cursor was.
    EXPECT_EQ(second.find("\x1b[23;11H"), std::string::npos) << second;
    // A scroll in a frame that repairs a row (another program may have moved the cursor since the last
    // one): nothing goes out before an address, not even the cell the cursor stood on.
    screen[0] = random_row();
    const std::string repairing = scroll_up();
    EXPECT_EQ(repairing.rfind("\x1b[", 0), 0u) << repairing;
    // The region's bottom row and the last row, whole, one after the other.
    screen[rows - 2] = random_row();
    screen[rows - 1] = random_row();
    show({rows - 2, 3});
    // A cell of each, the cursor going down from the region's bottom row.
    screen[rows - 2][3].code = '1';
    screen[rows - 1][3].code = '2';
    show({rows - 1, 3});
    scroll_up();
    // Taken again after a stop: the first frame clears, and sets the region back first.
    w.redraw();
    const std::string taken = show({1, 1});
    EXPECT_EQ(taken.rfind("\x1b[r", 0), 0u) << taken;
    scrolls_whole();
    scroll_up();
    w.resize(rows, cols);
    show({1, 1});
    scrolls_whole();
    scroll_up();
    e.feed(w.region_reset()); // as the terminal is given back
    scrolls_whole();
}

// Glyphs the terminal shows in no column (a control byte a line-drawing set maps a code to) or in two (a
// wide character) put the rest of their own row out of place, but never a later row, nor scroll the screen:
// each row that follows one is started with an address. Where every glyph is known to take one column, the
// rows follow each other through the wrap, with no address between them.
TEST(ScreenWriter, AGlyphOfAnotherWidthMovesNoLaterRow) {
    constexpr std::uint8_t no_column = 0x10, two_columns = 0x11;
    ScreenWriter::Glyphs glyphs;
    for (int code = 0; code < 256; ++code)
        append_utf8(glyphs[static_cast<std::size_t>(code)], cp850_glyph(static_cast<std::uint8_t>(code)));
    glyphs[no_column] = "\x1b[11m\x10\x1b[10m";
    glyphs[two_columns] = "\xe4\xb8\x80"; // U+4E00, two columns wide
    ScreenWriter::Pens pens;
    for (int i = 0; i < 256; ++i)
        pens[static_cast<std::size_t>(i)] = pen_for(PenSet::sixteen, i >> 4, i & 15);
    ScreenWriter::OneColumn one_column;
    one_column.set();
    one_column[no_column] = one_column[two_columns] = false;

    const std::pair<const char*, ScreenCapabilities> setups[] = {
        {"xterm-like", xterm_like()}, {"plain addressing", plain_addressing()}, {"cup only", cup_only()}};
    for (const auto& [name, caps] : setups) {
        SCOPED_TRACE(name);
        ScreenWriter w(caps, glyphs, pens, one_column);
        w.resize(rows, cols);
        Emulator e;
        std::mt19937 random(11);
        std::vector<std::vector<Cell>> screen(rows, std::vector<Cell>(cols, Cell{'.', {7, 0}}));
        for (int round = 0; round < 12; ++round) {
            // Every row changed in most of its cells (written whole), or in a few; a glyph of another
            // width here and there, at times in the last column.
            const int changes = round % 2 == 0 ? rows * cols : 30;
            for (int i = 0; i < changes; ++i)
                screen[random() % rows][random() % cols] =
                    Cell{static_cast<std::uint8_t>('A' + random() % 26),
                         {static_cast<std::uint8_t>(random() % 16), 1}};
            for (int i = 0; i < 8; ++i)
                screen[random() % rows][random() % 2 ? cols - 1 : random() % cols].code =
                    random() % 2 ? no_column : two_columns;
            for (int r = 0; r < rows; ++r) w.put_row(r, screen[static_cast<std::size_t>(r)]);
            std::string out;
            w.update(out, std::pair{5, 5});
            e.feed(out);
            SCOPED_TRACE("round " + std::to_string(round));
            for (int r = 0; r < rows; ++r) {
                const auto& row = screen[static_cast<std::size_t>(r)];
                const auto odd = std::find_if(row.begin(), row.end(), [](const Cell& c) {
                    return c.code == no_column || c.code == two_columns;
                });
                // Its own row may be out of place from the glyph on, and from the cell before it where
                // a wide glyph in the last column is kept from wrapping.
                e.expect_row_start(r, row, std::max(0, static_cast<int>(odd - row.begin()) - 1));
            }
            EXPECT_EQ(e.cursor(), std::pair(5, 5));
        }
    }

    // Known glyphs only: one address for the whole screen, the rows joined by the wrap.
    ScreenWriter w(xterm_like(), glyphs, pens, one_column);
    w.resize(rows, cols);
    const std::vector<Cell> row(cols, Cell{'x', {7, 0}});
    for (int r = 0; r < rows; ++r) w.put_row(r, row);
    std::string out;
    w.update(out, std::nullopt);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'H'), 2) << "the clear's home and the first row's address";
}

} // namespace
} // namespace zarviko
