#pragma once
// Code page 850 codes in the encoding of the user's locale: what the full screen and the console lines
// both write, so that a code looks the same in either.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarviko {

class LocaleGlyphs {
public:
    // Worked out once for the character type of the current locale (LC_CTYPE as set now).
    LocaleGlyphs();

    // The character a code is shown as: its screen glyph where the locale's encoding has that character
    // and it takes one cell, '?' where not. Codes 32 to 126 are always themselves.
    wchar_t character(std::uint8_t code) const { return m_characters[code]; }
    // Appends that character in the locale's encoding.
    void append(std::string& out, std::uint8_t code) const { m_bytes[code].append_to(out); }
    // Appends a code of a message's text: as append(), but a letter the locale cannot show is written
    // as the letters it is made from (ã as a, æ as ae), which reads better in words than a '?'.
    void append_text(std::string& out, std::uint8_t code) const { m_text_bytes[code].append_to(out); }

    // A character's bytes in the locale's encoding, held in place: the table is built on the stack of
    // whatever needs it, and a character of any encoding a locale has fits.
    struct Bytes {
        std::uint8_t size = 0;
        char bytes[7]{};
        void append_to(std::string& out) const { out.append(bytes, size); }
    };

private:
    std::array<wchar_t, 256> m_characters{};
    std::array<Bytes, 256> m_bytes{};
    std::array<Bytes, 256> m_text_bytes{};
};

// The name of a glyph in the VT100 line-drawing set as terminfo's acsc names them ('q' for the
// horizontal line, '0' for the full block), or nothing where the set has no such glyph. The double
// lines of the code page are drawn as the single ones, the nearest the set has.
std::optional<char> line_drawing_name(char32_t glyph);

// What the terminal sends for that name in its line-drawing set, as its acsc pairs tell; nothing when its
// set lacks it.
std::optional<std::string> line_drawing_character(std::string_view acsc, char name);

} // namespace zarviko
