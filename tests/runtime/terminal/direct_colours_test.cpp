// The PC's colours on direct-colour entries: each goes out as the SGR of its own red, green and blue, on
// the entries copied here and on every *-direct entry of the installed database.
#include "runtime/terminal/direct_colours.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "runtime/terminal/terminfo.hpp"
#include "runtime/terminal/terminfo_params.hpp"

namespace zarviko {
namespace {

const std::string data_dir = std::string(ZARVIKO_VECTORS_DIR) + "/terminfo";

std::optional<terminfo::Description> entry_in(const std::string& term, const std::string& dir) {
    terminfo::SearchPlaces p;
    p.terminfo = dir;
    p.system_dirs.clear();
    return terminfo::Description::load(term, p);
}

// The colour an SGR sequence selects by its red, green and blue, 0xRRGGBB, read as ITU T.416 writes it
// (38 or 48, 2, an optional colour space, the three components; ';' or ':' between them); nothing for any
// other sequence (a palette index among them). libvterm reads no colour-space field, and xterm-direct
// writes one: ESC [ 38:2::r:g:b m.
std::optional<std::uint32_t> selected_rgb(const std::string& sgr) {
    static const std::regex form("\x1b\\[[34]8[:;]2[:;](?:[0-9]*:)?([0-9]+)[:;]([0-9]+)[:;]([0-9]+)m");
    std::smatch m;
    if (!std::regex_match(sgr, m, form)) return std::nullopt;
    std::uint32_t rgb = 0;
    for (int i = 1; i <= 3; ++i) {
        const int component = std::stoi(m[i].str());
        if (component > 255) return std::nullopt;
        rgb = rgb << 8 | static_cast<std::uint32_t>(component);
    }
    return rgb;
}

// Red, green and blue each within one step of the wanted colour's.
bool near(std::uint32_t got, std::uint32_t want) {
    for (const int shift : {0, 8, 16}) {
        const int a = static_cast<int>((got >> shift) & 255), b = static_cast<int>((want >> shift) & 255);
        if (a - b > 1 || b - a > 1) return false;
    }
    return true;
}

TEST(DirectColours, TheSixteenAreTheColourGraphicsAdaptersPalette) {
    const std::uint32_t cga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(pc_rgb(c), cga[c]) << c;
}

// The bytes on two entries: xterm-direct takes 0-7 as palette colours (black among them), xterm-direct256
// takes 0-255 so (blue, 0x0000AA, among them); the value given is then one step of green away.
TEST(DirectColours, EachColourGoesOutAsItsRgbOnEntriesWithAPalettePart) {
    const struct {
        const char* term;
        const char* name; // setaf or setab
        int colour;
        const char* bytes;
    } cases[] = {
        {"xterm-direct", "setaf", 0, "\x1b[38:2::0:1:0m"},
        {"xterm-direct", "setaf", 1, "\x1b[38:2::0:0:170m"},
        {"xterm-direct", "setaf", 6, "\x1b[38:2::170:85:0m"},
        {"xterm-direct", "setaf", 15, "\x1b[38:2::255:255:255m"},
        {"xterm-direct", "setab", 0, "\x1b[48:2::0:1:0m"},
        {"xterm-direct", "setab", 9, "\x1b[48:2::85:85:255m"},
        {"xterm-direct256", "setaf", 1, "\x1b[38:2::0:1:170m"},
        {"xterm-direct256", "setaf", 7, "\x1b[38:2::170:170:170m"},
        {"xterm-direct256", "setab", 0, "\x1b[48:2::0:1:0m"},
        {"xterm-direct256", "setab", 4, "\x1b[48:2::170:0:0m"},
    };
    for (const auto& c : cases) {
        const auto d = entry_in(c.term, data_dir);
        ASSERT_TRUE(d) << c.term;
        const char* pattern = d->string(c.name);
        ASSERT_NE(pattern, nullptr) << c.term << " " << c.name;
        EXPECT_EQ(terminfo::expand(pattern, {direct_colour_value(pattern, c.colour)}), c.bytes)
            << c.term << " " << c.name << " " << c.colour;
    }
}

TEST(DirectColours, OnlyTheRgbFormOfTheColourSelectsIt) {
    const struct {
        const char* bytes;
        std::uint32_t rgb;
        bool selects;
    } cases[] = {
        {"\x1b[38;2;170;85;0m", 0xAA5500, true},
        {"\x1b[48:2::0:0:170m", 0x0000AA, true},
        {"\x1b[38:2:1:2:3m", 0x010203, true},
        {"\x1b[38;5;170m", 0x0000AA, false},
        {"\x1b[30m", 0x000000, false},
        {"\x1b[94m", 0x5555FF, false},
        {"\x1b[38;2;170;85;1m", 0xAA5500, false},
        {"\x1b[39;2;170;85;0m", 0xAA5500, false},
        {"\x1b[38;2;170;85;0", 0xAA5500, false},
        {"", 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(selects_rgb(c.bytes, c.rgb), c.selects) << c.bytes + 1;
}

// Every *-direct entry of the installed database, read by the program's reader and expanded by its own
// parameter language: each colour, as foreground and as background, selects its RGB (within a step).
TEST(DirectColours, EveryDirectEntryOfTheDatabaseShowsEachColourAsItsRgb) {
    std::set<std::string> names;
    for (const char* dir : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
        std::error_code error;
        for (const auto& sub : std::filesystem::directory_iterator(dir, error))
            for (const auto& f : std::filesystem::directory_iterator(sub.path(), error)) {
                // xterm-direct2, xterm-direct16, xterm-direct256 too; not the building blocks (xterm+direct).
                const std::string name = f.path().filename().string();
                if (name.find("-direct") != std::string::npos && name.find('+') == std::string::npos)
                    names.insert(name);
            }
    }
    if (names.empty()) GTEST_SKIP() << "no *-direct entry installed (ncurses-term brings them)";
    for (const auto& term : names) {
        terminfo::SearchPlaces p;
        const auto d = terminfo::Description::load(term, p);
        ASSERT_TRUE(d) << term;
        for (const bool foreground : {true, false}) {
            const char* pattern = d->string(foreground ? "setaf" : "setab");
            ASSERT_NE(pattern, nullptr) << term;
            for (int c = 0; c < 16; ++c) {
                const auto bytes = terminfo::expand(pattern, {direct_colour_value(pattern, c)});
                const auto shown = selected_rgb(bytes);
                ASSERT_TRUE(shown) << term << " colour " << c << ": " << bytes.substr(1)
                                   << " is no RGB colour";
                EXPECT_EQ(bytes[2], foreground ? '3' : '4') << term << " " << bytes.substr(1);
                EXPECT_TRUE(near(*shown, pc_rgb(c)))
                    << term << " colour " << c << " shown as " << std::hex << *shown;
            }
        }
    }
}

} // namespace
} // namespace zarviko
