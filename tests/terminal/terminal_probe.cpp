// A small program on TtyTerminal for the pseudo-terminal tests: it draws what a mode asks for and
// shows what it reads.
//
//   terminal_probe keys [--mouse]   shows every event: row 2 the last two, rows 1 and 3 their count
//   terminal_probe glyphs           the 256 codes, 16 to a row, on rows 0-15; row 17 the bytes of an
//                                   OSC sequence that would set the window title
//   terminal_probe colours          every foreground (column) on every background (row), rows 0-15
//   terminal_probe size             fills 80 x 25, row 0 and the last row shown saying so; redraws on
//                                   resize
//   terminal_probe restore          writes a line, takes the terminal, turns on what can be turned on;
//                                   q ends normally, b rings the bell, s faults (SIGSEGV), a aborts,
//                                   i runs a trap instruction (SIGILL), o overflows the stack
//
// Every mode ends on terminate and then writes "probe ended" on the restored screen. A terminal that
// cannot be opened gives "probe: <reason>" on stderr and exit status 2.

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "runtime/terminal/tty_terminal.hpp"

namespace {

using zarviko::Cell;
using zarviko::ColourPair;
using zarviko::InputEvent;
using zarviko::TtyTerminal;

constexpr int screen_rows = 25;
constexpr int screen_cols = 80;

void put_text(TtyTerminal& t, int row, std::string_view text, ColourPair colour = {7, 0}) {
    std::vector<Cell> cells(screen_cols, Cell{' ', colour});
    for (std::size_t i = 0; i < text.size() && i < cells.size(); ++i)
        cells[i].code = static_cast<std::uint8_t>(text[i]);
    t.put_row(row, cells);
}

std::string describe(const InputEvent& e) {
    switch (e.kind) {
    case InputEvent::Kind::key:
        return "key " + std::to_string(e.key);
    case InputEvent::Kind::mouse:
        return "mouse " + std::to_string(e.mouse.buttons) + " " + std::to_string(e.mouse.row) + " " +
               std::to_string(e.mouse.col);
    case InputEvent::Kind::resize:
        return "resize";
    case InputEvent::Kind::terminate:
        return "terminate";
    }
    return "?";
}

void write_out(std::string_view text) {
    while (!text.empty()) {
        const auto n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string size_text(const TtyTerminal& t) {
    return std::to_string(t.rows()) + "x" + std::to_string(t.cols());
}

void run_keys(TtyTerminal& t, bool mouse) {
    const bool has_mouse = mouse && t.set_mouse_reporting(true);
    std::string prev = "-", last = "-";
    long count = 0;
    for (;;) {
        put_text(t, 0, "keys ready " + size_text(t) + " mouse " + (has_mouse ? "on" : "off"));
        // The count above and below the events: the writer updates rows from the top down, so once both
        // show the same count the events between them are of that count.
        put_text(t, 1, "begin " + std::to_string(count));
        put_text(t, 2, "prev " + prev + " last " + last);
        put_text(t, 3, "end " + std::to_string(count));
        t.set_cursor(5, 0, zarviko::cursor_underline);
        t.flush();
        const auto e = t.read_event(-1);
        if (!e) continue;
        if (e->kind == InputEvent::Kind::terminate) return;
        prev = last;
        last = describe(*e);
        ++count;
    }
}

void run_glyphs(TtyTerminal& t) {
    for (int row = 0; row < 16; ++row) {
        std::vector<Cell> cells(16);
        for (int col = 0; col < 16; ++col)
            cells[static_cast<std::size_t>(col)].code = static_cast<std::uint8_t>(row * 16 + col);
        t.put_row(row, cells);
    }
    put_text(t, 17, "\x1b]2;owned\x07"); // a title-setting sequence, as text
    put_text(t, 19, "glyphs ready");
    t.set_cursor(0, 0, zarviko::cursor_none);
    t.flush();
    while (t.read_event(-1)->kind != InputEvent::Kind::terminate) {
    }
}

void run_colours(TtyTerminal& t) {
    for (int bg = 0; bg < 16; ++bg) {
        std::vector<Cell> cells(16);
        for (int fg = 0; fg < 16; ++fg)
            cells[static_cast<std::size_t>(fg)] =
                Cell{'X', ColourPair{static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)}};
        t.put_row(bg, cells);
    }
    put_text(t, 17, "w+/b", {15, 1});
    put_text(t, 18, "n/w", {0, 7});
    put_text(t, 19, "w/n", {7, 0});
    put_text(t, 21, "colours ready " + std::to_string(t.colours()));
    t.set_cursor(0, 0, zarviko::cursor_none);
    t.flush();
    while (t.read_event(-1)->kind != InputEvent::Kind::terminate) {
    }
}

void run_size(TtyTerminal& t) {
    int resizes = 0;
    for (;;) {
        // The last row shown ends the update (rows go out from the top down): it starts "end <n>"
        // and keeps the pattern after that, out to the bottom right cell.
        const int last = std::min(t.rows(), screen_rows) - 1;
        const std::string end = "end " + std::to_string(resizes);
        for (int row = 1; row < screen_rows; ++row) {
            std::vector<Cell> cells(screen_cols);
            for (int col = 0; col < screen_cols; ++col)
                cells[static_cast<std::size_t>(col)].code = static_cast<std::uint8_t>('a' + (row + col) % 26);
            if (row == last)
                for (std::size_t i = 0; i < end.size(); ++i)
                    cells[i].code = static_cast<std::uint8_t>(end[i]);
            t.put_row(row, cells);
        }
        put_text(t, 0, "size " + size_text(t) + " resizes " + std::to_string(resizes) + " ready");
        t.set_cursor(24, 79, zarviko::cursor_block);
        t.flush();
        const auto e = t.read_event(-1);
        if (e->kind == InputEvent::Kind::terminate) return;
        if (e->kind == InputEvent::Kind::resize) ++resizes;
    }
}

volatile long g_depth_left = 1L << 40; // far more than any stack holds

// Each call keeps a page of its own, so the stack runs out after some thousands of them.
[[gnu::noinline]] long overflow_stack(volatile char* caller) {
    volatile char page[4096];
    page[0] = caller == nullptr ? 1 : static_cast<char>(caller[0] + 1);
    g_depth_left = g_depth_left - 1;
    if (g_depth_left == 0) return page[0];
    return overflow_stack(page) + page[0];
}

void run_restore(TtyTerminal& t) {
    const bool mouse = t.set_mouse_reporting(true);
    put_text(t, 0, std::string("restore ready mouse ") + (mouse ? "on" : "off"), {15, 1});
    put_text(t, 1, "bright white on blue", {15, 1});
    t.set_cursor(5, 5, zarviko::cursor_block);
    t.flush();
    for (;;) {
        const auto e = t.read_event(-1);
        if (e->kind == InputEvent::Kind::terminate) return;
        if (e->kind != InputEvent::Kind::key) continue;
        if (e->key == 'q') return;
        if (e->key == 'b') {
            t.bell();
            put_text(t, 2, "rang");
            t.flush();
        }
        if (e->key == 's') std::raise(SIGSEGV);
        if (e->key == 'a') std::abort();
        if (e->key == 'i') __builtin_trap();
        if (e->key == 'o') overflow_stack(nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, ""); // as the editor does: the terminal shows glyphs in this encoding
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "restore") write_out("text before the probe\r\n");
    auto opened = TtyTerminal::open();
    if (!opened.terminal) {
        std::fprintf(stderr, "probe: %s\n", opened.error.c_str());
        return 2;
    }
    {
        auto terminal = std::move(opened.terminal);
        if (mode == "keys")
            run_keys(*terminal, argc > 2 && std::string_view(argv[2]) == "--mouse");
        else if (mode == "glyphs")
            run_glyphs(*terminal);
        else if (mode == "colours")
            run_colours(*terminal);
        else if (mode == "size")
            run_size(*terminal);
        else if (mode == "restore")
            run_restore(*terminal);
        else {
            terminal.reset();
            std::fprintf(stderr, "probe: unknown mode '%s'\n", mode.c_str());
            return 2;
        }
    }
    write_out("probe ended\r\n");
    return 0;
}
