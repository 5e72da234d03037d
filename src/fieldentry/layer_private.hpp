#pragma once
// The field-entry layer's own state and the routines its files share with each other only. Included
// by the layer's .cpp files alone: nothing outside src/fieldentry/ may include it, and the build
// refuses any other file that tries.
#ifndef ZARVIKO_FIELDENTRY_MODULE
#error "layer_private.hpp is private to the field-entry layer"
#endif

#include "runtime/get/get.hpp"
#include "runtime/value.hpp"

#include <string>

namespace zarviko::layer_private {

// The thirteen state variables, with their values at program start. One set for the whole program.
struct State {
    Value FORMAT_BLOCK;                         // evaluated at the start of every read
    Value UPDATED_FLAG = Value::logical(false); // a changed field was assigned during this read
    Value KILL_FLAG;                            // end the read at the reader's next check
    Value BOUNCED_TOP;                          // this settling chain went to the top or bounced there
    Value BOUNCED_BOTTOM;                       // the same at the bottom
    Value LAST_EXIT;                            // the direction of travel: exit state last applied
    Value LAST_POS;                             // position last left other than by a refusal
    Value ACTIVE_FIELD;                         // the field being read
    Value CALLER_NAME;                          // the routine that called READMODAL
    Value CALLER_LINE;                          // and the line of that call
    Value CLICK_FLAG = Value::logical(false);   // the Enter being handled was a left click
    Value CLICK_ROW;                            // the cell of the last click
    Value CLICK_COL;
};
State& state();

// Saves the state of the read now running into a nine-element array and clears it for a new read.
Value CLEARGETSY();
// Puts a saved state back; the updated flag keeps the value of the read that is ending.
void RESTOREGET(const Value& saved);
// The field's variable name in upper case with its subscripts: TAB[2][10].
std::string GETREADVAR(const Get& field);
// The insert indicator on the top row.
void SHOWSCOREB();

// The field as a value, for the blocks it is handed to.
inline Value as_value(Get& field) { return Value::object(field.shared_from_this()); }

} // namespace zarviko::layer_private
