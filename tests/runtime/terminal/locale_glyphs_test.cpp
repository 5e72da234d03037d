#include "runtime/terminal/locale_glyphs.hpp"

#include "runtime/terminal/cp850.hpp"
#include "runtime/terminal/screen_writer.hpp"
#include "runtime/terminal/terminfo.hpp"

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

// An entry's line-drawing set as the terminal takes it from the entry copied into the tests' data.
std::optional<LineDrawingSet> line_set_of(const std::string& term) {
    terminfo::SearchPlaces places;
    places.terminfo = std::string(ZARVIKO_VECTORS_DIR) + "/terminfo";
    places.system_dirs.clear();
    const auto d = terminfo::Description::load(term, places);
    if (!d) return std::nullopt;
    const auto cap = [&](const char* name) { return std::string(d->string(name) ? d->string(name) : ""); };
    return LineDrawingSet{cap("acsc"), unpadded(cap("smacs")), unpadded(cap("rmacs"))};
}

// Under the C locale, where only ASCII shows: the lines through xterm's and vt100's sets (switched to and
// back), through cons25's as its bytes (its entry has no switch) and ansi's (switched); no control byte
// an acsc maps an arrow or the pound sign to; the full block a reverse-video blank where the set has
// none; '?' for the rest.
TEST(TerminalGlyphs, UnderTheCLocaleEachEntryDrawsWhatItsSetHas) {
    const CharacterTypeOf c_locale("C");
    ASSERT_TRUE(c_locale.taken());
    const LocaleGlyphs local;
    const auto set = [](std::string bytes) { return TerminalGlyph{std::move(bytes), false, true}; };
    const auto plain = [](std::string bytes) { return TerminalGlyph{std::move(bytes), false, false}; };
    const TerminalGlyph reversed{" ", true, false};
    const struct {
        const char* term;
        std::uint8_t code;
        TerminalGlyph glyph;
    } cases[] = {
        {"xterm", 0xC4, set("\x1b(0q\x1b(B")},
        {"xterm", 0xBA, set("\x1b(0x\x1b(B")},
        {"xterm", 0x9C, set("\x1b(0}\x1b(B")},
        {"xterm", 0xDB, reversed},
        {"xterm", 0x1A, plain("?")},
        {"xterm", 0x82, plain("?")},
        {"xterm", 'A', plain("A")},
        {"vt100", 0xC4, set("\x0eq\x0f")},
        {"vt100", 0xDB, reversed},
        {"vt100", 0xB1, set("\016a\017")},
        {"cons25", 0xC4, set("\xC4")},
        {"cons25", 0xC9, set("\xDA")},
        {"cons25", 0xDB, set("\xDB")},
        {"cons25", 0x18, plain("?")},
        {"cons25", 0x19, plain("?")},
        {"cons25", 0x9C, plain("?")},
        {"ansi", 0xC4, set("\x1b[11m\xC4\x1b[10m")},
        {"ansi", 0xDB, set("\x1b[11m\xDB\x1b[10m")},
        {"ansi", 0x1A, plain("?")},
        {"ansi", 0x1B, plain("?")},
        {"ansi", 0x18, plain("?")},
        {"ansi", 0x19, plain("?")},
        {"ansi", 0x9C, plain("?")},
        {"ansi", '?', plain("?")},
    };
    for (const auto& c : cases) {
        const auto line_set = line_set_of(c.term);
        ASSERT_TRUE(line_set) << c.term;
        const auto got = terminal_glyph(local, *line_set, true, c.code);
        EXPECT_EQ(got, c.glyph) << c.term << " code " << int(c.code) << ": " << got.bytes.size() << " bytes, "
                                << (got.reversed ? "reversed" : "not reversed");
    }
}

// What no entry describes: a terminal without reverse video has no block but '?'; a set with a switch one
// way only is not used (it would leave the terminal in the set); a set without any switch is.
TEST(TerminalGlyphs, TheBlockNeedsReverseVideoAndTheSetBothSwitchesOrNone) {
    const CharacterTypeOf c_locale("C");
    ASSERT_TRUE(c_locale.taken());
    const LocaleGlyphs local;
    const struct {
        LineDrawingSet set;
        bool can_reverse;
        std::uint8_t code;
        TerminalGlyph glyph;
    } cases[] = {
        {{"qq", "\x0e", "\x0f"}, false, 0xDB, {"?", false, false}},
        {{"qq", "\x0e", "\x0f"}, true, 0xDB, {" ", true, false}},
        {{"", "", ""}, true, 0xDB, {" ", true, false}},
        {{"", "", ""}, true, 0xC4, {"?", false, false}},
        {{"qq", "\x0e", ""}, true, 0xC4, {"?", false, false}},
        {{"qq", "", "\x0f"}, true, 0xC4, {"?", false, false}},
        {{"qq", "", ""}, true, 0xC4, {"q", false, true}},
        {{"q\x7f", "", ""}, true, 0xC4, {"?", false, false}},
        {{"q\x9b", "", ""}, true, 0xC4, {"?", false, false}},
        {{"q\xa0", "", ""}, true, 0xC4, {"\xa0", false, true}},
        {{"0#", "", ""}, false, 0xDB, {"#", false, true}},
    };
    for (const auto& c : cases) {
        const auto got = terminal_glyph(local, c.set, c.can_reverse, c.code);
        EXPECT_EQ(got, c.glyph) << "acsc of " << c.set.pairs.size() << " bytes, code " << int(c.code);
    }
}

// In a UTF-8 locale every glyph is the locale's: no set is used, the block is the block.
TEST(TerminalGlyphs, InAUtf8LocaleNoGlyphComesFromTheSet) {
    const CharacterTypeOf utf8("C.UTF-8");
    if (!utf8.taken()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    const LocaleGlyphs local;
    const auto xterm = line_set_of("xterm");
    ASSERT_TRUE(xterm);
    for (int code = 0; code < 256; ++code) {
        const auto got = terminal_glyph(local, *xterm, true, static_cast<std::uint8_t>(code));
        std::string own;
        local.append(own, static_cast<std::uint8_t>(code));
        EXPECT_EQ(got, (TerminalGlyph{own, false, false})) << "code " << code;
    }
}

} // namespace
} // namespace zarviko
