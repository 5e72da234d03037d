// The program's code layout holds: every input-section pattern of the linker scripts added to its link
// places something, read from the link's own map. A pattern that places nothing (a function renamed, a
// file moved, a library linked another way) would leave the code it names mixed in with the rest, with
// every other test still passing.

#include "link_map.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarviko::layout {
namespace {

// Used by the test of the program's own link, which some builds skip.
[[maybe_unused]] std::string read_file(const std::string& path) {
    // A missing file has to throw here. Returned as empty text, a link map would lack the heading
    // the last test looks for, and that test would skip instead of failing.
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Four patterns in two SECTIONS blocks, among things a reader could take for patterns: parentheses
// in a comment and in ALIGN(0x10000), and INSERT lines. The raw string ends at the first
// parenthesis followed directly by a quote, so the script must not contain that pair.
constexpr const char* script = R"(/* A comment with (parentheses) in it. */
SECTIONS
{
  .text.cold ALIGN(0x10000) :
  {
    *libcold.a:*(.text._ZN4cold*   .text._ZNK4cold*)
    *libonly_static.a:member.o(.text .text._*)
    *main.o(.text.unlikely.*)
  }
}
INSERT AFTER .text;
SECTIONS
{
  .rodata.hot : { *(.rodata .rodata.*) }
}
INSERT AFTER .gcc_except_table;
)";

// The three spaces between the first pattern's two section names come out as one, since the text
// must match the map's own line for the pattern.
TEST(LinkMapTest, ScriptPatternsAreReadAsTheMapWritesThem) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {".text.cold", "*libcold.a:*(.text._ZN4cold* .text._ZNK4cold*)"},
        {".text.cold", "*libonly_static.a:member.o(.text .text._*)"},
        {".text.cold", "*main.o(.text.unlikely.*)"},
        {".rodata.hot", "*(.rodata .rodata.*)"},
    };
    // Reduced to pairs so that one comparison covers the output section, the text, the order and
    // the number of patterns.
    std::vector<std::pair<std::string, std::string>> read;
    for (const auto& p : script_patterns(script)) read.emplace_back(p.output_section, p.text);
    EXPECT_EQ(read, expected);
}

// A map in GNU ld's form: the files read, then each output section with its patterns, each followed by the
// input sections placed through it (the name and its address on one line, or the address on the next).
std::string map_with(const std::string& cold_section, const std::string& loaded_extra = "") {
    // Both arguments are spliced in as whole lines, so each must be empty or end with a newline. A
    // cold function of libcold.a already sits under the general .text pattern, which must not
    // count as a placement through the .text.cold one. The .rodata.hot pattern always gets 0x40
    // bytes, so no case below expects it in the result.
    return "Archive member included to satisfy reference by file (symbol)\n\n"
           "Linker script and memory map\n\n"
           "LOAD obj/main.o\n"
           "LOAD lib/libcold.a\n" +
           loaded_extra +
           "\n.text           0x0000000000010000     0x2000\n"
           " *(.text .text.*)\n"
           " .text._ZN4cold3runEv\n"
           "                0x0000000000010000      0x100 lib/libcold.a(run.o)\n"
           "\n.text.cold\n"
           "                0x0000000000020000      0x300\n" +
           cold_section +
           "\n.rodata.hot     0x0000000000030000       0x40\n"
           " *(.rodata .rodata.*)\n"
           " .rodata        0x0000000000030000       0x40 obj/main.o\n"
           "OUTPUT(prog elf64-x86-64)\n";
}

TEST(LinkMapTest, APatternLaysOutNothingWhenNoSectionOfSomeSizeWasPlacedThroughIt) {
    // The addresses add up: 0x200 bytes at 0x20000, 0x10 of fill at 0x20200, then 0xf0 at 0x20210,
    // which ends at 0x20300 as the section's size of 0x300 says. The cold::stop() line names a
    // symbol and carries no size.
    const std::string all_placed = " *libcold.a:*(.text._ZN4cold* .text._ZNK4cold*)\n"
                                   " .text._ZN4cold4stopEv\n"
                                   "                0x0000000000020000      0x200 lib/libcold.a(stop.o)\n"
                                   "                0x0000000000020000                cold::stop()\n"
                                   " *libonly_static.a:member.o(.text .text._*)\n"
                                   " *main.o(.text.unlikely.*)\n"
                                   " *fill*         0x0000000000020200       0x10 \n"
                                   " .text.unlikely.f 0x0000000000020210      0xf0 obj/main.o\n";
    struct Case {
        const char* what;
        std::string map;
        std::vector<std::string> nothing;
    };
    // A pattern whose library has no LOAD line is excused, so the first case expects nothing
    // although libonly_static.a placed nothing; adding its LOAD line in the second gets it
    // reported. Sections of size 0x0 and fill do not count as placed. The excuse does not reach
    // the last case: there the pattern lines themselves are absent, and all three are reported
    // with the other message.
    const std::vector<Case> cases = {
        {"each placed something; the static-only library is not in this link", map_with(all_placed), {}},
        {"the static-only library is linked, and nothing of it placed",
         map_with(all_placed, "LOAD /usr/lib/libonly_static.a\n"),
         {".text.cold: *libonly_static.a:member.o(.text .text._*) (nothing placed)"}},
        {"a function renamed: its old name's pattern is followed by the next pattern only",
         map_with(" *libcold.a:*(.text._ZN4cold* .text._ZNK4cold*)\n"
                  " *libonly_static.a:member.o(.text .text._*)\n"
                  " *main.o(.text.unlikely.*)\n"
                  " .text.unlikely.f\n"
                  "                0x0000000000020210      0xf0 obj/main.o\n"),
         {".text.cold: *libcold.a:*(.text._ZN4cold* .text._ZNK4cold*) (nothing placed)"}},
        {"only empty sections and fill placed",
         map_with(" *libcold.a:*(.text._ZN4cold* .text._ZNK4cold*)\n"
                  " .text          0x0000000000020000        0x0 lib/libcold.a(run.o)\n"
                  " *fill*         0x0000000000020000       0x10 \n"
                  " *libonly_static.a:member.o(.text .text._*)\n"
                  " *main.o(.text.unlikely.*)\n"
                  " .text.unlikely.f 0x0000000000020210      0xf0 obj/main.o\n"),
         {".text.cold: *libcold.a:*(.text._ZN4cold* .text._ZNK4cold*) (nothing placed)"}},
        {"the output section listed without the script's patterns",
         map_with(""),
         {".text.cold: *libcold.a:*(.text._ZN4cold* .text._ZNK4cold*) (not in the map: the script was not "
          "part of the link)",
          ".text.cold: *libonly_static.a:member.o(.text .text._*) (not in the map: the script was not part "
          "of "
          "the link)",
          ".text.cold: *main.o(.text.unlikely.*) (not in the map: the script was not part of the link)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(patterns_laying_out_nothing(script, c.map), c.nothing) << c.what;
}

TEST(LinkMapTest, AMapOfAnotherLinkerIsRefused) {
    // This text has a column header and none of the headings that map_with writes.
    EXPECT_THROW(pattern_uses(script, "VMA LMA Size Align Out In Symbol\n"), std::runtime_error);
}

// The program's own link, as this build made it.
TEST(CodeLayoutTest, EveryPatternOfTheProgramsLinkerScriptsPlacesCode) {
#if !defined(ZARVIKO_LINK_MAP)
    GTEST_SKIP() << "the program is linked without its code layout (ZARVIKO_CODE_LAYOUT off, or a linker "
                    "that takes no script added to its own)";
#elif defined(ZARVIKO_LAYOUT_UNDER_LTO)
    // Tested ahead of ZARVIKO_LAYOUT_CHECKED, so a link-time optimised build reports this reason
    // whether or not that macro is defined.
    GTEST_SKIP() << "link-time optimisation makes the code anew at the link, in sections the layout's patterns "
                    "do not name (the configure step said so)";
#elif !defined(ZARVIKO_LAYOUT_CHECKED)
    GTEST_SKIP() << "only GCC's optimising builds split cold parts off into the .text.unlikely sections the "
                    "layout places; this build is another";
#else
    const std::string map = read_file(ZARVIKO_LINK_MAP);
    // Skips before any parsing, because pattern_uses throws on a map of another linker, as the
    // test above expects.
    if (map.find("Linker script and memory map") == std::string::npos)
        GTEST_SKIP() << "the program was linked by a linker whose map is not GNU ld's";
    // The macro must expand to at least one path, separated by commas: a range-for cannot deduce a
    // type from empty braces.
    for (const std::string script : {ZARVIKO_LAYOUT_SCRIPTS}) {
        const std::string text = read_file(script);
        // A script read as having no patterns would have none to report, and the next check would
        // pass without testing anything.
        ASSERT_FALSE(script_patterns(text).empty()) << script;
        // Comparing with an empty vector, not calling empty(), makes a failure print the patterns
        // that placed nothing.
        EXPECT_EQ(patterns_laying_out_nothing(text, map), std::vector<std::string>{}) << script;
    }
#endif
}

} // namespace
} // namespace zarviko::layout
