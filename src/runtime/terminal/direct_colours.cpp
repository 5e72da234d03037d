#include "runtime/terminal/direct_colours.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "runtime/terminal/terminfo_params.hpp"

namespace zarviko {
namespace {

constexpr std::array<std::uint32_t, 16> cga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// A field of an SGR sequence as a number; nothing for an empty or non-numeric one.
std::optional<long> number_of(std::string_view field) {
    long n = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), n);
    if (field.empty() || error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return n;
}

} // namespace

std::uint32_t pc_rgb(int colour) { return cga_palette[static_cast<std::size_t>(colour & 15)]; }

bool selects_rgb(std::string_view sgr, std::uint32_t rgb) {
    if (sgr.size() < 4 || sgr.substr(0, 2) != "\x1b[" || sgr.back() != 'm') return false;
    std::vector<std::string_view> fields;
    std::string_view rest = sgr.substr(2, sgr.size() - 3);
    for (;;) {
        const auto split = rest.find_first_of(";:");
        fields.push_back(rest.substr(0, split));
        if (split == std::string_view::npos) break;
        rest.remove_prefix(split + 1);
    }
    // The colour is the sequence's last: 38 (or 48), 2, an optional colour space, red, green, blue.
    const std::size_t n = fields.size();
    for (const std::size_t components_at : {std::size_t{2}, std::size_t{3}}) {
        if (n < components_at + 3) continue;
        const std::size_t start = n - components_at - 3;
        const auto kind = number_of(fields[start]);
        if (!kind || (*kind != 38 && *kind != 48) || number_of(fields[start + 1]) != 2) continue;
        const auto red = number_of(fields[n - 3]);
        const auto green = number_of(fields[n - 2]);
        const auto blue = number_of(fields[n - 1]);
        if (red == static_cast<long>(rgb >> 16) && green == static_cast<long>((rgb >> 8) & 255) &&
            blue == static_cast<long>(rgb & 255))
            return true;
    }
    return false;
}

int direct_colour_value(std::string_view pattern, int colour) {
    const std::uint32_t rgb = pc_rgb(colour);
    // The colour itself, else one step of green away, else one of red: the palette part of every direct
    // entry ends at 0x100 or below, where red and green are 0.
    const std::uint32_t green_step = (rgb & 0x00FF00) == 0x00FF00 ? rgb - 0x000100 : rgb + 0x000100;
    const std::uint32_t red_step = (rgb & 0xFF0000) == 0xFF0000 ? rgb - 0x010000 : rgb + 0x010000;
    for (const std::uint32_t value : {rgb, green_step, red_step})
        if (selects_rgb(terminfo::expand(pattern, {static_cast<int>(value)}), value))
            return static_cast<int>(value);
    // A pattern that is no SGR of either form: the colour as the RGB capability promises it is taken.
    return static_cast<int>(rgb);
}

} // namespace zarviko
