#pragma once
// Code page 850 codes in the encoding of the user's locale: what the full screen and the console lines
// both write, so that a code looks the same in either.

#include <array>
#include <cstdint>
#include <string>

namespace zarviko {

class LocaleGlyphs {
public:
    // Worked out once for the character type of the current locale (LC_CTYPE as set now).
    LocaleGlyphs();

    // The character a code is shown as: its screen glyph where the locale's encoding has that character
    // and it takes one cell, '?' where not. Codes 32 to 126 are always themselves.
    wchar_t character(std::uint8_t code) const { return m_characters[code]; }
    // Appends that character in the locale's encoding.
    void append(std::string& out, std::uint8_t code) const { out += m_bytes[code]; }

private:
    std::array<wchar_t, 256> m_characters{};
    std::array<std::string, 256> m_bytes;
};

} // namespace zarviko
