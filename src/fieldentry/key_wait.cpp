#include "fieldentry/key_wait.hpp"

#include "extension/extend.hpp"
#include "extension/mouse_services.hpp"
#include "fieldentry/layer_private.hpp"
#include "fieldentry/read_state.hpp"
#include "runtime/console.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/keyboard.hpp"
#include "runtime/memvars.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/terminal/terminal.hpp"
#include "runtime/text_ops.hpp"

namespace zarviko {

namespace {

using layer_private::state;

// How long the wait blocks on the terminal between two looks at the mouse. Mouse reports reach the
// mouse driver through the terminal's input, so most of the time the wait ends as soon as one arrives.
constexpr int mouse_poll_ms = 20;

struct MouseSample {
    int buttons = 0;
    int vertical = 0;
    int horizontal = 0;
};

MouseSample mouse_even() {
    Value buttons, vertical, horizontal;
    call_extension(MOUSEEVEN, {Argument::by_reference(buttons), Argument::by_reference(vertical),
                               Argument::by_reference(horizontal)});
    return {static_cast<int>(buttons.number()), static_cast<int>(vertical.number()),
            static_cast<int>(horizontal.number())};
}

// A driver position in text cells: 8 units to a cell, the fraction dropped.
int cell(int units) { return units / 8; }

} // namespace

int GETINKEY() {
    Routine frame("GETINKEY");
    state().CLICK_FLAG = Value::logical(false);
    for (;;) {
        if (const int key = INKEY(); key != 0) return key;
        if (!call_extension(MOUSESTAT).logical()) {
            wait_for_key();
            continue;
        }
        const MouseSample pressed = mouse_even();
        int best = pressed.buttons;
        int now = pressed.buttons;
        while (now != 0) {
            // The cell where the press was first seen.
            state().CLICK_ROW = Value(cell(pressed.vertical));
            state().CLICK_COL = Value(cell(pressed.horizontal));
            // Keys typed during the hold stay typed ahead; the wait still takes in the next report.
            console().wait_for_input(mouse_poll_ms);
            const MouseSample sample = mouse_even();
            now = sample.buttons;
            if (now > best) best = now;
            if (cell(sample.vertical) != cell(pressed.vertical) ||
                cell(sample.horizontal) != cell(pressed.horizontal))
                best = 0;
        }
        switch (best) {
        case 1: // left button alone
            state().CLICK_FLAG = Value::logical(true);
            internal::KEYBOARD(CHR(key::enter));
            break;
        case 2: // right button alone
            internal::KEYBOARD(CHR(key::enter));
            break;
        case 3: // left and right together
            internal::KEYBOARD(CHR(key::esc));
            break;
        default: // nothing, or the middle button was in it
            console().wait_for_input(mouse_poll_ms);
            break;
        }
    }
}

void INS_CUR() {
    Routine frame("INS_CUR");
    if (READINSERT().logical()) {
        READINSERT(Value::logical(false));
        SETCURSOR(cursor_block);
    } else {
        READINSERT(Value::logical(true));
        SETCURSOR(cursor_underline);
    }
}

} // namespace zarviko
