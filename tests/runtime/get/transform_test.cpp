/*
 * Checks the text TRANSFORM gives for a value and a picture. Three of the tests are tables of
 * value, picture and expected text walked by one loop each, where a failing row names its input;
 * the last calls TRANSFORM directly. No console or set-up is needed, and an expected text counts
 * every blank, since the width of the result is part of what is checked.
 */
#include "runtime/get/transform.hpp"

#include "runtime/runtime_reset.hpp"

#include <gtest/gtest.h>

namespace zarviko {
namespace {

Value date(int y, int m, int d) { return Value(Date::from_ymd(y, m, d)); }

// A number without a picture is set to the right in ten columns, with two decimals for 1.5 and
// none for 5. An empty date keeps its slashes between blanks, while nil and an empty array give no
// text at all.
TEST(Transform, AnEmptyPictureGivesThePlainForm) {
    const struct {
        Value in;
        std::string out;
    } cases[] = {
        {Value("ab c "), "ab c "},      {Value(5), "         5"},    {Value(1.5), "      1.50"},
        {Value(-3), "        -3"},      {Value::logical(true), "T"}, {Value::logical(false), "F"},
        {date(2024, 5, 1), "05/01/24"}, {Value(Date{}), "  /  /  "}, {Value(), ""},
        {Value::empty_array(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TRANSFORM(c.in, ""), c.out) << "type " << c.in.type();
}

TEST(Transform, TextTemplatesAndFunctions) {
    const struct {
        const char* in;
        const char* picture;
        const char* out;
    } cases[] = {
        {"ab1", "!!!", "AB1"},           // capitals by position
        {"ab1", "X!X", "aB1"},           //
        {"abc", "@!", "ABC"},            // capitals throughout, no template: the whole value
        {"abcdef", "XX-XX", "ab-de"},    // a template character covers the value's
        {"abcdef", "@R XX-XX", "ab-cd"}, // with R it is put between them
        {"ab", "XXXX", "ab  "},          // a short value is filled with blanks
        {"abcdef", "XXX", "abc"},        // a long one is cut to the template
        {"0a", "!!", "0A"},
        {"\x87x", "@! XX", "\x87X"}, // letters outside ASCII keep their code
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRANSFORM(Value(c.in), c.picture), c.out) << c.in << " " << c.picture;
}

// Rows that differ little show the rules. 123456 needs six digits where "99,999.9" has five
// places, so stars fill the digit places while comma and point stay. In "9,999" a comma with no
// digit before it gives way: -123 puts its sign there. -0.001 rounds to zero and loses its sign.
TEST(Transform, NumberTemplates) {
    const struct {
        double in;
        const char* picture;
        const char* out;
    } cases[] = {
        {1234.5, "9,999.99", "1,234.50"},
        {12, "9,999", "   12"},
        {-12, "9,999", "  -12"},
        {-123, "9,999", " -123"},
        {12345, "999", "***"},
        {12345, "99,999.9", "12,345.0"},
        {123456, "99,999.9", "**,***.*"},
        {0, "@Z 999", "   "},
        {5, "@B 999", "5  "},
        {0.5, ".99", ".50"},
        {0.5, "9.99", "0.50"},
        {2.675, "9.9", "2.7"},
        {-0.001, "9.99", "0.00"},
        {7, "@Z", "         7"},
        {0, "@Z", "          "},
        {42, "###", " 42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRANSFORM(Value(c.in), c.picture), c.out) << c.in << " " << c.picture;
}

// The picture letter picks the pair of letters: false is N under Y but F under L.
TEST(Transform, LogicalsAndDates) {
    EXPECT_EQ(TRANSFORM(Value::logical(true), "Y"), "Y");
    EXPECT_EQ(TRANSFORM(Value::logical(false), "Y"), "N");
    EXPECT_EQ(TRANSFORM(Value::logical(false), "L"), "F");
    EXPECT_EQ(TRANSFORM(date(1999, 12, 31), "@D"), "12/31/99");
}

} // namespace
} // namespace zarviko
