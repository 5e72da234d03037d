/*
 * Pins down how a Value behaves for each kind it can hold: its type letter, exact and loose
 * equality, number storage and comparison, sharing, and copying or moving. Most tests walk a table
 * of cases and compare each with an expected result. The copy and move test relies on
 * exactly_equal to tell whether a value survived, so the equality tests are the ones to look at
 * first when both fail. A last test covers the day numbers behind Date.
 */
#include "runtime/text_ops.hpp"
#include "runtime/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace zarviko {
namespace {

// Overriding class_name is enough to make an Object that can be created, which gives the tests a
// value of type O.
struct Dummy : Object {
    std::string_view class_name() const override { return "DUMMY"; }
};

TEST(Value, ReportsItsTypeLetter) {
    const struct {
        Value v;
        char letter;
    } cases[] = {
        {Value(), 'U'},
        {Value(3.5), 'N'},
        {Value("abc"), 'C'},
        {Value::logical(true), 'L'},
        {Value(Date::from_ymd(2024, 2, 29)), 'D'},
        {Value::empty_array(), 'A'},
        {Value::block([](std::span<const Value>) { return Value(); }), 'B'},
        {Value::object(std::make_shared<Dummy>()), 'O'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.type(), c.letter);
        EXPECT_EQ(VALTYPE(c.v), std::string(1, c.letter));
    }
}

TEST(Value, ExactAndLooseEqualityFollowTheRunTimeRules) {
    // Loose equality depends on the order of its sides: "abc" against "ab" holds, while "ab"
    // against "abc" does not, so a and b cannot be swapped in a row. An empty right-hand text
    // matches "abc" because every text starts with it, yet nil does not match an empty text.
    const struct {
        Value a, b;
        bool exact, loose;
    } cases[] = {
        {Value("abc"), Value("abc"), true, true},
        {Value("abc"), Value("ab"), false, true}, // "=" accepts a shorter right-hand text it starts with
        {Value("ab"), Value("abc"), false, false},
        {Value("abc"), Value(""), false, true},
        {Value("abc "), Value("abc"), false, true},
        {Value(), Value(), true, true},
        {Value(), Value(0), false, false},
        {Value(), Value(""), false, false},
        {Value(1), Value(1.0), true, true},
        {Value(1), Value("1"), false, false},
        {Value::logical(false), Value::logical(false), true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exactly_equal(c.a, c.b), c.exact) << "'" << c.a.text() << "' == '" << c.b.text() << "'";
        EXPECT_EQ(equal(c.a, c.b), c.loose) << "'" << c.a.text() << "' = '" << c.b.text() << "'";
    }
}

TEST(Value, AWholeNumberIsKeptExactlyAndAFractionAsFloatingPoint) {
    constexpr std::int64_t beyond_doubles = (std::int64_t{1} << 53) + 1; // no double holds it
    constexpr std::int64_t largest = INT64_MAX;
    // A value passed through a double on its way in would lose its last digit: 9007199254740993
    // would become 9007199254740992. UINT64_MAX is beyond the signed integers, so it is kept as a
    // double, and the nearest one is 2^64; that is why its text ends in 616 and not 615.
    const struct {
        Value v;
        bool integer;
        std::string text; // as STR shows it, blanks trimmed
    } cases[] = {
        {Value(beyond_doubles), true, "9007199254740993"},
        {Value(largest), true, "9223372036854775807"},
        {Value(INT64_MIN), true, "-9223372036854775808"},
        {Value(std::uint64_t{1} << 62), true, "4611686018427387904"},
        {Value(3.0), true, "3"}, // a whole double is a whole number
        {Value(-0.0), true, "0"},
        {Value(2.5), false, "2.50"},
        {Value(9223372036854775808.0), false, "9223372036854775808"}, // 2^63: beyond the integers
        {Value(UINT64_MAX), false, "18446744073709551616"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.type(), 'N') << c.text;
        EXPECT_EQ(c.v.is_integer(), c.integer) << c.text;
        EXPECT_EQ(plain_text(c.v), c.text);
    }
    EXPECT_EQ(Value(beyond_doubles).integer(), beyond_doubles);
    EXPECT_EQ(Value(beyond_doubles - 1).integer() + 1, beyond_doubles);
    EXPECT_EQ(Value(1e300).integer(), largest) << "held to the end of the range";
    EXPECT_EQ(Value(-7.9).integer(), -7) << "cut toward zero";
    EXPECT_EQ(STR(Value(beyond_doubles), 5), "*****");
    // The width counts the point and the decimals: 12.00 takes five of the 6 columns and one blank
    // fills the rest.
    EXPECT_EQ(STR(Value(12), 6, 2), " 12.00");
}

TEST(Value, NumbersCompareExactlyWhateverKindEachIsKeptAs) {
    constexpr std::int64_t big = (std::int64_t{1} << 53) + 1;
    // 2^53 + 1 lies midway between two doubles, 2^53 and 2^53 + 2, and the tie goes to the even
    // one, so nearest is smaller than big by 1.
    const double nearest = static_cast<double>(big); // 2^53, kept as an integer too
    // Comparing by turning both sides into doubles would fail here: INT64_MAX would round up to
    // 2^63 and seem equal to it, as big would to nearest.
    const struct {
        Value a, b;
        int order; // -1 a < b, 0 equal, 1 a > b
    } cases[] = {
        {Value(big), Value(big), 0},
        {Value(big), Value(nearest), 1}, // the same double, but not the same number
        {Value(big - 1), Value(nearest), 0},
        {Value(2), Value(2.5), -1},
        {Value(-2), Value(-2.5), 1},
        {Value(INT64_MAX), Value(9223372036854775808.0), -1},
        {Value(INT64_MIN), Value(-1e300), 1},
        {Value(1.5), Value(1.25), 1},
    };
    for (const auto& c : cases) {
        const auto order = compare_numbers(c.a, c.b);
        // An unordered result is neither below nor above 0 and would pass for 0 here, so the
        // comparison with a NaN is checked apart, after the loop.
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order) << STR(c.a) << " vs " << STR(c.b);
        EXPECT_EQ(exactly_equal(c.a, c.b), c.order == 0) << STR(c.a) << " == " << STR(c.b);
        // The sides are swapped here, so that number equality is checked in both directions.
        EXPECT_EQ(equal(c.b, c.a), c.order == 0) << STR(c.b) << " = " << STR(c.a);
    }
    EXPECT_EQ(compare_numbers(Value(1), Value(std::nan(""))), std::partial_ordering::unordered);
    // The two differ by 1 only as integers; a comparison in doubles would see a tie and could
    // return big.
    EXPECT_EQ(MIN(Value(big), Value(nearest)).integer(), big - 1);
}

TEST(Value, ArraysAndObjectsAreSharedBetweenCopies) {
    Value a = Value::empty_array();
    Value b = a;
    // The element is added through b and then looked for through a, which works only if both hold
    // one array.
    AADD(b, Value(7));
    ASSERT_EQ(a.array().size(), 1u);
    EXPECT_EQ(a.array()[0].number(), 7);
    EXPECT_TRUE(exactly_equal(a, b));
    EXPECT_FALSE(exactly_equal(a, Value::empty_array()));
}

TEST(Value, BlocksEvaluateWithTheirArgumentsAndOtherValuesGiveNil) {
    const Value sum = Value::block([](std::span<const Value> args) {
        double total = 0;
        for (const auto& a : args) total += a.number();
        return Value(total);
    });
    // The block gets its arguments as one span, however many the call brings: 1 + 2 + 3 gives 6.
    EXPECT_EQ(sum.eval({1, 2, 3}).number(), 6);
    EXPECT_TRUE(Value("not a block").eval({1}).is_nil());
}

// Copies, moves and assignments between every kind leave each value what it was given, and a value
// assigned something it holds (an element of its own array) keeps that.
TEST(Value, CopiesMovesAndAssignmentsKeepEveryKind) {
    const auto object = std::make_shared<Dummy>();
    const std::string long_text(40, 'x'); // beyond what a text holds without an allocation
    const Value kinds[] = {
        Value(),
        Value(7),
        Value(2.5),
        Value("ab"),
        Value(long_text),
        Value::logical(true),
        Value(Date::from_ymd(2024, 2, 29)),
        Value::empty_array(),
        Value::block([](std::span<const Value>) { return Value(1); }),
        Value::object(object),
    };
    // Ten kinds by ten make 100 pairs, so each kind replaces each other one and its own. An
    // assignment has to release what the target held and take up the new kind, and a slip in
    // either may show for one pair only.
    for (const Value& from : kinds) {
        for (const Value& onto : kinds) {
            Value copied = onto;
            copied = from;
            EXPECT_TRUE(exactly_equal(copied, from)) << from.type() << " onto " << onto.type();
            Value moved = onto;
            // The move empties a copy, because from must keep its value for the comparison and for
            // the next rounds.
            Value source = from;
            moved = std::move(source);
            EXPECT_TRUE(exactly_equal(moved, from)) << from.type() << " moved onto " << onto.type();
            // Takes its value from the result of the move assignment, so the move constructor is
            // covered for each pair too.
            Value made(std::move(moved));
            EXPECT_TRUE(exactly_equal(made, from)) << from.type();
        }
        Value self = from;
        // Target and source are the same object, so an assignment that released the old value
        // first would have nothing left to copy.
        const Value& same = self;
        self = same;
        EXPECT_TRUE(exactly_equal(self, from)) << from.type() << " assigned itself";
    }
    Value text(long_text);
    Value taken = std::move(text);
    EXPECT_EQ(taken.text(), long_text);
    EXPECT_TRUE(text.is_text()) << "a text moved from is left an empty text";
    EXPECT_EQ(text.text(), "");

    Value holder = Value::array({Value(long_text), Value(3)});
    // The source lives inside the array that holder is about to let go. Releasing the array before
    // the element is copied could destroy the text being read.
    holder = holder.array()[0];
    EXPECT_EQ(holder.text(), long_text) << "an element of the array assigned to it";
    Value moving = Value::array({Value(long_text)});
    // The same hazard for a move: the element must be taken out before its array is released.
    moving = std::move(moving.array()[0]);
    EXPECT_EQ(moving.text(), long_text);
}

TEST(Date, RoundTripsThroughDayNumbersAndRefusesImpossibleDays) {
    int y = 0, m = 0, d = 0;
    Date::from_ymd(2000, 2, 29).to_ymd(y, m, d);
    // Packs the three parts into one number, so a single comparison checks year, month and day.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
    // 2000 is a leap year because 400 divides it, so February 29 lies between the two days. 1900
    // is divisible by 100 but not by 400, so its February 29 is refused below.
    EXPECT_EQ(Date::from_ymd(2000, 3, 1).day - Date::from_ymd(2000, 2, 28).day, 2);
    EXPECT_TRUE(Date::from_ymd(1900, 2, 29).empty());
    EXPECT_TRUE(Date::from_ymd(2023, 13, 1).empty());
    EXPECT_TRUE(Date::from_ymd(2023, 4, 31).empty());
}

} // namespace
} // namespace zarviko
