#include "editor/display_name.hpp"

#include <gtest/gtest.h>

namespace zarviko {
namespace {

TEST(DisplayName, ShowsTheTypedNameInCodePage850) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"disk.img", "disk.img"},
        {"Relat\xC3\xB3rio.bin", "Relat\xA2rio.bin"}, // ó is 162
        {"a\xC3\xA3o \xC3\x87", "a\xC6o \x80"},       // ã 198, Ç 128
        {"\xE2\x94\x82", "\xB3"},                     // a box line the code page has
        {"\xE2\x82\xAC.bin", "?.bin"},                // the euro sign it has not
        {"\xF0\x9F\x98\x80x", "?x"},                  // nor an emoji
        {"bad\xFF\xC3", "bad??"},                     // bytes that are no UTF-8
        {"\xC0\xAF", "??"},                           // an overlong form
        {"esc\x1B[2Jbel\x07", "esc?[2Jbel?"},         // control characters never reach the screen
        {"a\xE2\x80\xAE!", "a?!"},                    // nor a right-to-left override
    };
    for (const auto& c : cases) EXPECT_EQ(display_name(c.typed), c.shown) << c.typed;
}

TEST(PrintableName, NoControlCharacterReachesTheTerminalRaw) {
    const struct {
        std::string typed;
        bool utf8;
        std::string printed;
    } cases[] = {
        {"disk.img", true, "disk.img"},
        {"Relat\xC3\xB3rio.bin", true, "Relat\xC3\xB3rio.bin"},
        {"a\x1B]0;owned\x07"
         "b",
         true, "a\\x1B]0;owned\\x07b"},
        {"line\nfeed\ttab\x7F", true, "line\\x0Afeed\\x09tab\\x7F"},
        {"c1 \xC2\x9B"
         "31m",
         true, "c1 \\xC2\\x9B31m"},               // U+009B, the one-character CSI
        {"bad \xFF\xC3", true, "bad \\xFF\\xC3"}, // no UTF-8
        // U+202E (right-to-left override) and U+2066 (left-to-right isolate) would reorder the line.
        {"evil\xE2\x80\xAEtxt.exe", true, "evil\\xE2\\x80\\xAEtxt.exe"},
        {"x\xE2\x81\xA6y\xE2\x80\x8F", true, "x\\xE2\\x81\\xA6y\\xE2\\x80\\x8F"},
        {"latin \xE9", false, "latin \xE9"},
        {"c1 \x9B"
         "31m",
         false, "c1 \\x9B31m"},
        {"a\x1B"
         "b",
         false, "a\\x1Bb"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable_name(c.typed, c.utf8), c.printed) << c.printed;
}

} // namespace
} // namespace zarviko
