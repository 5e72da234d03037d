#include "runtime/text_ops.hpp"
#include "runtime/value.hpp"

#include <gtest/gtest.h>

namespace zarviko {
namespace {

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

TEST(Value, ArraysAndObjectsAreSharedBetweenCopies) {
    Value a = Value::empty_array();
    Value b = a;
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
    EXPECT_EQ(sum.eval({1, 2, 3}).number(), 6);
    EXPECT_TRUE(Value("not a block").eval({1}).is_nil());
}

TEST(Date, RoundTripsThroughDayNumbersAndRefusesImpossibleDays) {
    int y = 0, m = 0, d = 0;
    Date::from_ymd(2000, 2, 29).to_ymd(y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
    EXPECT_EQ(Date::from_ymd(2000, 3, 1).day - Date::from_ymd(2000, 2, 28).day, 2);
    EXPECT_TRUE(Date::from_ymd(1900, 2, 29).empty());
    EXPECT_TRUE(Date::from_ymd(2023, 13, 1).empty());
    EXPECT_TRUE(Date::from_ymd(2023, 4, 31).empty());
}

} // namespace
} // namespace zarviko
