/*
 * Checks how a field is edited, validated and left, partly through single calls such as
 * GETAPPLYKE, GETPREVALI and RANGECHECK and partly through whole reads. For a read the keys are
 * queued first; it then runs until it ends or wants a key that is not there. In the second case
 * its result is empty, and tests use this to look at the screen while a field or a message is
 * still waiting. Settings, variables, pending keys and the terminal are shared state, so several
 * tests call SetUp again between cases.
 */
#include "read_fixture.hpp"

#include "runtime/colour.hpp"
#include "runtime/text_ops.hpp"

#include <limits>

namespace zarviko::testing {
namespace {

using FieldReader = ReadTest;

// The key map on a focused field "abc def" with the cursor on the d.
TEST_F(FieldReader, KeyMap) {
    // Positions count from 1, and an exit_state of 0 means that the key does not leave the field.
    // The buffer keeps its seven characters when text is deleted: backspace at 5 takes out the
    // blank at 4 and gives "abcdef " with the cursor at 4, while del takes out the d itself and
    // gives "abc ef " with the cursor still at 5.
    const struct {
        int key;
        int exit_state;
        const char* buffer;
        int pos;
    } cases[] = {
        {key::up, EXIT_UP, "abc def", 5},
        {key::shift_tab, EXIT_UP, "abc def", 5},
        {key::down, EXIT_DOWN, "abc def", 5},
        {key::tab, EXIT_DOWN, "abc def", 5},
        {key::enter, EXIT_ENTER, "abc def", 5},
        {key::page_up, EXIT_FINISH, "abc def", 5},
        {key::page_down, EXIT_FINISH, "abc def", 5},
        {key::ctrl_home, EXIT_TOP, "abc def", 5},
        {key::ctrl_end, EXIT_FINISH, "abc def", 5},
        {key::esc, EXIT_ESCAPE, "abc def", 1},
        {key::home, 0, "abc def", 1},
        {key::end, 0, "abc def", 7},
        {key::right, 0, "abc def", 6},
        {key::left, 0, "abc def", 4},
        {key::ctrl_right, 0, "abc def", 7},
        {key::ctrl_left, 0, "abc def", 1},
        {key::backspace, 0, "abcdef ", 4},
        {key::del, 0, "abc ef ", 5},
        {key::ctrl_t, 0, "abc    ", 5},
        {key::ctrl_y, 0, "abc    ", 5},
        {key::ctrl_backspace, 0, "def    ", 1},
        {key::ctrl_u, 0, "abc def", 1},
        {31, 0, "abc def", 5},
        {0, 0, "abc def", 5}, // codes below 32 outside the map
        {-5, 0, "abc def", 5},
        {256, 0, "abc def", 5},
        {300, 0, "abc def", 5},
        {32, 0, "abc  ef", 6}, // characters
        {'.', 0, "abc .ef", 6},
        {0xE4, 0,
         "abc \xE4"
         "ef",
         6},
        {128, 0,
         "abc \x80"
         "ef",
         6},
        {255, 0,
         "abc \xFF"
         "ef",
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        // Starts every key from the same state, so that an edit made by one case cannot show in
        // the next.
        SetUp();
        const auto f = get(field("A", Value("abc def"), 3));
        f->SetFocus();
        // From position 1, four steps to the right reach position 5, the d.
        for (int i = 0; i < 4; ++i) f->Right();
        GETAPPLYKE(*f, c.key);
        EXPECT_EQ(f->ExitState(), c.exit_state);
        EXPECT_EQ(f->Buffer(), c.buffer);
        EXPECT_EQ(f->Pos(), c.pos);
    }
}

TEST_F(FieldReader, InsWithoutATrapSwitchesInsertModeAndShowsIt) {
    const auto f = get(field("A", Value("abc"), 3));
    f->SetFocus();
    const int shape = SETCURSOR();
    GETAPPLYKE(*f, key::ins);
    EXPECT_TRUE(READINSERT().logical());
    EXPECT_EQ(row(0).substr(60, 3), "Ins");
    EXPECT_EQ(SETCURSOR(), shape) << "the key map does not change the cursor shape";
    // The x pushes a and b along and the c drops out, as the buffer keeps its length of three.
    GETAPPLYKE(*f, 'x');
    EXPECT_EQ(f->Buffer(), "xab") << "typed characters are inserted";
    GETAPPLYKE(*f, key::ins);
    EXPECT_FALSE(READINSERT().logical());
    EXPECT_EQ(row(0).substr(60, 3), "   ");
    EXPECT_EQ(f->Row(), ROW()) << "the cursor went back to the field";
}

TEST_F(FieldReader, EscWithTheEscapeSettingOnAndOff) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape on" : "escape off");
        SetUp();
        SET(SET_ESCAPE, Value::logical(escape));
        int validations = 0;
        const Value valid = block([&](std::span<const Value>) {
            ++validations;
            return Value::logical(true);
        });
        const Value fields = list({field("A", Value("ab"), 3, 10, "", valid)});
        text("x");
        // The Enter tells the two settings apart: if Esc ends the read it is still pending
        // afterwards, and if Esc is ignored it is the key that confirms the field.
        keys({key::esc, key::enter});
        const auto result = read(fields);
        ASSERT_TRUE(result);
        if (escape) {
            EXPECT_FALSE(result->logical());
            EXPECT_EQ(var("A").text(), "ab") << "undone, nothing assigned";
            EXPECT_EQ(validations, 0) << "no post-validation";
            EXPECT_EQ(LASTKEY(), key::esc);
            EXPECT_EQ(NEXTKEY(), key::enter);
        } else {
            EXPECT_TRUE(result->logical());
            EXPECT_EQ(var("A").text(), "xb") << "Esc did nothing; Enter confirmed";
            EXPECT_EQ(validations, 1);
        }
    }
}

// Typing into the last position: the bell only with setting 26, the field left only without 27.
TEST_F(FieldReader, TypingAFieldFullWithBellAndConfirm) {
    for (bool bell : {false, true})
        for (bool confirm : {false, true}) {
            SCOPED_TRACE(std::string(bell ? "bell" : "no bell") + (confirm ? ", confirm" : ", no confirm"));
            SetUp();
            SET(SET_BELL, Value::logical(bell));
            SET(SET_CONFIRM, Value::logical(confirm));
            // The picture turns what is typed into capitals, so xy is stored as XY.
            const Value fields = list({field("A", Value("ab"), 3, 10, "!!")});
            text("xy");
            // Queued in all four cases. Without confirm the y in the last position already leaves
            // the field, and the Enter is still pending after the read; with confirm the read
            // consumes it, and NEXTKEY answers 0.
            keys({key::enter});
            ASSERT_TRUE(read(fields));
            EXPECT_EQ(var("A").text(), "XY");
            EXPECT_EQ(term->bells, bell ? 1 : 0);
            EXPECT_EQ(NEXTKEY(), confirm ? 0 : key::enter) << "with confirm the Enter was needed";
        }
}

TEST_F(FieldReader, AFieldWithNoPositionToTypeIntoIsLeftAtOnce) {
    // An empty text offers the cursor no position, so the read has to end although no key is
    // queued.
    const Value f = field("A", Value(""), 3);
    const auto result = read(list({f}));
    ASSERT_TRUE(result) << "no key was read";
    EXPECT_EQ(get(f)->ExitState(), EXIT_ENTER);
}

// Such a field whose valid block refuses is offered again only after a key was read, so that Esc can
// still leave it: each key other than Esc tries the valid block once more. A block that is asked too
// often ends the read, so that a loop shows as a failure.
TEST_F(FieldReader, AFieldWithNoPositionToTypeIntoReadsAKeyAfterItsValidBlockRefuses) {
    // The valid block runs once before any key is read, because the field is left at once. Enter
    // followed by Esc therefore makes two runs, the second one for Enter, and Esc leaves without
    // asking the block. With accepts_at 3, Down and Enter cause runs 2 and 3, and the third
    // accepts with the exit state of Enter.
    const struct {
        std::vector<int> keys;
        int accepts_at; // the block accepts from this run on; 0: never
        int validations;
        int exit_state;
    } cases[] = {
        {{key::esc}, 0, 1, EXIT_ESCAPE},
        {{key::enter, key::esc}, 0, 2, EXIT_ESCAPE},
        {{'x', key::left, key::esc}, 0, 3, EXIT_ESCAPE},
        {{key::down, key::enter}, 3, 3, EXIT_ENTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        SetUp();
        int validations = 0;
        const Value valid = block([&](std::span<const Value>) {
            if (++validations > 20) internal::KILLREAD();
            return Value::logical(c.accepts_at != 0 && validations >= c.accepts_at);
        });
        const Value f = field("A", Value(""), 3, 10, "", valid);
        for (int k : c.keys) keys({k});
        const auto result = read(list({f}));
        ASSERT_TRUE(result) << "it waited for a key that never came";
        EXPECT_EQ(validations, c.validations);
        EXPECT_EQ(get(f)->ExitState(), c.exit_state);
        EXPECT_EQ(NEXTKEY(), 0) << "every key was read";
    }
}

TEST_F(FieldReader, PointAndCommaGoToTheDecimalsOfANumberAndAreTypedElsewhere) {
    for (const char* typed : {"12.5", "12,5"}) {
        SCOPED_TRACE(typed);
        SetUp();
        // Both fields get the same four characters. In N the point or comma after 12 moves on to
        // the decimals, so the 5 makes 12.5; in C the four blanks leave room for the text just as
        // it was typed.
        const Value fields = list({field("N", Value(0), 3, 10, "999.99"), field("C", Value("    "), 4)});
        text(typed);
        keys({key::down});
        text(typed);
        keys({key::enter});
        ASSERT_TRUE(read(fields));
        EXPECT_DOUBLE_EQ(var("N").number(), 12.5);
        EXPECT_EQ(var("C").text(), typed);
    }
}

TEST_F(FieldReader, ABadDateShowsTheMessageKeepsTheFieldAndRunsNoValidation) {
    const Date may = Date::from_ymd(2024, 5, 1);
    int validations = 0;
    const Value valid = block([&](std::span<const Value>) {
        ++validations;
        return Value::logical(true);
    });
    const Value f = field("D", Value(may), 3, 10, "", valid);
    // The month comes first in the field, so 13 makes no date, while the 12 typed further down
    // turns May 1 into December 1 of the same year.
    text("13");
    keys({key::enter});
    EXPECT_FALSE(read(list({f}))) << "the message waits for a key";
    EXPECT_EQ(row(0).substr(60, 12), "Invalid date");
    EXPECT_EQ(term->cursor_row, 3);
    EXPECT_EQ(term->cursor_col, 10) << "the cursor on the field's first position";
    EXPECT_EQ(var("D").date(), may) << "nothing assigned";
    EXPECT_EQ(validations, 0);

    // With a key pending the message goes at once, and the field is edited on.
    SetUp();
    const Value g = field("D", Value(may), 3, 10, "", valid);
    text("13");
    keys({key::enter});
    // These keys are pending when the message appears. It goes without using one up, or the 1
    // would be missing from the month.
    text("12");
    keys({key::enter});
    ASSERT_TRUE(read(list({g})));
    EXPECT_EQ(var("D").date(), Date::from_ymd(2024, 12, 1));
    // The counter runs on from the first half, where it stayed at 0, so the block ran for the good
    // date alone.
    EXPECT_EQ(validations, 1);
    EXPECT_EQ(row(0).substr(60, 12), std::string(12, ' '));
}

TEST_F(FieldReader, WithoutTheScoreboardTheMessagesDoNotWaitAndNothingIsShown) {
    SET(SET_SCOREBOARD, Value::logical(false));
    const Value valid = block([](std::span<const Value> args) {
        return Value::logical(RANGECHECK(*args[0].as<Get>(), Value(), Value(1), Value(255)));
    });
    const Value fields =
        list({field("D", Value(Date::from_ymd(2024, 5, 1)), 3), field("N", Value(5), 4, 10, "999", valid)});
    text("13");
    // Enter finds the bad date, Ins changes the mode, and Ctrl-U brings back the valid date so
    // that the second Enter can move on to N. There 300 fails the range check, and the last Esc
    // ends the read.
    keys({key::enter, key::ins, key::ctrl_u, key::enter});
    text("300");
    keys({key::enter, key::esc});
    ASSERT_TRUE(read(fields)) << "the key trap for Ins and the two messages did not wait";
    EXPECT_EQ(row(0), std::string(80, ' '));
}

TEST_F(FieldReader, TheInsertIndicatorIsShownWhenAFieldBecomesActive) {
    READINSERT(Value::logical(true));
    // One Enter for two fields: the first is confirmed and the second waits, so the screen is seen
    // with B active.
    keys({key::enter});
    SETPOS(7, 7);
    const Value f = field("A", Value("ab"), 3);
    EXPECT_FALSE(read(list({f, field("B", Value("cd"), 4)})));
    EXPECT_EQ(row(0).substr(60, 3), "Ins");
    // The mode is changed here without the Ins key, so it is the next field to become active that
    // is expected to blank the indicator.
    READINSERT(Value::logical(false));
    SETPOS(0, 0);
    keys({key::enter});
    EXPECT_FALSE(read(list({f, field("B", Value("cd"), 4)})));
    EXPECT_EQ(row(0).substr(60, 3), "   ");
}

// Makes a valid block that passes its field, which arrives as args[0], to RANGECHECK. The limits
// are captured by value, because the block runs long after this function has returned.
Value range_check(Value low, Value high) {
    return block([low, high](std::span<const Value> args) {
        return Value::logical(RANGECHECK(*args[0].as<Get>(), Value(), low, high));
    });
}

TEST_F(FieldReader, RangeCheckShowsTheRangeUntilAKeyIsPending) {
    const Value f = field("N", Value(5), 3, 10, "999", range_check(Value(1), Value(255)));
    text("300");
    keys({key::enter});
    EXPECT_FALSE(read(list({f}))) << "the message waits for a key";
    // The message has 14 characters and fills columns 60 to 73; the two blanks on each side are
    // compared as well, to show that nothing else stands next to it.
    EXPECT_EQ(row(0).substr(58, 18), "  Range: 1 - 255  ");
    EXPECT_EQ(var("N").number(), 300) << "the entry was assigned before the check";

    SetUp();
    const Value g = field("N", Value(5), 3, 10, "999", range_check(Value(1), Value(255)));
    text("300");
    keys({key::enter});
    text("25");
    keys({key::enter});
    const auto result = read(list({g}));
    ASSERT_TRUE(result);
    // The result is 25 and not 250: the first digit typed clears the refused 300 instead of
    // replacing only its first digit.
    EXPECT_EQ(var("N").number(), 25);
    EXPECT_EQ(row(0), std::string(80, ' '));
}

TEST_F(FieldReader, RangeCheckAcceptsAnUnchangedFieldAndCutsALongMessage) {
    const Value f = field("N", Value(300), 3, 10, "999", range_check(Value(1), Value(255)));
    keys({key::enter});
    ASSERT_TRUE(read(list({f}))) << "unchanged: accepted without a message";

    // The whole message would be 7 + 40 + 3 + 40 = 90 characters. It is too long to start at
    // column 60, so it begins at column 0, and the last column of the row stays blank.
    const std::string low(40, 'a'), high(40, 'z');
    const Value g = field("C", Value("0"), 3, 10, "", range_check(Value(low), Value(high)));
    text("1");
    keys({key::enter});
    EXPECT_FALSE(read(list({g})));
    const std::string message = "Range: " + low + " - " + high;
    EXPECT_EQ(row(0), message.substr(0, 79) + " ") << "cut to 79 characters, from column 0";
}

TEST_F(FieldReader, RangeCheckComparesValuesOfOneKindOnly) {
    const struct {
        Value value, low, high;
        bool ok;
    } cases[] = {
        {Value(5), Value(1), Value(5), true},
        {Value(0), Value(1), Value(5), false},
        {Value("m"), Value("a"), Value("z"), true},
        {Value("\xE4"), Value("a"), Value("z"), false}, // codes compare unsigned
        {Value(Date::from_ymd(2024, 1, 1)), Value(Date::from_ymd(2023, 1, 1)),
         Value(Date::from_ymd(2025, 1, 1)), true},
        {Value("5"), Value(1), Value(9), false},
    };
    // A failed check would otherwise show its message and wait for a key, and no key is queued
    // here.
    SET(SET_SCOREBOARD, Value::logical(false));
    for (const auto& c : cases) {
        SCOPED_TRACE(plain_text(c.value));
        // The field serves only to count as changed. Its own text takes no part, and V is given
        // the value of the case afterwards, which may be of another type than the text it began
        // with.
        const auto f = get(field("V", Value("x"), 3));
        f->SetFocus();
        f->Overstrike('y'); // changed: RANGECHECK then looks at the variable
        assign_variable("V", c.value);
        EXPECT_EQ(RANGECHECK(*f, Value(), c.low, c.high), c.ok);
    }
}

TEST_F(FieldReader, ValidationsRunWithTheUpdatedFlagKeptAndTheCursorBehindTheField) {
    int cursor_row = -1, cursor_col = -1;
    const Value valid = block([&](std::span<const Value>) {
        cursor_row = ROW();
        cursor_col = COL();
        READUPDATE(Value::logical(false));
        return Value::logical(true);
    });
    const Value when = block([](std::span<const Value>) {
        READUPDATE(Value::logical(true));
        return Value::logical(true);
    });
    const Value fields =
        list({field("A", Value("abc"), 3, 10, "", valid), field("B", Value("x"), 4, 10, "", {}, when)});
    // The z changes A, so the updated flag is already true when A's valid block sets it to false;
    // the read must still answer true.
    text("z");
    keys({key::down, key::enter});
    const auto result = read(fields);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->logical()) << "A's change counts; what the blocks did does not";
    EXPECT_EQ(cursor_row, 3);
    // The field starts at column 10 and shows three characters, so the column behind it is 10 + 3
    // = 13.
    EXPECT_EQ(cursor_col, 13);
}

TEST_F(FieldReader, AValidationOfAFieldFarRightHasTheCursorAtTheLimitOfAnInt) {
    constexpr int max = std::numeric_limits<int>::max();
    int cursor_col = 0;
    const Value valid = block([&](std::span<const Value>) {
        cursor_col = COL();
        return Value::logical(true);
    });
    keys({key::enter});
    // Three characters from column max - 1 would end beyond the largest int, so the column has to
    // be held at max instead of overflowing.
    ASSERT_TRUE(read(list({field("A", Value("abc"), 3, max - 1, "", valid)})));
    EXPECT_EQ(cursor_col, max);
}

TEST_F(FieldReader, AFalseValidationKeepsTheFieldWithItsBufferFromTheVariable) {
    int tries = 0;
    const Value valid = block([&](std::span<const Value> args) {
        if (++tries > 1) return Value::logical(true);
        // Keeps the buffer of the first run for the check at the end, since the refusal makes the
        // field load the variable again.
        args[0].as<Get>()->Cargo(Value(args[0].as<Get>()->Buffer()));
        assign_variable("A", Value("ok"));
        return Value::logical(false);
    });
    const Value f = field("A", Value("ab"), 3, 10, "", valid);
    text("x");
    keys({key::enter});
    // The refused field now holds "ok" from the variable. End goes to the k, the y replaces it,
    // and the second run of the block accepts "oy".
    keys({key::end});
    text("y");
    keys({key::enter});
    ASSERT_TRUE(read(list({f})));
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(get(f)->Cargo().text(), "xb") << "the validation sees the assigned entry";
    EXPECT_EQ(var("A").text(), "oy") << "the second edit started from the variable";
}

TEST_F(FieldReader, APreValidationIsShownAfterAndCanRefuse) {
    const Value when = block([](std::span<const Value>) {
        // The block changes the variable and then refuses, so the screen has to be brought up to
        // date even though the field is never entered.
        assign_variable("A", Value("new"));
        return Value::logical(false);
    });
    const Value f = field("A", Value("old"), 3, 10, "", {}, when);
    get(f)->Display();
    EXPECT_EQ(row(3).substr(10, 3), "old");
    EXPECT_FALSE(GETPREVALI(*get(f)));
    EXPECT_EQ(get(f)->ExitState(), EXIT_REFUSED);
    EXPECT_EQ(row(3).substr(10, 3), "new");

    const Value g = field("B", Value("b"), 4);
    EXPECT_TRUE(GETPREVALI(*get(g)));
    EXPECT_EQ(get(g)->ExitState(), EXIT_NONE);
    // Once the read is marked as killed, a field that was accepted a moment ago is refused, with
    // EXIT_ESCAPE instead of EXIT_REFUSED.
    READKILL(Value::logical(true));
    EXPECT_FALSE(GETPREVALI(*get(g)));
    EXPECT_EQ(get(g)->ExitState(), EXIT_ESCAPE);
}

TEST_F(FieldReader, AValidationAnsweringNoLogicalDoesNotRefuse) {
    // A logical false is what refuses; nil counts as consent, both before the field is entered and
    // after it is left.
    const Value nil_answer = block([](std::span<const Value>) { return Value(); });
    const Value f = field("A", Value("ab"), 3, 10, "", nil_answer, nil_answer);
    text("x");
    keys({key::enter});
    ASSERT_TRUE(read(list({f})));
    EXPECT_EQ(var("A").text(), "xb");
}

TEST_F(FieldReader, FieldsAreShownInTheFifthPairAndTheActiveOneInTheEnhancedPair) {
    // Each pair is foreground/background, and the third and fourth are left empty. The fifth, B/W,
    // is blue 1 on white 7. The second, GR+/R, is 6 for GR plus 8 for the bright sign, so 14, on
    // red 4.
    SETCOLOR("W/B,GR+/R,,,B/W");
    const Value a = field("A", Value("ab"), 3);
    const Value b = field("B", Value("cd"), 4);
    get(a)->Display();
    get(b)->Display();
    // Down moves from A to B, where the read waits, so A has to be back in the fifth pair while B
    // shows the enhanced one.
    keys({key::down});
    EXPECT_FALSE(read(list({a, b})));
    EXPECT_EQ(term->cell(3, 10).colour, (ColourPair{1, 7}));
    EXPECT_EQ(term->cell(4, 10).colour, (ColourPair{14, 4}));
    EXPECT_EQ(term->cursor_row, 4);
    EXPECT_EQ(term->cursor_col, 10);
    EXPECT_EQ(term->cursor_shape, cursor_block);
}

} // namespace
} // namespace zarviko::testing
