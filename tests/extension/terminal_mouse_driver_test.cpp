/*
 * Exercises the mouse driver against a scripted in-memory terminal, so no real terminal is needed.
 * A test feeds a report through the terminal into the shared console, then reads the driver's
 * status or the terminal's reporting flag to see the effect. The driver and the installed-driver
 * slot are separate: tests that go through the extension routines must install their driver first,
 * while the others call it directly. Console and slot are process-wide, so they are put back after
 * use.
 */
#include "extension/terminal_mouse_driver.hpp"

#include "extension/extend.hpp"
#include "extension/mouse_services.hpp"
#include "memory_terminal.hpp"
#include "runtime/console.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace zarviko {
namespace {

// The driver over the run-time's console, with an in-memory terminal whose mouse reports the test scripts.
class TerminalMouse : public ::testing::Test {
protected:
    void SetUp() override {
        console().reset();
        auto owned = std::make_unique<MemoryTerminal>();
        terminal = owned.get();
        // The console takes ownership here, so the raw pointer has to be taken before the move.
        console().attach(std::move(owned));
    }
    void TearDown() override {
        // Installed drivers are locals of the test bodies and are gone by now, so the slot is
        // cleared before another test can reach it.
        install_mouse_driver(nullptr);
        console().reset();
    }

    // The terminal reports the mouse; the console takes the report in.
    void report(int buttons, int row, int col) {
        terminal->push_mouse({buttons, row, col});
        console().wait_for_input(0);
    }

    MemoryTerminal* terminal = nullptr;
};

TEST_F(TerminalMouse, ResetSwitchesReportingOnAndAnswersWhetherThereIsAMouse) {
    TerminalMouseDriver driver;
    EXPECT_TRUE(driver.reset());
    EXPECT_TRUE(terminal->mouse_reporting);
    EXPECT_TRUE(driver.reporting());

    TerminalMouseDriver none;
    terminal->has_mouse = false;
    EXPECT_FALSE(none.reset());
    EXPECT_FALSE(none.reporting());
}

// Outside the fixture, whose SetUp would attach a terminal.
TEST(TerminalMouseWithoutTerminal, ResetAnswersFalseWhenNoTerminalCanBeOpened) {
    console().reset(); // no terminal attached and none that could be opened
    TerminalMouseDriver driver;
    install_mouse_driver(&driver);
    const Value found = call_extension(MOUSEINIT);
    EXPECT_TRUE(found.is_logical());
    EXPECT_FALSE(found.logical());
    EXPECT_FALSE(driver.reporting());
    install_mouse_driver(nullptr);
    console().reset();
}

TEST_F(TerminalMouse, NothingTouchesTheTerminalBeforeAReset) {
    {
        TerminalMouseDriver driver;
        driver.show();
        driver.set_position(8, 8);
        EXPECT_FALSE(terminal->mouse_reporting);
    }
    EXPECT_FALSE(terminal->mouse_reporting);
}

TEST_F(TerminalMouse, StatusGivesButtonsAndTheCellInEightsKeptWithinTheLimits) {
    TerminalMouseDriver driver;
    ASSERT_TRUE(driver.reset());
    // Reports give row before column, the status horizontal before vertical: row 3, column 10
    // becomes 80, 24. In the last case 120 * 8 = 960 is cut to 639 and 40 * 8 = 320 to 199.
    const struct {
        int buttons, row, col;
        MouseStatus status;
    } cases[] = {
        {1, 3, 10, {1, 80, 24}},
        {0, 0, 0, {0, 0, 0}},
        {3, 24, 79, {3, 632, 192}},
        {4, 40, 120, {4, 639, 199}}, // a terminal larger than the PC screen
    };
    for (const auto& c : cases) {
        report(c.buttons, c.row, c.col);
        EXPECT_EQ(driver.status(), c.status) << "row " << c.row << " col " << c.col;
    }

    driver.set_horizontal_limits(200, 100); // the wrong way round: taken as 100..200
    driver.set_vertical_limits(16, 48);
    // Column 10 gives 80, raised to 100; row 3 gives 24, already within 16..48.
    report(1, 3, 10);
    EXPECT_EQ(driver.status(), (MouseStatus{1, 100, 24}));
    report(1, 10, 30);
    EXPECT_EQ(driver.status(), (MouseStatus{1, 200, 48}));

    // A reset gives back the whole screen.
    ASSERT_TRUE(driver.reset());
    // No new report came in: row 10, column 30 is read again, now as 240, 80 instead of the
    // limited 200, 48.
    EXPECT_EQ(driver.status(), (MouseStatus{1, 240, 80}));
}

TEST_F(TerminalMouse, APlacedPositionStandsUntilTheNextReport) {
    TerminalMouseDriver driver;
    ASSERT_TRUE(driver.reset());
    report(0, 3, 10);
    driver.set_position(300, 100);
    // Read twice to show that reading does not use the placed position up; it also need not be a
    // multiple of eight.
    EXPECT_EQ(driver.status(), (MouseStatus{0, 300, 100}));
    EXPECT_EQ(driver.status(), (MouseStatus{0, 300, 100}));
    driver.set_position(1000, -5); // kept within the limits
    EXPECT_EQ(driver.status(), (MouseStatus{0, 639, 0}));
    report(2, 5, 6);
    EXPECT_EQ(driver.status(), (MouseStatus{2, 48, 40}));
}

TEST_F(TerminalMouse, ShowAndHideOnlyTrackAFlag) {
    TerminalMouseDriver driver;
    ASSERT_TRUE(driver.reset());
    EXPECT_FALSE(driver.shown());
    driver.show();
    EXPECT_TRUE(driver.shown());
    driver.hide();
    EXPECT_FALSE(driver.shown());
    EXPECT_TRUE(terminal->mouse_reporting);
}

TEST_F(TerminalMouse, ProgramEndAndTheDestructorTurnReportingOff) {
    TerminalMouseDriver driver;
    install_mouse_driver(&driver);
    ASSERT_TRUE(driver.reset());
    end_mouse_driver();
    EXPECT_FALSE(terminal->mouse_reporting);
    EXPECT_FALSE(driver.reporting());

    {
        // Never installed, so only its destructor can switch the reporting off at the end of this
        // block.
        TerminalMouseDriver scoped;
        ASSERT_TRUE(scoped.reset());
        EXPECT_TRUE(terminal->mouse_reporting);
    }
    EXPECT_FALSE(terminal->mouse_reporting);
}

// The routines over the terminal: MOUSEINIT switches the reporting on, MOUSEEVEN reads the press.
TEST_F(TerminalMouse, MouseInitAndEvenWorkOverTheTerminal) {
    TerminalMouseDriver driver;
    install_mouse_driver(&driver);
    EXPECT_FALSE(terminal->mouse_reporting);
    ASSERT_TRUE(call_extension(MOUSEINIT).logical());
    EXPECT_TRUE(terminal->mouse_reporting);
    EXPECT_TRUE(driver.shown());
    EXPECT_TRUE(call_extension(MOUSESTAT).logical());

    report(1, 3, 10);
    // Filled in through the references, vertical before horizontal, the reverse of MouseStatus.
    Value buttons, vertical, horizontal;
    call_extension(MOUSEEVEN, {Argument::by_reference(buttons), Argument::by_reference(vertical),
                               Argument::by_reference(horizontal)});
    EXPECT_EQ(buttons.number(), 1);
    EXPECT_EQ(vertical.number(), 24);
    EXPECT_EQ(horizontal.number(), 80);
    end_mouse_driver();
}

} // namespace
} // namespace zarviko
