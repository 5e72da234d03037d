#include "editor/key_loop.hpp"

#include "editor/byte_edit.hpp"
#include "editor/change_watch.hpp"
#include "editor/row_model.hpp"
#include "runtime/colour.hpp"
#include "runtime/console.hpp"
#include "runtime/files.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/keyboard.hpp"
#include "runtime/program_end.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/text_ops.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zarviko {

namespace {

struct GridKey {
    int code;
    void (TBrowse::*move)();
};

// Tried in this order; the first that matches decides.
constexpr GridKey grid_keys[] = {
    {key::up, &TBrowse::up},                   // Up, Ctrl+E
    {key::down, &TBrowse::down},               // Down, Ctrl+X
    {key::left, &TBrowse::left},               // Left, Ctrl+S
    {key::right, &TBrowse::right},             // Right, Ctrl+D
    {key::page_up, &TBrowse::pageUp},          // PgUp, Ctrl+R
    {key::ctrl_page_up, &TBrowse::goTop},      // Ctrl+PgUp
    {key::page_down, &TBrowse::pageDown},      // PgDn, Ctrl+C
    {key::ctrl_page_down, &TBrowse::goBottom}, // Ctrl+PgDn
};

// One bounded step of grid work; once the grid is at rest, waits without using the processor until the
// terminal delivers something. After a wait, a file that changed meanwhile has every row filled again, so
// that what the screen shows is what the file holds now.
void idle(TBrowse& grid, bool has_rows, ChangeWatch& watch) {
    if (has_rows && !grid.stabilize()) return;
    console().wait_for_input();
    if (watch.changed() && has_rows) grid.refreshAll();
}

// Keeps the cursor on the byte columns: off the offset column onto byte 15 of the row above, off the
// character column onto byte 0 of the row below. Byte 15 of the last row has no byte after it: Right
// there leaves the cursor on it and rings the bell, and the keys typed ahead are dropped, since they were
// meant for bytes past the end (the rest of a paste, the digits after the last byte's).
void wrap(TBrowse& grid) {
    if (grid.colPos() == 1) {
        grid.up();
        grid.panEnd();
        grid.left();
    }
    if (grid.colPos() == grid.colCount()) {
        grid.left(); // back on byte 15 while the grid comes to rest on the row the moves so far lead to
        while (!grid.stabilize()) {
        }
        if (current_row() >= last_row()) {
            // The keys are dropped before the bell goes out: a key typed once the user has heard it is
            // acted on.
            internal::KEYBOARD("");
            console().drop_typed_keys();
            console().bell();
            return;
        }
        grid.down();
        grid.panHome();
        grid.right();
    }
}

[[noreturn]] void shut_down(EditedFile& file) {
    file.close();
    SETCOLOR("w/n");
    SCROLL();
    SETPOS(0, 0);
    internal::QUIT();
}

} // namespace

void browse_file(TBrowse& grid, EditedFile& file) {
    const bool has_rows = last_row() >= 0;
    if (!has_rows) {
        // No complete row: the grid is never asked for one, so nothing of the file is read.
        SCROLL(grid.nTop(), grid.nLeft(), grid.nBottom(), grid.nRight());
        SETPOS(grid.nTop(), grid.nLeft());
    }
    ChangeWatch watch(file);
    for (;;) {
        int n_key = INKEY();
        while (n_key == 0) {
            idle(grid, has_rows, watch);
            n_key = INKEY();
        }
        if (n_key == key::esc) shut_down(file);
        if (!has_rows) continue;
        const auto move = std::find_if(std::begin(grid_keys), std::end(grid_keys),
                                       [n_key](const GridKey& key) { return key.code == n_key; });
        if (move != std::end(grid_keys)) {
            (grid.*move->move)();
        } else if (n_key >= 32 && n_key <= 126) {
            // The edit starts with this key as its first: Enter and the key are the next two taken.
            internal::KEYBOARD(CHR(key::enter) + CHR(n_key));
        } else if (n_key == key::enter) {
            if (!edit_byte(grid, file)) continue; // left with Esc: straight back to the idle step
        }
        wrap(grid);
    }
}

} // namespace zarviko
