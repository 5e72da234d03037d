/*
 * Checks the runtime's text, number and date functions by comparing their results with literal
 * values. The tests share no state, so they can run in any order. Where one rule needs many
 * inputs, a table of cases is walked in a loop and a failing case prints its input.
 */
#include "runtime/text_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zarviko {
namespace {

TEST(TextOps, PadFillsOrCutsToTheFirstCharacters) {
    EXPECT_EQ(PADL(Value("7F"), 7, '0'), "000007F");
    // Padding on the left still cuts at the right: nine characters in a width of 7 keep the first
    // seven, not the last.
    EXPECT_EQ(PADL(Value("ABCDEF123"), 7, '0'), "ABCDEF1");
    EXPECT_EQ(PADR(Value("Arquivo.: x"), 14), "Arquivo.: x   ");
    EXPECT_EQ(PADR(Value("abcdef"), 3), "abc");
    EXPECT_EQ(PADL(Value(42), 5), "   42");
    EXPECT_EQ(PADR(Value("x"), 0), "");
}

TEST(TextOps, TrimsBlanksOnly) {
    EXPECT_EQ(ALLTRIM("  a b  "), "a b");
    EXPECT_EQ(LTRIM("  a "), "a ");
    EXPECT_EQ(RTRIM("  a "), "  a");
    EXPECT_EQ(ALLTRIM("\ta\t"), "\ta\t");
    EXPECT_EQ(ALLTRIM("   "), "");
}

TEST(TextOps, SubstrCountsFromOneAndFromTheEnd) {
    // A start of -2 counts back from the end to "d", and the count of 5 then stops where the text
    // does. A start of 0 acts as 1, and 6, one past the five characters, gives an empty text.
    const struct {
        std::int64_t start, count;
        std::string_view out;
    } cases[] = {{1, 3, "abc"}, {2, 2, "bc"}, {5, 9, "e"}, {6, 1, ""},
                 {-2, 5, "de"}, {0, 2, "ab"}, {3, 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(SUBSTR("abcde", c.start, c.count), c.out) << c.start << "," << c.count;
    EXPECT_EQ(SUBSTR("abcde", 3), "cde");
}

TEST(TextOps, CharacterCodesAndNumbers) {
    EXPECT_EQ(CHR(65), "A");
    // The code wraps at 256: 322 leaves 66.
    EXPECT_EQ(CHR(256 + 66), "B");
    // A character above 127 must come back as a positive code, even where char is signed.
    EXPECT_EQ(ASC(CHR(219)), 219);
    EXPECT_EQ(ASC(""), 0);
    // A zero byte counts as a character; a length taken up to the first zero would be 0.
    EXPECT_EQ(LEN(Value(CHR(0) + "x")), 2);
    EXPECT_EQ(UPPER("abz\xe7"), "ABZ\xe7");
    EXPECT_EQ(REPLICATE(CHR(219), 3), "\xdb\xdb\xdb");
    EXPECT_EQ(SPACE(3), "   ");
    // Without a width the number is set to the right in 10 columns.
    EXPECT_EQ(STR(42), "        42");
    EXPECT_EQ(STR(-3.25), "     -3.25");
    EXPECT_EQ(STR(123456, 3), "***");
    EXPECT_EQ(LTRIM(STR(10)), "10");
    EXPECT_EQ(INT(-2.7), -2);
    EXPECT_EQ(INT(2.7), 2);
    EXPECT_EQ(MIN(Value(60), Value(12)).number(), 12);
}

// VAL reads a decimal number as a numeric field's buffer holds it: blanks, an optional sign, digits and
// one point, up to the first character that does not fit; no exponents, hexadecimal or infinity.
TEST(TextOps, ValReadsADecimalNumberOnly) {
    const struct {
        std::string_view in;
        double out;
    } cases[] = {
        {"  12.5xyz", 12.5},
        {"x", 0},
        {"", 0},
        {"   ", 0},
        {"42", 42},
        {"-3.25", -3.25},
        {"+7", 7},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5},
        {"1.2.3", 1.2},
        {"12 34", 12},
        {"0x10", 0},
        {"1e3", 1},
        {"1E3", 1},
        {"inf", 0},
        {"-infinity", 0},
        {"nan", 0},
        {"-", 0},
        {".", 0},
        {"- 5", 0},
        {"--5", 0},

        {"  -0.00", 0},
        {"007", 7},
        {"123456789012.25", 123456789012.25},
    };
    for (const auto& c : cases) EXPECT_EQ(VAL(c.in), c.out) << "in=\"" << c.in << '"';
    // Negative zero compares equal to 0, so only the sign bit can show it.
    EXPECT_FALSE(std::signbit(VAL("-0"))) << "no negative zero";
    EXPECT_EQ(VAL("1" + std::string(400, '0')), 0) << "beyond the range of a number";
}

TEST(TextOps, EmptyKnowsEachType) {
    EXPECT_TRUE(EMPTY(Value()));
    EXPECT_TRUE(EMPTY(Value(0)));
    EXPECT_TRUE(EMPTY(Value("  ")));
    EXPECT_TRUE(EMPTY(Value::logical(false)));
    EXPECT_TRUE(EMPTY(Value(Date{})));
    EXPECT_TRUE(EMPTY(Value::empty_array()));
    EXPECT_FALSE(EMPTY(Value("a")));
    EXPECT_FALSE(EMPTY(Value(-1)));
    EXPECT_FALSE(EMPTY(Value::logical(true)));
}

TEST(TextOps, DatesInTheDefaultForm) {
    EXPECT_EQ(DTOC(Date::from_ymd(1994, 7, 4)), "07/04/94");
    EXPECT_EQ(DTOC(Date{}), "  /  /  ");
    EXPECT_EQ(CTOD("07/04/94"), Date::from_ymd(1994, 7, 4));
    // An impossible day gives the empty date instead of rolling over into March.
    EXPECT_TRUE(CTOD("02/30/94").empty());
    EXPECT_TRUE(CTOD("  /  /  ").empty());
}

} // namespace
} // namespace zarviko
