// When the console sends the virtual screen to the terminal: at every wait for input, and while the
// program works without waiting only once a frame has passed; and how often it looks for new input.
// The console's clock is a fake one here, moved by hand.

#include "memory_console.hpp"
#include "memory_terminal.hpp"
#include "runtime/console.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/keyboard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zarviko {
namespace {

using namespace std::chrono_literals;

class ConsoleFrame : public ::testing::Test {
protected:
    MemoryTerminal* term = nullptr;
    Console::Clock::time_point now{std::chrono::seconds(1000)};

    void SetUp() override {
        term = testing::fresh_memory_console();
        console().set_clock([this] { return now; });
        console().use_screen();
    }
    void draw(int row, const std::string& text) { console().screen().write(row, 0, text, ColourPair{7, 1}); }
    std::string shown(int row) const { return term->row_text(row).substr(0, 10); }
};

TEST_F(ConsoleFrame, WorkWithoutWaitingSendsTheScreenOnlyOnceAFrameHasPassed) {
    const struct {
        std::chrono::milliseconds later; // since the previous step
        bool sent;                       // the screen went out at this step's look for a key
    } steps[] = {
        {0ms, false},  // the first look starts the frame
        {5ms, false},  // 5 ms into it
        {10ms, false}, // 15 ms
        {1ms, true},   // 16 ms: a frame has passed
        {15ms, false}, // a new frame started with that update
        {1ms, true},   // and ends here
        {100ms, true}, // a long step: sent at its end
        {0ms, false},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(n));
        now += step.later;
        const std::string text = "row " + std::to_string(n);
        draw(1, text);
        const int flushes = term->flushes;
        EXPECT_EQ(INKEY(), 0);
        EXPECT_EQ(term->flushes - flushes, step.sent ? 1 : 0);
        EXPECT_EQ(term->row_text(1).rfind(text, 0) == 0, step.sent) << "the terminal shows " << shown(1);
        ++n;
    }
}

TEST_F(ConsoleFrame, AWaitForInputAlwaysSendsTheScreenFirstAndStartsAFrame) {
    EXPECT_EQ(INKEY(), 0);
    draw(2, "before the wait");
    term->push_key(key::down);
    const int flushes = term->flushes;
    EXPECT_TRUE(console().wait_for_input());
    EXPECT_EQ(term->flushes - flushes, 1);
    EXPECT_EQ(shown(2), "before the");
    // The frame is counted from the end of the wait: work right after it sends nothing.
    EXPECT_EQ(INKEY(), key::down);
    draw(3, "after the wait");
    now += 15ms;
    EXPECT_EQ(INKEY(), 0);
    EXPECT_EQ(term->flushes - flushes, 1);
    now += 1ms;
    EXPECT_EQ(INKEY(), 0);
    EXPECT_EQ(term->flushes - flushes, 2);
    EXPECT_EQ(shown(3), "after the ");
}

TEST_F(ConsoleFrame, WhileTheProgramDrawsTheTerminalIsLookedAtOnceAnInputCheckAndEveryKeyIsTakenInOrder) {
    term->push_keys({'a', 'b'});
    EXPECT_EQ(INKEY(), 'a'); // the first look takes in all there is
    term->push_keys({'c', 'd'});
    EXPECT_EQ(INKEY(), 'b'); // taken in already: given at once
    draw(1, "a row filled");
    EXPECT_EQ(INKEY(), 0); // drawn since a look less than an input check ago: no look
    EXPECT_EQ(term->pending_input(), 2u);
    draw(2, "another row");
    now += Console::input_check;
    EXPECT_EQ(INKEY(), 'c');
    EXPECT_EQ(INKEY(), 'd');
    // A wait looks at once, whenever the last look was.
    draw(3, "a third row");
    term->push_key('e');
    EXPECT_TRUE(console().wait_for_input());
    EXPECT_EQ(INKEY(), 'e');
}

TEST_F(ConsoleFrame, AskingAgainWithNothingDrawnLooksEveryTime) {
    EXPECT_EQ(INKEY(), 0);
    for (const int key : {'x', 'y', 'z'}) {
        term->push_key(key); // the clock does not move
        EXPECT_EQ(INKEY(), key);
        EXPECT_EQ(INKEY(), 0);
    }
}

} // namespace
} // namespace zarviko
