#pragma once
// Numbers to and from decimal text with '.' for the point whatever the process locale, through the C
// library's own conversions (exact and correctly rounded, as printf and strtod are).

#include <optional>
#include <string>
#include <string_view>

namespace zarviko {

// The number that plain decimal digits with at most one point spell ("12", "0.5", "3."; no sign, no
// blanks, no exponent); nothing when it lies beyond the range of a double.
std::optional<double> parse_plain_decimal(std::string_view digits);
// The number with exactly `decimals` places (0 to 1100), rounded to nearest, ties to even.
std::string format_fixed(double n, int decimals);

} // namespace zarviko
