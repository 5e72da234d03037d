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
// set lacks it, or maps it to a control byte (C0, DEL or C1: an arrow mapped to ^P moves nothing into a
// cell, and 0x9B or 0x9C start or end a control sequence on a terminal that takes 8-bit controls).
std::optional<std::string> line_drawing_character(std::string_view acsc, char name);

// A terminal's line-drawing set as its entry describes it: the acsc pairs, and the sequences that switch
// to the set and back (smacs, rmacs; both empty where the entry has none, and the mapped bytes are then
// sent as they are, as curses sends them).
struct LineDrawingSet {
    std::string pairs; // acsc; empty: no set
    std::string on, off;
};

// What a code is drawn as on a terminal: bytes to send, or a blank in reverse video.
struct TerminalGlyph {
    std::string bytes;
    bool reversed = false; // a blank drawn with the pen's reverse video: a full block in its colours
    bool from_set = false; // the bytes are the line-drawing set's
    friend bool operator==(const TerminalGlyph&, const TerminalGlyph&) = default;
};

// The code's glyph on the terminal: the locale's character where the locale has it; else the line-drawing
// set's; else, for the full block, a reverse-video blank where the terminal has reverse video (a block in
// the cell's colours); '?' only for a glyph nothing can show.
TerminalGlyph terminal_glyph(const LocaleGlyphs& local, const LineDrawingSet& set, bool can_reverse,
                             std::uint8_t code);

} // namespace zarviko
