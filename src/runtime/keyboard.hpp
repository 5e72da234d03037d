#pragma once
// The keyboard queue and the key traps.

#include "runtime/value.hpp"

#include <optional>
#include <string_view>

namespace zarviko {

// Takes the next pending key and gives its code; 0 at once when none is pending.
int INKEY();
// The next pending key's code without taking it; 0 when none is pending.
int NEXTKEY();
// The code of the key taken last, by anyone.
int LASTKEY();
// Waits, without using the processor, until a key is pending; it is not taken.
void wait_for_key();

namespace internal {
// Drops the keys pending in the queue; the text's characters become the next keys, each ";" as 13.
// Keys the user has typed that the program has not yet taken in from the terminal are kept.
void KEYBOARD(std::string_view text);
} // namespace internal

// Gives the block bound to the key, or NIL; with a second argument binds that block (NIL unbinds).
Value SETKEY(int key);
Value SETKEY(int key, const Value& block);

void reset_keyboard(); // empty queue, no traps, for tests

} // namespace zarviko
