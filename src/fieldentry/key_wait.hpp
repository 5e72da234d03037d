#pragma once
// The key wait of the field reader, which turns mouse clicks into keys once the mouse is on, and the
// routine bound to Ins during a read.

namespace zarviko {

// The next key code, never 0; waits as long as needed without using the processor. While the mouse
// services report the mouse on (MOUSESTAT), a click counts when the buttons are released in the cell
// where they were pressed: the left button alone gives Enter and marks it as a click on that cell, the
// right alone Enter, both together Esc; the middle button gives nothing.
int GETINKEY();
// Switches insert mode (setting 29) and shows it by the cursor: an underline while on, a block while
// off.
void INS_CUR();

} // namespace zarviko
