#include "runtime/terminal/locale_glyphs.hpp"

#include "runtime/terminal/cp850.hpp"

#include <climits>
#include <cwchar>

namespace zarviko {

LocaleGlyphs::LocaleGlyphs() {
    for (int code = 0; code < 256; ++code) {
        const auto index = static_cast<std::size_t>(code);
        const auto glyph = static_cast<wchar_t>(cp850_glyph(static_cast<std::uint8_t>(code)));
        if (code >= 32 && code <= 126) {
            // Printable ASCII is itself in every encoding a locale can have.
            m_characters[index] = glyph;
            m_bytes[index] = std::string(1, static_cast<char>(code));
            continue;
        }
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        // wcrtomb refuses a character the encoding lacks; wcwidth tells one that would not fill one cell.
        const std::size_t n = std::wcrtomb(bytes, glyph, &state);
        const bool fits = n != static_cast<std::size_t>(-1) && (glyph < 0x7F || ::wcwidth(glyph) == 1);
        m_characters[index] = fits ? glyph : L'?';
        m_bytes[index] = fits ? std::string(bytes, n) : std::string("?");
    }
}

} // namespace zarviko
