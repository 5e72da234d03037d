#include "runtime/terminal/locale_glyphs.hpp"

#include "runtime/terminal/cp850.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cwchar>
#include <string>

namespace zarviko {
namespace {

// The character type of a locale for the length of a test, and back to what it was.
class CharacterTypeOf {
public:
    explicit CharacterTypeOf(const char* name) : m_before(std::setlocale(LC_CTYPE, nullptr)) {
        m_taken = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CharacterTypeOf() { std::setlocale(LC_CTYPE, m_before.c_str()); }
    bool taken() const { return m_taken; }

private:
    std::string m_before;
    bool m_taken = false;
};

// In a UTF-8 locale the table writes each glyph itself; the C library's own conversion is the reference.
TEST(LocaleGlyphs, InAUtf8LocaleEveryCodeIsItsGlyphAsTheCLibraryEncodesIt) {
    const CharacterTypeOf utf8("C.UTF-8");
    if (!utf8.taken()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    const LocaleGlyphs glyphs;
    for (int code = 0; code < 256; ++code) {
        const auto glyph = static_cast<wchar_t>(cp850_glyph(static_cast<std::uint8_t>(code)));
        char expected[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t n = std::wcrtomb(expected, glyph, &state);
        ASSERT_NE(n, static_cast<std::size_t>(-1)) << "code " << code;
        std::string shown;
        glyphs.append(shown, static_cast<std::uint8_t>(code));
        EXPECT_EQ(shown, std::string(expected, n)) << "code " << code;
        EXPECT_EQ(glyphs.character(static_cast<std::uint8_t>(code)), glyph) << "code " << code;
    }
}

} // namespace
} // namespace zarviko
