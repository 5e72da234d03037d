#include "convert/base_conversion.hpp"

#include "runtime/text_ops.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace zarviko {

namespace {

using conversion_detail::hex_digit_chars;

// The one hexadecimal digit for 0 to 15.
char DECIVERT(int d) {
    assert(d >= 0 && d <= 15);
    if (d == 0) return '0';
    return "123456789ABCDEF"[d - 1];
}

// The digits of a whole, finite number of at least 1, most significant first. Halving by 16 and taking the
// remainder are both exact on doubles, so every whole double gets its true digits, 2^53 and beyond.
std::string hex_digits(double n) {
    std::string reversed;
    while (n >= 16) {
        const double quotient = std::trunc(n / 16);
        reversed += DECIVERT(static_cast<int>(n - 16 * quotient));
        n = quotient;
    }
    reversed += DECIVERT(static_cast<int>(n));
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

// The digits of a whole number of at least 1, exactly, most significant first, after `sign` when given.
// Written from the last digit back into room for the most a number has, then made a text at once (a row's
// offset asks for one at every row).
std::string hex_digits(std::uint64_t n, char sign = 0) {
    char room[1 + 16];
    char* first = std::end(room);
    for (; n != 0; n >>= 4) *--first = hex_digit_chars[n & 0xF];
    if (sign != 0) *--first = sign;
    return std::string(first, std::end(room));
}

// A character's worth in a hexadecimal text once it is upper case: its place in the table, -1 when absent.
int hex_value(char ch) {
    const auto at = hex_digit_chars.find(ch);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// 2 to the power `place`; infinite past the largest power a double holds.
double power_of_two(std::size_t place) {
    if (place > 1023) return std::numeric_limits<double>::infinity();
    return std::bit_cast<double>(static_cast<std::uint64_t>(place + 1023) << 52); // the exponent's field
}

// A character's worth in a binary text: what it reads as on its own, so "0"-"9" are themselves.
int decimal_value(char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : 0; }

} // namespace

std::string conversion_detail::dec2hex_otherwise(const Value& n) {
    if (n.is_integer()) {
        const std::int64_t whole = n.integer();
        // The magnitude of -2^63 is no int64: it is taken in unsigned arithmetic.
        if (whole < 0) return hex_digits(0 - static_cast<std::uint64_t>(whole), '-');
        if (whole == 0) return "0";
        return hex_digits(static_cast<std::uint64_t>(whole));
    }
    if (!n.is_number()) return "0";
    const double whole = std::trunc(n.number());
    // An infinite value would never fall below 16 and NaN has no digits: neither is a number to show.
    if (!std::isfinite(whole) || whole == 0) return "0";
    if (whole < 0) return std::string("-").append(hex_digits(-whole));
    return hex_digits(whole);
}

double HEX2DEC(const Value& c) {
    if (!c.is_text()) return 0;
    std::string_view text = c.text();
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return 0;
    text.remove_prefix(first);
    text = text.substr(0, text.find_last_not_of(' ') + 1); // a trailing tab, CR or LF stays

    double total = 0;
    double weight = 1;
    int leading = 0; // worth of the most significant character that is not "0"
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const int worth = hex_value(upper_letter(*it));
        // A "0" adds nothing; skipping it keeps 0 x infinity (a text of more than 255 places) out of the sum.
        if (worth != 0) {
            total += worth * weight;
            leading = worth;
        }
        weight *= 16;
    }
    // Past 255 places terms of both signs can overflow and cancel into NaN. The true total takes the sign of
    // its leading term, because that term outweighs all the lower places together.
    if (std::isnan(total)) total = leading > 0 ? std::numeric_limits<double>::infinity() : 0;
    if (total < 1) total = 0;
    return total;
}

std::string DEC2BIN(const Value& n) {
    if (!n.is_number()) return "";
    double x = n.number();
    // The weight below would double for ever on an infinite value; NaN has no digits.
    if (!std::isfinite(x)) return "";
    const bool negative = x < 0;
    const bool odd = x / 2 != std::trunc(x / 2);
    x = std::fabs(x);

    double weight = 1;
    while (2 * weight <= x) weight *= 2;

    std::string out = negative ? "-" : "";
    while (weight > 1) {
        if (x >= weight) {
            out += '1';
            x -= weight;
        } else {
            out += '0';
        }
        weight /= 2;
    }
    out += odd ? '1' : '0';
    return out;
}

double BIN2DEC(const Value& c) {
    if (!c.is_text()) return 0;
    bool negative = false;
    std::string digits;
    for (const char ch : c.text()) {
        if (ch == '-')
            negative = true;
        else
            digits += ch;
    }

    // The first character weighs 2^(length - 1), each next one half as much; summed from the first. The
    // weight comes from the place, not from halving a running weight, which an overlong text would leave
    // infinite for ever.
    double sum = 0;
    const std::size_t length = digits.size();
    for (std::size_t i = 0; i < length; ++i) {
        const int worth = decimal_value(digits[i]);
        if (worth == 0) continue; // keeps 0 x infinity out of the sum
        const auto place = std::min<std::size_t>(length - 1 - i, 2048);
        sum += worth * power_of_two(place);
    }
    if (negative) sum = -sum;
    return std::trunc(sum) + 0.0; // + 0.0: "-" alone or "-0" gives 0, not -0
}

} // namespace zarviko
