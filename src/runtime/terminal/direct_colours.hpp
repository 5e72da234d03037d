#pragma once
// The PC's sixteen colours on a direct-colour terminal, whose setaf and setab take a colour's red, green
// and blue as one number, 0xRRGGBB.

#include <cstdint>
#include <string_view>

namespace zarviko {

// The colour as the PC's colour graphics adapter shows it, 0xRRGGBB (PC numbering: bit 0 blue, bit 1
// green, bit 2 red, bit 3 bright; brown is dark yellow, 0xAA5500).
std::uint32_t pc_rgb(int colour);

// The number to give a direct-colour setaf or setab (`pattern`) for the PC colour: its RGB value, or, where
// the pattern takes that number as a palette index (xterm-direct takes 0-7 so, xterm-direct256 0-255: the
// PC's black and blue among them), the nearest number it takes as RGB, one step of green away.
int direct_colour_value(std::string_view pattern, int colour);

// Whether the bytes select the colour by its red, green and blue: SGR 38 or 48 with 2 and the three
// components (ESC [ 38;2;r;g;b m, ESC [ 38:2::r:g:b m, ESC [ 38:2:r:g:b m).
bool selects_rgb(std::string_view sgr, std::uint32_t rgb);

} // namespace zarviko
