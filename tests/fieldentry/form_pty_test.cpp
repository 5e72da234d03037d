// A two-field form on the field-entry layer, run in a pseudo-terminal: the editing keys as a terminal
// sends them reach the fields, and with the mouse switched on, clicks as the terminal reports them.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include "pty_session.hpp"

#include <string>
#include <string_view>

namespace zarviko {
namespace {

using test::PtySession;

class FormInATerminal : public ::testing::TestWithParam<bool> {};

TEST_P(FormInATerminal, EditingKeysReachTheFields) {
    PtySession s(FORM_PROBE, {});
    ASSERT_TRUE(s.wait_for_row(0, "form ready")) << s.screen_text();
    s.set_application_cursor_keys(GetParam());
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 2 && s.cursor().col == 6; })) << s.screen_text();
    EXPECT_EQ(s.cursor().shape, VTERM_PROP_CURSORSHAPE_BLOCK) << "insert mode off: a block";

    s.send("hello");
    ASSERT_TRUE(s.wait_for_row(2, "Name: HELLO")) << s.screen_text();
    s.send_key(VTERM_KEY_HOME);
    s.send_key(VTERM_KEY_DEL);
    ASSERT_TRUE(s.wait_for_row(2, "Name: ELLO")) << s.screen_text();
    s.send_key(VTERM_KEY_END);
    s.send("!");
    s.send_key(VTERM_KEY_LEFT);
    s.send_key(VTERM_KEY_LEFT);
    s.send_key(VTERM_KEY_INS);
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().shape == VTERM_PROP_CURSORSHAPE_UNDERLINE; }))
        << "Ins: insert mode, an underline";
    s.send("x");
    ASSERT_TRUE(s.wait_for_row(2, "Name: ELLXO!")) << s.screen_text();

    s.send_key(VTERM_KEY_TAB);
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 4 && s.cursor().col == 6; })) << s.screen_text();
    s.send("12");
    s.send_key(VTERM_KEY_BACKSPACE);
    s.send("5");
    ASSERT_TRUE(s.wait_for_row(4, "Code: 15")) << s.screen_text();

    s.send_key(VTERM_KEY_UP);
    ASSERT_TRUE(s.wait_for_row(4, "Code:   15")) << "shown formatted once left\n" << s.screen_text();
    s.send_key(VTERM_KEY_END);
    s.send_key(VTERM_KEY_BACKSPACE);
    ASSERT_TRUE(s.wait_for_row(2, "Name: ELLXO")) << s.screen_text();
    s.send_key(VTERM_KEY_DOWN);
    s.send_key(VTERM_KEY_ENTER);
    ASSERT_TRUE(s.wait_for_row(8, "name=[ELLXO     ] code=15 updated=T last=13")) << s.screen_text();
    ASSERT_TRUE(s.wait_for_row(9, "form done"));

    s.send("q");
    const auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_P(FormInATerminal, EscLeavesTheFieldsAsTheyWere) {
    PtySession s(FORM_PROBE, {});
    ASSERT_TRUE(s.wait_for_row(0, "form ready")) << s.screen_text();
    s.set_application_cursor_keys(GetParam());
    s.send("abc");
    ASSERT_TRUE(s.wait_for_row(2, "Name: ABC")) << s.screen_text();
    s.send_key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(s.wait_for_row(8, "name=[          ] code=0 updated=F last=27")) << s.screen_text();
    s.send("q");
    EXPECT_TRUE(s.wait_exit());
}

INSTANTIATE_TEST_SUITE_P(CursorKeyModes, FormInATerminal, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Application" : "Normal"; });

// --- the mouse: form_probe --mouse switches it on with MOUSEINIT before the read.
//
// NAME spans row 2, columns 6 to 15; CODE spans row 4, columns 6 to 9.

constexpr int left_button = 1;
constexpr int right_button = 3;

// The terminal's mouse reporting is on: presses, releases and moves with a button held (xterm 1002).
bool mouse_reporting_on(const PtySession& s) { return s.mouse_mode() == VTERM_PROP_MOUSE_DRAG; }

class MouseForm : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.wait_for_row(1, "mouse=T")) << s.screen_text();
        ASSERT_TRUE(s.wait_for_row(4, "Code:    0")) << s.screen_text();
        ASSERT_TRUE(s.wait_for([&] { return mouse_reporting_on(s); })) << "mode " << s.mouse_mode();
        ASSERT_TRUE(at(2, 6)) << s.screen_text();
    }

    bool at(int row, int col) {
        return s.wait_for([&] { return s.cursor().row == row && s.cursor().col == col; });
    }

    // A press and a release of one button, both in the cell given.
    void click(int button, int row, int col) {
        s.mouse_move(row, col);
        s.mouse_button(button, true);
        s.mouse_button(button, false);
    }

    // Enter on CODE ends the read; the result row, then any key ends the program.
    void finish(std::string_view result) {
        ASSERT_TRUE(s.wait_for_row(8, result)) << s.screen_text();
        ASSERT_TRUE(s.wait_for_row(9, "form done")) << s.screen_text();
        s.send("q");
        const auto status = s.wait_exit();
        ASSERT_TRUE(status) << "still running";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE) << "the mouse reporting is off again";
    }

    PtySession s{FORM_PROBE, {"--mouse"}};
};

TEST_F(MouseForm, LeftClickInTheSecondFieldMovesTheReadThere) {
    s.send("ab");
    ASSERT_TRUE(s.wait_for_row(2, "Name: AB")) << s.screen_text();
    click(left_button, 4, 8);
    ASSERT_TRUE(at(4, 6)) << "the read moved to CODE\n" << s.screen_text();
    s.send("42");
    ASSERT_TRUE(s.wait_for_row(4, "Code: 42")) << s.screen_text();
    EXPECT_EQ(s.row_text(2), "Name: AB");
    s.send_key(VTERM_KEY_ENTER);
    finish("name=[AB        ] code=42 updated=T last=13");
}

TEST_F(MouseForm, LeftClickOutsideEveryFieldReadsTheCurrentFieldAgain) {
    // Each cell lies just outside a span: beside it, above it, below it, past its end.
    const struct { int row, col; } outside[] = {{2, 5}, {2, 16}, {3, 8}, {4, 10}, {4, 5}, {12, 40}};
    for (const auto& cell : outside) {
        SCOPED_TRACE("click at " + std::to_string(cell.row) + "," + std::to_string(cell.col));
        s.send("x");
        ASSERT_TRUE(at(2, 7)) << s.screen_text();
        click(left_button, cell.row, cell.col);
        ASSERT_TRUE(at(2, 6)) << "NAME read again, from its start\n" << s.screen_text();
    }
    s.send_key(VTERM_KEY_ENTER);
    ASSERT_TRUE(at(4, 6)) << s.screen_text();
    s.send("7");
    s.send_key(VTERM_KEY_ENTER);
    finish("name=[X         ] code=7 updated=T last=13");
}

TEST_F(MouseForm, PressAndReleaseInDifferentCellsDoNothing) {
    s.send("ab");
    ASSERT_TRUE(s.wait_for_row(2, "Name: AB")) << s.screen_text();
    // Pressed in CODE and released beside it, in CODE as well: the release cell decides, not the span.
    s.mouse_move(4, 7);
    s.mouse_button(left_button, true);
    s.mouse_move(4, 8);
    s.mouse_button(left_button, false);
    // Nor does a right button dragged off NAME.
    s.mouse_move(2, 7);
    s.mouse_button(right_button, true);
    s.mouse_move(3, 7);
    s.mouse_button(right_button, false);
    // The keys typed after them still land in NAME, after what was there.
    s.send("c");
    ASSERT_TRUE(s.wait_for_row(2, "Name: ABC")) << s.screen_text();
    ASSERT_TRUE(at(2, 9)) << s.screen_text();
    // A press that leaves its cell and comes back before the release is a click after all.
    s.mouse_move(4, 7);
    s.mouse_button(left_button, true);
    s.mouse_move(4, 8);
    s.mouse_move(4, 7);
    s.mouse_button(left_button, false);
    ASSERT_TRUE(at(4, 6)) << s.screen_text();
    s.send_key(VTERM_KEY_ENTER);
    finish("name=[ABC       ] code=0 updated=T last=13");
}

TEST_F(MouseForm, RightClickIsEnter) {
    s.send("ab");
    ASSERT_TRUE(s.wait_for_row(2, "Name: AB")) << s.screen_text();
    // Inside NAME's own span: a left click would read NAME again; Enter goes on to CODE.
    click(right_button, 2, 7);
    ASSERT_TRUE(at(4, 6)) << s.screen_text();
    s.send("5");
    ASSERT_TRUE(s.wait_for_row(4, "Code: 5")) << s.screen_text();
    // On the last field Enter ends the read; where the right button was clicked does not matter.
    click(right_button, 2, 7);
    finish("name=[AB        ] code=5 updated=T last=13");
}

TEST_F(MouseForm, BothButtonsAreEsc) {
    s.send("ab");
    ASSERT_TRUE(s.wait_for_row(2, "Name: AB")) << s.screen_text();
    s.mouse_move(2, 7);
    s.mouse_button(left_button, true);
    s.mouse_button(right_button, true);
    s.mouse_button(right_button, false);
    s.mouse_button(left_button, false);
    finish("name=[          ] code=0 updated=F last=27");
}

TEST_F(MouseForm, PressAndReleaseReadTogetherAreAClick) {
    // A tap on a touchpad, or a click over a slow line: the terminal's press and release arrive at once.
    s.send("ab");
    ASSERT_TRUE(s.wait_for_row(2, "Name: AB")) << s.screen_text();
    s.send("\x1b[<0;9;5M\x1b[<0;9;5m"); // left button at row 4, column 8 (1-based in the report)
    ASSERT_TRUE(at(4, 6)) << "the read moved to CODE\n" << s.screen_text();
    s.send("1");
    s.send_key(VTERM_KEY_ENTER);
    finish("name=[AB        ] code=1 updated=T last=13");
}

TEST(FormWithoutMouse, NeverSwitchesTheMouseReportingOn) {
    PtySession s(FORM_PROBE, {});
    ASSERT_TRUE(s.wait_for_row(4, "Code:    0")) << s.screen_text();
    EXPECT_EQ(s.row_text(1), "") << "MOUSEINIT was not called";
    // Clicks the terminal would not report anyway; sent as raw reports, they are no keys.
    s.send("\x1b[<0;9;5M\x1b[<0;9;5m");
    s.send("ab");
    ASSERT_TRUE(s.wait_for_row(2, "Name: AB")) << s.screen_text();
    s.send_key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(s.wait_for_row(9, "form done")) << s.screen_text();
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE);
    for (const std::string_view on : {"\x1b[?9h", "\x1b[?1000h", "\x1b[?1002h", "\x1b[?1003h", "\x1b[?1006h"})
        EXPECT_EQ(s.raw_output().find(on), std::string::npos) << "sent " << on.substr(1);
}

} // namespace
} // namespace zarviko
