#pragma once
// The read loop: enters the fields of a list one after another and moves between them by their exit
// states.

#include "runtime/value.hpp"

#include <optional>

namespace zarviko {

// Reads the fields of the array (entry fields made by internal::GET), starting at `position` (from 1;
// the first field when it is missing or not a number above 0, the last one when it lies past the end;
// a start is a move down, so a field there that refuses entry is passed over downward).
// Ins is bound to INS_CUR for the length of the read and the cursor shows the insert mode; both are put
// back afterwards and the cursor is left at the start of the row above the last. Gives the updated
// flag: true when a changed field was assigned to its variable. A missing or empty list reads nothing
// and gives false. Key traps receive the name of the routine that called READMODAL and the line of the
// call.
Value READMODAL(std::optional<Value> fields = std::nullopt, std::optional<Value> position = std::nullopt,
                int call_line = __builtin_LINE());

} // namespace zarviko
