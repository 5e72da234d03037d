#pragma once
// The file as rows of 16 bytes, reached only through the one position of HANDLE: the grid's bindings and
// the value rules of its columns. RECNO is the row the position belongs to, FINAL the last complete row.

#include "runtime/value.hpp"

#include <cstdint>
#include <string>

namespace zarviko {

inline constexpr int bytes_per_row = 16;

// Position 0, RECNO 0.
Value X_GOTOP();
// Position at the end of the file (not at the start of row FINAL); RECNO = FINAL.
Value X_GOBOTTOM();
// Moves RECNO by n rows, held to 0 .. FINAL, and seeks to its start; gives the number of rows really moved.
std::int64_t X_POSITION(std::int64_t n);
// RECNO in hexadecimal digits.
std::string POSITION();
// The 16 bytes that end at the position, as 16 codes (blanks for bytes not read); the position is left
// 16 bytes back, at the row's start when called at the end of a row fill.
std::string V_CPO16();

// The offset column's value rule: the row's offset 16 * RECNO in `digits` hexadecimal digits.
std::string offset_cell(int digits);
// A byte column's value rule: the next byte at the position (BYTEREAD) in two hexadecimal digits; two
// blanks when the read delivered nothing, the position then moved past it all the same.
std::string byte_cell();

// The code blocks the grid is given: its bindings (X_GOTOP, X_GOBOTTOM, X_POSITION with the rows asked for
// as its one argument) and its columns' value rules (offset_cell(digits), byte_cell, V_CPO16). Made here
// with the rules they run, which every cell of a screen calls.
Value go_top_block();
Value go_bottom_block();
Value skip_block();
Value offset_block(int digits);
Value byte_block();
Value characters_block();

// The program-wide variables, read and written by name.
int edited_handle();        // HANDLE
std::int64_t current_row(); // RECNO
std::int64_t last_row();    // FINAL

} // namespace zarviko
