#include "editor_session.hpp"
#include "runtime/console.hpp"
#include "runtime/memvars.hpp"
#include "shown_rows.hpp"
#include "temp_file.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace zarviko {
namespace {

using namespace zarviko::testing;

// Colours expected of the cell under the cursor once an edit is over.
const ColourPair black_on_white{0, 7};

using test::byte_column;

// Dereferences the lookup at once, so the variable must exist: ask only after a run.
double variable(const char* name) { return find_variable(name)->number(); }

std::vector<int> keys_of(std::string_view text) {
    std::vector<int> keys;
    // Going through unsigned char keeps codes above 127 from becoming negative key codes.
    for (unsigned char c : text) keys.push_back(c);
    return keys;
}

// 48 counting bytes: three rows; the cursor is put on byte 3 of row 2 (offset 0x23) before the keys.
TEST(ByteEdit, WhatTheKeysWriteAndWhereTheCursorGoes) {
    // The field starts with the old digits, 23, and typing overwrites from the left: 4 then Enter
    // gives 43. A blank counts as a digit position only in second place, where "7 " is worth 07.
    const struct {
        const char* name;
        std::vector<int> keys;
        int written; // the byte at 0x23 afterwards
        int byte;    // the byte of row 2 under the cursor afterwards
    } cases[] = {
        {"4 then 1", keys_of("41"), 0x41, 4},
        {"a then b", keys_of("ab"), 0xAB, 4},
        {"Enter then Esc", {key::enter, key::esc}, 0x23, 3},
        {"Enter then Enter", {key::enter, key::enter}, 0x23, 4},
        {"a semicolon", keys_of(";"), 0x23, 4},
        {"4 then Enter", {'4', key::enter}, 0x43, 4},
        {"Enter, 7, Enter", {key::enter, '7', key::enter}, 0x73, 4},
        {"zz is refused, Esc leaves it", {'z', 'z', key::esc}, 0x23, 3},
        {"zz is refused, then 41", keys_of("zz41"), 0x41, 4},
        {"a blank is refused", {key::enter, ' ', ' ', key::esc}, 0x23, 3},
        {"one digit and a blank", {key::enter, '7', ' '}, 0x07, 4},
    };
    // A fresh file and session for each case, so no edit or cursor position carries over.
    for (const auto& c : cases) {
        TempFile file(counting_bytes(48));
        EditorSession session;
        session.keys({key::down, key::down, key::right, key::right, key::right});
        for (int k : c.keys) session.term().push_key(k);
        session.run(file.path());
        std::string expected = counting_bytes(48);
        expected[0x23] = static_cast<char>(c.written);
        EXPECT_EQ(file.contents(), expected) << c.name;
        const MemoryTerminal& term = session.term();
        EXPECT_EQ(variable("RECNO"), 2) << c.name;
        EXPECT_EQ(term.cursor_row, 3) << c.name;
        EXPECT_EQ(term.cursor_col, byte_column(c.byte)) << c.name;
        EXPECT_EQ(term.cell(3, byte_column(c.byte)).colour, black_on_white) << c.name;
        // The row shows the byte as the file holds it, in both columns.
        EXPECT_EQ(term.row_text(3), expected_row(0x20, expected.substr(0x20, 16))) << c.name;
        // The finished or abandoned read must leave no field behind in GETLIST.
        EXPECT_TRUE(find_variable("GETLIST")->array().empty()) << c.name;
    }
}

// Two digits complete a byte and move the cursor on without Enter. Starting at 0x13, the eight
// digits fill 0x13 to 0x16 with 41 to 44, "ABCD", and the cursor ends on byte 3 + 4 = 7.
TEST(ByteEdit, TypingAheadWritesOneByteAfterAnother) {
    TempFile file(counting_bytes(48));
    EditorSession session;
    session.keys({key::down, key::right, key::right, key::right});
    for (int k : keys_of("41424344")) session.term().push_key(k);
    session.run(file.path());
    std::string expected = counting_bytes(48);
    expected.replace(0x13, 4, "ABCD");
    EXPECT_EQ(file.contents(), expected);
    EXPECT_EQ(session.term().cursor_col, byte_column(7));
    EXPECT_EQ(session.term().row_text(2), expected_row(0x10, expected.substr(0x10, 16)));
}

TEST(ByteEdit, AnEditOfTheLastByteOfTheLastRowLeavesTheCursorOnItAndDropsWhatWasTypedAfter) {
    TempFile file(counting_bytes(100)); // rows 0 to 5; bytes 96 to 99 in no row
    EditorSession session;
    // Byte 15 of the last row, then a paste of three bytes: only the first has a byte to go to.
    session.keys({key::ctrl_page_down, key::left, key::down, '4', '1', '4', '2', '4', '3'});
    session.run(file.path());
    std::string expected = counting_bytes(100);
    expected[0x5F] = 'A';
    EXPECT_EQ(file.contents(), expected);
    EXPECT_EQ(variable("RECNO"), 5);
    EXPECT_EQ(session.term().cursor_row, 6);
    EXPECT_EQ(session.term().cursor_col, byte_column(15));
    EXPECT_EQ(session.term().bells, 1);
    EXPECT_EQ(session.term().row_text(6), expected_row(0x50, expected.substr(0x50, 16)));
}

TEST(ByteEdit, AnEditTypedBeforeTheGridCameToRestWritesTheHighlightedByte) {
    // The PgDn and the keys of the edit all arrive at once: the grid has not moved when the edit starts.
    TempFile file(counting_bytes(16 * 60));
    EditorSession session;
    session.keys({key::page_down, key::down, key::right, '4', '1'});
    session.run(file.path());
    std::string expected = counting_bytes(16 * 60);
    // PgDn moves 23 rows and Down one more, to row 24; Right gives byte 1. With row 23 now at the
    // top, row 24 stands on screen row 2.
    expected[16 * 24 + 1] = 'A';
    EXPECT_EQ(file.contents(), expected);
    EXPECT_EQ(variable("RECNO"), 24);
    EXPECT_EQ(session.term().row_text(2), expected_row(16 * 24, expected.substr(16 * 24, 16)));
}

TEST(ByteEdit, WhileTheFieldIsOpenItShowsOverTheCell) {
    TempFile file(counting_bytes(48));
    EditorSession session;
    session.keys({key::down, key::right, 'e'});
    session.run(file.path()); // the script runs out inside the read
    const MemoryTerminal& term = session.term();
    // Offset 0x11 holds 11: the typed e shows in upper case over the first digit, and the old
    // second digit stays.
    EXPECT_EQ(term.row_text(2).substr(byte_column(1), 2), "E1");
    EXPECT_EQ(term.cursor_row, 2);
    EXPECT_EQ(term.cursor_col, byte_column(1) + 1);
    EXPECT_EQ(file.contents(), counting_bytes(48));
    // Nothing else of the screen changed: the title and the other cells.
    EXPECT_EQ(term.row_text(0).substr(0, 10), "Arquivo.: ");
    EXPECT_EQ(term.row_text(1), expected_row(0, counting_bytes(16)));
}

TEST(ByteEdit, ConfirmingWritesTheByteBackEvenUnchangedAndEscWritesNothing) {
    for (const bool confirm : {true, false}) {
        TempFile file(counting_bytes(32));
        // The contents are equal either way, so only the modification time can tell a rewritten
        // byte from an untouched one. Setting it far back makes a write visible however fast the
        // test runs.
        const timespec old_times[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01
        ASSERT_EQ(::utimensat(AT_FDCWD, file.path().c_str(), old_times, 0), 0);
        EditorSession session;
        session.keys({key::enter, confirm ? key::enter : key::esc});
        session.run(file.path());
        struct stat st {};
        ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec != 946684800, confirm) << (confirm ? "Enter" : "Esc");
        EXPECT_EQ(file.contents(), counting_bytes(32));
    }
}

TEST(ByteEdit, AWriteThatFailsShowsTheOldValueAgain) {
    // A file size limit below the byte's offset makes the write fail (EFBIG) as a full disk would.
    TempFile file(counting_bytes(64));
    // The 64-byte file is made before the limit drops to 16, or creating it would fail as well.
    EditorSession session;
    session.keys({key::down, key::down, '4', '1'});
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    // SIGXFSZ ends the process by default; ignored, it lets the write return EFBIG to the editor.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = kept;
    // Only the soft limit goes down, so the process may raise it again afterwards without
    // privileges.
    low.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    session.run(file.path());
    ::setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(file.contents(), counting_bytes(64));
    // The refused 41 must not stay on the screen: offset 0x20 shows 20 again.
    EXPECT_EQ(session.term().row_text(3), expected_row(0x20, counting_bytes(48).substr(0x20)));
    EXPECT_EQ(session.term().cursor_col, byte_column(0)) << "the cursor stays on the byte";
    EXPECT_EQ(session.term().bells, 1);
}

} // namespace
} // namespace zarviko
