/*
 * These tests run the read loop on an in-memory terminal and check which field it enters next,
 * when it ends and what it puts back afterwards. The keys are queued before the read starts, and a
 * recorder used as a field's when block logs each entry as name and exit state. In that log 0
 * means entered at a given start position, 1 going up, 2 going down and 5 after Enter. A key still
 * pending afterwards shows that the read ended before taking it, while read() gives nothing if the
 * keys ran out first. Case loops that call SetUp() get a fresh run-time for each case; the others
 * carry bindings, settings and pending keys from one case to the next.
 */
#include "read_fixture.hpp"

#include "runtime/get/transform.hpp"
#include "runtime/text_ops.hpp"

namespace zarviko::testing {
namespace {

using ReadLoop = ReadTest;

// The file editor's case: one field and no starting position. Each leaving key either brings the same
// field back (entered twice, the closing Enter taken) or ends the read (the Enter left pending).
TEST_F(ReadLoop, OneFieldWithEachLeavingKeyAndExitAtTheEnds) {
    // Leaving a single field upward comes back as 2 and leaving it downward as 1, because the
    // bounce off an end reverses the direction. Ctrl-Home is the one key here that never ends the
    // read: it goes to the first field going down, which is this same field. The keys that end the
    // read under both settings have an empty again, since they never come back.
    const struct {
        int key;
        bool ends_without_exit; // setting 30 off
        bool ends_with_exit;    // setting 30 on
        const char* again;      // the field and the direction it is entered with again
    } cases[] = {
        {key::up, false, true, "V:2"},    {key::shift_tab, false, true, "V:2"},
        {key::down, false, true, "V:1"},  {key::tab, false, true, "V:1"},
        {key::enter, true, true, ""},     {key::page_up, true, true, ""},
        {key::page_down, true, true, ""}, {key::ctrl_end, true, true, ""},
        {key::esc, true, true, ""},       {key::ctrl_home, false, false, "V:2"},
    };
    for (const auto& c : cases)
        for (bool exit_at_ends : {false, true}) {
            SCOPED_TRACE("key " + std::to_string(c.key) + (exit_at_ends ? " exit on" : " exit off"));
            // The fixture has already run SetUp() once; running it again for each case drops the
            // Enter that an ended read leaves pending and the variables and settings of the case
            // before.
            SetUp();
            READEXIT(Value::logical(exit_at_ends));
            std::vector<std::string> entries;
            const Value f = field("V", Value("ab"), 3, 10, "", {}, recorder(entries));
            // The second key is the probe. If the first one ends the read, Enter stays in the
            // queue; if the field comes back, Enter is taken there and ends the read, so it cannot
            // run out of keys either way.
            keys({c.key, key::enter});
            ASSERT_TRUE(read(list({f})));
            const bool ends = exit_at_ends ? c.ends_with_exit : c.ends_without_exit;
            EXPECT_EQ(entries.size(), ends ? 1u : 2u);
            EXPECT_EQ(NEXTKEY(), ends ? key::enter : 0);
            if (!ends) {
                EXPECT_EQ(entries.back(), c.again);
            }
        }
}

TEST_F(ReadLoop, EnterOnTheLastFieldEndsTheReadDownOnlyWithExitAtTheEnds) {
    for (bool exit_at_ends : {false, true})
        for (int key : {key::enter, key::down}) {
            SCOPED_TRACE(std::to_string(key) + (exit_at_ends ? " exit on" : " exit off"));
            SetUp();
            READEXIT(Value::logical(exit_at_ends));
            std::vector<std::string> entries;
            // Both fields log into the same vector, so the order of its elements is the order in
            // which the loop asked the fields.
            const Value fields = list({field("A", Value("a"), 3, 10, "", {}, recorder(entries)),
                                       field("B", Value("b"), 4, 10, "", {}, recorder(entries))});
            keys({key::enter, key, key::page_down});
            ASSERT_TRUE(read(fields));
            // Enter on B ends the read under either setting. Down ends it only with the setting
            // on; otherwise B is entered again as B:1 and the queued PgDn ends the read from
            // there. In the ending cases that PgDn is simply never taken.
            const bool ends = key == key::enter || exit_at_ends;
            const std::vector<std::string> ended{"A:2", "B:5"}, bounced{"A:2", "B:5", "B:1"};
            EXPECT_EQ(entries, ends ? ended : bounced);
        }
}

TEST_F(ReadLoop, UpOnTheFirstFieldReentersItGoingDown) {
    std::vector<std::string> entries;
    const Value fields = list({field("A", Value("a"), 3, 10, "", {}, recorder(entries)),
                               field("B", Value("b"), 4, 10, "", {}, recorder(entries))});
    // The first Up has nowhere to go and gives A:2, Down then gives B:2, and the second Up is an
    // ordinary move back, giving A:1. Esc ends the read. The two ways into A after an Up differ
    // only in the recorded direction.
    keys({key::up, key::down, key::up, key::esc});
    ASSERT_TRUE(read(fields));
    EXPECT_EQ(entries, (std::vector<std::string>{"A:2", "A:2", "B:2", "A:1"}));
}

TEST_F(ReadLoop, RefusingFieldsArePassedOverInTheCurrentDirection) {
    std::vector<std::string> entries;
    const Value fields = list({field("A", Value("a"), 3, 10, "", {}, recorder(entries)),
                               field("B", Value("b"), 4, 10, "", {}, recorder(entries, false)),
                               field("C", Value("c"), 5, 10, "", {}, recorder(entries))});
    // Down from A asks B, which refuses, and goes on to C; Up from C asks B again, now with 1, and
    // goes on to A. A refusal therefore keeps the direction of the key that caused the move.
    keys({key::down, key::up, key::page_down});
    ASSERT_TRUE(read(fields));
    EXPECT_EQ(entries, (std::vector<std::string>{"A:2", "B:2", "C:2", "B:1", "A:1"}));
}

TEST_F(ReadLoop, WhenEveryFieldRefusesTheReadEndsAfterOnePass) {
    for (bool exit_at_ends : {false, true}) {
        SetUp();
        READEXIT(Value::logical(exit_at_ends));
        std::vector<std::string> entries;
        const Value fields = list({field("A", Value("a"), 3, 10, "", {}, recorder(entries, false)),
                                   field("B", Value("b"), 4, 10, "", {}, recorder(entries, false)),
                                   field("C", Value("c"), 5, 10, "", {}, recorder(entries, false))});
        // No keys are queued, so a loop that turned back at the end and entered or waited anywhere
        // would make read() give nothing. With the exit setting off a bounce is normal after Down,
        // but not when the end is reached through refusals alone.
        const auto result = read(fields);
        ASSERT_TRUE(result) << "no key was waited for";
        EXPECT_FALSE(result->logical());
        EXPECT_EQ(entries, (std::vector<std::string>{"A:2", "B:2", "C:2"}));
    }
}

TEST_F(ReadLoop, AfterCtrlHomeRefusalsDownToTheEndEndTheRead) {
    std::vector<std::string> entries;
    int entries_of_b = 0;
    const Value fields = list({field("A", Value("a"), 3, 10, "", {}, recorder(entries, false)),
                               field("B", Value("b"), 4, 10, "", {},
                                     recorder(entries, true, [&] { return ++entries_of_b == 1; }))});
    keys({key::ctrl_home});
    const auto result = read(fields, Value(2));
    ASSERT_TRUE(result);
    EXPECT_EQ(entries, (std::vector<std::string>{"B:0", "A:2", "B:2"}));
}

TEST_F(ReadLoop, AReaderLeavingNoneOrAnUnknownStateGetsTheSameFieldAgain) {
    // There is one state for each expected call. The first three must bring the same field back,
    // and only the last, Enter on the only field, ends the read. The reader replaces the key
    // handling, so no keys are queued.
    std::vector<int> leaves = {EXIT_NONE, 9, -3, EXIT_ENTER};
    std::size_t calls = 0;
    const Value f = field("A", Value("a"), 3);
    get(f)->Reader(block([&](std::span<const Value> args) {
        // The reader reports how the field was left through the field's own exit state; its return
        // value is not what decides here.
        args[0].as<Get>()->ExitState(leaves[calls++]);
        return Value();
    }));
    ASSERT_TRUE(read(list({f})));
    EXPECT_EQ(calls, 4u);
}

TEST_F(ReadLoop, StartingPositions) {
    // A usable position is entered with 0, while an unusable one falls back to the normal start at
    // the top with 2. The fraction in 2.7 is dropped and gives B; text is not converted, so "2"
    // counts as no position at all.
    const struct {
        std::optional<Value> position;
        const char* first;
    } cases[] = {
        {std::nullopt, "A:2"}, {Value(2), "B:0"},   {Value(0), "A:2"}, {Value(-1), "A:2"},
        {Value("2"), "A:2"},   {Value(2.7), "B:0"}, {Value(9), "C:0"}, // past the end: the last field
    };
    for (const auto& c : cases) {
        SetUp();
        std::vector<std::string> entries;
        const Value fields = list({field("A", Value("a"), 3, 10, "", {}, recorder(entries)),
                                   field("B", Value("b"), 4, 10, "", {}, recorder(entries)),
                                   field("C", Value("c"), 5, 10, "", {}, recorder(entries))});
        keys({key::page_down});
        ASSERT_TRUE(read(fields, c.position));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0], c.first);
    }
}

// A start on a field that refuses entry, or on an element that is no entry field, passes over it going
// down, as does a start past the end clamped onto such a last element; the read then ends after one pass.
// "-" is an element that is no field, "x" a field that refuses; each refusal is noted, and one that
// refuses too often ends the read so that a loop shows as a failure.
TEST_F(ReadLoop, AStartOnARefusingFieldOrAnotherElementPassesOverItGoingDown) {
    // In "-xa" from 1 the first element is skipped without a log entry, B refuses as B:2 and C
    // accepts as C:2. In "aax" from 3 the only entry is C:0: the loop neither wraps round to A nor
    // turns back up, although both A and B would accept.
    const struct {
        const char* fields;
        int position;
        std::vector<std::string> entries;
        bool reads_a_key; // a field was entered: its PgDn ends the read
    } cases[] = {
        {"axc", 2, {"B:0", "C:2"}, true},  {"a-c", 2, {"C:2"}, true},
        {"aax", 3, {"C:0"}, false},        {"aa-", 3, {}, false},
        {"aax", 9, {"C:0"}, false},        {"aa-", 9, {}, false}, // past the end: clamped
        {"axx", 2, {"B:0", "C:2"}, false}, {"-xa", 1, {"B:2", "C:2"}, true},
        {"x-x", 1, {"A:0", "C:2"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " from " + std::to_string(c.position));
        SetUp();
        std::vector<std::string> entries;
        Array elements;
        for (int i = 0; c.fields[i]; ++i) {
            // The name comes from the element's index, not from a count of fields, so a letter in
            // the log always gives the position in the list, even after a "-" element.
            const std::string name(1, static_cast<char>('A' + i));
            const auto answer = [&entries, refuses = c.fields[i] == 'x'] {
                // The recorder logs before it asks for the answer, so the size already includes
                // the current entry. The expected lists have two entries at most, so more than 20
                // means the loop is going round.
                if (entries.size() > 20) internal::KILLREAD();
                return !refuses;
            };
            elements.push_back(c.fields[i] == '-' ? Value(7)
                                                  : field(name, Value(name), 3 + i, 10, "", {},
                                                          recorder(entries, true, answer)));
        }
        keys({key::page_down});
        // The kill flag above is only set from a when block, and an element that is no field has
        // none. A loop stuck on such an element would never reach it, so the watchdog covers that
        // case.
        const Watchdog watchdog("the read from " + std::to_string(c.position));
        const auto result = read(Value::array(std::move(elements)), Value(c.position));
        ASSERT_TRUE(result) << "it waited for a key that never came";
        EXPECT_EQ(entries, c.entries);
        // PgDn is queued in every case but taken only by a field that was entered; when all
        // elements are passed over it must still be waiting.
        EXPECT_EQ(NEXTKEY(), c.reads_a_key ? 0 : key::page_down);
    }
}

TEST_F(ReadLoop, AMissingOrEmptyListReadsNothingAndPutsEverythingBack) {
    int ins_binding_runs = 0;
    const Value mine = block([&](std::span<const Value>) {
        ++ins_binding_runs;
        return Value();
    });
    // The three inputs are no argument, an array with no elements and a value that is no array.
    // None of them may wait for a key, so nothing is queued.
    for (std::optional<Value> fields : {std::optional<Value>(), std::optional<Value>(Value::empty_array()),
                                        std::optional<Value>(Value(7))}) {
        int formats = 0;
        internal::SETFORMA(block([&](std::span<const Value>) {
            ++formats;
            return Value();
        }));
        // The read itself uses the block and underline shapes, so a third shape makes a missing
        // restore visible. The cursor position set below works the same way: (3,3) is not where
        // the read leaves it.
        SETCURSOR(cursor_lower_half);
        SETKEY(key::ins, mine);
        SETPOS(3, 3);
        const Value result = READMODAL(fields);
        EXPECT_EQ(result.type(), 'L');
        EXPECT_FALSE(result.logical());
        EXPECT_EQ(formats, 1) << "the format block still runs";
        EXPECT_EQ(SETCURSOR(), cursor_lower_half);
        // Running the binding and counting shows that the caller's own block is back on Ins, not
        // merely that something is bound. The counter goes back to 0 because the same block serves
        // the next pass.
        SETKEY(key::ins).eval({});
        EXPECT_EQ(ins_binding_runs, 1);
        ins_binding_runs = 0;
        EXPECT_EQ(ROW(), MAXROW() - 1);
        EXPECT_EQ(COL(), 0);
    }
}

TEST_F(ReadLoop, InsTogglesTheCursorShapeAndTheShapeAndBindingAreBackAfterTheRead) {
    std::vector<int> shapes;
    // Each F2 appends two numbers, the cursor shape and the insert flag, so the expected lists
    // read in pairs: block with 0, underline with 1.
    SETKEY(key::function_key(2), block([&](std::span<const Value>) {
               shapes.push_back(SETCURSOR());
               shapes.push_back(READINSERT().logical());
               return Value();
           }));
    SETCURSOR(cursor_lower_half);
    keys({key::function_key(2), key::ins, key::function_key(2), key::ins, key::function_key(2), key::enter});
    ASSERT_TRUE(read(list({field("A", Value("ab"), 3)})));
    EXPECT_EQ(shapes, (std::vector<int>{cursor_block, 0, cursor_underline, 1, cursor_block, 0}));
    EXPECT_EQ(SETCURSOR(), cursor_lower_half);
    EXPECT_TRUE(SETKEY(key::ins).is_nil()) << "nothing was bound to Ins before";
    EXPECT_EQ(ROW(), MAXROW() - 1);
    EXPECT_EQ(COL(), 0);

    // With insert mode on at the start the cursor is an underline; a binding of Ins comes back.
    int mine = 0;
    // There is no new SetUp() here, so the F2 trap from above is still bound and keeps filling
    // shapes. Ins is not pressed during this read, and the count of 1 comes only from the eval
    // after it.
    SETKEY(key::ins, block([&](std::span<const Value>) {
               ++mine;
               return Value();
           }));
    READINSERT(Value::logical(true));
    shapes.clear();
    keys({key::function_key(2), key::enter});
    ASSERT_TRUE(read(list({field("A", Value("ab"), 3)})));
    EXPECT_EQ(shapes, (std::vector<int>{cursor_underline, 1}));
    SETKEY(key::ins).eval({});
    EXPECT_EQ(mine, 1);
}

TEST_F(ReadLoop, KeyTrapsGetTheCallerTheLineAndTheVariableAfterAChangedEntryIsAssigned) {
    std::vector<Value> args;
    std::string seen_value;
    SETKEY(key::function_key(2), block([&](std::span<const Value> a) {
               // The arguments are copied so that they can be checked once the read is over, while
               // the variable is read here, at the moment the trap runs.
               args.assign(a.begin(), a.end());
               seen_value = var("V_GET").text();
               return Value();
           }));
    // The name is given in lower case and reaches the trap as V_GET. The picture turns the typed x
    // into X and the untouched b into B, so the variable holds "XB" when F2 arrives.
    const Value fields = list({field("v_get", Value("ab"), 3, 10, "!!")});
    text("x");
    keys({key::function_key(2), key::enter});
    // This names the running routine, which the read passes to key traps as their first argument.
    // The read below must stay on the same source line as __LINE__, or the line number compared
    // later no longer matches.
    Routine form("MYFORM");
    // clang-format off
    const int line = __LINE__; const Value result = READMODAL(fields);
    // clang-format on
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0].text(), "MYFORM");
    EXPECT_EQ(args[1].number(), line);
    EXPECT_EQ(args[2].text(), "V_GET");
    EXPECT_EQ(seen_value, "XB") << "assigned before the trap ran";
    EXPECT_TRUE(result.logical());
}

TEST_F(ReadLoop, ATrapOnAKeyOfTheMapRunsInsteadOfIt) {
    int traps = 0;
    SETKEY(key::enter, block([&](std::span<const Value>) {
               ++traps;
               return Value();
           }));
    // Had Enter kept its usual effect, the first one would have ended the read on its only field.
    // Two trap runs show that the field stayed active until PgDn.
    keys({key::enter, key::enter, key::page_down});
    ASSERT_TRUE(read(list({field("A", Value("ab"), 3)})));
    EXPECT_EQ(traps, 2);
}

// A read from a key trap: it leaves the outer read's active field, variable name, caller and kill flag
// as they were, and the outer updated flag is not changed by what the inner read assigns.
TEST_F(ReadLoop, ANestedReadLeavesTheOuterReadAsItWas) {
    Value inner_result;
    std::string active_after, name_after, inner_value;
    Value kill_after;
    std::vector<std::string> callers;
    SETKEY(key::function_key(2), block([&](std::span<const Value> args) {
               callers.push_back(args[0].text());
               // F2 is pressed twice in the outer read. The first press runs the inner read; by
               // the second the log already holds FORM and TRAPPROC, so the trap only notes its
               // caller, showing that FORM is the caller again after the inner read.
               if (callers.size() > 1) return Value();
               Routine trap("TRAPPROC");
               SETKEY(key::ctrl_t, block([&](std::span<const Value> a) { // inside: kill the inner read
                          callers.push_back(a[0].text());
                          internal::KILLREAD();
                          return Value();
                      }));
               inner_result = READMODAL(list({field("INNER", Value("ii"), 10)}));
               SETKEY(key::ctrl_t, Value());
               inner_value = var("INNER").text(); // a private of this trap
               // These three are taken inside the trap, right after the inner read returned, since
               // that is when the outer read's state must already be back. The kill flag matters
               // most: left set, it would end the outer read as well.
               active_after = GETACTIVE().as<Get>()->Name();
               name_after = READVAR();
               kill_after = READKILL();
               return Value();
           }));
    const Value fields = list({field("OUTER", Value("oo"), 3), field("SECOND", Value("ss"), 4)});
    // F2 opens the inner read, z overwrites the first letter of "ii" to give "zi", and Ctrl-T
    // kills that read. The second F2, Down and Enter belong to the outer read, which moves to
    // SECOND and ends there without a change.
    keys({key::function_key(2), 'z', key::ctrl_t, key::function_key(2), key::down, key::enter});
    Routine form("FORM");
    const Value result = READMODAL(fields);
    EXPECT_TRUE(inner_result.logical()) << "the inner read assigned its change";
    EXPECT_EQ(inner_value, "zi");
    EXPECT_EQ(active_after, "OUTER");
    EXPECT_EQ(name_after, "OUTER");
    EXPECT_FALSE(kill_after.logical());
    EXPECT_EQ(callers, (std::vector<std::string>{"FORM", "TRAPPROC", "FORM"}));
    EXPECT_FALSE(result.logical()) << "the outer read changed nothing";
    EXPECT_EQ(var("OUTER").text(), "oo");
}

// A key trap that leaves its field at the bottom: the read goes to the last field going up, passes
// refusing fields upward, and ends when they refuse all the way to the top.
TEST_F(ReadLoop, AKeyTrapSettingExitBottomGoesToTheLastFieldGoingUp) {
    const struct {
        const char* fields; // "a" accepts, "x" refuses, "o" accepts the first time only
        int position;
        bool exit_at_ends;
        std::vector<std::string> entries;
    } cases[] = {
        {"aaa", 1, false, {"A:0", "C:1"}},
        {"aaa", 1, true, {"A:0", "C:1"}},
        {"aaa", 3, false, {"C:0", "C:1"}},
        {"aax", 1, false, {"A:0", "C:1", "B:1"}},
        {"oxx", 1, false, {"A:0", "C:1", "B:1", "A:1"}},
    };
    // The trap only sets the active field's exit state, and the read then treats the field as left
    // that way. It is bound once before the loop, which never calls SetUp(), so it serves every
    // case.
    SETKEY(key::function_key(2), block([](std::span<const Value>) {
               GETACTIVE().as<Get>()->ExitState(EXIT_BOTTOM);
               return Value();
           }));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " from " + std::to_string(c.position));
        std::vector<std::string> entries;
        Array elements;
        for (int i = 0; c.fields[i]; ++i) {
            const std::string name(1, static_cast<char>('A' + i));
            int runs = 0;
            // The run counter is copied into the lambda and changed there, which is why it is
            // mutable; each field counts its own entries. For "o" the first entry gives 1 and
            // accepts, and later ones refuse.
            const auto answer = [&entries, runs, kind = c.fields[i]]() mutable {
                if (entries.size() > 20) internal::KILLREAD();
                return kind == 'a' || (kind == 'o' && ++runs == 1);
            };
            elements.push_back(field(name, Value(name), 3 + i, 10, "", {}, recorder(entries, true, answer)));
        }
        READEXIT(Value::logical(c.exit_at_ends));
        keys({key::function_key(2), key::page_down});
        const Watchdog watchdog("the read after EXIT_BOTTOM");
        ASSERT_TRUE(read(Value::array(std::move(elements)), Value(c.position)));
        EXPECT_EQ(entries, c.entries);
        // Only "oxx" ends in A:1: C, B and then A refuse going up, so no field takes the PgDn. It
        // would still be pending for a case placed after this one, as the loop does not reset the
        // terminal.
        EXPECT_EQ(NEXTKEY(), c.entries.back() == "A:1" ? key::page_down : 0);
        READEXIT(Value::logical(false));
    }
}

// A trap that changes the field's variable: the buffer is reloaded from it with the cursor kept, an
// entry typed before the trap having been assigned first; Esc afterwards undoes only the buffer.
TEST_F(ReadLoop, AKeyTrapThatChangesTheVariableReloadsTheBuffer) {
    // In the second case x makes "xb", which is assigned before the trap appends "!", so the
    // buffer becomes "xb!" and grows with the value. In the third the cursor stays on the second
    // character after the reload, so q turns "zzz" into "zqz". A change made by the trap alone
    // does not count as updated; only a typed one does.
    const struct {
        const char* picture;
        Value initial;
        std::vector<int> keys; // F2 runs the trap, F3 notes the buffer and the screen
        Value (*change)(const Value&);
        std::vector<std::string> seen; // buffer | screen at each F3
        Value after;
        bool updated;
    } cases[] = {
        {"",
         Value("ab"),
         {key::function_key(2), key::function_key(3), key::enter},
         [](const Value&) { return Value("zz"); },
         {"zz|zz"},
         Value("zz"),
         false},
        {"",
         Value("ab"),
         {'x', key::function_key(2), key::function_key(3), key::enter},
         [](const Value& v) { return Value(v.text() + "!"); },
         {"xb!|xb!"},
         Value("xb!"),
         true},
        {"",
         Value("ab"),
         {key::right, key::function_key(2), 'q', key::function_key(3), key::enter},
         [](const Value&) { return Value("zzz"); },
         {"zqz|zqz"},
         Value("zqz"),
         true},
        {"",
         Value("ab"),
         {key::function_key(2), key::function_key(3), key::esc},
         [](const Value&) { return Value("zz"); },
         {"zz|zz"},
         Value("zz"),
         false},
        {"999",
         Value(5),
         {key::function_key(2), key::function_key(3), key::enter},
         [](const Value&) { return Value(42); },
         {" 42| 42"},
         Value(42),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        SetUp();
        std::vector<std::string> seen;
        SETKEY(key::function_key(2), block([&](std::span<const Value>) {
                   assign_variable("V", c.change(var("V")));
                   return Value();
               }));
        SETKEY(key::function_key(3), block([&](std::span<const Value>) {
                   const auto active = GETACTIVE().as<Get>();
                   // Buffer and screen are noted together, with the screen cut to the buffer's
                   // length from column 10, where the field starts. A buffer reloaded without
                   // being redrawn would show as two different halves.
                   seen.push_back(active->Buffer() + "|" + row(3).substr(10, active->Buffer().size()));
                   return Value();
               }));
        const Value f = field("V", c.initial, 3, 10, c.picture);
        for (int k : c.keys) keys({k});
        const auto result = read(list({f}));
        ASSERT_TRUE(result);
        EXPECT_EQ(seen, c.seen);
        EXPECT_TRUE(exactly_equal(var("V"), c.after)) << plain_text(var("V"));
        EXPECT_EQ(result->logical(), c.updated);
        // The expected text is the final value put through the same picture, so 42 with "999" must
        // show as " 42". In the Esc case it is the trap's "zz", not the initial "ab".
        const std::string shown = TRANSFORM(c.after, c.picture);
        EXPECT_EQ(row(3).substr(10, shown.size()), shown) << "shown from the variable after the read";
    }
}

// A field whose own reader runs a read of other fields: that inner read never takes back what the outer
// read assigned before, and what it assigns counts as the reader's own work.
TEST_F(ReadLoop, ANestedReadFromAFieldsReaderAddsToTheOuterUpdatedFlag) {
    const struct {
        bool change_outer, change_inner;
        bool inner_result, outer_result;
    } cases[] = {
        {true, false, false, true},
        {false, true, true, true},
        {false, false, false, false},
        {true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.change_outer ? "outer changed" : "outer unchanged") +
                     (c.change_inner ? ", inner changed" : ", inner unchanged"));
        SetUp();
        // INNER is declared here and not inside the reader, so its private variable still exists
        // when it is checked after the outer read.
        const Value inner = field("INNER", Value("ii"), 10);
        Value inner_result;
        const Value a = field("A", Value("aa"), 3);
        const Value b = field("B", Value("bb"), 4);
        get(b)->Reader(block([&](std::span<const Value> args) {
            // The inner result covers only what the inner read assigned: false when just A was
            // changed, although the outer flag is already set. Unlike a read run from a key trap,
            // its changes also make the outer result true.
            inner_result = READMODAL(list({inner}));
            args[0].as<Get>()->ExitState(EXIT_ENTER);
            return Value();
        }));
        if (c.change_outer) text("x");
        // Down leaves A for B, whose reader starts the inner read, so y and Enter go to INNER. The
        // outer read takes no key on B, because the reader sets the exit state itself.
        keys({key::down});
        if (c.change_inner) text("y");
        keys({key::enter});
        const auto result = read(list({a, b}));
        ASSERT_TRUE(result);
        EXPECT_EQ(inner_result.logical(), c.inner_result);
        EXPECT_EQ(result->logical(), c.outer_result);
        EXPECT_EQ(UPDATED().logical(), c.outer_result);
        EXPECT_EQ(var("A").text(), c.change_outer ? "xa" : "aa");
        EXPECT_EQ(var("INNER").text(), c.change_inner ? "yi" : "ii");
    }
}

// Ins during a read runs the routine bound to it, and the insert indicator on the top row follows, with
// the cursor put back on the field; with the scoreboard off nothing is written.
TEST_F(ReadLoop, TheInsertIndicatorFollowsInsDuringARead) {
    // The typed a in the second case moves the cursor to column 11, so "Ins@3,11" shows that the
    // cursor returns to where it was in the field and not to its start. With the scoreboard off,
    // the indicator stays blank although Ins is pressed.
    const struct {
        bool scoreboard, insert_at_start;
        std::vector<int> keys; // F3 notes the indicator and the cursor
        std::vector<std::string> seen;
    } cases[] = {
        {true,
         false,
         {key::function_key(3), key::ins, key::function_key(3), key::ins, key::function_key(3)},
         {"   @3,10", "Ins@3,10", "   @3,10"}},
        {true, false, {'a', key::ins, key::function_key(3)}, {"Ins@3,11"}},
        {true, true, {key::function_key(3), key::ins, key::function_key(3)}, {"Ins@3,10", "   @3,10"}},
        {false, false, {key::function_key(3), key::ins, key::function_key(3)}, {"   @3,10", "   @3,10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        SetUp();
        SET(SET_SCOREBOARD, Value::logical(c.scoreboard));
        READINSERT(Value::logical(c.insert_at_start));
        std::vector<std::string> seen;
        SETKEY(key::function_key(3), block([&](std::span<const Value>) {
                   // The indicator takes three characters from column 60. ROW() and COL() are read
                   // in the same trap, so they show whether writing it has moved the cursor off
                   // the field.
                   seen.push_back(row(0).substr(60, 3) + "@" + std::to_string(ROW()) + "," +
                                  std::to_string(COL()));
                   return Value();
               }));
        for (int k : c.keys) keys({k});
        keys({key::enter});
        ASSERT_TRUE(read(list({field("A", Value("abc"), 3)})));
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(row(0).substr(0, 60), std::string(60, ' ')) << "nothing else on the top row";
    }
}

TEST_F(ReadLoop, ChangedFieldsAreAssignedWhenLeftAndTheResultSaysSo) {
    const Value fields = list({field("A", Value("ab"), 3), field("B", Value("cd"), 4)});
    text("x");
    // Right skips the c, so y replaces the d and B becomes "cy". B is left by the key that ends
    // the read, which must assign it just as moving on from A does.
    keys({key::down, key::right});
    text("y");
    keys({key::page_down});
    const auto result = read(fields);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->logical());
    EXPECT_EQ(var("A").text(), "xb");
    EXPECT_EQ(var("B").text(), "cy");
}

TEST_F(ReadLoop, TheKillFlagEndsTheReadFromATrapOrAValidation) {
    SETKEY(key::function_key(2), block([](std::span<const Value>) {
               internal::KILLREAD();
               return Value();
           }));
    std::vector<std::string> entries;
    // The Enter after F2 must stay pending: the kill flag ends the read as soon as the trap
    // returns, before another key is taken and before B is asked.
    keys({key::function_key(2), key::enter});
    ASSERT_TRUE(
        read(list({field("A", Value("a"), 3), field("B", Value("b"), 4, 10, "", {}, recorder(entries))})));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(NEXTKEY(), key::enter);

    // A validation that answers false would normally hold the read on A. With the kill flag set in
    // the same call, the read must end instead of staying on a field it cannot leave.
    const Value valid = block([](std::span<const Value>) {
        internal::KILLREAD();
        return Value::logical(false);
    });
    keys({key::enter, key::enter});
    ASSERT_TRUE(read(list({field("A", Value("a"), 3, 10, "", valid),
                           field("B", Value("b"), 4, 10, "", {}, recorder(entries))})));
    EXPECT_TRUE(entries.empty()) << "a refusing validation with the kill flag set lets the read end";
    EXPECT_FALSE(READKILL().logical()) << "the flag of the read before it is back";
}

} // namespace
} // namespace zarviko::testing
