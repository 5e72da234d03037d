#pragma once
// What a GNU ld link map tells about a linker script added to the link: for each input-section pattern of
// the script's output sections, how many input sections of some size the link placed through it. A
// pattern through which nothing was placed lays nothing out: a renamed function, a moved file, a library
// built another way.

#include <string>
#include <string_view>
#include <vector>

namespace zarviko::layout {

// One input-section pattern of a script, as the linker writes it back in its map
// ("*libzarviko_get.a:*(.text._ZN7zarviko* .text._ZNK7zarviko*)").
struct ScriptPattern {
    std::string output_section; // ".text.entry_fields"
    std::string text;
};

// The patterns of every output section the script's SECTIONS commands describe, in order; comments and
// the spacing inside a pattern are as the map writes them (one space between section names).
std::vector<ScriptPattern> script_patterns(std::string_view script);

struct PatternUse {
    ScriptPattern pattern;
    bool in_map = false;     // the map lists the pattern under its output section: the script was used
    bool applies = true;     // the archive it names is among the link's files (a pattern for a library
                             // linked in only in some builds applies only there)
    int placed_sections = 0; // input sections of non-zero size placed through it
};

// How each of the script's patterns was used in the link the map describes. Throws std::runtime_error
// when the text is not a GNU ld map (no "Linker script and memory map").
std::vector<PatternUse> pattern_uses(std::string_view script, std::string_view map);

// The patterns that lay nothing out, each as "OUTPUT-SECTION: PATTERN (why)": never listed in the map,
// or listed and applying with nothing placed.
std::vector<std::string> patterns_laying_out_nothing(std::string_view script, std::string_view map);

} // namespace zarviko::layout
