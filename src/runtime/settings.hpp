#pragma once
// The run-time's numbered settings.

#include "runtime/value.hpp"

#include <optional>

namespace zarviko {

enum Setting : int {
    SET_BELL = 26,       // sound the bell when a field is typed full
    SET_CONFIRM = 27,    // a field typed full waits for a key that leaves it
    SET_ESCAPE = 28,     // Esc abandons the field and ends the read
    SET_INSERT = 29,     // typed characters are inserted
    SET_EXIT = 30,       // Up/Down leave the read at the first/last field
    SET_SCOREBOARD = 32, // the top-row indicator and messages are shown
};
inline constexpr int setting_count = 48;

// Gives the old value of setting n and, when a value is given, sets the new one. A logical setting
// given a text turns on when the text starts with "ON" in any case, and off otherwise.
Value SET(int n, std::optional<Value> value = std::nullopt);
// A logical setting's value, for the run-time's own code.
bool setting_on(int n);

void reset_settings(); // the defaults, for tests

} // namespace zarviko
