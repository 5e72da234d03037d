/*
 * Turns values into text, reads numbers and dates back out of text, and cuts or fills strings
 * counted in bytes. STR picks the decimals of a number and passes its digits to in_width for
 * alignment; PADL and PADR pass what plain_text makes of a value to fit. Unsuitable input gives a
 * neutral result such as an empty string, 0 or an empty date, and no state is kept between calls.
 */
#include "runtime/text_ops.hpp"

#include "runtime/c_locale_numbers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zarviko {

namespace {

// Cutting keeps the first n bytes whichever side is filled: "12345" to 3 gives "123" from PADL and
// PADR alike. A length of zero or less must be caught before the unsigned cast, which would make a
// negative one huge.
std::string fit(std::string s, std::int64_t n, char fill, bool on_left) {
    if (n <= 0) return {};
    const auto width = static_cast<std::size_t>(n);
    if (s.size() >= width) {
        s.resize(width);
        return s;
    }
    // Filled where it stands: no second text to join.
    if (on_left)
        s.insert(0, width - s.size(), fill);
    else
        s.append(width - s.size(), fill);
    return s;
}

bool is_whole(double n) { return std::isfinite(n) && std::trunc(n) == n; }

// The number's text right-aligned in `width` (10 and more when none is given), or asterisks when it does
// not fit a width that was given.
std::string in_width(std::string out, int width) {
    // The default width is a minimum, so a longer number keeps its digits, while 12345 in a given
    // width of 3 becomes three asterisks.
    const bool width_given = width >= 0;
    if (!width_given) width = 10;
    if (static_cast<int>(out.size()) < width)
        out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
    if (width_given && static_cast<int>(out.size()) > width) out.assign(static_cast<std::size_t>(width), '*');
    return out;
}

} // namespace

std::string plain_text(const Value& v) {
    switch (v.type()) {
    case 'C':
        return v.text();
    case 'N':
        return LTRIM(STR(v));
    case 'L':
        return v.logical() ? "T" : "F";
    case 'D':
        return DTOC(v.date());
    default:
        return {};
    }
}

std::string PADL(const Value& v, std::int64_t n, char fill) { return fit(plain_text(v), n, fill, true); }

std::string PADR(const Value& v, std::int64_t n, char fill) { return fit(plain_text(v), n, fill, false); }

std::string LTRIM(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

std::string RTRIM(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

std::string ALLTRIM(std::string_view s) { return LTRIM(RTRIM(s)); }

std::string SUBSTR(std::string_view s, std::int64_t start, std::int64_t count) {
    const auto size = static_cast<std::int64_t>(s.size());
    // A negative start counts from the end: with 5 characters, -1 becomes 5, the last one, and -9
    // is held at 1.
    if (start < 0) start = std::max<std::int64_t>(size + start + 1, 1);
    if (start == 0) start = 1;
    if (start > size || count <= 0) return {};
    const auto from = static_cast<std::size_t>(start - 1);
    // Taking the smaller of the two lets the INT64_MAX default mean "to the end" without adding it
    // to start, which could overflow.
    return std::string(s.substr(from, static_cast<std::size_t>(std::min(count, size - start + 1))));
}

std::int64_t LEN(const Value& v) {
    if (v.is_text()) return static_cast<std::int64_t>(v.text().size());
    if (v.is_array()) return static_cast<std::int64_t>(v.array().size());
    return 0;
}

std::string UPPER(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = upper_letter(c);
    return out;
}

std::string REPLICATE(std::string_view s, std::int64_t times) {
    std::string out;
    for (std::int64_t i = 0; i < times; ++i) out += s;
    return out;
}

std::string SPACE(std::int64_t n) {
    return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

std::string CHR(std::int64_t code) {
    // Codes outside a byte wrap: 321 gives 65, the letter A, and -1 gives 255, which ASC also
    // reads back as 255.
    return std::string(1, static_cast<char>(static_cast<unsigned char>(code & 0xFF)));
}

int ASC(std::string_view s) { return s.empty() ? 0 : static_cast<unsigned char>(s.front()); }

double VAL(std::string_view s) {
    // Decimal only, as a numeric field's buffer holds it: blanks, a sign, digits, one point, digits.
    // Exponents, hexadecimal and the names of infinity are not numbers here, and the point is '.'
    // whatever the process locale says.
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0.0;
    const bool negative = s[i] == '-';
    if (s[i] == '-' || s[i] == '+') ++i;
    const std::size_t start = i;
    // Counts digits on both sides of the point, so "5." and ".5" are numbers while a lone point is
    // not.
    std::size_t digits = 0;
    const auto skip_digits = [&] {
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
    };
    skip_digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        skip_digits();
    }
    if (digits == 0) return 0.0; // "", "-", "."
    // The slice leaves out the sign, which is put back below: " -12.50kg" is parsed as "12.50" and
    // gives -12.5.
    const double n = parse_plain_decimal(s.substr(start, i - start)).value_or(0.0); // 0 beyond the range
    return negative && n != 0.0 ? -n : n;
}

std::string fixed_point(double n, int decimals) {
    // A double's exact decimal expansion has at most 1074 places; more would only add zeros.
    return format_fixed(n, std::clamp(decimals, 0, 1100));
}

std::string STR(double n, int width, int decimals) {
    if (decimals < 0) decimals = is_whole(n) ? 0 : 2;
    return in_width(fixed_point(n, decimals), width);
}

std::string STR(const Value& n, int width, int decimals) {
    // An integer skips the double overload, which would round beyond 2^53: 9007199254740993 keeps
    // its last digit here.
    if (!n.is_integer()) return STR(n.number(), width, decimals);
    std::string out = std::to_string(n.integer());
    if (decimals > 0) out += "." + std::string(static_cast<std::size_t>(std::min(decimals, 1100)), '0');
    return in_width(std::move(out), width);
}

double INT(double n) { return std::isfinite(n) ? std::trunc(n) : 0.0; }

Value MIN(const Value& a, const Value& b) {
    // A tie gives a. NaN is unordered, so the test fails and b is returned when either number is
    // NaN.
    if (a.is_number() && b.is_number()) return compare_numbers(a, b) <= 0 ? a : b;
    if (a.is_date() && b.is_date()) return a.date() <= b.date() ? a : b;
    return a;
}

std::string VALTYPE(const Value& v) { return std::string(1, v.type()); }

bool EMPTY(const Value& v) {
    switch (v.type()) {
    case 'U':
        return true;
    case 'N':
        return v.number() == 0;
    case 'C':
        return v.text().find_first_not_of(" \t\r\n") == std::string::npos;
    case 'L':
        return !v.logical();
    case 'D':
        return v.date().empty();
    case 'A':
        return v.array().empty();
    default:
        return false;
    }
}

Value AADD(Value& array, Value element) {
    // The array is shared, so other values that refer to it see the new element too. For any other
    // target nothing is appended, yet the element is still returned.
    if (array.is_array()) array.array().push_back(element);
    return element;
}

std::string DTOC(Date d) {
    if (d.empty()) return "  /  /  ";
    int year = 0, month = 0, day = 0;
    d.to_ymd(year, month, day);
    char buffer[16];
    // The remainders hold each part to two digits, so the text fits the buffer; 1924 and 2024 both
    // end in 24.
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
    return buffer;
}

Date CTOD(std::string_view text) {
    int month = 0, day = 0, year = 0;
    const std::string s(text);
    // The blank date that DTOC writes has no digits, fails here and so reads back as an empty
    // date. Text after the year is ignored.
    if (std::sscanf(s.c_str(), "%d/%d/%d", &month, &day, &year) != 3) return {};
    if (year < 100) year += 1900; // the run-time's default century for two-digit years
    return Date::from_ymd(year, month, day);
}

} // namespace zarviko
