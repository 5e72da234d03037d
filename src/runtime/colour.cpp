/*
 * Keeps one program-wide setting of five colour pairs and converts it to and from text. SETCOLOR
 * splits its text at commas and hands each part to parse_colour_pair, which reads both sides of
 * the slash with parse_side; colour_pair_text builds the text SETCOLOR returns. Colours are bit
 * sets: blue 1, green 2, red 4, bright 8.
 */
#include "runtime/colour.hpp"

#include "runtime/text_ops.hpp"

#include <array>

namespace zarviko {

namespace {

using Setting = std::array<ColourPair, colour_slots>;

constexpr Setting default_setting = {ColourPair{7, 0}, ColourPair{0, 7}, ColourPair{0, 0}, ColourPair{0, 0},
                                     ColourPair{0, 7}};

Setting& current() {
    static Setting s = default_setting;
    return s;
}

// One side of a pair: letters b, g, r combined, w for all three, n for none; + bright, * blink.
std::optional<std::uint8_t> parse_side(std::string_view side, bool& bright, bool& blink) {
    int value = 0;
    // Tells black from nothing: n adds no bits but still counts as a colour, whereas a side
    // holding only blanks, + or * is refused.
    bool any = false;
    for (char c : side) {
        switch (c) {
        case 'b':
        case 'B':
            value |= 1;
            any = true;
            break;
        case 'g':
        case 'G':
            value |= 2;
            any = true;
            break;
        case 'r':
        case 'R':
            value |= 4;
            any = true;
            break;
        case 'w':
        case 'W':
            value |= 7;
            any = true;
            break;
        case 'n':
        case 'N':
            any = true;
            break;
        case '+':
            bright = true;
            break;
        case '*':
            blink = true;
            break;
        case ' ':
            break;
        default:
            return std::nullopt;
        }
    }
    if (!any) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

} // namespace

std::optional<ColourPair> parse_colour_pair(std::string_view text) {
    // Without a slash the whole text is the foreground and the background stays black.
    const auto slash = text.find('/');
    bool bright = false, blink = false, ignored = false;
    const auto fg = parse_side(text.substr(0, slash), bright, blink);
    if (!fg) return std::nullopt;
    std::uint8_t bg = 0;
    if (slash != std::string_view::npos) {
        bool bg_bright = false;
        const auto b = parse_side(text.substr(slash + 1), bg_bright, ignored);
        if (!b) return std::nullopt;
        bg = *b;
        if (bg_bright) bg |= 8;
    }
    if (blink) bg |= 8; // blinking shows as a bright background, as on a PC with blink turned off
    return ColourPair{static_cast<std::uint8_t>(*fg | (bright ? 8 : 0)), bg};
}

std::string colour_pair_text(ColourPair pair) {
    // Indexed by the three colour bits, so 3 is BG and 6 is GR; the mask keeps the bright bit out
    // of the index.
    static constexpr const char* names[] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};
    std::string out = names[pair.foreground & 7];
    if (pair.foreground & 8) out += '+';
    out += '/';
    out += names[pair.background & 7];
    if (pair.background & 8) out += '*';
    return out;
}

std::string SETCOLOR(std::optional<std::string_view> setting) {
    // The old setting is written out before anything changes, so the caller gets the previous one.
    std::string old;
    for (int i = 0; i < colour_slots; ++i) {
        if (i) old += ',';
        old += colour_pair_text(current()[static_cast<std::size_t>(i)]);
    }
    if (setting) {
        std::string_view rest = *setting;
        for (int slot = 0; slot < colour_slots; ++slot) {
            const auto comma = rest.find(',');
            const std::string part = ALLTRIM(rest.substr(0, comma));
            // A part that cannot be read is skipped like an empty one, and later parts still
            // apply: w+/b,,r sets slot 0 to 15 on 1, keeps slot 1 and sets slot 2 to 4 on 0.
            if (!part.empty())
                if (auto pair = parse_colour_pair(part)) current()[static_cast<std::size_t>(slot)] = *pair;
            // After the last part the remaining slots keep their pairs; parts beyond the fifth are
            // never looked at.
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return old;
}

ColourPair colour(ColourSlot slot) { return current()[static_cast<std::size_t>(slot)]; }

void reset_colours() { current() = default_setting; }

} // namespace zarviko
