#pragma once
// The field-entry layer's exit states and the public routines that give access to its state.
//
// A read is one pass of entry over a list of entry fields (READMODAL). The layer keeps one set of state
// for the whole program; each read saves and clears it at its start and puts it back at its end, so a
// read started while another runs (from a key trap, a validation, the format block or a field's reader)
// leaves the outer one as it was. The accessors return the previous value and store a new one only when
// an argument is passed: an explicit NIL counts as passed, no argument does not.

#include "runtime/value.hpp"

#include <optional>

namespace zarviko {

// How an entry field was left.
inline constexpr int EXIT_NONE = 0;    // still being edited: the read stays on the field
inline constexpr int EXIT_UP = 1;      // Up, Shift+Tab
inline constexpr int EXIT_DOWN = 2;    // Down, Tab; also the direction given to a field entered downward
inline constexpr int EXIT_TOP = 3;     // Ctrl+Home
inline constexpr int EXIT_BOTTOM = 4;  // set only by a reader or a key trap
inline constexpr int EXIT_ENTER = 5;   // Enter, a click, or the field typed full without confirmation
inline constexpr int EXIT_FINISH = 6;  // PgUp, PgDn, Ctrl+End, Ctrl+W
inline constexpr int EXIT_ESCAPE = 7;  // Esc (setting 28 on), or the kill flag found set
inline constexpr int EXIT_REFUSED = 8; // the field's pre-validation refused entry

// The entry field being read (NIL outside a read).
Value GETACTIVE(std::optional<Value> field = std::nullopt);
// The flag that ends the read at the reader's next check.
Value READKILL(std::optional<Value> flag = std::nullopt);
// Whether a changed field has been assigned to its variable during this read.
Value READUPDATE(std::optional<Value> flag = std::nullopt);
// The block evaluated at the start of every read; stored as given, whatever it is.
Value READFORMAT(std::optional<Value> block = std::nullopt);

namespace internal {
// The format block := block when it is a code block, else NIL.
void SETFORMA(const Value& block);
// Sets the kill flag: the running read ends at its next check.
void KILLREAD();
} // namespace internal

// The flag READUPDATE reads: true once a changed field was assigned during the last read.
Value UPDATED();
// Setting 29 (insert mode) and setting 30 (leave the read at the ends of the list): the previous value;
// a logical argument sets it, no argument or any other value leaves it.
Value READINSERT(std::optional<Value> flag = std::nullopt);
Value READEXIT(std::optional<Value> flag = std::nullopt);

} // namespace zarviko
