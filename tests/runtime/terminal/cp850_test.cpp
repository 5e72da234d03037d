/*
 * Checks code page 850 against a reference table in both directions: code to glyph for display,
 * and character to code for typing. The two are not exact inverses, because control codes have
 * glyphs but typing never yields those codes. The last tests cover whole strings and the UTF-8
 * encoder for single characters.
 */
#include "runtime/terminal/cp850.hpp"

#include <gtest/gtest.h>

#include "vectors.hpp"

namespace zarviko {
namespace {

// The table is read on the first call and then shared by the tests.
const std::vector<test::GlyphVector>& glyph_vectors() {
    static const auto v = test::load_glyph_vectors(ZARVIKO_VECTORS_DIR "/cp850-glyphs.tsv");
    return v;
}

TEST(Cp850, EveryCodeShowsItsReferenceGlyph) {
    // A short table would otherwise pass unnoticed, since the loops check only the rows they find.
    ASSERT_EQ(glyph_vectors().size(), 256u);
    for (const auto& g : glyph_vectors())
        EXPECT_EQ(static_cast<std::uint32_t>(cp850_glyph(static_cast<std::uint8_t>(g.code))),
                  static_cast<std::uint32_t>(g.unicode))
            << "code " << g.code << " (" << g.name << ")";
}

TEST(Cp850, TypedCharactersGiveTheirCode) {
    for (const auto& g : glyph_vectors()) {
        if (g.code < 32 || g.code == 127) continue;
        const auto code = cp850_code(g.unicode);
        ASSERT_TRUE(code.has_value()) << "code " << g.code << " (" << g.name << ")";
        EXPECT_EQ(*code, g.code) << g.name;
    }
}

TEST(Cp850, ControlGlyphsAndForeignCharactersGiveNoCode) {
    // The glyphs shown for 0-31 and 127 are not typed as those codes; 0, 20 and 21 share theirs with
    // 32, 244 and 245, which is what typing them gives.
    for (const auto& g : glyph_vectors()) {
        if (g.code >= 32 && g.code != 127) continue;
        const auto code = cp850_code(g.unicode);
        // A code comes back only for a shared glyph, and must lead to the same glyph: 20 gives
        // 244, which shows the pilcrow again.
        if (code) {
            EXPECT_TRUE(*code >= 32 && *code != 127) << "code " << g.code << " gives " << int{*code};
            EXPECT_EQ(static_cast<std::uint32_t>(cp850_glyph(*code)), static_cast<std::uint32_t>(g.unicode));
        }
    }
    EXPECT_FALSE(cp850_code(U'\u263A')); // the glyph of 1
    EXPECT_FALSE(cp850_code(U'\u2302')); // the glyph of 127
    EXPECT_FALSE(cp850_code(U'\u20AC')); // euro sign: not in code page 850
    EXPECT_FALSE(cp850_code(U'\u0080')); // a C1 control
    EXPECT_FALSE(cp850_code(U'\u007F')); // DEL is not a typed character
    EXPECT_FALSE(cp850_code(U'\U0001F600'));
    EXPECT_EQ(cp850_code(U'\u00B6'), 244); // pilcrow, shown for 20 as well
}

TEST(Cp850, TextBecomesUtf8OfItsGlyphs) {
    EXPECT_EQ(cp850_to_utf8("Arquivo n\xC6o existente ou n\xC6o encontrado"),
              "Arquivo não existente ou não encontrado");
    EXPECT_EQ(cp850_to_utf8("Necessita nome do arquivo"), "Necessita nome do arquivo");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(cp850_to_utf8(std::string_view("\x00\x07\xB3\xDB", 4)), " •│█");
    for (const auto& g : glyph_vectors()) {
        const std::string one(1, static_cast<char>(g.code));
        // Code 255 is the no-break space, spelled out here rather than taken from the table.
        const std::string expected = g.code == 255 ? "\u00A0" : g.glyph;
        EXPECT_EQ(cp850_to_utf8(one), expected) << "code " << g.code;
    }
}

TEST(Cp850, Utf8OfEveryLength) {
    // One case for each length from one to four bytes. U+00E3 splits into 3 and 0x23, giving C3
    // A3.
    const struct {
        char32_t ch;
        const char* utf8;
    } cases[] = {{U'A', "A"},
                 {U'\u00E3', "\xC3\xA3"},
                 {U'\u2588', "\xE2\x96\x88"},
                 {U'\U0001F600', "\xF0\x9F\x98\x80"}};
    for (const auto& c : cases) {
        // The leading x shows that the bytes are appended and earlier text is kept.
        std::string out = "x";
        append_utf8(out, c.ch);
        EXPECT_EQ(out, std::string("x") + c.utf8) << static_cast<std::uint32_t>(c.ch);
    }
}

} // namespace
} // namespace zarviko
