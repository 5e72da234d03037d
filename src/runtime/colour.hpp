#pragma once
// The colour notation ("w+/b,n/w"): letter pairs, foreground/background, standard pair first.

#include "runtime/terminal/terminal.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarviko {

// The pairs of a colour setting, by position.
enum ColourSlot : int {
    colour_standard = 0,
    colour_enhanced = 1,
    colour_border = 2,
    colour_background = 3,
    colour_unselected = 4
};
inline constexpr int colour_slots = 5;

// One pair such as "w+/b" or "N/W"; nothing when it cannot be read.
std::optional<ColourPair> parse_colour_pair(std::string_view text);
// The pair in notation, upper case: "W+/B".
std::string colour_pair_text(ColourPair pair);

// Gives the current setting and, when a text is given, changes the pairs it names (an empty or
// missing part keeps its pair): naming one pair changes only the standard one.
std::string SETCOLOR(std::optional<std::string_view> setting = std::nullopt);
// A pair of the current setting.
ColourPair colour(ColourSlot slot);

void reset_colours(); // "W/N,N/W,N/N,N/N,N/W", for tests

} // namespace zarviko
