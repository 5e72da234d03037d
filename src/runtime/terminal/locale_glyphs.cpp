#include "runtime/terminal/locale_glyphs.hpp"

#include "runtime/terminal/cp850.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <langinfo.h>

namespace zarviko {
namespace {

struct LineGlyph {
    char32_t glyph;
    char name;
};

// The VT100 set as terminfo's acsc names its characters, the code page's double and mixed lines beside the
// single line of the same shape.
constexpr LineGlyph line_glyphs[] = {
    {U'\u2518', 'j'}, {U'\u255D', 'j'}, {U'\u2510', 'k'}, {U'\u2557', 'k'}, {U'\u250C', 'l'},
    {U'\u2554', 'l'}, {U'\u2514', 'm'}, {U'\u255A', 'm'}, {U'\u253C', 'n'}, {U'\u256C', 'n'},
    {U'\u2500', 'q'}, {U'\u2550', 'q'}, {U'\u251C', 't'}, {U'\u2560', 't'}, {U'\u2524', 'u'},
    {U'\u2563', 'u'}, {U'\u2534', 'v'}, {U'\u2569', 'v'}, {U'\u252C', 'w'}, {U'\u2566', 'w'},
    {U'\u2502', 'x'}, {U'\u2551', 'x'}, {U'\u2588', '0'}, {U'\u2592', 'a'}, {U'\u2591', 'h'},
    {U'\u25C6', '`'}, {U'\u00B0', 'f'}, {U'\u00B1', 'g'}, {U'\u00B7', '~'}, {U'\u00A3', '}'},
    {U'\u2192', '+'}, {U'\u2190', ','}, {U'\u2191', '-'}, {U'\u2193', '.'}, {U'\u2264', 'y'},
    {U'\u2265', 'z'}, {U'\u03C0', '{'}, {U'\u2260', '|'},
};

struct Spelling {
    char32_t letter;
    std::string_view ascii;
};

// The code page's letters with their marks taken off, for messages in a locale without them.
constexpr Spelling spellings[] = {
    {U'\u00C0', "A"},  {U'\u00C1', "A"},  {U'\u00C2', "A"},  {U'\u00C3', "A"}, {U'\u00C4', "A"},
    {U'\u00C5', "A"},  {U'\u00C6', "AE"}, {U'\u00C7', "C"},  {U'\u00C8', "E"}, {U'\u00C9', "E"},
    {U'\u00CA', "E"},  {U'\u00CB', "E"},  {U'\u00CC', "I"},  {U'\u00CD', "I"}, {U'\u00CE', "I"},
    {U'\u00CF', "I"},  {U'\u00D0', "D"},  {U'\u00D1', "N"},  {U'\u00D2', "O"}, {U'\u00D3', "O"},
    {U'\u00D4', "O"},  {U'\u00D5', "O"},  {U'\u00D6', "O"},  {U'\u00D8', "O"}, {U'\u00D9', "U"},
    {U'\u00DA', "U"},  {U'\u00DB', "U"},  {U'\u00DC', "U"},  {U'\u00DD', "Y"}, {U'\u00DE', "TH"},
    {U'\u00DF', "ss"}, {U'\u00E0', "a"},  {U'\u00E1', "a"},  {U'\u00E2', "a"}, {U'\u00E3', "a"},
    {U'\u00E4', "a"},  {U'\u00E5', "a"},  {U'\u00E6', "ae"}, {U'\u00E7', "c"}, {U'\u00E8', "e"},
    {U'\u00E9', "e"},  {U'\u00EA', "e"},  {U'\u00EB', "e"},  {U'\u00EC', "i"}, {U'\u00ED', "i"},
    {U'\u00EE', "i"},  {U'\u00EF', "i"},  {U'\u00F0', "d"},  {U'\u00F1', "n"}, {U'\u00F2', "o"},
    {U'\u00F3', "o"},  {U'\u00F4', "o"},  {U'\u00F5', "o"},  {U'\u00F6', "o"}, {U'\u00F8', "o"},
    {U'\u00F9', "u"},  {U'\u00FA', "u"},  {U'\u00FB', "u"},  {U'\u00FC', "u"}, {U'\u00FD', "y"},
    {U'\u00FE', "th"}, {U'\u00FF', "y"},  {U'\u0131', "i"},  {U'\u0192', "f"},
};

LocaleGlyphs::Bytes bytes_of(std::string_view s) {
    LocaleGlyphs::Bytes b;
    b.size = static_cast<std::uint8_t>(std::min(s.size(), sizeof b.bytes));
    std::memcpy(b.bytes, s.data(), b.size);
    return b;
}

// A character in UTF-8, as wcrtomb writes it in a UTF-8 locale; written here, the C library's character
// set conversions (and the module cache they map at their first use) are never loaded in one.
std::size_t utf8_bytes(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// The character in the locale's encoding, or -1 where the encoding lacks it.
std::size_t locale_bytes(wchar_t glyph, bool utf8, char* out) {
    if (utf8) return utf8_bytes(static_cast<char32_t>(glyph), out);
    std::mbstate_t state{};
    return std::wcrtomb(out, glyph, &state);
}

} // namespace

std::optional<char> line_drawing_name(char32_t glyph) {
    for (const auto& g : line_glyphs)
        if (g.glyph == glyph) return g.name;
    return std::nullopt;
}

std::optional<std::string> line_drawing_character(std::string_view acsc, char name) {
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        if (acsc[i] != name) continue;
        const auto byte = static_cast<unsigned char>(acsc[i + 1]);
        if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) return std::nullopt;
        return std::string(1, acsc[i + 1]);
    }
    return std::nullopt;
}

TerminalGlyph terminal_glyph(const LocaleGlyphs& local, const LineDrawingSet& set, bool can_reverse,
                             std::uint8_t code) {
    TerminalGlyph glyph;
    // The glyph's name in the line-drawing set where the locale cannot show it; '\0' where not.
    const char name = local.character(code) == L'?' && code != '?'
                          ? line_drawing_name(cp850_glyph(code)).value_or('\0')
                          : '\0';
    // Switched to the set and back around each glyph where the entry has the switch; as they are where it
    // has none (the set is then the terminal's own upper half, as on cons25). A switch one way only would
    // leave the terminal in the set.
    const bool switched = !set.on.empty() && !set.off.empty();
    const bool usable = !set.pairs.empty() && (switched || (set.on.empty() && set.off.empty()));
    const auto found = name != '\0' && usable ? line_drawing_character(set.pairs, name) : std::nullopt;
    if (found) {
        glyph.bytes = switched ? set.on + *found + set.off : *found;
        glyph.from_set = true;
    } else if (name == '0' && can_reverse) {
        glyph.bytes.assign(1, ' ');
        glyph.reversed = true;
    } else {
        local.append(glyph.bytes, code);
    }
    return glyph;
}

LocaleGlyphs::LocaleGlyphs() {
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (int code = 0; code < 256; ++code) {
        const auto index = static_cast<std::size_t>(code);
        const auto glyph = static_cast<wchar_t>(cp850_glyph(static_cast<std::uint8_t>(code)));
        if (code >= 32 && code <= 126) {
            // Printable ASCII is itself in every encoding a locale can have.
            m_characters[index] = glyph;
            const char ascii = static_cast<char>(code);
            m_bytes[index] = bytes_of(std::string_view(&ascii, 1));
            m_text_bytes[index] = m_bytes[index];
            continue;
        }
        char bytes[MB_LEN_MAX];
        // The encoding refuses a character it lacks; wcwidth tells one that would not fill one cell.
        const std::size_t n = locale_bytes(glyph, utf8, bytes);
        const bool fits = n != static_cast<std::size_t>(-1) && n <= sizeof(Bytes::bytes) &&
                          (glyph < 0x7F || ::wcwidth(glyph) == 1);
        m_characters[index] = fits ? glyph : L'?';
        m_bytes[index] = bytes_of(fits ? std::string_view(bytes, n) : std::string_view("?"));
        m_text_bytes[index] = m_bytes[index];
        if (!fits)
            for (const auto& s : spellings)
                if (static_cast<wchar_t>(s.letter) == glyph) m_text_bytes[index] = bytes_of(s.ascii);
    }
}

} // namespace zarviko
