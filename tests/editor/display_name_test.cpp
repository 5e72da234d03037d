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
    };
    for (const auto& c : cases) EXPECT_EQ(display_name(c.typed), c.shown) << c.typed;
}

} // namespace
} // namespace zarviko
