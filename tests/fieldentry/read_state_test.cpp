/*
 * Checks the state that the read accessors keep between calls and what a read does to it. The
 * tests store a value through one call and look at it through a later one, mostly without an
 * argument, so that looking changes nothing. Where a read is involved, the keys are queued first
 * and the read then consumes them. Values that exist only during a read are sampled from a block
 * that the read itself runs.
 */
#include "read_fixture.hpp"

namespace zarviko::testing {
namespace {

using ReadState = ReadTest;

// The update flag starts as a logical false, while the active field, the kill flag and the format
// start as NIL.
TEST_F(ReadState, ValuesAtProgramStart) {
    EXPECT_TRUE(GETACTIVE().is_nil());
    EXPECT_TRUE(READKILL().is_nil());
    EXPECT_TRUE(READFORMAT().is_nil());
    EXPECT_EQ(UPDATED().type(), 'L');
    EXPECT_FALSE(UPDATED().logical());
    EXPECT_EQ(READVAR(), "");
    EXPECT_FALSE(READINSERT().logical());
    EXPECT_FALSE(READEXIT().logical());
}

// Each accessor returns the previous value and stores only when an argument is passed; NIL counts.
TEST_F(ReadState, AccessorsStoreOnlyWhenAnArgumentIsPassed) {
    using Accessor = Value (*)(std::optional<Value>);
    const struct {
        const char* name;
        Accessor accessor;
    } accessors[] = {{"GETACTIVE", GETACTIVE},
                     {"READKILL", READKILL},
                     {"READUPDATE", READUPDATE},
                     {"READFORMAT", READFORMAT}};
    for (const auto& a : accessors) {
        SCOPED_TRACE(a.name);
        // The result is ignored because the starting values differ: NIL for three of the
        // accessors, a logical false for READUPDATE.
        a.accessor(Value("first"));
        EXPECT_EQ(a.accessor(Value(5)).text(), "first");
        EXPECT_EQ(a.accessor(std::nullopt).number(), 5) << "no argument: returned";
        EXPECT_EQ(a.accessor(std::nullopt).number(), 5) << "and left";
        // The call still returns the old 5 while it stores NIL, so the stored value goes "first",
        // 5, NIL over the loop body.
        EXPECT_EQ(a.accessor(Value()).number(), 5) << "an explicit NIL is passed";
        EXPECT_TRUE(a.accessor(std::nullopt).is_nil()) << "and stored";
    }
    EXPECT_EQ(READUPDATE().type(), 'U');
    EXPECT_EQ(UPDATED().type(), 'U') << "UPDATED reads the same flag";
}

TEST_F(ReadState, SetFormaKeepsOnlyABlockReadFormatKeepsAnything) {
    const Value format = block([](std::span<const Value>) { return Value(); });
    internal::SETFORMA(format);
    EXPECT_TRUE(exactly_equal(READFORMAT(), format));
    // A text is not simply ignored here: it replaces the stored block with NIL.
    internal::SETFORMA(Value("text"));
    EXPECT_TRUE(READFORMAT().is_nil());
    READFORMAT(Value("text"));
    EXPECT_EQ(READFORMAT().text(), "text");
    internal::KILLREAD();
    EXPECT_TRUE(READKILL().logical());
}

TEST_F(ReadState, InsertAndExitSettingsChangeOnlyForALogical) {
    using Accessor = Value (*)(std::optional<Value>);
    const struct {
        const char* name;
        Accessor accessor;
        int setting;
    } accessors[] = {{"READINSERT", READINSERT, SET_INSERT}, {"READEXIT", READEXIT, SET_EXIT}};
    // Each row needs its setting off at the start and leaves it off again. The setting is checked
    // beside the return value, since a call that changes it still reports the old state.
    for (const auto& a : accessors) {
        SCOPED_TRACE(a.name);
        EXPECT_FALSE(a.accessor(Value()).logical());
        EXPECT_FALSE(setting_on(a.setting)) << "NIL leaves it";
        EXPECT_FALSE(a.accessor(Value("ON")).logical());
        EXPECT_FALSE(setting_on(a.setting)) << "a text leaves it";
        EXPECT_FALSE(a.accessor(Value::logical(true)).logical()) << "the old value";
        EXPECT_TRUE(setting_on(a.setting));
        EXPECT_TRUE(a.accessor(std::nullopt).logical());
        EXPECT_TRUE(setting_on(a.setting)) << "no argument leaves it";
        EXPECT_TRUE(a.accessor(Value::logical(false)).logical());
        EXPECT_FALSE(setting_on(a.setting));
    }
}

TEST_F(ReadState, AReadReturnsFalseWithoutAnAssignmentEvenAfterAnUpdatedFlagWasSet) {
    // Starting from true proves that the read itself clears the flag.
    READUPDATE(Value::logical(true));
    const Value fields = list({field("A", Value("ab"), 3)});
    // Moving right and confirming types nothing, so no assignment takes place.
    keys({key::right, key::enter});
    const auto result = read(fields);
    // This checks only that the read gave a result; the logical inside it is expected to be false.
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->logical());
    EXPECT_FALSE(READUPDATE().logical());
    EXPECT_FALSE(UPDATED().logical());
}

TEST_F(ReadState, AfterAReadNoFieldIsActiveAndTheVariableNameIsEmpty) {
    std::string seen_name;
    Value seen_active;
    // The block captures by reference, so both locals must outlive the read.
    const Value when = block([&](std::span<const Value>) {
        seen_name = READVAR();
        seen_active = GETACTIVE();
        return Value::logical(true);
    });
    const Value fields = list({field("v_get", Value("ab"), 3, 10, "", {}, when)});
    keys({key::enter});
    ASSERT_TRUE(read(fields));
    // The name was given in lower case and is reported in upper case.
    EXPECT_EQ(seen_name, "V_GET");
    EXPECT_TRUE(exactly_equal(seen_active, fields.array()[0]));
    EXPECT_TRUE(GETACTIVE().is_nil());
    EXPECT_EQ(READVAR(), "");
}

TEST_F(ReadState, TheVariableNameCarriesTheSubscripts) {
    std::string seen;
    const Value when = block([&](std::span<const Value>) {
        seen = READVAR();
        return Value::logical(true);
    });
    // Subscripts count from 1, so 2 and 10 pick the last "x" of the inner array.
    declare_private("tab", Value::array({Value(1), Value::array(Array(10, Value("x")))}));
    SETPOS(3, 10);
    const Value f = internal::GET(Value(), "tab", Value(), Value(), when);
    get(f)->Subscript(Value::array({Value(2), Value(10)}));
    keys({key::enter});
    ASSERT_TRUE(read(list({f})));
    EXPECT_EQ(seen, "TAB[2][10]");
}

TEST_F(ReadState, TheFormatBlockRunsAtTheStartOfEveryReadAndStays) {
    int runs = 0;
    internal::SETFORMA(block([&](std::span<const Value>) {
        ++runs;
        return Value();
    }));
    // One enter for each of the two reads, queued together.
    keys({key::enter, key::enter});
    ASSERT_TRUE(read(list({field("A", Value("ab"), 3)})));
    ASSERT_TRUE(read(list({field("A", Value("ab"), 3)})));
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(READFORMAT().is_block());
}

} // namespace
} // namespace zarviko::testing
