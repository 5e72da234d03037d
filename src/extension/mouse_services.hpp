#pragma once
// Mouse extension routines over mouse_driver(), run with call_extension. The module keeps two flags, both
// 0 at start: MOUSE_PRESENT (the last MOUSEINIT found a driver) and MOUSE_SHOWN (the pointer is meant to
// be shown). Only MOUSEINIT, MOUSESHOW and MOUSEHIDE change them.

namespace zarviko {

// Resets the driver (function 0); when there is one, shows the pointer twice (function 1). Both flags
// become the presence, which is the result (logical).
void MOUSEINIT();
// Shows the pointer (function 1); MOUSE_SHOWN = 1. NIL.
void MOUSESHOW();
// Hides the pointer (function 2); MOUSE_SHOWN = 0. NIL.
void MOUSEHIDE();
// 1: buttons, 2: vertical, 3: horizontal, each a variable passed by reference and each filled from its
// own query (function 3). NIL.
void MOUSEEVEN();
// 1: top, 2: bottom, 3: left, 4: right. Vertical limits (function 8), then horizontal (function 7). NIL.
void MOUSELIMIT();
// 1: vertical, 2: horizontal. Places the pointer (function 4). NIL.
void MOUSEPLACE();
// Logical: MOUSE_PRESENT is 1.
void MOUSEFOUND();
// Logical: MOUSE_SHOWN is 1.
void MOUSESTAT();
// Shows (function 1) or hides (function 2) the pointer only while both flags are 1; the flags stay. NIL.
void MOUSEAGAIN();
void MOUSEPAUSE();

} // namespace zarviko
