#pragma once
// The run-time's screen services: cursor, output at the cursor, console lines, clearing.

#include "runtime/value.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace zarviko {

int MAXROW(); // 24
int MAXCOL(); // 79
// Gives the current cursor shape and, when one is given, sets it (1 underline, 3 full block, 0 none).
int SETCURSOR(std::optional<int> shape = std::nullopt);
// The cursor may be placed anywhere: the column `cells` right of col, stopping at the largest int.
int column_after(int col, std::size_t cells);
void DEVPOS(int row, int col);
void SETPOS(int row, int col);
int ROW();
int COL();
// Writes the value's text at the cursor, a cell per character, in the standard colour or, this once,
// in the given pair; the cursor moves on.
void DEVOUT(const Value& v, std::optional<std::string_view> colour = std::nullopt);
void DISPOUT(const Value& v, std::optional<std::string_view> colour = std::nullopt);
// A new line, then the text; QQOUT the text alone. Code 7 rings the bell. Before the full screen is in
// use, these go to the console as lines of the user's terminal.
void QOUT(const Value& v = Value::text(""));
void QQOUT(const Value& v);
// Clears the whole screen to the standard colour.
void SCROLL();
// Moves a region's rows up by n (down when negative), n = 0 clears it.
void SCROLL(int top, int left, int bottom, int right, int n = 0);

} // namespace zarviko
