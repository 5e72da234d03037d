#include "convert/base_conversion.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zarviko {
namespace {

// The reference: the standard library's own base conversion, upper case, never our formula.
std::string reference_digits(std::uint64_t n, int base) {
    char buffer[70];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n, base);
    EXPECT_EQ(ec, std::errc{});
    std::string out(buffer, end);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

std::uint64_t reference_value(const std::string& digits, int base) {
    return std::strtoull(digits.c_str(), nullptr, base);
}

// Boundaries around every power of two and of sixteen up to 2^64, as whole doubles: exactly the values
// that carry a digit over, plus what sits next to them.
std::vector<std::uint64_t> boundary_values() {
    std::vector<std::uint64_t> values = {0, 1, 2, 9, 10, 15, 16, 17, 255, 256, 65535, 65536};
    for (int bit = 1; bit < 64; ++bit) {
        const std::uint64_t p = std::uint64_t{1} << bit;
        values.push_back(p);
        if (bit <= 53) values.push_back(p - 1);
        if (bit < 53) values.push_back(p + 1);
    }
    values.push_back(std::uint64_t{1} << 53);
    values.push_back((std::uint64_t{1} << 53) - 1);
    values.push_back(0xFFFFFFFFull);
    values.push_back(0x100000000ull);
    values.push_back(0xFFFFFFFFull * 16); // offset of row 2^32 - 1
    return values;
}

// Random whole numbers that a double holds exactly: below 2^53 every one; above it, whatever a random
// double in [2^53, 2^64) is (such a double is whole, and converts to uint64 without loss).
std::vector<std::uint64_t> random_values(std::size_t count) {
    std::mt19937_64 random(20240611);
    std::vector<std::uint64_t> values;
    for (std::size_t i = 0; i < count; ++i) {
        const int bits = static_cast<int>(random() % 53) + 1;
        values.push_back(random() >> (64 - bits));
    }
    std::uniform_real_distribution<double> large(9007199254740992.0, 18446744073709551615.0);
    for (std::size_t i = 0; i < count / 4; ++i) values.push_back(static_cast<std::uint64_t>(large(random)));
    return values;
}

TEST(Dec2Hex, GivesShortestUpperCaseDigitsOfTheWholePart) {
    const struct {
        double in;
        const char* out;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {9, "9"},
        {10, "A"},
        {15, "F"},
        {16, "10"},
        {255, "FF"},
        {256, "100"},
        {65535, "FFFF"},
        {255.9, "FF"},
        {0.5, "0"},
        {0.999, "0"},
        {16.5, "10"},
        {0x1234, "1234"},
        {4294967295.0, "FFFFFFFF"},
        {4294967296.0, "100000000"},
        {9007199254740992.0, "20000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(DEC2HEX(Value::number(c.in)), c.out) << "in=" << c.in;
}

TEST(Dec2Hex, GivesZeroForWhatIsNotAFiniteNumber) {
    const Value cases[] = {
        Value::nil(),
        Value::text("FF"),
        Value::text(""),
        Value::logical(true),
        Value::date(Date::from_ymd(2024, 1, 1)),
        Value::array({Value(255)}),
        Value::number(std::numeric_limits<double>::infinity()),
        Value::number(-std::numeric_limits<double>::infinity()),
        Value::number(std::numeric_limits<double>::quiet_NaN()),
    };
    for (const auto& c : cases) EXPECT_EQ(DEC2HEX(c), "0") << "type " << c.type() << " " << c.number();
}

// No caller passes a negative number; we give the sign and the digits of the magnitude, as DEC2BIN does.
TEST(Dec2Hex, GivesMinusAndTheMagnitudeForANegativeNumber) {
    const struct {
        double in;
        const char* out;
    } cases[] = {{-1, "-1"}, {-255, "-FF"}, {-255.9, "-FF"}, {-16, "-10"}, {-0.5, "0"}, {-0.0, "0"}};
    for (const auto& c : cases) EXPECT_EQ(DEC2HEX(Value::number(c.in)), c.out) << "in=" << c.in;
}

TEST(Dec2Hex, AgreesWithTheStandardLibraryUpTo2To64) {
    auto values = boundary_values();
    const auto more = random_values(4000);
    values.insert(values.end(), more.begin(), more.end());
    for (const std::uint64_t v : values) {
        const double d = static_cast<double>(v);
        ASSERT_EQ(static_cast<std::uint64_t>(d), v) << "test value not exact: " << v;
        EXPECT_EQ(DEC2HEX(Value::number(d)), reference_digits(v, 16)) << "in=" << v;
    }
}

// A whole number is kept exactly, so every one of the 64-bit range has its own digits: row numbers past
// 2^53 (files past 2^57 bytes) among them.
TEST(Dec2Hex, GivesEveryWholeNumberOfThe64BitRangeItsOwnDigits) {
    const struct {
        std::int64_t in;
        const char* out;
    } cases[] = {
        {(std::int64_t{1} << 53) + 1, "20000000000001"},
        {(std::int64_t{1} << 57) / 16 + 256, "20000000000100"}, // a row of a file past 2^57 bytes
        {INT64_MAX / 16 - 1, "7FFFFFFFFFFFFFE"},
        {INT64_MAX, "7FFFFFFFFFFFFFFF"},
        {INT64_MIN, "-8000000000000000"},
        {-((std::int64_t{1} << 53) + 1), "-20000000000001"},
    };
    for (const auto& c : cases) EXPECT_EQ(DEC2HEX(Value(c.in)), c.out) << "in=" << c.in;
}

TEST(Dec2Hex, DropsTheFractionBeforeConverting) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t whole = random() >> 24; // 40 bits: room left for a fraction
        const double d = static_cast<double>(whole) + fraction(random);
        const auto expected = reference_digits(static_cast<std::uint64_t>(std::trunc(d)), 16);
        EXPECT_EQ(DEC2HEX(Value::number(d)), expected) << "in=" << d;
    }
}

TEST(Dec2Hex, ConvertsTheLargestDoubles) {
    // 2^1023 is "8" followed by 255 zeros; the largest double is 256 digits with nothing lost.
    EXPECT_EQ(DEC2HEX(Value::number(std::ldexp(1.0, 1023))), "8" + std::string(255, '0'));
    const std::string max = DEC2HEX(Value::number(std::numeric_limits<double>::max()));
    EXPECT_EQ(max.size(), 256u);
    EXPECT_EQ(max.substr(0, 14), "FFFFFFFFFFFFF8");
    EXPECT_EQ(max.substr(14), std::string(242, '0'));
}

TEST(Hex2Dec, ReadsHexadecimalTextWithTheTrimAndNonDigitRules) {
    const struct {
        const char* in;
        double out;
    } cases[] = {
        {"FF", 255},
        {"ff", 255},
        {"fF", 255},
        {"7F", 127},
        {"00", 0},
        {"0", 0},
        {"10", 16},
        {"100", 256},
        {"F ", 15},
        {" F", 15},
        {"\t\r\n F", 15},
        {"  ", 0},
        {"", 0},
        {"\t\t", 0},
        {"FF\t", 255 * 16 - 1}, // a trailing tab is not trimmed and counts as -1
        {"F\n", 15 * 16 - 1},
        {"F\r", 15 * 16 - 1},
        {"1G", 15},
        {"FG", 239},
        {"G1", 0},
        {"GG", 0},
        {"G", 0},
        {"1 1", 16 * 16 - 16 + 1}, // an inner blank counts as -1 in its place
        {"0x10", 0},               // "X" is -1 in the 256s place: 16 - 256 is below 1
        {"abcdef", 0xABCDEF},
        {"FFFFFFFF", 4294967295.0},
        {"100000000", 4294967296.0},
    };
    for (const auto& c : cases) {
        const double expected = c.out < 1 ? 0 : c.out;
        EXPECT_EQ(HEX2DEC(Value::text(c.in)), expected) << "in=\"" << c.in << "\"";
    }
}

TEST(Hex2Dec, GivesZeroForWhatIsNotAText) {
    const Value cases[] = {Value::nil(), Value::number(255), Value::logical(true), Value::date(Date{2460000}),
                           Value::array({Value("FF")})};
    for (const auto& c : cases) EXPECT_EQ(HEX2DEC(c), 0) << "type " << c.type();
}

TEST(Hex2Dec, AgreesWithStrtoullOnHexadecimalTexts) {
    std::mt19937 random(99);
    auto values = boundary_values();
    const auto more = random_values(3000);
    values.insert(values.end(), more.begin(), more.end());
    for (const std::uint64_t v : values) {
        std::string text = reference_digits(v, 16);
        for (char& ch : text)
            if (ch >= 'A' && random() % 2) ch = static_cast<char>(ch - 'A' + 'a');
        if (random() % 4 == 0) text = "0" + text; // a leading zero changes nothing
        text = std::string(random() % 3, ' ') + text + std::string(random() % 3, ' ');
        // strtoull is the reference; the double it converts to is the nearest one, as ours must be up
        // to 2^53 and, for these texts of whole 64-bit values, beyond.
        const double expected = static_cast<double>(reference_value(text, 16));
        EXPECT_EQ(HEX2DEC(Value::text(text)), expected) << "in=\"" << text << "\"";
    }
}

// A character that is not a digit counts as -1 in its place: the text is worth what it would be with a
// "0" there, less that place's weight, and 0 when that falls below 1.
TEST(Hex2Dec, ANonDigitSubtractsItsWeight) {
    std::mt19937_64 random(5);
    const char non_digits[] = {'G', 'g', 'z', '.', '-', '+', '\t', ' ', '\x80', '\xff', '\0'};
    for (int i = 0; i < 3000; ++i) {
        const int length = static_cast<int>(random() % 11) + 3; // up to 52 bits: exact in a double
        std::string text;
        for (int k = 0; k < length; ++k) text += "0123456789ABCDEF"[random() % 16];
        // The blank and the tab are trimmed at the ends; keep them inside.
        const int at = static_cast<int>(random() % (length - 2)) + 1;
        text[at] = '0';
        const std::int64_t without = static_cast<std::int64_t>(reference_value(text, 16));
        text[at] = non_digits[random() % sizeof non_digits];
        const std::int64_t weight = std::int64_t{1} << (4 * (length - 1 - at));
        const std::int64_t total = without - weight;
        const double expected = total < 1 ? 0.0 : static_cast<double>(total);
        EXPECT_EQ(HEX2DEC(Value::text(text)), expected) << "in=\"" << text << "\"";
    }
}

// The entry field supplies two characters; whatever they are, the byte to write lies in 0..255.
TEST(Hex2Dec, EveryTwoCharacterTextGivesAByteValue) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const std::string text{static_cast<char>(a), static_cast<char>(b)};
            const double v = HEX2DEC(Value::text(text));
            ASSERT_TRUE(v >= 0 && v <= 255 && v == std::trunc(v))
                << "codes " << a << "," << b << " gave " << v;
        }
    for (int v = 0; v < 256; ++v) {
        std::string text = reference_digits(static_cast<std::uint64_t>(v), 16);
        if (text.size() < 2) text = "0" + text;
        EXPECT_EQ(HEX2DEC(Value::text(text)), v) << "in=" << text;
    }
}

// Past 255 places the weights overflow a double; the result must still be a number, never NaN or
// below 0, and a text of zeros is 0 however long it is.
TEST(Hex2Dec, OverlongTextsGiveZeroOrInfinityNeverNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::string in;
        double out;
    } cases[] = {
        {std::string(300, '0'), 0},         {std::string(300, '0') + "1", 1},
        {"1" + std::string(300, '0'), inf}, {"G" + std::string(300, '0'), 0},
        {"G" + std::string(300, 'F'), 0},   {"1" + std::string(300, 'G'), inf},
        {std::string(300, 'F'), inf},       {"1" + std::string(299, '0') + "G", inf},
    };
    for (const auto& c : cases) {
        const double v = HEX2DEC(Value::text(c.in));
        EXPECT_EQ(v, c.out) << "in=" << c.in.substr(0, 3) << "... (" << c.in.size() << " characters)";
    }
}

TEST(Dec2Bin, GivesBaseTwoDigitsWithASign) {
    const struct {
        double in;
        const char* out;
    } cases[] = {
        {0, "0"},          {1, "1"},           {2, "10"},    {3, "11"},  {5, "101"},
        {255, "11111111"}, {256, "100000000"}, {-5, "-101"}, {-1, "-1"}, {-256, "-100000000"},
        {-0.0, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(DEC2BIN(Value::number(c.in)), c.out) << "in=" << c.in;
}

// A number with a fraction: the steps take the last digit from "n / 2 has a fraction", which a fraction
// always makes true, and drop what is left below 2.
TEST(Dec2Bin, TakesTheLastDigitFromTheOddFlag) {
    const struct {
        double in;
        const char* out;
    } cases[] = {{0.5, "1"}, {4.5, "101"}, {5.5, "101"}, {2.25, "11"}, {-4.5, "-101"}};
    for (const auto& c : cases) EXPECT_EQ(DEC2BIN(Value::number(c.in)), c.out) << "in=" << c.in;
}

TEST(Dec2Bin, GivesTheEmptyTextForWhatIsNotAFiniteNumber) {
    const Value cases[] = {
        Value::nil(),
        Value::text("101"),
        Value::logical(false),
        Value::date(Date{1}),
        Value::number(std::numeric_limits<double>::infinity()),
        Value::number(-std::numeric_limits<double>::infinity()),
        Value::number(std::numeric_limits<double>::quiet_NaN()),
    };
    for (const auto& c : cases) EXPECT_EQ(DEC2BIN(c), "") << "type " << c.type();
}

TEST(Dec2Bin, AgreesWithTheStandardLibraryUpTo2To64) {
    auto values = boundary_values();
    const auto more = random_values(3000);
    values.insert(values.end(), more.begin(), more.end());
    for (const std::uint64_t v : values) {
        const double d = static_cast<double>(v);
        EXPECT_EQ(DEC2BIN(Value::number(d)), reference_digits(v, 2)) << "in=" << v;
        if (v != 0) {
            EXPECT_EQ(DEC2BIN(Value::number(-d)), "-" + reference_digits(v, 2)) << "in=-" << v;
        }
    }
}

TEST(Bin2Dec, ReadsBaseTwoTextWithTheDigitAndSignRules) {
    const struct {
        const char* in;
        double out;
    } cases[] = {
        {"101", 5},   {"1", 1},     {"0", 0},     {"", 0},           {"-101", -5},
        {"1-01", -5}, {"10-1", -5}, {"101-", -5}, {"-1-0-1", -5},    {"12", 4},
        {"1a1", 5},   {" 101", 5},  {"101 ", 10}, {"9", 9},          {"19", 11},
        {"1.1", 5},   {"-", 0},     {"--", 0},    {"11111111", 255}, {"100000000", 256},
    };
    for (const auto& c : cases) EXPECT_EQ(BIN2DEC(Value::text(c.in)), c.out) << "in=\"" << c.in << "\"";
}

TEST(Bin2Dec, GivesZeroForWhatIsNotATextAndNeverMinusZero) {
    const Value cases[] = {Value::nil(),     Value::number(101), Value::logical(true), Value::date(Date{5}),
                           Value::text("-"), Value::text("-0"),  Value::text("-000")};
    for (const auto& c : cases) {
        const double v = BIN2DEC(c);
        EXPECT_EQ(v, 0) << "type " << c.type() << " \"" << c.text() << "\"";
        EXPECT_FALSE(std::signbit(v)) << "type " << c.type() << " \"" << c.text() << "\"";
    }
}

TEST(Bin2Dec, AgreesWithStrtoullOnBinaryTexts) {
    std::mt19937_64 random(3);
    for (int i = 0; i < 3000; ++i) {
        const int bits = static_cast<int>(random() % 53) + 1;
        const std::uint64_t v = random() >> (64 - bits);
        std::string text = reference_digits(v, 2);
        if (random() % 3 == 0) text = std::string(random() % 4, '0') + text;
        const double expected = static_cast<double>(reference_value(text, 2));
        EXPECT_EQ(BIN2DEC(Value::text(text)), expected) << "in=" << text;
        // A "-" anywhere makes it negative.
        const std::size_t at = random() % (text.size() + 1);
        const std::string negative = text.substr(0, at) + "-" + text.substr(at);
        EXPECT_EQ(BIN2DEC(Value::text(negative)), -expected + 0.0) << "in=" << negative;
    }
}

// A running weight halved from 2^(length - 1) would stay infinite for a text of more than 1024
// characters; such a text must still give its value (or infinity) and return.
TEST(Bin2Dec, OverlongTextsEndAndGiveZeroOrInfinity) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(BIN2DEC(Value::text(std::string(5000, '0'))), 0);
    EXPECT_EQ(BIN2DEC(Value::text(std::string(5000, '0') + "101")), 5);
    EXPECT_EQ(BIN2DEC(Value::text("1" + std::string(1100, '0'))), inf);
    EXPECT_EQ(BIN2DEC(Value::text("-1" + std::string(1100, '0'))), -inf);
    EXPECT_EQ(BIN2DEC(Value::text("1" + std::string(1023, '0'))), std::ldexp(1.0, 1023));
}

} // namespace
} // namespace zarviko
