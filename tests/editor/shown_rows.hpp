#pragma once
// What the editor's rows look like on a real terminal, worked out from the reference glyph table (not from
// the code under test), for the tests that read the screen through libvterm.

#include <cstdint>
#include <string>
#include <string_view>

namespace zarviko::test {

// The screen column of the first digit of byte b (0..15) of a row.
constexpr int byte_column(int b) { return 10 + 3 * b + b / 4; }

// Code page 850 codes as the reference table says a terminal shows them, in UTF-8.
std::string glyphs_of(std::string_view codes);

// The row of 16 bytes at that offset as the terminal shows it, blanks at the end dropped.
std::string shown_row(std::uint64_t offset, std::string_view bytes16);

} // namespace zarviko::test
