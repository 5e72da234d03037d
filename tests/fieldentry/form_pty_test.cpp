// A two-field form on the field-entry layer, run in a pseudo-terminal: the editing keys as a terminal
// sends them reach the fields.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include "pty_session.hpp"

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

} // namespace
} // namespace zarviko
