#pragma once
// Numbers to hexadecimal and binary text and back, as the browse grid and the byte edit use them.

#include "runtime/value.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zarviko {

namespace conversion_detail {
// The hexadecimal digits, each at its worth.
inline constexpr std::string_view hex_digit_chars = "0123456789ABCDEF";
// DEC2HEX of anything but a whole number from 0 to 255.
std::string dec2hex_otherwise(const Value& n);
} // namespace conversion_detail

// The shortest upper-case hexadecimal form of the whole part of a number ("FF" for 255.9); "0" for 0 and
// for anything that is not a finite number. A negative number gives "-" and the digits of its magnitude.
// A byte, which the grid shows hundreds of times a screen, is made inline, its length known where it is
// made, so that the text is written in place.
[[gnu::always_inline]] inline std::string DEC2HEX(const Value& n) {
    if (n.is_integer() && static_cast<std::uint64_t>(n.integer()) < 256) {
        const auto byte = static_cast<unsigned>(n.integer());
        if (byte < 16) return std::string(1, conversion_detail::hex_digit_chars[byte]);
        const char digits[2] = {conversion_detail::hex_digit_chars[byte >> 4],
                                conversion_detail::hex_digit_chars[byte & 0xF]};
        return std::string(digits, 2);
    }
    return conversion_detail::dec2hex_otherwise(n);
}

// The value of a hexadecimal text: leading blanks, tabs, CR and LF and trailing blanks are trimmed, "a"-"f"
// count as "A"-"F", and every other character counts as the digit -1 in its place. A total below 1 is 0;
// so is anything that is not a text.
double HEX2DEC(const Value& c);

// The base-2 text of a number, "-" in front of a negative one; the empty text for anything that is not a
// finite number. The last digit is 1 exactly when the number halved has a fraction.
std::string DEC2BIN(const Value& n);

// The value of a base-2 text as a whole number: "0"-"9" count with their own value in their place, every
// other character as 0; any "-" in the text makes it negative. 0 for anything that is not a text.
double BIN2DEC(const Value& c);

} // namespace zarviko
