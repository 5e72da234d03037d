/*
 * Tests the edit field by sending it editing messages and reading back its buffer, its cursor
 * position, the variable behind it and the terminal. The usual order is to make the variable and
 * the field, give it the focus, which loads the buffer and puts the cursor on position 1, send
 * messages, then call Assign, which writes the buffer back. Drawing shows on the terminal in
 * memory after present(), so tests of the screen call it before they look.
 */
#include "runtime/get/get.hpp"

#include "memory_console.hpp"
#include "memory_terminal.hpp"
#include "runtime/colour.hpp"
#include "runtime/console.hpp"
#include "runtime/memvars.hpp"
#include "runtime/runtime_reset.hpp"
#include "runtime/screen_output.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace zarviko {
namespace {

class GetField : public ::testing::Test {
protected:
    void SetUp() override { term = testing::fresh_memory_console(); }

    // A field over the private variable V, at row 5, column 10.
    std::shared_ptr<Get> field(Value initial, const char* picture = "") {
        // The field takes its place from the cursor, so SETPOS has to come before GET. The name is
        // given in lower case and still finds V.
        declare_private("V", std::move(initial));
        SETPOS(5, 10);
        return internal::GET(Value(), "v", Value(picture)).as<Get>();
    }
    // Dereferences at once, so V must have been declared, by field() or by the test itself.
    static Value v() { return *find_variable("V"); }

    // Runs messages written as words: "o:x" overstrikes x, "i:x" inserts it ("_" stands for a blank),
    // and the cursor and deleting messages by short names.
    static void run(Get& g, std::string_view script) {
        std::istringstream words{std::string(script)};
        for (std::string w; words >> w;) {
            // The character is the word's third byte, so "o:x" gives x and "o:_" a blank. For
            // words such as "home" it is worked out too but not used.
            const char c = w.size() > 2 && w[2] == '_' ? ' ' : w.size() > 2 ? w[2] : '\0';
            if (w.starts_with("o:"))
                g.Overstrike(c);
            else if (w.starts_with("i:"))
                g.Insert(c);
            else if (w == "home")
                g.Home();
            else if (w == "end")
                g.End();
            else if (w == "left")
                g.Left();
            else if (w == "right")
                g.Right();
            else if (w == "wl")
                g.WordLeft();
            else if (w == "wr")
                g.WordRight();
            else if (w == "dec")
                g.ToDecPos();
            else if (w == "bs")
                g.BackSpace();
            else if (w == "del")
                g.Delete();
            else if (w == "dend")
                g.DelEnd();
            else if (w == "dwl")
                g.DelWordLeft();
            else if (w == "dwr")
                g.DelWordRight();
            else if (w == "undo")
                g.Undo();
            else
                ADD_FAILURE() << "unknown message " << w;
        }
    }

    MemoryTerminal* term = nullptr;
};

// What the edit buffer holds, where the cursor is and what the variable gets, after a list of messages.
TEST_F(GetField, EditingTexts) {
    const struct {
        const char* value;
        const char* picture;
        const char* script;
        const char* buffer;
        // Counted from 1, and one past the last position when the field is typed full: "ab  "
        // after "end o:c o:d" is at 5.
        int pos;
        // Differs from the buffer where the picture adds characters or covers only part of the
        // value. With "@R 999-999", deleting the 1 of "123-456" gives "23 -456" and the variable
        // gets "23 456" without the dash; with "XXX", the edited "zbc" is joined again with
        // "defgh".
        const char* assigned;
    } cases[] = {
        {"abcd", "", "o:x", "xbcd", 2, "xbcd"},
        {"abcd", "", "right right i:x", "abxc", 4, "abxc"}, // insert drops the last character
        {"abcd", "", "end", "abcd", 4, "abcd"},             // full: End stays on the last position
        {"ab  ", "", "end", "ab  ", 3, "ab  "},             // behind the last character typed
        {"ab  ", "", "end o:c o:d", "abcd", 5, "abcd"},     // typed full: no position left
        {"hello world ", "", "wr", "hello world ", 7, "hello world "},
        {"hello world ", "", "wr wr", "hello world ", 12, "hello world "},
        {"hello world", "", "end wl", "hello world", 7, "hello world"},
        {"hello world", "", "wr wl", "hello world", 1, "hello world"},
        {"hello world", "", "right bs", "ello world ", 1, "ello world "},
        {"hello world", "", "bs", "hello world", 1, "hello world"}, // nothing left of the first position
        {"hello world", "", "del", "ello world ", 1, "ello world "},
        {"hello world", "", "wr dend", "hello      ", 7, "hello      "},
        {"hello world", "", "dwr", "world      ", 1, "world      "},
        {"hello world", "", "end dwl", "hello d    ", 7, "hello d    "},
        {"hello world", "", "wr dwl", "world      ", 1, "world      "},
        {"abc", "@!", "o:x right o:y", "XBY", 4, "XBY"},
        {"abc", "!XX", "o:x o:y", "Xyc", 3, "Xyc"},
        {"abc", "@K", "o:x", "x  ", 2, "x  "},                   // K: the first character clears the field
        {"abc", "@K", "right o:x", "axc", 3, "axc"},             // but not once the cursor was moved
        {"   ", "AAA", "o:1 o:a o:\x87", "a\x87 ", 3, "a\x87 "}, // A refuses digits
        {"   ", "999", "o:a o:1 o:-", "1  ", 2, "1  "},          // 9 takes digits only
        {"   ", "###", "o:- o:1 o:_", "-1 ", 4, "-1 "},          // # takes signs and blanks too
        {"   ", "NNN", "o:. o:a o:1", "a1 ", 3, "a1 "},
        {"  ", "LY", "o:x o:y o:t o:y", "YY", 3, "YY"}, // L takes T F Y N, Y takes Y N
        {"(123) 456", "(999) 999", "o:9", "(923) 456", 3, "(923) 456"},
        {"(123) 456", "(999) 999", "end", "(123) 456", 9, "(123) 456"},
        {"123456", "@R 999-999", "del", "23 -456", 1, "23 456"}, // deleting shifts its group only
        {"123456", "@R 999-999", "right right right o:0", "123-056", 6, "123056"},
        {"abcdefgh", "XXX", "o:z", "zbc", 2, "zbcdefgh"}, // what the template does not cover is kept
        {"abcd", "", "o:x undo", "abcd", 1, "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " | " + c.picture + " | " + c.script);
        auto g = field(Value(c.value), c.picture);
        // A new field per row, so neither the value kept for undo nor the state of "@K" passes
        // from one row to the next.
        g->SetFocus();
        run(*g, c.script);
        EXPECT_EQ(g->Buffer(), c.buffer);
        EXPECT_EQ(g->Pos(), c.pos);
        g->Assign();
        EXPECT_EQ(v().text(), c.assigned);
    }
}

TEST_F(GetField, EditingNumbers) {
    // The first row, step by step: 1 clears the field and is typed at the left, 2 follows it,
    // "dec" moves the 12 up against the point and goes to the first decimal, and 5 gives " 12.5 ",
    // read as 12.5.
    const struct {
        double value;
        const char* picture;
        const char* script;
        // Includes the point and the commas the picture sets; a comma is passed over when the
        // number is read, so "5,6  " is 56.
        const char* buffer;
        double assigned;
    } cases[] = {
        {0, "999.99", "o:1 o:2 dec o:5", " 12.5 ", 12.5}, // the first character clears the field
        {12.34, "999.99", "right o:5", " 52.34", 52.34},  // not once the cursor moved
        {12.34, "999.99", "dec o:9", " 12.94", 12.94},
        {0, "", "o:4 o:2", "42        ", 42}, // no picture: the width STR gives
        {1.5, "", "o:2", "2      .  ", 2},
        {0, "9999", "o:- o:5", "-5  ", -5},
        {0, "9999", "o:x o:5", "5   ", 5},       // refused characters do not clear it
        {0, "999", "o:1 dec", "1  ", 1},         // no decimals: "." does nothing
        {1234, "9,999", "o:5 o:6", "5,6  ", 56}, // the comma stays while editing
        {0, "@Z 999", "o:7", "7  ", 7},
        {123, "999", "i:4", "4  ", 4},     // cleared, then inserted
        {123, "999", "end bs", "13 ", 13}, // End stays on the last of a full field
        {12.5, "99.99", "right right del", "12.0 ", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " | " + c.picture + " | " + c.script);
        auto g = field(Value(c.value), c.picture);
        g->SetFocus();
        EXPECT_EQ(g->Type(), 'N');
        run(*g, c.script);
        EXPECT_EQ(g->Buffer(), c.buffer);
        g->Assign();
        EXPECT_DOUBLE_EQ(v().number(), c.assigned);
    }
}

TEST_F(GetField, NumbersAreShownFormattedAgainAfterTheFocus) {
    auto g = field(Value(0), "999.99");
    g->SetFocus();
    run(*g, "o:7");
    g->Assign();
    g->KillFocus();
    EXPECT_EQ(g->Buffer(), "  7.00");
    EXPECT_EQ(term->row_text(5).substr(10, 6), "      ") << "not yet shown";
    console().present();
    EXPECT_EQ(term->row_text(5).substr(10, 6), "  7.00");
}

TEST_F(GetField, DatesKeepTheirCenturyAndBadDatesAreNeverAssigned) {
    const Date may = Date::from_ymd(2024, 5, 1);
    auto g = field(Value(may));
    g->SetFocus();
    EXPECT_EQ(g->Buffer(), "05/01/24");
    // Typing over the month turns 05 into 12. The slash is position 3, so the cursor goes from 2
    // to 4.
    run(*g, "o:1 o:2");
    EXPECT_EQ(g->Buffer(), "12/01/24");
    EXPECT_EQ(g->Pos(), 4) << "the slash is passed over";
    EXPECT_FALSE(g->BadDate());
    g->Assign();
    EXPECT_EQ(v().date(), Date::from_ymd(2024, 12, 1));

    g->SetFocus();
    run(*g, "o:1 o:3");
    EXPECT_TRUE(g->BadDate());
    g->Assign();
    EXPECT_EQ(v().date(), Date::from_ymd(2024, 12, 1)) << "a bad date leaves the variable";

    const struct {
        const char* script;
        bool bad;
    } cases[] = {
        {"o:0 o:2 o:2 o:9 o:0 o:0", false}, // 02/29/2000 was a day
        {"o:0 o:2 o:3 o:0", true},          // 02/30
        {"o:0 o:1 o:0 o:1 o:9 o:9", false},
        {"o:0 o:1", true}, // part of a date
        {"", false},       // the empty date
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The field starts as 01/01/00, for the year 2000, and positions not typed over keep their
        // digits: "o:0 o:2 o:3 o:0" gives 02/30/00.
        auto e = field(Value(Date::from_ymd(2000, 1, 1)));
        e->SetFocus();
        // With nothing typed the field would still hold the first of January; deleting to the end
        // makes it empty, which is not a bad date.
        if (std::string_view(c.script).empty()) run(*e, "dend");
        run(*e, c.script);
        // After the month the cursor is on position 4; one step right and a delete to the end
        // leave "01/0 /  ", a date begun but not finished.
        if (std::string_view(c.script) == "o:0 o:1") run(*e, "right dend");
        EXPECT_EQ(e->BadDate(), c.bad) << e->Buffer();
    }
}

TEST_F(GetField, Logicals) {
    auto g = field(Value::logical(false));
    g->SetFocus();
    EXPECT_EQ(g->Buffer(), "F");
    // x is refused and leaves the cursor where it is, so y lands on the single position and is
    // shown as T.
    run(*g, "o:x o:y");
    EXPECT_EQ(g->Buffer(), "T");
    EXPECT_TRUE(g->TypeOut());
    g->Assign();
    EXPECT_TRUE(v().logical());

    auto y = field(Value::logical(true), "Y");
    y->SetFocus();
    EXPECT_EQ(y->Buffer(), "Y");
    run(*y, "o:f");
    EXPECT_EQ(y->Buffer(), "N");
    y->Assign();
    EXPECT_FALSE(v().logical());
}

TEST_F(GetField, ChangedTypeOutUndoResetAndUpdateBuffer) {
    auto g = field(Value("ab "));
    EXPECT_FALSE(g->HasFocus());
    g->SetFocus();
    EXPECT_FALSE(g->Changed());
    EXPECT_FALSE(g->TypeOut());
    // End goes to position 3, behind the b, where only a blank is left to delete, so the buffer
    // stays "ab ".
    run(*g, "end del dend");
    EXPECT_FALSE(g->Changed()) << "deleting blanks changes nothing";
    run(*g, "o:x");
    EXPECT_TRUE(g->Changed());
    EXPECT_TRUE(g->TypeOut());
    run(*g, "o:y i:y");
    EXPECT_EQ(g->Buffer(), "abx") << "nothing is typed past the end";
    g->Undo();
    EXPECT_EQ(g->Buffer(), "ab ");
    EXPECT_FALSE(g->Changed());
    EXPECT_FALSE(g->TypeOut());
    EXPECT_EQ(v().text(), "ab ") << "undo assigns nothing";

    // Undo has put the cursor back on 1, so z makes "zb " and moves it to 2, and "right" then to
    // 3. V is changed behind the field's back in between, and UpdateBuffer is what brings the new
    // text into the buffer.
    run(*g, "o:z");
    g->Assign();
    assign_variable("V", Value("pqr"));
    run(*g, "right");
    g->UpdateBuffer();
    EXPECT_EQ(g->Buffer(), "pqr");
    EXPECT_EQ(g->Pos(), 3) << "the cursor stays";
    EXPECT_TRUE(g->Changed());
    g->Reset();
    EXPECT_EQ(g->Pos(), 1);
    EXPECT_TRUE(g->Changed()) << "Reset keeps Changed";
    // The value for undo is the one from SetFocus; neither Assign nor UpdateBuffer replaces it.
    g->Undo();
    EXPECT_EQ(g->Buffer(), "ab ") << "undo goes back to the value at focus";
}

TEST_F(GetField, AFieldWithNothingToTypeIntoIsTypedOutAtOnce) {
    for (Value value : {Value(), Value(""), Value::empty_array()}) {
        auto g = field(value);
        g->SetFocus();
        EXPECT_TRUE(g->TypeOut()) << value.type();
    }
    // Both characters of this picture are literals, so no position takes typing although the value
    // is two characters long.
    auto literal = field(Value("ab"), "--");
    literal->SetFocus();
    EXPECT_TRUE(literal->TypeOut());
}

// A field may be made anywhere the cursor can go; far right, the cursor stops at the largest int.
TEST_F(GetField, AFieldFarRightKeepsTheCursorAtTheLimitOfAnInt) {
    constexpr int max = std::numeric_limits<int>::max();
    declare_private("V", Value("abc"));
    // Set by hand because field() fixes the column at 10.
    SETPOS(5, max - 1);
    auto g = internal::GET(Value(), "v").as<Get>();
    g->SetFocus();
    EXPECT_EQ(COL(), max - 1);
    // After two characters the position is 3, whose column would be max - 1 + 2, one past the
    // largest int; COL() has to stop at max instead of overflowing.
    for (char c : {'x', 'y'}) g->Overstrike(c);
    EXPECT_EQ(g->Pos(), 3);
    EXPECT_EQ(COL(), max);
    g->Assign();
    EXPECT_EQ(v().text(), "xyc");
}

TEST_F(GetField, ShownInTheFifthPairAndWithFocusInTheEnhancedOneWithTheCursorOnIt) {
    // The pairs are the standard one, the enhanced one, two left empty, and the fifth. A colour's
    // number adds up B 1, G 2, R 4 and 8 for "+", so B/W is {1, 7} and GR+/R is {14, 4}.
    SETCOLOR("W/B,GR+/R,,,B/W");
    auto g = field(Value("ab"), "!!");
    g->Display();
    console().present();
    EXPECT_EQ(term->row_text(5).substr(10, 2), "AB");
    EXPECT_EQ(term->cell(5, 10).colour, (ColourPair{1, 7}));

    g->SetFocus();
    run(*g, "right");
    console().present();
    EXPECT_EQ(term->cell(5, 11).colour, (ColourPair{14, 4}));
    EXPECT_EQ(term->cursor_row, 5);
    EXPECT_EQ(term->cursor_col, 11);

    g->KillFocus();
    console().present();
    EXPECT_EQ(term->cell(5, 11).colour, (ColourPair{1, 7}));
}

TEST_F(GetField, AShorterTextBlanksWhatTheFieldCoveredBefore) {
    auto g = field(Value("abcd"));
    g->Display();
    assign_variable("V", Value("xy"));
    // The field has to clear the four columns it drew before: writing "xy" alone would leave
    // "xycd" on the virtual screen.
    g->Display();
    EXPECT_EQ(term->row_text(5).substr(10, 5), "     ") << "not yet shown";
    console().present();
    EXPECT_EQ(term->row_text(5).substr(10, 5), "xy   ");
}

TEST_F(GetField, AttributesFromCreation) {
    declare_private("V", Value("x"));
    SETPOS(3, 7);
    const Value valid = Value::block([](std::span<const Value>) { return Value::logical(true); });
    auto g = internal::GET(Value(), "v", Value("!"), valid, Value()).as<Get>();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->class_name(), "GET");
    EXPECT_EQ(g->Row(), 3);
    EXPECT_EQ(g->Col(), 7);
    EXPECT_EQ(g->Name(), "v");
    EXPECT_EQ(g->Picture(), "!");
    EXPECT_TRUE(exactly_equal(g->PostBlock(), valid));
    EXPECT_TRUE(g->PreBlock().is_nil());
    EXPECT_TRUE(g->Reader().is_nil());
    EXPECT_TRUE(g->Subscript().is_nil());
    EXPECT_TRUE(g->Block().is_block()) << "a block over the variable is made";
    EXPECT_EQ(g->Block().eval({}).text(), "x");
    EXPECT_EQ(g->ExitState(), 0);
    g->ExitState(6);
    EXPECT_EQ(g->ExitState(), 6);
    EXPECT_EQ(g->Type(), 'C');
}

TEST_F(GetField, ABlockOrAnArrayElementInPlaceOfAVariable) {
    // Declared before the field, whose block holds a reference to it, so that it outlives the
    // field.
    Value store("ab");
    SETPOS(0, 0);
    auto g = internal::GET(Value::block([&](std::span<const Value> args) {
                               // The block serves both ways: with an argument it stores it, as
                               // Assign needs, and without one it just gives the value.
                               if (!args.empty()) store = args[0];
                               return store;
                           }),
                           "whatever")
                 .as<Get>();
    g->SetFocus();
    g->Overstrike('z');
    g->Assign();
    EXPECT_EQ(store.text(), "zb");

    declare_private("TAB", Value::array({Value(1), Value::array({Value("p"), Value("q")})}));
    auto e = internal::GET(Value(), "tab").as<Get>();
    // Subscripts count from 1, one for each level: {2, 2} is the second element of the second
    // element, "q", which the C++ side reaches as [1] and [1].
    e->Subscript(Value::array({Value(2), Value(2)}));
    EXPECT_EQ(e->VarGet().text(), "q");
    e->VarPut(Value("r"));
    EXPECT_EQ(find_variable("TAB")->array()[1].array()[1].text(), "r");
    e->Subscript(Value::array({Value(3)}));
    EXPECT_TRUE(e->VarGet().is_nil()) << "no such element";
    // Writing to a missing element is ignored, so the array stays at two elements.
    e->VarPut(Value("s"));
    EXPECT_EQ(find_variable("TAB")->array().size(), 2u);
}

TEST_F(GetField, WithoutAVariableTheFieldCreatesOneWhenAssigned) {
    // Made without field(), which would declare V; here no variable of the field's name exists
    // until VarPut creates it.
    auto g = internal::GET(Value(), "fresh", Value("XX")).as<Get>();
    EXPECT_TRUE(g->VarGet().is_nil());
    g->VarPut(Value("ok"));
    ASSERT_NE(find_variable("FRESH"), nullptr);
    EXPECT_EQ(find_variable("FRESH")->text(), "ok");
}

TEST(ReadVar, ReplacedOnlyByAText) {
    // The name READVAR keeps outlasts a single call and could be left over from another test, so
    // it is cleared first.
    reset_runtime();
    EXPECT_EQ(READVAR(), "");
    // The answer is the name held before the call, so setting "V_GET" still gives "", and the next
    // call shows it. A number or NIL leaves it as it was.
    EXPECT_EQ(READVAR(Value("V_GET")), "");
    EXPECT_EQ(READVAR(Value(5)), "V_GET");
    EXPECT_EQ(READVAR(Value()), "V_GET");
    EXPECT_EQ(READVAR(), "V_GET");
    reset_runtime();
    EXPECT_EQ(READVAR(), "");
}

} // namespace
} // namespace zarviko
