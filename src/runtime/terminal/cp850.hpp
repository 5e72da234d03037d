#pragma once
// Code page 850 as the PC screen shows it: the glyph of every code, the code of a typed character,
// and code page 850 text turned into UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarviko {

// The Unicode code point the PC screen shows for a code: the PC screen glyphs for 0-31 and 127
// (0 shows as a space), the code page 850 characters for the rest.
char32_t cp850_glyph(std::uint8_t code);

// The code of a character the user typed (codes 32-126 and 128-255); nothing for a character the
// code page lacks. The control-code glyphs (U+263A for 1, ...) are not typed characters and give nothing.
std::optional<std::uint8_t> cp850_code(char32_t ch);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t ch);

// Code page 850 text as UTF-8, every code written as its screen glyph (so no control byte comes out).
std::string cp850_to_utf8(std::string_view text);

} // namespace zarviko
