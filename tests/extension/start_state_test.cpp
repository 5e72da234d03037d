// The modules' state as the program starts. This binary holds no other test, so nothing has touched it.
#include "extension/byte_primitives.hpp"
#include "extension/extend.hpp"
#include "extension/mouse_services.hpp"

#include <gtest/gtest.h>

namespace zarviko {
namespace {

TEST(StartState, ByteReadOnAnInvalidHandleBeforeAnyReadGivesZero) {
    const Value result = call_extension(BYTEREAD, {Argument(Value(-1))});
    EXPECT_EQ(result.type(), 'N');
    EXPECT_EQ(result.number(), 0);
}

TEST(StartState, TheMouseIsNeitherFoundNorShown) {
    const Value found = call_extension(MOUSEFOUND);
    const Value shown = call_extension(MOUSESTAT);
    ASSERT_TRUE(found.is_logical());
    ASSERT_TRUE(shown.is_logical());
    EXPECT_FALSE(found.logical());
    EXPECT_FALSE(shown.logical());
}

TEST(StartState, WithNoDriverInstalledInitAnswersFalse) {
    const Value found = call_extension(MOUSEINIT);
    ASSERT_TRUE(found.is_logical());
    EXPECT_FALSE(found.logical());
}

} // namespace
} // namespace zarviko
