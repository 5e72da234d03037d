#pragma once
// The run-time's key codes: one integer per key, shared by the terminal's key decoder, the keyboard
// queue, the editor's key loop, the field reader's key map, the key wait and the key traps. A
// character key is its code page 850 code; the Ctrl+letter keys share the codes of the keys below
// (Ctrl+E is Up, Ctrl+X Down, Ctrl+S Left, Ctrl+D Right, Ctrl+R PgUp, Ctrl+C PgDn, Ctrl+W Ctrl+End);
// Ctrl+T, Ctrl+U and Ctrl+Y are keys of their own to the field reader.

namespace zarviko::key {

inline constexpr int home = 1, ctrl_right = 2, page_down = 3, right = 4, up = 5, end = 6, del = 7,
                     backspace = 8, tab = 9, enter = 13, page_up = 18, left = 19, ctrl_t = 20, ctrl_u = 21,
                     ins = 22, ctrl_end = 23, down = 24, ctrl_y = 25, ctrl_left = 26, esc = 27, f1 = 28,
                     ctrl_home = 29, ctrl_page_down = 30, ctrl_page_up = 31, ctrl_backspace = 127,
                     shift_tab = 271;
// F2..F10 are -1..-9, F11 -40, F12 -41.
constexpr int function_key(int n) { return n == 1 ? f1 : n <= 10 ? 1 - n : n == 11 ? -40 : -41; }

} // namespace zarviko::key
