/*
 * Checks how a routine reads its arguments, sets its result and stores into the caller's variables
 * while call_extension runs it. The routines take no parameters and return nothing, so they reach
 * the current call through ARGINT, RETINT, RETLOGICAL and STOREINT, and hand what they saw to the
 * tests through file-level variables. A test must therefore look at those variables before another
 * routine overwrites them. The last tests nest calls and leave one by an exception, to show that
 * the current call is put back each time.
 */
#include "extension/extend.hpp"

#include "runtime/program_end.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zarviko {
namespace {

// What the routines under test saw; routines are plain functions, so they report through these.
int seen[4];
Value seen_value;

// Slots 1 to 3 match the argument numbers, and all three are written on each call, with 0 for a
// missing argument. Slot 0 is left free for other routines.
void read_three_arguments() {
    seen[1] = ARGINT(1);
    seen[2] = ARGINT(2);
    seen[3] = ARGINT(3);
}

int argint_of(const Value& v) {
    call_extension(read_three_arguments, {Argument(v)});
    return seen[1];
}

TEST(ArgInt, GivesTheLow16BitsSignedOfTheWholePart) {
    const double two_62 = std::ldexp(1.0, 62);
    const struct {
        double in;
        int out;
    } cases[] = {
        {0, 0},
        {1, 1},
        {-1, -1},
        {255, 255},
        {32767, 32767},
        {32768, -32768},
        {65535, -1},
        {65536, 0},
        {65537, 1},
        {-32768, -32768},
        {-32769, 32767},
        {-65536, 0},
        {1.9, 1},
        {-1.9, -1},
        {0.5, 0},
        {-0.5, 0},
        {65535.9, -1},
        {4294967295.0, -1},
        {9007199254740992.0, 0},     // 2^53
        {two_62 + 0x9000, -28672},   // beyond int32, low word 0x9000
        {-(two_62 + 0x1000), -4096}, // two's complement of ...1000 is ...F000
        {std::ldexp(1.0, 70), 0},    // beyond int64: its low bits are all 0
        {-std::ldexp(1.0, 63), 0},
        {std::numeric_limits<double>::max(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(argint_of(Value::number(c.in)), c.out) << "in=" << c.in;
}

// These values are built from 64-bit integers, so they must not pass through a double on the way:
// 2^53 + 1 would round to 2^53 and lose its low bit.
TEST(ArgInt, TakesTheLowWordOfAWholeNumberBeyondTheDoubles) {
    const struct {
        std::int64_t in;
        int out;
    } cases[] = {
        {(std::int64_t{1} << 53) + 1, 1}, // the nearest double would give 0
        {(std::int64_t{1} << 60) + 0xFFFF, -1}, {INT64_MAX, -1}, {INT64_MIN, 0}, {INT64_MIN + 0x7FFF, 32767},
    };
    for (const auto& c : cases) EXPECT_EQ(argint_of(Value(c.in)), c.out) << "in=" << c.in;
}

// Nothing is converted: the text "5" is not parsed, true is not 1, and neither the element of the
// array nor the result of the block is used.
TEST(ArgInt, GivesZeroForWhatIsNotANumber) {
    const Value cases[] = {Value::nil(),
                           Value::text("5"),
                           Value::text(""),
                           Value::logical(true),
                           Value::date(Date{2460000}),
                           Value::array({Value(5)}),
                           Value::block([](std::span<const Value>) { return Value(5); })};
    for (const auto& c : cases) EXPECT_EQ(argint_of(c), 0) << "type " << c.type();
}

TEST(ArgInt, GivesZeroForAMissingArgumentAndOutsideAnyCall) {
    // Starting from 99 shows that the zeros below were written by the call and were not left from
    // before.
    seen[1] = seen[2] = seen[3] = 99;
    call_extension(read_three_arguments, {Argument(Value(7))});
    EXPECT_EQ(seen[1], 7);
    EXPECT_EQ(seen[2], 0);
    EXPECT_EQ(seen[3], 0);

    // Arguments count from 1, so 0 and -1 name none. A lambda without captures converts to a plain
    // function pointer, which is why it reports through a global.
    call_extension([] { seen[0] = ARGINT(0) + ARGINT(-1); }, {Argument(Value(7))});
    EXPECT_EQ(seen[0], 0);

    EXPECT_EQ(ARGINT(1), 0);
}

TEST(ArgInt, ReadsThroughAReference) {
    Value variable(65535.0);
    const Arguments args = {Argument::by_reference(variable)};
    call_extension(read_three_arguments, args);
    EXPECT_EQ(seen[1], -1);
    variable = Value(12);
    // The same argument list now gives 12, so the reference is followed at the time of the call
    // and no earlier value is kept.
    call_extension(read_three_arguments, args);
    EXPECT_EQ(seen[1], 12);
}

TEST(Result, IsNilUnlessTheRoutineSetsOne) {
    EXPECT_TRUE(call_extension([] {}).is_nil());
    EXPECT_TRUE(call_extension(read_three_arguments, {Argument(Value(3))}).is_nil());
}

TEST(RetInt, GivesASigned16BitNumber) {
    const struct {
        std::int64_t in;
        double out;
    } cases[] = {
        {0, 0},
        {255, 255},
        {300, 300},
        {32767, 32767},
        {32768, -32768},
        {40000, -25536},
        {65535, -1},
        {65536, 0},
        {-1, -1},
        {-32769, 32767},
        {std::numeric_limits<std::int64_t>::min(), 0},
        {std::numeric_limits<std::int64_t>::max(), -1},
    };
    for (const auto& c : cases) {
        // A static variable can be used in a lambda without being captured, so the lambda still
        // converts to a plain function. It is set again for each case before the call.
        static std::int64_t in;
        in = c.in;
        const Value result = call_extension([] { RETINT(in); });
        EXPECT_EQ(result.type(), 'N') << "in=" << c.in;
        EXPECT_EQ(result.number(), c.out) << "in=" << c.in;
    }
}

// The whole 64-bit value is tested: 65536 is true although its low 16 bits are 0.
TEST(RetLogical, IsTrueForAnythingButZero) {
    const struct {
        std::int64_t in;
        bool out;
    } cases[] = {{0, false}, {1, true}, {-1, true}, {2, true}, {65536, true}};
    for (const auto& c : cases) {
        static std::int64_t in;
        in = c.in;
        const Value result = call_extension([] { RETLOGICAL(in); });
        EXPECT_EQ(result.type(), 'L') << "in=" << c.in;
        EXPECT_EQ(result.logical(), c.out) << "in=" << c.in;
    }
}

// The later call replaces the type as well as the value, in either order.
TEST(Result, TheLastOneSetWins) {
    const Value result = call_extension([] {
        RETINT(5);
        RETLOGICAL(1);
    });
    EXPECT_TRUE(result.is_logical());
    EXPECT_EQ(call_extension([] {
                  RETLOGICAL(0);
                  RETINT(7);
              }).number(),
              7);
}

TEST(StoreInt, StoresASigned16BitNumberIntoAVariablePassedByReference) {
    // Starting from a text shows that the store replaces the variable's type too. 40000 does not
    // fit in 16 signed bits and becomes 40000 - 65536 = -25536.
    Value variable = Value::text("old");
    call_extension([] { STOREINT(40000, 1); }, {Argument::by_reference(variable)});
    EXPECT_EQ(variable.type(), 'N');
    EXPECT_EQ(variable.number(), -25536);

    call_extension([] { STOREINT(-1, 1); }, {Argument::by_reference(variable)});
    EXPECT_EQ(variable.number(), -1);
}

TEST(StoreInt, LeavesTheCallerAloneForAValuePassedByValueOrAMissingArgument) {
    Value kept(5);
    Value target(9);
    const Arguments args = {Argument(kept), Argument::by_reference(target)};
    call_extension(
        [] {
            STOREINT(1, 1); // by value
            STOREINT(2, 3); // missing
            STOREINT(3, 0); // no such argument
            // Read after the stores, so it would show 1 if the first of them had changed the
            // routine's argument.
            seen[0] = ARGINT(1);
        },
        args);
    EXPECT_EQ(kept.number(), 5);
    EXPECT_EQ(target.number(), 9);
    EXPECT_EQ(seen[0], 5); // the routine's own copy is not changed either
    // Outside any call there is nothing to store into.
    STOREINT(1, 1);
}

// An inner call has its own arguments and result; the outer call gets its own back afterwards.
void inner_routine() {
    seen[2] = ARGINT(1);
    RETINT(ARGINT(1) * 2);
}

void outer_routine() {
    // Set before the nested calls, so the 111 checked at the end must survive an inner result of
    // 42 and an inner call that sets none. Argument 1 is likewise read only after the inner call
    // has returned.
    RETINT(111);
    seen_value = call_extension(inner_routine, {Argument(Value(21))});
    seen[1] = ARGINT(1);
    seen[3] = static_cast<int>(call_extension([] {}).is_nil());
}

TEST(CallExtension, NestedCallsKeepTheirOwnArgumentsAndResults) {
    seen[1] = seen[2] = seen[3] = 0;
    const Value outer = call_extension(outer_routine, {Argument(Value(5))});
    EXPECT_EQ(seen[2], 21);
    EXPECT_EQ(seen_value.number(), 42);
    EXPECT_EQ(seen[1], 5);
    EXPECT_EQ(seen[3], 1); // an inner routine that sets nothing gives NIL, whatever the outer one set
    EXPECT_EQ(outer.number(), 111);
}

TEST(CallExtension, ProgramEndInsideARoutineLeavesNoCallBehind) {
    // The exception leaves call_extension without a normal return, yet the call must still be
    // taken down; otherwise ARGINT(1) below would give 77.
    EXPECT_THROW(call_extension([] { internal::QUIT(); }, {Argument(Value(77))}), ProgramEnd);
    EXPECT_EQ(ARGINT(1), 0);
    RETINT(5); // outside any call: nothing to set, nothing to break
    // A new call works as usual after the exception and the stray RETINT: 4 * 2 = 8.
    EXPECT_EQ(call_extension(inner_routine, {Argument(Value(4))}).number(), 8);
}

} // namespace
} // namespace zarviko
