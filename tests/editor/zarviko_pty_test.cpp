// The whole program in a pseudo-terminal, seen through libvterm: opening a file, browsing it with the
// keys terminals send, quitting, and what is left of the terminal afterwards.

#include "full_filesystem.hpp"
#include "pty_session.hpp"
#include "shown_rows.hpp"
#include "temp_file.hpp"
#include "vectors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zarviko {
namespace {

using test::byte_column;
using test::PtyOptions;
using test::PtySession;
using test::shown_row;
using testing::contents_of;
using testing::counting_bytes;
using testing::FullFilesystem;
using testing::TempFile;

// The bits of line input: whole lines, echo, and signals from keys such as Ctrl+C. Comparing under
// this mask demands these three and lets the other local flags be what they are.
constexpr tcflag_t cooked_local = ICANON | ECHO | ISIG;

// An empty status stands for a program that has not ended. The exit code and the signal number
// only mean something once the matching test on the wait status has passed, so each is read after
// its test.
std::string describe_exit(std::optional<int> status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

std::unique_ptr<PtySession> start(const std::vector<std::string>& args, PtyOptions options = {}) {
    return std::make_unique<PtySession>(ZARVIKO_BINARY, args, options);
}

// The terminal as the program found it: the normal screen, cooked modes, a plain pen, a visible cursor.
void expect_restored(const PtySession& p) {
    EXPECT_FALSE(p.alternate_screen());
    EXPECT_EQ(p.tty_modes().c_lflag & cooked_local, cooked_local);
    EXPECT_TRUE(p.pen_is_plain());
    EXPECT_TRUE(p.cursor().visible);
}

// Holds the file and the running program for the browsing tests. The order of the members matters:
// file is filled from bytes when the fixture is made, so bytes has to be declared first.
class Browse : public ::testing::Test {
protected:
    // 80 rows of the codes 0 to 255 over and over: control codes included.
    const std::string bytes = counting_bytes(16 * 80);
    TempFile file{bytes, "browse.bin"};
    std::unique_ptr<PtySession> p;

    // The cursor is waited for after the first row, so that a test sends its first key to a
    // program that has already placed it on byte 0.
    void open(PtyOptions options = {}) {
        p = start({file.path()}, options);
        ASSERT_TRUE(p->wait_for_row(1, shown_row(0, bytes.substr(0, 16)))) << p->screen_text();
        ASSERT_TRUE(wait_cursor(1, 10)) << p->screen_text();
    }
    bool wait_cursor(int row, int col) {
        return p->wait_for([&] { return p->cursor().row == row && p->cursor().col == col; });
    }
    // The screen shows rows from `top` on and the cursor on byte `byte` of row `row`.
    bool wait_for_view(std::uint64_t top, std::uint64_t row, int byte) {
        // The offset in the first row tells views apart, as the bytes alone repeat every 16 rows.
        // Screen row 0 is the title, so with top 23 the file row 24 is expected at 24 - 23 + 1 =
        // 2.
        const std::string first = shown_row(16 * top, bytes.substr(16 * top, 16));
        const int col = byte_column(byte);
        return p->wait_for([&] {
            return p->row_text(1) == first && p->cursor().row == static_cast<int>(row - top) + 1 &&
                   p->cursor().col == col;
        });
    }
};

TEST_F(Browse, ShowsTheFrameAndTheRowsAsTheTerminalDrawsThem) {
    open();
    // The first frame goes out in one write, row by row from the top, and ends by moving the cursor to the
    // first byte; the pseudo-terminal may hand it on in pieces, and the cursor passes that cell while row 1
    // is drawn. Once the last data row is in, the cursor is on the first byte only after that last move.
    ASSERT_TRUE(p->wait_for([&] {
        return p->row_text(23) == shown_row(16u * 22, bytes.substr(16u * 22, 16)) && p->cursor().row == 1 &&
               p->cursor().col == 10 && p->background(1, 10).index == 7;
    })) << p->screen_text();
    EXPECT_EQ(p->row_text(0), "Arquivo.: " + file.path());
    for (int row = 0; row < 23; ++row)
        EXPECT_EQ(p->row_text(row + 1), shown_row(16u * row, bytes.substr(16u * row, 16))) << row;
    std::string bar;
    for (int i = 0; i < 80; ++i) bar += "\xE2\x96\x88";
    EXPECT_EQ(p->row_text(24), bar);
    // Title black on white, rows bright white on blue, the cursor cell black on white.
    EXPECT_EQ(p->background(0, 40).index, 7);
    EXPECT_EQ(p->foreground(0, 40).index, 0);
    EXPECT_EQ(p->background(2, 10).index, 4);
    EXPECT_EQ(p->foreground(2, 10).index, 15);
    EXPECT_EQ(p->background(1, 10).index, 7);
    EXPECT_EQ(p->foreground(1, 11).index, 0);
    EXPECT_EQ(p->background(1, 13).index, 4);
    EXPECT_TRUE(p->alternate_screen());
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    expect_restored(*p);
    EXPECT_EQ(file.contents(), bytes);
}

TEST_F(Browse, TheKeysTerminalsSendMoveTheCursorInBothCursorKeyModes) {
    open();
    for (const bool application : {false, true}) {
        SCOPED_TRACE(application ? "application cursor keys" : "normal cursor keys");
        // The mode changes what the terminal sends for the arrows, ESC [ C or ESC O C for Right,
        // so the program has to understand both forms.
        p->set_application_cursor_keys(application);
        p->send_key(VTERM_KEY_RIGHT);
        p->send_key(VTERM_KEY_RIGHT);
        ASSERT_TRUE(wait_for_view(0, 0, 2)) << p->screen_text();
        p->send_key(VTERM_KEY_DOWN);
        ASSERT_TRUE(wait_for_view(0, 1, 2)) << p->screen_text();
        p->send_key(VTERM_KEY_PAGEDOWN);
        // A page is 23 rows and takes the cursor with it: top 0 and row 1 become top 23 and row
        // 24.
        ASSERT_TRUE(wait_for_view(23, 24, 2)) << p->screen_text();
        p->send_key(VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL);
        // The last of the 80 rows is 79, and with 23 on the screen the top is 80 - 23 = 57. The
        // cursor keeps its byte within the row.
        ASSERT_TRUE(wait_for_view(57, 79, 2)) << p->screen_text();
        EXPECT_EQ(p->row_text(23), shown_row(16 * 79, bytes.substr(16 * 79, 16)));
        p->send_key(VTERM_KEY_UP);
        p->send_key(VTERM_KEY_LEFT);
        p->send_key(VTERM_KEY_LEFT);
        p->send_key(VTERM_KEY_LEFT);
        // Up goes to row 78, two Lefts go to byte 0, and the third wraps to byte 15 of row 77.
        ASSERT_TRUE(wait_for_view(57, 77, 15)) << p->screen_text();
        p->send_key(VTERM_KEY_PAGEUP);
        ASSERT_TRUE(wait_for_view(34, 54, 15)) << p->screen_text();
        // Home, End, Tab, Insert, Delete, F1 and F5 do nothing.
        for (const VTermKey key : {VTERM_KEY_HOME, VTERM_KEY_END, VTERM_KEY_TAB, VTERM_KEY_INS, VTERM_KEY_DEL,
                                   static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + 1),
                                   static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + 5)})
            p->send_key(key);
        p->send_key(VTERM_KEY_RIGHT); // a marker that the keys before it were taken
        ASSERT_TRUE(wait_for_view(34, 55, 0)) << p->screen_text();
        p->send_key(VTERM_KEY_PAGEUP, VTERM_MOD_CTRL);
        // Byte 0 of row 0 is also where the second round of the loop has to start.
        ASSERT_TRUE(wait_for_view(0, 0, 0)) << p->screen_text();
    }
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    expect_restored(*p);
}

TEST_F(Browse, ControlLettersActAsTheCursorKeys) {
    open();
    p->send("\x04\x04\x04"); // Ctrl+D: Right
    ASSERT_TRUE(wait_for_view(0, 0, 3)) << p->screen_text();
    // Ctrl+S is also the code that stops output under terminal flow control; it arrives as a key
    // only while that is off.
    p->send("\x13"); // Ctrl+S: Left
    ASSERT_TRUE(wait_for_view(0, 0, 2)) << p->screen_text();
    p->send("\x18\x18"); // Ctrl+X: Down
    ASSERT_TRUE(wait_for_view(0, 2, 2)) << p->screen_text();
    p->send("\x05"); // Ctrl+E: Up
    ASSERT_TRUE(wait_for_view(0, 1, 2)) << p->screen_text();
    p->send("\x03"); // Ctrl+C: PgDn, and no signal
    ASSERT_TRUE(wait_for_view(23, 24, 2)) << p->screen_text();
    p->send("\x12"); // Ctrl+R: PgUp
    ASSERT_TRUE(wait_for_view(0, 1, 2)) << p->screen_text();
    // Ctrl+C would raise SIGINT in a cooked terminal, and the program ends on that signal; that it
    // still runs shows the code was read as a key.
    EXPECT_TRUE(p->running());
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
}

TEST_F(Browse, AResizeRedrawsTheWholeScreenAndASmallTerminalShowsWhatFits) {
    open();
    p->send_key(VTERM_KEY_DOWN);
    ASSERT_TRUE(wait_for_view(0, 1, 0)) << p->screen_text();
    p->resize(20, 60);
    // 20 lines leave file rows 0 to 18 below the title and no room for the bar. The cut at 60
    // columns falls just after the last hex digit, which is in column 59.
    ASSERT_TRUE(p->wait_for([&] {
        return p->row_text(0) == ("Arquivo.: " + file.path()).substr(0, 60) &&
               p->row_text(19) == shown_row(16 * 18, bytes.substr(16 * 18, 16)).substr(0, 60);
    })) << p->screen_text();
    p->send_key(VTERM_KEY_DOWN);
    ASSERT_TRUE(wait_cursor(3, 10)) << p->screen_text();
    p->resize(30, 100);
    ASSERT_TRUE(p->wait_for([&] { return p->row_text(23) == shown_row(16 * 22, bytes.substr(16 * 22, 16)); }))
        << p->screen_text();
    EXPECT_EQ(p->row_text(0), "Arquivo.: " + file.path());
    // The editor's screen is 25 lines high, so a taller terminal stays empty below it.
    EXPECT_EQ(p->row_text(27), "");
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    expect_restored(*p);
}

TEST_F(Browse, BytesTypedOrPastedQuicklyAreWrittenOneAfterAnother) {
    open();
    p->send_key(VTERM_KEY_DOWN);
    ASSERT_TRUE(wait_for_view(0, 1, 0)) << p->screen_text();
    p->send("41424344"); // in one write, as a paste arrives
    std::string expected = bytes;
    // The eight digits make four bytes, 0x41 to 0x44, from offset 16 on. Each complete pair moves
    // the cursor on by one, which leaves it on byte 4, in column 23.
    expected.replace(16, 4, "ABCD");
    ASSERT_TRUE(p->wait_for([&] {
        return p->row_text(2) == shown_row(16, expected.substr(16, 16)) && p->cursor().row == 2 &&
               p->cursor().col == byte_column(4);
    })) << p->screen_text();
    EXPECT_EQ(file.contents(), expected);
    // zz is refused; Esc then leaves the field without writing.
    p->send("zz");
    // Column 23 is byte 4, and what comes before it is ASCII, so the column is also the index in
    // the UTF-8 text. The field shows the letters in upper case.
    ASSERT_TRUE(p->wait_for([&] { return p->row_text(2).substr(23, 2) == "ZZ"; })) << p->screen_text();
    p->send("\x1b");
    ASSERT_TRUE(p->wait_for([&] { return p->row_text(2) == shown_row(16, expected.substr(16, 16)); }))
        << p->screen_text();
    EXPECT_EQ(file.contents(), expected);
    EXPECT_TRUE(p->running());
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    expect_restored(*p);
}

TEST(Pty, APastePastTheFilesEndWritesTheBytesThatFitAndNothingBeforeThem) {
    const std::string bytes = counting_bytes(64);
    TempFile file(bytes);
    auto p = start({file.path()});
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 1 && p->cursor().col == 10; }))
        << p->screen_text();
    p->send_key(VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL); // the last row, 0x30
    for (int i = 0; i < 8; ++i) p->send_key(VTERM_KEY_RIGHT);
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 4 && p->cursor().col == byte_column(8); }))
        << p->screen_text();
    p->send("1122334455667788AABBCCDD"); // in one write, as a paste arrives: 12 bytes for the last 8
    std::string expected = bytes;
    expected.replace(56, 8, "\x11\x22\x33\x44\x55\x66\x77\x88");
    ASSERT_TRUE(p->wait_for([&] {
        return p->bells() == 1 && p->row_text(4) == shown_row(48, expected.substr(48)) &&
               p->cursor().col == byte_column(15);
    })) << p->screen_text();
    EXPECT_EQ(file.contents(), expected) << "bytes 48 to 55 untouched, 56 to 63 the first 8 pasted";
    // Typed once the bell has rung, digits edit the last byte, where the cursor is.
    p->send("99");
    ASSERT_TRUE(p->wait_for([&] { return p->bells() == 2; })) << p->screen_text();
    expected[63] = '\x99';
    EXPECT_TRUE(p->wait_for_row(4, shown_row(48, expected.substr(48)))) << p->screen_text();
    EXPECT_EQ(p->cursor().col, byte_column(15));
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    EXPECT_EQ(file.contents(), expected);
    expect_restored(*p);
}

TEST(Pty, AFileOfTerminalControlSequencesShowsAsGlyphsAndSendsNoneOfThem) {
    // Titles, clearing, colours, character sets, leaving the alternate screen and queries, in raw
    // form. The literal is split before the c because a hexadecimal escape takes in as many hex
    // digits as follow it.
    std::string bytes = "\x1b]2;owned\x07\x1b[2J\x1b[31mRED\x1b(0lqk\x1b[?1049l\x0e\x0f\x9b\x9d\x1b"
                        "c\x08\x7f\r\n\t\x1b[6n\x1bP+q\x1b\\";
    // The text is 57 bytes long; seven more ESC codes fill up the fourth row, since only complete
    // rows are shown.
    bytes.resize(64, '\x1b');
    TempFile file(bytes, "controls.bin");
    auto p = start({file.path()});
    ASSERT_TRUE(p->wait_for_row(4, shown_row(48, bytes.substr(48, 16)))) << p->screen_text();
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(p->row_text(row + 1), shown_row(16u * row, bytes.substr(16u * row, 16))) << row;
    EXPECT_EQ(p->title(), "");
    EXPECT_TRUE(p->alternate_screen());
    // Sequences such as the clear are not in this list: a full-screen program can send them for
    // its own use, so finding one would prove nothing.
    for (const std::string sequence : {"\x1b]2;owned", "\x1b[31mRED", "\x1b(0lqk", "\x1b[6n", "\x1bP+q"})
        EXPECT_EQ(p->raw_output().find(sequence), std::string::npos) << test::printable(sequence);
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    EXPECT_EQ(file.contents(), bytes);
}

TEST(Pty, TheRefusalsAreConsoleLinesWithTheBellAndExitStatusOne) {
    const struct {
        std::vector<std::string> args;
        const char* line;
        std::string reason; // the line after it, if any
    } cases[] = {
        {{}, "Necessita nome do arquivo", ""},
        {{"/no/such/file.bin"}, "Arquivo n\xC3\xA3o existente ou n\xC3\xA3o encontrado",
         "zarviko: /no/such/file.bin: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto p = start(c.args);
        EXPECT_EQ(describe_exit(p->wait_exit()), "exit 1") << c.line;
        EXPECT_TRUE(p->wait_for_text(c.line)) << p->screen_text();
        EXPECT_EQ(p->bells(), 1) << c.line;
        EXPECT_FALSE(p->alternate_screen());
        // The message stands on a line of its own, and so does the reason after it, so the shell's
        // prompt comes back on the next.
        EXPECT_EQ(p->row_text(1), c.line) << p->screen_text();
        if (!c.reason.empty()) {
            EXPECT_EQ(p->row_text(2), c.reason) << p->screen_text();
        }
        EXPECT_EQ(p->cursor().row, c.reason.empty() ? 2 : 3);
        EXPECT_EQ(p->cursor().col, 0);
        expect_restored(*p);
    }
}

TEST(Pty, TheTerminalIsRestoredWhenTheProgramIsToldToEnd) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        TempFile file(counting_bytes(64));
        auto p = start({file.path()});
        // The signal must not come before the screen is up, or there would be nothing to restore.
        // The cursor on the first byte shows that start-up is done.
        ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 1 && p->cursor().col == 10; }))
            << p->screen_text();
        p->signal(sig);
        // An exit status and not a signal number: the program handles the signal and ends in its
        // normal way.
        EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0") << sig;
        expect_restored(*p);
        EXPECT_EQ(file.contents(), counting_bytes(64));
    }
}

// A terminal without an alternate screen keeps what was drawn last: after Esc that is the blank exit
// screen with the cursor at the top left, not the file's bytes.
TEST(Pty, EscLeavesABlankScreenWithTheCursorAtTheTopLeft) {
    TempFile file(counting_bytes(64));
    PtyOptions options;
    options.term = "vt100";
    auto p = start({file.path()}, options);
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 1 && p->cursor().col == 10; }))
        << p->screen_text();
    // With an alternate screen the checks below would see what stood there before the program
    // started, not what it drew last.
    ASSERT_FALSE(p->alternate_screen());
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(p->row_text(row), "") << "row " << row << "\n" << p->screen_text();
    EXPECT_EQ(p->cursor().row, 0);
    EXPECT_EQ(p->cursor().col, 0);
}

TEST(Pty, WithoutAUsableTerminalItSaysWhyAndFails) {
    TempFile file(counting_bytes(64));
    PtyOptions options;
    options.term = "no-such-terminal";
    auto p = start({file.path()}, options);
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 1");
    EXPECT_NE(p->raw_output().find("zarviko: "), std::string::npos) << test::printable(p->raw_output());
    EXPECT_EQ(p->tty_modes().c_lflag & cooked_local, cooked_local);
}

TEST(Pty, AFifoOrACharacterDeviceIsRefusedBeforeAnythingIsRead) {
    TempFile folder_of("");
    const std::string folder = std::filesystem::path(folder_of.path()).parent_path();
    const std::string lonely = folder + "/no-writer";
    const std::string fed = folder + "/fed";
    // This one has no writer: a plain blocking open for reading would wait on it for good.
    ASSERT_EQ(::mkfifo(lonely.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fed.c_str(), 0600), 0);
    // Someone else's data waits in this one: the program must leave it there.
    const int feeder = ::open(fed.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(feeder, 0);
    // Open for both directions, the feeder needs no second party, and it keeps the six bytes in
    // the FIFO until it is closed.
    ASSERT_EQ(::write(feeder, "secret", 6), 6);
    for (const std::string& name : {lonely, fed, std::string("/dev/zero")}) {
        auto p = start({name});
        EXPECT_EQ(describe_exit(p->wait_exit()), "exit 1") << name; // and not stuck waiting for a writer
        EXPECT_TRUE(p->wait_for_text("Arquivo n\xC3\xA3o existente ou n\xC3\xA3o encontrado"))
            << p->screen_text();
        EXPECT_FALSE(p->alternate_screen()) << name;
        expect_restored(*p);
    }
    char left[16] = {};
    // The feeder does not block, so if the program had taken the bytes this read would fail at
    // once and not hang. The buffer is zeroed and larger than 6, which ends the text for the
    // comparison.
    EXPECT_EQ(::read(feeder, left, sizeof left), 6);
    EXPECT_STREQ(left, "secret");
    ::close(feeder);
}

TEST(Pty, AnEditThatCannotBeWrittenOnAFullDiskIsToldAtTheEndWithStatusOne) {
    std::string why_not;
    const auto full = FullFilesystem::make(64 * 1024, why_not);
    if (!full) GTEST_SKIP() << why_not;
    const std::string& path = full->sparse_path();
    auto p = start({path});
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 1 && p->cursor().col == 10; }))
        << p->screen_text();
    // The first page holds bytes: writing over them needs no new space.
    p->send("41");
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().col == 13; })) << p->screen_text();
    // The last row lies in the hole: writing there needs a page the full disk does not have.
    p->send_key(VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL);
    // The file is 64 KiB, so its last row starts at 0x10000 - 0x10 = 0xFFF0. rfind() from position
    // 0 compares the prefix only.
    ASSERT_TRUE(p->wait_for([&] {
        return p->row_text(23).rfind("0000FFF0: ", 0) == 0 && p->cursor().row == 23;
    })) << p->screen_text();
    const int col = p->cursor().col;
    p->send("42");
    ASSERT_TRUE(p->wait_for([&] { return p->bells() == 1; })) << p->screen_text();
    EXPECT_TRUE(p->wait_for([&] { return p->row_text(23) == shown_row(0xFFF0, std::string(16, '\0')); }))
        << p->screen_text();
    EXPECT_EQ(p->cursor().col, col) << "the cursor stays on the byte";
    EXPECT_TRUE(p->running()) << "the program goes on";
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 1");
    expect_restored(*p);
    // The restored terminal turns the newline into CR LF. One edit is counted, the 42; the
    // accepted 41 is not.
    const std::string told =
        "zarviko: " + path + ": 1 edit could not be written (No space left on device)\r\n";
    EXPECT_TRUE(p->wait_for([&] { return p->raw_output().find(told) != std::string::npos; }))
        << test::printable(p->raw_output());
    // The data bytes with the A in front, then zeros up to the full size: the failed edit must
    // leave the hole reading as zeros.
    std::string expected = counting_bytes(FullFilesystem::data_bytes);
    expected[0] = 'A';
    expected.resize(64 * 1024, '\0');
    EXPECT_EQ(contents_of(path), expected);
}

TEST(Pty, AFileShortenedByAnotherProgramShowsOnlyWhatItStillHoldsAtTheNextKey) {
    const std::string bytes = counting_bytes(48);
    TempFile file(bytes);
    auto p = start({file.path()});
    ASSERT_TRUE(p->wait_for_row(3, shown_row(0x20, bytes.substr(0x20)))) << p->screen_text();
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 1 && p->cursor().col == 10; }))
        << p->screen_text();
    ASSERT_EQ(::truncate(file.path().c_str(), 0x24), 0);
    p->send_key(VTERM_KEY_DOWN);
    std::string shortened = "00000020: 20 21 22 23";
    // The four bytes left end in column 20, and the gap up to column 59 stays blank so that the
    // bar keeps its place.
    shortened.resize(60, ' ');
    shortened += " \xE2\x94\x82  !\"#";
    ASSERT_TRUE(p->wait_for_row(3, shortened)) << p->screen_text();
    EXPECT_EQ(p->row_text(2), shown_row(0x10, bytes.substr(0x10, 16)));
    // An edit there is refused: the file is never made longer.
    p->send_key(VTERM_KEY_DOWN);
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 3; })) << p->screen_text();
    for (int i = 0; i < 5; ++i) p->send_key(VTERM_KEY_RIGHT);
    // Byte 5 is at offset 0x25, past the new end at 0x24: the cursor may go there, but nothing can
    // be written.
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().col == byte_column(5); })) << p->screen_text();
    p->send("4");
    ASSERT_TRUE(p->wait_for([&] { return p->bells() == 1; })) << p->screen_text();
    // One Esc is enough to end the program, which shows that the refused digit opened no field.
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    EXPECT_EQ(file.contents(), bytes.substr(0, 0x24));
}

// A loop device over a disk image: a block device, edited like a file.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image) {
        const std::string command = "losetup -f --show '" + image + "' 2>&1";
        if (FILE* out = ::popen(command.c_str(), "r")) {
            char line[256] = {};
            if (std::fgets(line, sizeof line, out)) m_answer = line;
            if (::pclose(out) == 0 && m_answer.rfind("/dev/", 0) == 0) {
                m_device = m_answer.substr(0, m_answer.find('\n'));
            }
        }
    }
    ~LoopDevice() {
        if (!m_device.empty() && std::system(("losetup -d " + m_device).c_str()) != 0)
            ADD_FAILURE() << "the loop device " << m_device << " could not be detached";
    }
    const std::string& device() const { return m_device; }
    const std::string& answer() const { return m_answer; }

private:
    // Empty while no image is attached, which both the destructor and the test go by.
    std::string m_device;
    std::string m_answer;
};

TEST(Pty, ABlockDeviceIsEditedLikeAFile) {
    const std::string image_bytes = counting_bytes(1024 * 1024);
    TempFile image(image_bytes, "disk.img");
    if (::geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
    // Declared after the image and before the session, so the clean-up runs in the order it needs:
    // first the program, then the device, then the file.
    const LoopDevice loop(image.path());
    if (loop.device().empty()) GTEST_SKIP() << "no loop device here: " << loop.answer();
    struct stat st {};
    ASSERT_EQ(::stat(loop.device().c_str(), &st), 0);
    ASSERT_TRUE(S_ISBLK(st.st_mode));
    auto p = start({loop.device()});
    ASSERT_TRUE(p->wait_for_row(1, shown_row(0, image_bytes.substr(0, 16)))) << p->screen_text();
    p->send_key(VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL);
    ASSERT_TRUE(p->wait_for_row(23, shown_row(0xFFFF0, image_bytes.substr(0xFFFF0, 16)))) << p->screen_text();
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 23; })) << p->screen_text();
    p->send("41");
    std::string expected = image_bytes;
    expected[0xFFFF0] = 'A';
    ASSERT_TRUE(p->wait_for_row(23, shown_row(0xFFFF0, expected.substr(0xFFFF0, 16)))) << p->screen_text();
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    // Read from the image, not from the device, so the edit must have gone through to the file
    // behind it, and no other byte may differ.
    EXPECT_EQ(image.contents(), expected);
}

} // namespace
} // namespace zarviko
