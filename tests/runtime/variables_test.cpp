#include "runtime/memvars.hpp"
#include "runtime/runtime_reset.hpp"

#include <gtest/gtest.h>

namespace zarviko {
namespace {

class Variables : public ::testing::Test {
protected:
    void SetUp() override { reset_runtime(); }
};

TEST_F(Variables, APublicStartsFalseAndOutlivesTheRoutineThatDeclaredIt) {
    {
        Routine r("MAKER");
        EXPECT_TRUE(declare_public("handle").logical() == false);
        EXPECT_EQ(declare_public("HANDLE").type(), 'L');
        declare_public("Handle") = Value(5);
    }
    ASSERT_NE(find_variable("HANDLE"), nullptr);
    EXPECT_EQ(find_variable("handle")->number(), 5);
    EXPECT_EQ(declare_public("HANDLE").number(), 5) << "an existing variable is kept";
}

TEST_F(Variables, APrivateIsSeenByCalledRoutinesAndDisappearsWithItsOwner) {
    declare_public("X") = Value("public");
    {
        Routine outer("OUTER");
        declare_private("X", Value("outer's"));
        {
            Routine inner("INNER");
            EXPECT_EQ(find_variable("x")->text(), "outer's");
            assign_variable("X", Value("changed by inner"));
            assign_variable("NEWONE", Value(1)); // a private of INNER
        }
        EXPECT_EQ(find_variable("X")->text(), "changed by inner");
        EXPECT_EQ(find_variable("NEWONE"), nullptr);
    }
    EXPECT_EQ(find_variable("X")->text(), "public");
}

TEST_F(Variables, NamesAreUpperCaseAndTenCharactersLong) {
    declare_public("verylongvariablename") = Value(1);
    EXPECT_NE(find_variable("VERYLONGVA"), nullptr);
    EXPECT_NE(find_variable("veryLongVariableNameElse"), nullptr);
    EXPECT_EQ(variable_key(" v_get "), "V_GET");
}

// Looked up again and again, as a screen's rows do, a name still finds the variable visible at that moment:
// through a private made later, the end of its routine, other names in between and a fresh program.
TEST_F(Variables, ANameLookedUpOftenFindsWhatIsVisibleNow) {
    const auto text_of = [](std::string_view name) {
        const Value* v = find_variable(name);
        return v == nullptr ? std::string("(none)") : v->text();
    };
    declare_public("X") = Value("public");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(text_of("X"), "public");
    {
        Routine outer("OUTER");
        declare_private("x", Value("private"));
        EXPECT_EQ(text_of("X"), "private");
        EXPECT_EQ(text_of(" x "), "private");
        {
            Routine inner("INNER"); // no privates of its own
            EXPECT_EQ(text_of("X"), "private");
        }
        EXPECT_EQ(text_of("X"), "private");
        for (const char* other : {"A", "B", "C", "D", "E"}) declare_public(other) = Value(other);
        for (const char* other : {"A", "B", "C", "D", "E"}) EXPECT_EQ(text_of(other), other);
        EXPECT_EQ(text_of("X"), "private");
    }
    EXPECT_EQ(text_of("X"), "public") << "the private went with its routine";
    assign_variable("X", Value("changed"));
    EXPECT_EQ(text_of("x"), "changed");
    reset_variables();
    EXPECT_EQ(text_of("X"), "(none)");
    EXPECT_EQ(text_of("A"), "(none)");
}

// A name kept by a NamedVariable finds what find_variable finds at every moment: a private made later, the
// end of its routine, a variable made where there was none, a fresh program.
TEST_F(Variables, AKeptNameFindsWhatIsVisibleNow) {
    NamedVariable kept("KEPT");
    const auto text_of = [&kept] {
        const Value* v = kept.find();
        EXPECT_EQ(v, find_variable("KEPT"));
        return v == nullptr ? std::string("(none)") : v->text();
    };
    EXPECT_EQ(text_of(), "(none)");
    declare_public("KEPT") = Value("public");
    EXPECT_EQ(text_of(), "public");
    {
        Routine outer("OUTER");
        declare_private("kept", Value("private"));
        EXPECT_EQ(text_of(), "private");
        {
            Routine inner("INNER");
            assign_variable("KEPT", Value("changed by inner"));
            EXPECT_EQ(text_of(), "changed by inner");
        }
    }
    EXPECT_EQ(text_of(), "public") << "the private went with its routine";
    reset_variables();
    EXPECT_EQ(text_of(), "(none)");
    declare_public("KEPT") = Value("again");
    EXPECT_EQ(text_of(), "again");
}

// A routine whose name was made beforehand is named like any other, whichever routines used its depth
// before it.
TEST_F(Variables, ARoutineNameMadeBeforehandNamesTheRoutine) {
    static const RoutineName made("x_Position");
    Routine outer("OUTER");
    { Routine other("OTHER"); }
    {
        Routine routine(made, 21);
        EXPECT_EQ(PROCNAME(0), "X_POSITION");
        EXPECT_EQ(PROCNAME(1), "OUTER");
        EXPECT_EQ(PROCLINE(1), 21) << "where its caller called it";
        {
            Routine inner("INNER");
            EXPECT_EQ(PROCNAME(1), "X_POSITION");
        }
    }
    Routine after("AFTER");
    EXPECT_EQ(PROCNAME(0), "AFTER");
}

// A routine called after others have returned starts afresh at its depth: nothing of the routines before
// it there (their privates, their names) is seen, and none of them counts as a caller.
TEST_F(Variables, ARoutineCalledAfterOthersReturnedStartsAfresh) {
    {
        Routine first("FIRST", 7);
        declare_private("LEFT", Value("first's"));
        Routine deeper("DEEPER");
        EXPECT_EQ(find_variable("LEFT")->text(), "first's");
    }
    Routine second("second");
    EXPECT_EQ(find_variable("LEFT"), nullptr);
    EXPECT_EQ(PROCNAME(0), "SECOND");
    EXPECT_EQ(PROCNAME(1), "");
    {
        Routine third("THIRD", 12);
        EXPECT_EQ(PROCNAME(0), "THIRD");
        EXPECT_EQ(PROCNAME(1), "SECOND");
        EXPECT_EQ(PROCLINE(1), 12);
        EXPECT_EQ(PROCNAME(2), "");
    }
    declare_private("LEFT", Value("second's"));
    EXPECT_EQ(find_variable("LEFT")->text(), "second's");
}

int call_line_of_inner = 0;

void inner(int call_line = __builtin_LINE()) {
    Routine r("INNER", call_line);
    EXPECT_EQ(PROCNAME(0), "INNER");
    EXPECT_EQ(PROCNAME(1), "OUTER");
    EXPECT_EQ(PROCLINE(1), call_line_of_inner);
    EXPECT_EQ(PROCNAME(2), "");
}

TEST_F(Variables, ProcNameAndProcLineNameTheCaller) {
    Routine r("OUTER");
    call_line_of_inner = __LINE__ + 1;
    inner();
    EXPECT_EQ(PROCNAME(), "OUTER");
}

} // namespace
} // namespace zarviko
