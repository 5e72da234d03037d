// libFuzzer target: the number conversions never crash, HEX2DEC and BIN2DEC give whole numbers (or an
// infinity, past what a double reaches) for any text, and DEC2HEX/HEX2DEC and DEC2BIN/BIN2DEC are exact round
// trips for every whole number a double holds exactly, their texts checked against the C library's
// formatting.
//
// Input: byte 0 chooses what the rest is: a text for HEX2DEC and BIN2DEC, a whole number for the round
// trips, or the raw bits of any double (NaN, infinities, fractions, huge values).
#include "convert/base_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using zarviko::Value;

[[noreturn]] void fail(const char* why, const std::string& input) {
    std::fprintf(stderr, "conversion_fuzz: %s (input \"%s\")\n", why, input.c_str());
    std::abort();
}

bool whole(double v) { return std::isfinite(v) && v == std::trunc(v); }

std::uint64_t take_u64(const std::uint8_t* data, std::size_t size) {
    std::uint64_t v = 0;
    std::memcpy(&v, data, std::min(size, sizeof v));
    return v;
}

std::string hex_of(std::uint64_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(n));
    return text;
}

std::string binary_of(std::uint64_t n) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (n & 1)));
        n >>= 1;
    } while (n != 0);
    return digits;
}

// A text of hexadecimal digits only, with at most the blanks the trimming removes around it.
bool plain_hex(const std::string& text, std::string& digits) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    const auto last = text.find_last_not_of(' ');
    digits = text.substr(first, last - first + 1);
    if (digits.empty() || digits.size() > 13) return false; // 13 digits stay below 2^53: exact in a double
    for (const char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

void texts(const std::string& text) {
    const double v = zarviko::HEX2DEC(Value::text(text));
    // A text of more hexadecimal places than a double reaches gives infinity, never NaN.
    if (!(whole(v) || std::isinf(v)) || !(v >= 0)) fail("HEX2DEC gave no whole number of at least 0", text);
    if (text.size() <= 2 && v > 255) fail("HEX2DEC of two characters above 255", text);
    std::string digits;
    if (plain_hex(text, digits) && v != static_cast<double>(std::strtoull(digits.c_str(), nullptr, 16)))
        fail("HEX2DEC of hexadecimal digits differs from strtoull", text);
    const double b = zarviko::BIN2DEC(Value::text(text));
    if (!whole(b) && !std::isinf(b)) fail("BIN2DEC gave no whole number", text);
    if (zarviko::DEC2HEX(Value::text(text)) != "0") fail("DEC2HEX of a text is not 0", text);
    if (!zarviko::DEC2BIN(Value::text(text)).empty()) fail("DEC2BIN of a text is not empty", text);
}

void round_trips(std::uint64_t bits) {
    const std::uint64_t n = bits & ((std::uint64_t{1} << 53) - 1);
    const double d = static_cast<double>(n);
    const std::string shown = std::to_string(n);
    const std::string hex = zarviko::DEC2HEX(Value(d));
    if (hex != hex_of(n)) fail("DEC2HEX differs from printf's %llX", shown);
    if (zarviko::HEX2DEC(Value::text(hex)) != d) fail("HEX2DEC(DEC2HEX(n)) is not n", shown);
    const std::string bin = zarviko::DEC2BIN(Value(d));
    if (bin != binary_of(n)) fail("DEC2BIN differs from the binary digits", shown);
    if (zarviko::BIN2DEC(Value::text(bin)) != d) fail("BIN2DEC(DEC2BIN(n)) is not n", shown);
    if (n != 0) {
        if (zarviko::DEC2BIN(Value(-d)) != "-" + bin)
            fail("DEC2BIN of -n is not - and the digits of n", shown);
        if (zarviko::BIN2DEC(Value::text("-" + bin)) != -d) fail("BIN2DEC(DEC2BIN(-n)) is not -n", shown);
        if (zarviko::DEC2HEX(Value(-d)) != "-" + hex)
            fail("DEC2HEX of -n is not - and the digits of n", shown);
    }
}

void any_double(std::uint64_t bits) {
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%a", d);
    const std::string hex = zarviko::DEC2HEX(Value(d));
    const std::string bin = zarviko::DEC2BIN(Value(d));
    if (!std::isfinite(d)) {
        if (hex != "0") fail("DEC2HEX of a number that is not finite is not 0", shown);
        if (!bin.empty()) fail("DEC2BIN of a number that is not finite is not empty", shown);
        return;
    }
    if (hex != zarviko::DEC2HEX(Value(std::trunc(d)))) fail("DEC2HEX does not cut the fraction", shown);
    if (std::fabs(d) < 1 && hex != "0") fail("DEC2HEX of a fraction below 1 is not 0", shown);
    if (std::fabs(d) >= 1 && d > 0 && zarviko::HEX2DEC(Value::text(hex)) != std::trunc(d))
        fail("HEX2DEC(DEC2HEX(x)) is not the whole part of x", shown);
    if (bin.empty() || (bin[0] == '-') != (d < 0)) fail("DEC2BIN has the wrong sign", shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 3;
    ++data, --size;
    if (mode == 0)
        texts(std::string(reinterpret_cast<const char*>(data), size));
    else if (mode == 1)
        round_trips(take_u64(data, size));
    else
        any_double(take_u64(data, size));
    return 0;
}
