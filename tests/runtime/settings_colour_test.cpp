/*
 * Checks the run-time's settings and its colour string through the calls that read and change
 * them. Both are state that outlives a single call, so the fixture resets the run-time before each
 * test. Calls that change something also return the previous value, which the tests use to check
 * both sides of a change.
 */
#include "runtime/colour.hpp"
#include "runtime/runtime_reset.hpp"
#include "runtime/settings.hpp"

#include <gtest/gtest.h>

namespace zarviko {
namespace {

class SettingsAndColours : public ::testing::Test {
protected:
    void SetUp() override { reset_runtime(); }
};

TEST_F(SettingsAndColours, LogicalSettingsHaveTheirDefaults) {
    const struct {
        int n;
        bool on;
    } cases[] = {{SET_BELL, false},   {SET_CONFIRM, false}, {SET_ESCAPE, true},
                 {SET_INSERT, false}, {SET_EXIT, false},    {SET_SCOREBOARD, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(SET(c.n).logical(), c.on) << "setting " << c.n;
        EXPECT_EQ(SET(c.n).type(), 'L') << "setting " << c.n;
    }
}

TEST_F(SettingsAndColours, SetGivesTheOldValueAndTextsTurnOnWhenTheyStartWithOn) {
    const struct {
        Value given;
        bool on;
    } cases[] = {{Value("off"), false}, {Value("ON"), true},         {Value("on"), true},
                 {Value("oNe"), true},  {Value("o"), false},         {Value(""), false},
                 {Value("yes"), false}, {Value::logical(true), true}};
    for (const auto& c : cases) {
        // Start from the opposite state, so a text that leaves the setting untouched fails, and
        // the old value returned next is known.
        SET(SET_SCOREBOARD, Value::logical(!c.on));
        const Value old = SET(SET_SCOREBOARD, c.given);
        EXPECT_EQ(old.logical(), !c.on);
        EXPECT_EQ(setting_on(SET_SCOREBOARD), c.on) << "given '" << c.given.text() << "'";
    }
}

TEST_F(SettingsAndColours, ReadsTheColourNotation) {
    const struct {
        std::string_view text;
        int fg, bg;
    } cases[] = {{"w+/b", 15, 1}, {"n/w", 0, 7},   {"w/n", 7, 0}, {"N/W", 0, 7}, {"gr+/rb", 14, 5},
                 {"bg/r", 3, 4},  {"W+/B", 15, 1}, {"w", 7, 0},   {"r*/n", 4, 8}};
    for (const auto& c : cases) {
        const auto pair = parse_colour_pair(c.text);
        ASSERT_TRUE(pair) << c.text;
        EXPECT_EQ(pair->foreground, c.fg) << c.text;
        EXPECT_EQ(pair->background, c.bg) << c.text;
    }
    EXPECT_FALSE(parse_colour_pair("q/b"));
    EXPECT_FALSE(parse_colour_pair(""));
}

TEST_F(SettingsAndColours, NamingOnePairChangesOnlyTheStandardOne) {
    EXPECT_EQ(SETCOLOR("w+/b"), "W/N,N/W,N/N,N/N,N/W");
    EXPECT_EQ(colour(colour_standard), (ColourPair{15, 1}));
    EXPECT_EQ(colour(colour_enhanced), (ColourPair{0, 7}));
    EXPECT_EQ(SETCOLOR(), "W+/B,N/W,N/N,N/N,N/W");
    // Empty places keep their pair; only the second and fifth change.
    SETCOLOR(",gr+/b,,,w/r");
    EXPECT_EQ(SETCOLOR(), "W+/B,GR+/B,N/N,N/N,W/R");
    SETCOLOR("w/n");
    EXPECT_EQ(colour(colour_standard), (ColourPair{7, 0}));
    // The fifth pair, w/r from above, survives.
    EXPECT_EQ(colour(colour_unselected), (ColourPair{7, 4}));
}

} // namespace
} // namespace zarviko
