/*
 * Checks the key queue against a scripted terminal: keys pushed to the terminal stand for typing,
 * KEYBOARD puts text ahead of them, and INKEY, NEXTKEY and LASTKEY show what was taken and what is
 * pending. The fixture makes a fresh console before each test, so none sees keys or traps left by
 * another. SETKEY's traps and the two waits are checked on the same console.
 */
#include "memory_console.hpp"
#include "memory_terminal.hpp"
#include "runtime/console.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/keyboard.hpp"
#include "runtime/program_end.hpp"
#include "runtime/runtime_reset.hpp"

#include <gtest/gtest.h>

namespace zarviko {
namespace {

class Keyboard : public ::testing::Test {
protected:
    MemoryTerminal* term = nullptr;
    void SetUp() override { term = testing::fresh_memory_console(); }
};

TEST_F(Keyboard, InkeyGivesZeroAtOnceWhenNothingIsPending) {
    EXPECT_EQ(INKEY(), 0);
    EXPECT_EQ(NEXTKEY(), 0);
    EXPECT_EQ(LASTKEY(), 0);
}

TEST_F(Keyboard, TypedKeysComeInOrderAndNextKeyDoesNotTakeThem) {
    term->push_keys({key::up, 'a', key::esc});
    EXPECT_EQ(NEXTKEY(), key::up);
    EXPECT_EQ(NEXTKEY(), key::up);
    EXPECT_EQ(INKEY(), key::up);
    EXPECT_EQ(LASTKEY(), key::up);
    EXPECT_EQ(INKEY(), 'a');
    EXPECT_EQ(NEXTKEY(), key::esc);
    EXPECT_EQ(LASTKEY(), 'a') << "NEXTKEY takes nothing";
    EXPECT_EQ(INKEY(), key::esc);
    EXPECT_EQ(INKEY(), 0);
    EXPECT_EQ(LASTKEY(), key::esc) << "a look at an empty queue changes nothing";
}

TEST_F(Keyboard, QueuedTextBecomesTheNextKeysWithSemicolonsAsEnter) {
    // One key per character: code 4 has the same number as key::right.
    internal::KEYBOARD("4;\x04");
    EXPECT_EQ(INKEY(), '4');
    EXPECT_EQ(INKEY(), key::enter);
    EXPECT_EQ(INKEY(), key::right);
    EXPECT_EQ(INKEY(), 0);
}

TEST_F(Keyboard, AReplacementDropsWhatWasQueuedButNotWhatTheUserTypedAhead) {
    internal::KEYBOARD("xyz");
    EXPECT_EQ(INKEY(), 'x');
    term->push_text("1234");
    // Drops the queued "yz" but leaves 1234 with the terminal, behind the new Enter and 4.
    internal::KEYBOARD(std::string(1, '\r') + "4");
    EXPECT_EQ(INKEY(), key::enter);
    EXPECT_EQ(INKEY(), '4');
    EXPECT_EQ(INKEY(), '1') << "typed ahead, still there";
    internal::KEYBOARD("\x04");
    EXPECT_EQ(INKEY(), key::right);
    EXPECT_EQ(INKEY(), '2');
    EXPECT_EQ(INKEY(), '3');
    EXPECT_EQ(INKEY(), '4');
}

TEST_F(Keyboard, AKeyTakenInByNextKeyIsPartOfTheQueue) {
    term->push_keys({'a', 'b'});
    // Looking ahead moves 'a' from the terminal into the queue, so the KEYBOARD below discards it;
    // 'b' has not been taken in and survives.
    EXPECT_EQ(NEXTKEY(), 'a');
    internal::KEYBOARD("z");
    EXPECT_EQ(INKEY(), 'z');
    EXPECT_EQ(INKEY(), 'b');
}

TEST_F(Keyboard, SetKeyBindsReplacesAndUnbinds) {
    const Value first = Value::block([](std::span<const Value>) { return Value(1); });
    const Value second = Value::block([](std::span<const Value>) { return Value(2); });
    // With one argument SETKEY only asks; with two it returns the previous binding, nil if there
    // was none.
    EXPECT_TRUE(SETKEY(key::ins).is_nil());
    EXPECT_TRUE(SETKEY(key::ins, first).is_nil());
    EXPECT_EQ(SETKEY(key::ins).eval().number(), 1);
    EXPECT_EQ(SETKEY(key::ins, second).eval().number(), 1) << "gives the block it replaced";
    EXPECT_EQ(SETKEY(key::ins, Value()).eval().number(), 2);
    EXPECT_TRUE(SETKEY(key::ins).is_nil());
    term->push_key(key::ins);
    SETKEY(key::ins, first);
    EXPECT_EQ(INKEY(), key::ins) << "INKEY does not run traps";
}

TEST_F(Keyboard, WaitingForAKeyEndsTheRunWhenTheScriptIsOver) {
    term->push_key('q');
    wait_for_key();
    EXPECT_EQ(INKEY(), 'q');
    // With the script used up, the wait throws instead of blocking, so a test short of keys cannot
    // hang.
    EXPECT_THROW(wait_for_key(), ProgramEnd);
}

} // namespace
} // namespace zarviko

namespace zarviko {
namespace {

TEST_F(Keyboard, AWaitTakesInNewInputEvenWithKeysTypedAhead) {
    term->push_key('a');
    EXPECT_TRUE(console().wait_for_input(0));
    term->push_mouse(MouseReport{1, 3, 10});
    EXPECT_TRUE(console().wait_for_input(0)) << "the mouse report behind the typed key is taken in";
    EXPECT_EQ(console().mouse_state(), (MouseReport{1, 3, 10}));
    // The pending 'a' alone does not count: only newly arrived input makes the wait true.
    EXPECT_FALSE(console().wait_for_input(0)) << "nothing new";
    EXPECT_EQ(INKEY(), 'a') << "the typed key is still there";
}

} // namespace
} // namespace zarviko
