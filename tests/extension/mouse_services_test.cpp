/*
 * Checks the mouse extension routines against a scripted driver that records each function number
 * with its arguments, so that a routine's answer and what it asked of the driver can both be
 * compared. The found and shown flags belong to the module and not to the fixture, so they outlive
 * a test, and the fixture sets them back before it installs its own driver. A test scripts the
 * driver's presence or samples, runs routines through call_extension, and then compares results,
 * flags and recorded calls.
 */
#include "extension/mouse_services.hpp"

#include "extension/extend.hpp"
#include "scripted_mouse_driver.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zarviko {
namespace {

using Calls = std::vector<MouseCall>;

// A wrong type is reported but does not stop the test, as EXPECT_EQ goes on, so logical() is
// called on the result in either case.
bool logical_of(ExtensionRoutine routine) {
    const Value result = call_extension(routine);
    EXPECT_EQ(result.type(), 'L');
    return result.logical();
}

class MouseServices : public ::testing::Test {
protected:
    void SetUp() override {
        // Both flags back to 0 the way the module allows: a reset that finds no driver.
        install_mouse_driver(nullptr);
        EXPECT_FALSE(logical_of(MOUSEINIT));
        // Installed only after the reset above, so that this MOUSEINIT is not recorded and a test
        // starts with an empty call list.
        install_mouse_driver(&driver);
    }
    // The driver is a member of the fixture and dies with it, so the module must let go of its
    // pointer first.
    void TearDown() override { install_mouse_driver(nullptr); }

    ScriptedMouseDriver driver;
};

TEST_F(MouseServices, WithoutADriverInitAnswersFalseAndAgainAndPauseDoNothing) {
    driver.set_present(false);
    EXPECT_FALSE(logical_of(MOUSEINIT));
    EXPECT_FALSE(logical_of(MOUSEFOUND));
    EXPECT_FALSE(logical_of(MOUSESTAT));
    EXPECT_TRUE(call_extension(MOUSEAGAIN).is_nil());
    EXPECT_TRUE(call_extension(MOUSEPAUSE).is_nil());
    // Only the reset got through to the driver: MOUSEAGAIN and MOUSEPAUSE make no call while the
    // found flag is clear, and the two queries answer from the flags.
    EXPECT_EQ(driver.calls(), (Calls{{0}}));
}

TEST_F(MouseServices, InitFindsTheDriverAndShowsThePointerTwice) {
    EXPECT_TRUE(logical_of(MOUSEINIT));
    EXPECT_EQ(driver.calls(), (Calls{{0}, {1}, {1}}));
    EXPECT_TRUE(logical_of(MOUSEFOUND));
    EXPECT_TRUE(logical_of(MOUSESTAT));
}

// The flags after each routine, and the driver functions each one called.
TEST_F(MouseServices, FlagsFollowInitShowAndHideOnly) {
    // The steps run in order, each starting from the flags the one before left; found and shown
    // are the state after the step. MOUSEPAUSE calls function 2 but leaves shown true, so the
    // MOUSEAGAIN after it calls function 1. MOUSEHIDE also calls function 2 but clears shown, and
    // the next MOUSEAGAIN calls nothing.
    const struct {
        const char* name;
        ExtensionRoutine routine;
        char result; // type letter
        bool found;
        bool shown;
        Calls calls;
    } steps[] = {
        {"MOUSESHOW before any reset", MOUSESHOW, 'U', false, true, {{1}}}, // the driver is called all the
                                                                            // same
        {"MOUSEAGAIN while not found", MOUSEAGAIN, 'U', false, true, {}},
        {"MOUSEPAUSE while not found", MOUSEPAUSE, 'U', false, true, {}},
        {"MOUSEINIT", MOUSEINIT, 'L', true, true, {{0}, {1}, {1}}},
        {"MOUSEPAUSE", MOUSEPAUSE, 'U', true, true, {{2}}},
        {"MOUSEAGAIN", MOUSEAGAIN, 'U', true, true, {{1}}},
        {"MOUSEHIDE", MOUSEHIDE, 'U', true, false, {{2}}},
        {"MOUSEAGAIN while hidden", MOUSEAGAIN, 'U', true, false, {}},
        {"MOUSEPAUSE while hidden", MOUSEPAUSE, 'U', true, false, {}},
        {"MOUSEEVEN", MOUSEEVEN, 'U', true, false, {{3}, {3}, {3}}},
        {"MOUSELIMIT", MOUSELIMIT, 'U', true, false, {{8}, {7}}},
        {"MOUSEPLACE", MOUSEPLACE, 'U', true, false, {{4}}},
        {"MOUSESHOW", MOUSESHOW, 'U', true, true, {{1}}},
        {"MOUSEHIDE again", MOUSEHIDE, 'U', true, false, {{2}}},
        {"MOUSEINIT again", MOUSEINIT, 'L', true, true, {{0}, {1}, {1}}},
    };
    for (const auto& step : steps) {
        // Without this the list would also hold the calls of the earlier steps.
        driver.clear_calls();
        EXPECT_EQ(call_extension(step.routine).type(), step.result) << step.name;
        EXPECT_EQ(driver.calls(), step.calls) << step.name;
        EXPECT_EQ(logical_of(MOUSEFOUND), step.found) << step.name;
        EXPECT_EQ(logical_of(MOUSESTAT), step.shown) << step.name;
    }
    // A driver that has gone away: the next reset clears both flags.
    driver.set_present(false);
    EXPECT_FALSE(logical_of(MOUSEINIT));
    EXPECT_FALSE(logical_of(MOUSEFOUND));
    EXPECT_FALSE(logical_of(MOUSESTAT));
}

TEST_F(MouseServices, EvenStoresButtonsAndPositionOverTheCellHeld) {
    // The left button held over row 3, column 10, the pointer anywhere inside that cell.
    driver.add_cell_sample(1, 3, 10, 2, 5);
    driver.add_cell_sample(1, 3, 10, 7, 7);
    driver.add_cell_sample(1, 3, 10, 0, 0);
    Value buttons, vertical, horizontal;
    EXPECT_TRUE(call_extension(MOUSEEVEN, {Argument::by_reference(buttons), Argument::by_reference(vertical),
                                           Argument::by_reference(horizontal)})
                    .is_nil());
    EXPECT_EQ(buttons.type(), 'N');
    EXPECT_EQ(buttons.number(), 1);
    // A cell is eight units each way: row 3 covers 3 * 8 = 24 to 31 and column 10 covers 80 to 87.
    // Ranges are checked because the three samples lie at different points of the cell.
    EXPECT_GE(vertical.number(), 24);
    EXPECT_LE(vertical.number(), 31);
    EXPECT_GE(horizontal.number(), 80);
    EXPECT_LE(horizontal.number(), 87);
    EXPECT_EQ(driver.calls(), (Calls{{3}, {3}, {3}}));
}

TEST_F(MouseServices, EvenTakesEachValueFromItsOwnQuery) {
    // A sample is buttons, horizontal, vertical. The samples differ in every value, so each result
    // shows which query it came from: a vertical of 50 or 70 would mean the first or the third.
    driver.add_sample({2, 100, 50});
    driver.add_sample({4, 200, 60});
    driver.add_sample({1, 300, 70});
    Value buttons, vertical, horizontal;
    call_extension(MOUSEEVEN, {Argument::by_reference(buttons), Argument::by_reference(vertical),
                               Argument::by_reference(horizontal)});
    EXPECT_EQ(buttons.number(), 2);      // first query
    EXPECT_EQ(vertical.number(), 60);    // second
    EXPECT_EQ(horizontal.number(), 300); // third
}

TEST_F(MouseServices, EvenStoresNothingIntoArgumentsPassedByValueOrMissing) {
    driver.add_sample({1, 8, 16});
    driver.add_sample({1, 8, 16});
    driver.add_sample({1, 8, 16});
    Value buttons = Value::text("b");
    Value vertical = Value::text("v");
    // Buttons go by value and the horizontal argument is left out; the vertical one between them
    // must still be stored.
    call_extension(MOUSEEVEN, {Argument(buttons), Argument::by_reference(vertical)});
    EXPECT_EQ(buttons.text(), "b");
    EXPECT_EQ(vertical.number(), 16);
    EXPECT_EQ(driver.calls(), (Calls{{3}, {3}, {3}})); // the driver is asked three times all the same
}

TEST_F(MouseServices, LimitSetsVerticalThenHorizontalWithZeroForMissingArguments) {
    // Nil and text count as 0, just like a missing argument. 65535 arrives as -1, as it does in a
    // signed 16-bit integer, and 8.7 loses its fraction and arrives as 8.
    const struct {
        std::vector<Value> args;
        Calls calls;
    } cases[] = {
        {{1, 2, 3, 4}, {{8, 1, 2}, {7, 3, 4}}},
        {{}, {{8, 0, 0}, {7, 0, 0}}},
        {{5}, {{8, 5, 0}, {7, 0, 0}}},
        {{5, 6}, {{8, 5, 6}, {7, 0, 0}}},
        {{5, 6, 7}, {{8, 5, 6}, {7, 7, 0}}},
        {{Value::nil(), Value::text("9"), 65535, 8.7}, {{8, 0, 0}, {7, -1, 8}}},
    };
    for (const auto& c : cases) {
        driver.clear_calls();
        EXPECT_TRUE(call_extension(MOUSELIMIT, Arguments(c.args.begin(), c.args.end())).is_nil());
        EXPECT_EQ(driver.calls(), c.calls) << c.args.size() << " arguments";
    }
}

TEST_F(MouseServices, PlaceGivesTheDriverHorizontalFromArgumentTwoAndVerticalFromOne) {
    // The order is turned round on the way to the driver, so a lone 100 arrives as the vertical
    // value, with 0 for the horizontal one.
    const struct {
        std::vector<Value> args;
        MouseCall call;
    } cases[] = {
        {{100, 200}, {4, 200, 100}},
        {{100}, {4, 0, 100}},
        {{}, {4, 0, 0}},
    };
    for (const auto& c : cases) {
        driver.clear_calls();
        EXPECT_TRUE(call_extension(MOUSEPLACE, Arguments(c.args.begin(), c.args.end())).is_nil());
        EXPECT_EQ(driver.calls(), Calls{c.call}) << c.args.size() << " arguments";
    }
}

TEST_F(MouseServices, ProgramEndReleasesTheInstalledDriver) {
    end_mouse_driver();
    EXPECT_TRUE(driver.released());
    // The call after this one has no check of its own; it passes by returning.
    install_mouse_driver(nullptr);
    end_mouse_driver(); // no driver: nothing to release
}

} // namespace
} // namespace zarviko
