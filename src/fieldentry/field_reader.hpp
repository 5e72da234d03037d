#pragma once
// The reader of one entry field: pre-validation, the key map, key traps, the checks on leaving, and the
// messages on the top screen row (shown only while setting 32, scoreboard, is on).
//
// The routines take fields made by internal::GET (owned by a shared pointer: the field is handed to its
// validation blocks as an object value). Every block the reader evaluates runs with the read's updated
// flag kept and put back, so nothing done inside it changes that flag.

#include "runtime/get/get.hpp"
#include "runtime/value.hpp"

namespace zarviko {

// Reads one field: entered only when GETPREVALI allows it; leaves its exit state set. A field with no
// position to type into is left at once, but after its valid block refused only once a key was read.
void GETREADER(Get& field);
// Acts on one key code: a key trap bound to it, else the key map, else (32 to 255) the character typed.
void GETAPPLYKE(Get& field, int key);
// Whether the field may be entered: its when block, and the kill flag. Sets the exit state to EXIT_NONE,
// EXIT_REFUSED or EXIT_ESCAPE.
bool GETPREVALI(Get& field);
// Whether the field may be left: a bad date keeps it, a changed entry is assigned, then the valid block.
bool GETPOSTVAL(Get& field);
// Runs a key trap with the caller's routine name and line and the variable name, a changed entry
// assigned to its variable first and the buffer reloaded from it after.
void GETDOSETKE(const Value& block, Get& field);
// For a valid block: true when the field is unchanged or its variable lies within low and high
// (numbers, dates, texts or logicals, each compared with its own kind); otherwise shows the range on the
// top row until a key is pending and gives false. The second argument is not used.
bool RANGECHECK(Get& field, const Value& ignored, const Value& low, const Value& high);

} // namespace zarviko
