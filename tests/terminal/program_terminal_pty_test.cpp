// The whole program on terminals that misbehave: a terminal that stops taking output, stops and
// continues under a real shell, another program writing into the rows, terminals without the usual
// capabilities, a hostile TERM, a locale without UTF-8.

#include "latin1_locale.hpp"
#include "pty_session.hpp"
#include "shown_rows.hpp"
#include "temp_file.hpp"
#include "vectors.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zarviko {
namespace {

using namespace std::chrono_literals;
using test::byte_column;
using test::PtyOptions;
using test::PtySession;
using test::shown_row;
using testing::counting_bytes;
using testing::TempFile;

constexpr tcflag_t cooked_local = ICANON | ECHO | ISIG;
constexpr tcflag_t program_local = ICANON | ECHO | ISIG | IEXTEN; // each off in the program's modes

std::string describe_exit(std::optional<int> status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

// A file of 2000 rows, each byte its offset's low byte: every page differs from the next.
const std::string& big_bytes() {
    static const std::string bytes = counting_bytes(16 * 2000);
    return bytes;
}

// The screen shows rows from `top` on, all 23 of them as the file holds them, the cursor on the first
// byte of the top row.
bool shows_page(const PtySession& p, const std::string& bytes, std::uint64_t top) {
    for (int row = 0; row < 23; ++row)
        if (p.row_text(row + 1) != shown_row(16 * (top + row), bytes.substr(16 * (top + row), 16)))
            return false;
    return p.cursor().row == 1 && p.cursor().col == byte_column(0);
}

// Any line of the screen that looks like one of the program's rows ("0000ABCD: ").
bool shows_a_program_row(const PtySession& p) {
    static const std::regex row("[0-9A-F]{8}: [0-9A-F]{2} ");
    for (int r = 0; r < p.rows(); ++r)
        if (std::regex_search(p.row_text(r), row)) return true;
    return false;
}

void expect_restored(const PtySession& p) {
    EXPECT_FALSE(p.alternate_screen());
    EXPECT_EQ(p.tty_modes().c_lflag & cooked_local, cooked_local);
    EXPECT_TRUE(p.pen_is_plain());
    EXPECT_TRUE(p.cursor().visible);
}

// Sends PgDn `count` times, a little apart, without reading the program's output: each key draws a page
// into a terminal that takes nothing.
void page_down_unread(PtySession& p, int count) {
    for (int i = 0; i < count; ++i) {
        p.send("\x1b[6~");
        std::this_thread::sleep_for(10ms);
    }
}

TEST(ProgramTerminal, ANonBlockingTerminalThatStopsReadingGetsEveryFrameAndTheEditLandsWhereShown) {
    TempFile file(big_bytes(), "big.bin");
    PtyOptions options;
    options.nonblocking = true;
    auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{file.path()}, options);
    ASSERT_TRUE(p->wait_for([&] { return shows_page(*p, big_bytes(), 0); })) << p->screen_text();
    // Sixty pages of output, far more than the terminal's buffers hold while it reads nothing.
    page_down_unread(*p, 60);
    ASSERT_TRUE(p->wait_for([&] { return shows_page(*p, big_bytes(), 60 * 23); })) << p->screen_text();
    // The byte typed over is the highlighted one.
    p->send("41");
    std::string expected = big_bytes();
    expected[16 * 60 * 23] = 'A';
    ASSERT_TRUE(p->wait_for([&] {
        return p->row_text(1) == shown_row(16 * 60 * 23, expected.substr(16 * 60 * 23, 16));
    })) << p->screen_text();
    EXPECT_EQ(file.contents(), expected);
    // And the restore arrives whole, after output that waited again.
    page_down_unread(*p, 20);
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    expect_restored(*p);
}

// An interactive bash in the pseudo-terminal, running the program as a job of its own.
class UnderAShell : public ::testing::Test {
protected:
    TempFile file{big_bytes(), "big.bin"};
    std::unique_ptr<PtySession> shell;

    void start() {
        PtyOptions options;
        options.env = {"PS1=$ ", "HISTFILE=/dev/null", "PROMPT_COMMAND", "BASH_ENV", "ENV"};
        shell = std::make_unique<PtySession>(
            "/bin/bash", std::vector<std::string>{"--norc", "--noprofile", "-i"}, options);
        ASSERT_TRUE(shell->wait_for([&] { return shell->row_text(shell->cursor().row) == "$"; }))
            << shell->screen_text();
        shell->send(std::string(ZARVIKO_BINARY) + " " + file.path() + "\r");
        ASSERT_TRUE(shell->wait_for([&] { return shows_page(*shell, big_bytes(), 0); }))
            << shell->screen_text();
    }
    // The shell has the terminal again: its prompt after the job's "Stopped", in its own modes (readline's:
    // signals on, Ctrl+C is the shell's again).
    bool at_the_prompt() const {
        const std::string line = shell->row_text(shell->cursor().row);
        return line.rfind("$", 0) == 0 && shell->cursor().col == 2 &&
               (shell->tty_modes().c_lflag & ISIG) != 0;
    }
    void expect_back_at_the_prompt() {
        ASSERT_TRUE(shell->wait_for([&] {
            return shell->screen_text().find("Stopped") != std::string::npos && at_the_prompt();
        })) << shell->screen_text();
    }
    // fg: the program takes the terminal again, draws the whole page, and keys are its keys. The page is
    // the one given, or any page the keys sent before the stop reached (the shell reads those still
    // waiting when it takes the terminal).
    void continue_and_check(std::optional<std::uint64_t> page = std::nullopt) {
        shell->send("fg\r");
        std::uint64_t top = 0;
        ASSERT_TRUE(shell->wait_for([&] {
            const std::string first = shell->row_text(1);
            if (first.size() < 8 || first.find_first_not_of("0123456789ABCDEF") < 8) return false;
            top = std::stoull(first.substr(0, 8), nullptr, 16) / 16;
            return (page ? top == *page : top % 23 == 0) && shows_page(*shell, big_bytes(), top);
        })) << shell->screen_text();
        EXPECT_TRUE(shell->alternate_screen());
        EXPECT_EQ(shell->tty_modes().c_lflag & program_local, 0u);
        EXPECT_EQ(shell->row_text(0), "Arquivo.: " + file.path());
        shell->send("\x1b[6~");
        ASSERT_TRUE(shell->wait_for([&] { return shows_page(*shell, big_bytes(), top + 23); }))
            << shell->screen_text();
        shell->send("\x03"); // Ctrl+C: a key of the program (a page down), not a signal
        ASSERT_TRUE(shell->wait_for([&] { return shows_page(*shell, big_bytes(), top + 46); }))
            << shell->screen_text();
        shell->send("\x1b");
        ASSERT_TRUE(shell->wait_for([&] { return !shell->alternate_screen() && at_the_prompt(); }))
            << shell->screen_text();
        EXPECT_FALSE(shows_a_program_row(*shell)) << shell->screen_text();
        shell->send("exit\r");
        EXPECT_TRUE(shell->wait_exit().has_value());
    }
};

TEST_F(UnderAShell, AfterSigstopAndFgTheProgramHasItsModesAndScreenAgain) {
    start();
    if (HasFatalFailure()) return;
    shell->signal_foreground(SIGSTOP);
    expect_back_at_the_prompt();
    if (HasFatalFailure()) return;
    continue_and_check(0);
}

TEST_F(UnderAShell, ASigtstpDuringAStalledFrameLeavesNothingOfItOnTheShellsScreen) {
    start();
    if (HasFatalFailure()) return;
    // Frames pile up unread; the stop comes while one is still being written.
    page_down_unread(*shell, 40);
    shell->signal_foreground(SIGTSTP);
    expect_back_at_the_prompt();
    if (HasFatalFailure()) return;
    EXPECT_FALSE(shell->alternate_screen());
    // Nothing more arrives while the program is stopped: no rest of a frame over the shell's screen.
    shell->wait_for([] { return false; }, 300ms);
    EXPECT_FALSE(shows_a_program_row(*shell)) << shell->screen_text();
    continue_and_check();
}

// A stop, then a continue from outside while the shell has the terminal: the program runs on in the
// background. The shell's fg then hands it the terminal without a signal. The program takes it again and
// draws its screen; what was typed before that, in the shell's modes, is not acted on.
TEST_F(UnderAShell, AfterAnOutsideContinueFgBringsTheScreenBackAndKeysTypedBeforeItAreDropped) {
    start();
    if (HasFatalFailure()) return;
    const int job = shell->foreground_group();
    ASSERT_GT(job, 0);
    shell->signal_foreground(SIGSTOP);
    expect_back_at_the_prompt();
    if (HasFatalFailure()) return;
    ASSERT_EQ(::kill(-job, SIGCONT), 0);
    // The shell has seen it continue (it may take a while to look): its fg then sends no SIGCONT.
    bool running = false;
    for (int ask = 0; ask < 50 && !running; ++ask) {
        shell->send("clear; jobs\r");
        running = shell->wait_for_text("Running", 300ms);
    }
    ASSERT_TRUE(running) << shell->screen_text();
    ASSERT_TRUE(shell->wait_for([&] { return at_the_prompt(); })) << shell->screen_text();
    ASSERT_FALSE(shows_page(*shell, big_bytes(), 0)) << shell->screen_text();
    // "33" and Enter wait in the terminal, typed before the program's screen is back.
    shell->send("fg\r33\r");
    ASSERT_TRUE(shell->wait_for([&] {
        return shell->alternate_screen() && shows_page(*shell, big_bytes(), 0);
    })) << shell->screen_text();
    EXPECT_EQ(shell->tty_modes().c_lflag & program_local, 0u);
    // A key typed on the screen is acted on, after anything typed before it would have been.
    shell->send("\x1b[6~");
    ASSERT_TRUE(shell->wait_for([&] { return shows_page(*shell, big_bytes(), 23); })) << shell->screen_text();
    EXPECT_EQ(file.contents(), big_bytes());
    shell->send("41");
    std::string expected = big_bytes();
    expected[16 * 23] = 'A';
    ASSERT_TRUE(shell->wait_for([&] {
        return shell->row_text(1) == shown_row(16 * 23, expected.substr(16 * 23, 16));
    })) << shell->screen_text();
    EXPECT_EQ(file.contents(), expected);
    shell->send("\x1b");
    ASSERT_TRUE(shell->wait_for([&] { return !shell->alternate_screen() && at_the_prompt(); }))
        << shell->screen_text();
    shell->send("exit\r");
    EXPECT_TRUE(shell->wait_exit().has_value());
}

// The program's modes as a terminal shows them now: the shell's (cooked) or the program's (raw).
bool cooked(const PtySession& p) { return (p.tty_modes().c_lflag & cooked_local) == cooked_local; }
bool raw(const PtySession& p) { return (p.tty_modes().c_lflag & program_local) == 0; }

// The program on a terminal that takes no more output: started, its first page shown, then held.
class OnAStalledTerminal : public ::testing::Test {
protected:
    TempFile file{big_bytes(), "big.bin"};
    std::unique_ptr<PtySession> p;

    void start() {
        p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{file.path()});
        ASSERT_TRUE(p->wait_for([&] { return shows_page(*p, big_bytes(), 0); })) << p->screen_text();
        p->hold_output(true);
    }
    // A frame the terminal does not take: the program waits in its write.
    void stall_a_frame() {
        p->send("\x1b[6~");
        p->wait_for([] { return false; }, 200ms);
    }
    // A give-back under way: its modes arrive first, whatever the terminal takes of its bytes.
    void wait_for_the_give_back() {
        ASSERT_TRUE(p->wait_for([&] { return cooked(*p); })) << "the modes never came back";
    }
    // It ends by itself, in a time far below any wait for the terminal, with the modes it was started in.
    void expect_ended(const std::string& how) {
        const auto status = p->wait_exit_unread(10s);
        EXPECT_EQ(describe_exit(status), how);
        EXPECT_TRUE(cooked(*p));
        EXPECT_EQ(p->tty_modes().c_iflag & ICRNL, static_cast<tcflag_t>(ICRNL));
    }
};

TEST_F(OnAStalledTerminal, SigtermDuringAStalledFrameEndsTheProgramWithItsModesBack) {
    start();
    if (HasFatalFailure()) return;
    stall_a_frame();
    EXPECT_TRUE(raw(*p));
    p->signal(SIGTERM);
    expect_ended("exit 0");
    EXPECT_EQ(file.contents(), big_bytes());
}

// The same with a terminal that stops reading: its buffers fill with frames.
TEST(ProgramTerminal, SigtermEndsTheProgramWhileTheTerminalReadsNothing) {
    TempFile file(big_bytes(), "big.bin");
    auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{file.path()});
    ASSERT_TRUE(p->wait_for([&] { return shows_page(*p, big_bytes(), 0); })) << p->screen_text();
    page_down_unread(*p, 80);
    p->signal(SIGTERM);
    EXPECT_EQ(describe_exit(p->wait_exit_unread(10s)), "exit 0");
    EXPECT_TRUE(cooked(*p));
}

// What the end tells of the file is told as on any end: on standard error (here a file), status 1.
TEST(ProgramTerminal, SigtermOnAStalledTerminalStillTellsTheFilesFate) {
    TempFile file(big_bytes(), "big.bin");
    const std::string told = file.path() + ".told";
    PtySession p("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>\"$2\"", ZARVIKO_BINARY, file.path(), told});
    ASSERT_TRUE(p.wait_for([&] { return shows_page(p, big_bytes(), 0); })) << p.screen_text();
    std::filesystem::rename(file.path(), file.path() + ".away");
    p.send("41"); // refused: the name no longer gives the file
    ASSERT_TRUE(p.wait_for([&] { return p.bells() > 0; })) << p.screen_text();
    p.hold_output(true);
    p.send("\x1b[6~");
    p.wait_for([] { return false; }, 200ms);
    p.signal(SIGTERM);
    EXPECT_EQ(describe_exit(p.wait_exit_unread(10s)), "exit 1");
    EXPECT_TRUE(cooked(p));
    EXPECT_NE(testing::contents_of(told).find(": replaced or removed by another program;"), std::string::npos)
        << testing::contents_of(told);
    std::filesystem::rename(file.path() + ".away", file.path());
}

TEST_F(OnAStalledTerminal, AnEndingSignalDuringTheStalledExitEndsByThatSignalWithTheModesBack) {
    start();
    if (HasFatalFailure()) return;
    p->send("\x1b");
    wait_for_the_give_back();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(p->running());
    p->signal(SIGTERM);
    expect_ended("signal " + std::to_string(SIGTERM));
}

TEST_F(OnAStalledTerminal, AnEndingSignalDuringAStallingStopEndsByThatSignalWithTheModesBack) {
    start();
    if (HasFatalFailure()) return;
    stall_a_frame();
    p->signal(SIGTSTP);
    wait_for_the_give_back();
    if (HasFatalFailure()) return;
    p->signal(SIGUSR1);
    expect_ended("signal " + std::to_string(SIGUSR1));
}

// The program's group has no shell above it (it leads a session of its own), so the kernel drops the
// stop; a SIGCONT that comes while the stop still gives the terminal back leaves the program in its own
// modes, its screen drawn again, its keys its own.
TEST_F(OnAStalledTerminal, AContinueDuringAStallingStopInAGroupNoShellWatchesLeavesTheProgramInItsModes) {
    start();
    if (HasFatalFailure()) return;
    stall_a_frame();
    p->signal(SIGTSTP);
    wait_for_the_give_back();
    if (HasFatalFailure()) return;
    p->signal(SIGCONT);
    p->wait_for([] { return false; }, 200ms);
    p->hold_output(false);
    ASSERT_TRUE(p->wait_for([&] {
        return raw(*p) && p->alternate_screen() && shows_page(*p, big_bytes(), 23);
    })) << p->screen_text();
    p->send("\x1b[6~");
    ASSERT_TRUE(p->wait_for([&] { return shows_page(*p, big_bytes(), 46); })) << p->screen_text();
    EXPECT_TRUE(raw(*p));
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    expect_restored(*p);
}

TEST(ProgramTerminal, AnotherProgramsLineOverTheRowsIsGoneAfterTheNextPage) {
    TempFile file(big_bytes(), "big.bin");
    auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{file.path()});
    ASSERT_TRUE(p->wait_for([&] { return shows_page(*p, big_bytes(), 0); })) << p->screen_text();
    p->send("\x1b[C\x1b[C");
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().col == byte_column(2); })) << p->screen_text();
    // A backup job's line, written where the cursor stands, and the one after it, leaving its pen set.
    const int other = ::open(p->terminal_path().c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(other, 0);
    const std::string line =
        "\r\n\x1b[1;31mbackup: 1204 files copied to /srv/backup, 0 errors, 3 skipped   \r\n";
    ASSERT_EQ(::write(other, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(other);
    ASSERT_TRUE(p->wait_for_text("backup: 1204")) << p->screen_text();
    p->send("\x1b[6~");
    // A page may reach the terminal in more than one read: the wait is for its last row too.
    ASSERT_TRUE(p->wait_for([&] {
        return p->row_text(1) == shown_row(16 * 23, big_bytes().substr(16 * 23, 16)) &&
               p->row_text(23) == shown_row(16 * 45, big_bytes().substr(16 * 45, 16));
    })) << p->screen_text();
    for (int row = 0; row < 23; ++row) {
        EXPECT_EQ(p->row_text(row + 1), shown_row(16 * (23 + row), big_bytes().substr(16 * (23 + row), 16)))
            << row;
        // Every cell in the rows' colours, bright white on blue, but the highlighted byte's.
        for (int col = 0; col < 79; ++col)
            if (row != 0 || col < byte_column(2) || col > byte_column(2) + 1) {
                ASSERT_EQ(p->background(row + 1, col).index, 4) << row << " " << col;
                ASSERT_EQ(p->foreground(row + 1, col).index, 15) << row << " " << col;
                ASSERT_FALSE(p->bold(row + 1, col)) << row << " " << col;
            }
    }
    p->send("\x1b[5~");
    ASSERT_TRUE(p->wait_for([&] {
        return p->row_text(1) == shown_row(0, big_bytes().substr(0, 16)) &&
               p->row_text(23) == shown_row(16 * 22, big_bytes().substr(16 * 22, 16));
    })) << p->screen_text();
    for (int row = 0; row < 23; ++row)
        EXPECT_EQ(p->row_text(row + 1), shown_row(16 * row, big_bytes().substr(16 * row, 16))) << row;
    EXPECT_EQ(p->cursor().row, 1);
    EXPECT_EQ(p->cursor().col, byte_column(2));
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
}

// The Linux console has no alternate screen to give back: the exit clears with the terminal's own colours.
TEST(ProgramTerminal, OnTheLinuxConsoleNoCellKeepsAPenAfterTheExit) {
    TempFile file(counting_bytes(16 * 40));
    PtyOptions options;
    options.term = "linux";
    auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{file.path()}, options);
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 1 && p->cursor().col == byte_column(0); }))
        << p->screen_text();
    ASSERT_EQ(p->background(2, 20).index, 4); // the rows are drawn blue
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    int painted = 0;
    for (int row = 0; row < p->rows(); ++row)
        for (int col = 0; col < p->cols(); ++col)
            if (!p->foreground(row, col).is_default || !p->background(row, col).is_default ||
                p->reverse(row, col) || p->bold(row, col))
                ++painted;
    EXPECT_EQ(painted, 0) << p->screen_text();
    EXPECT_TRUE(p->pen_is_plain());
    EXPECT_EQ(p->tty_modes().c_lflag & cooked_local, cooked_local);
}

// ansi wraps at once at the last column and cannot switch that off: the corner goes in by an insert.
TEST(ProgramTerminal, TheBottomRightCellIsDrawnOnATerminalWithoutMarginControl) {
    TempFile file(counting_bytes(16 * 40));
    PtyOptions options;
    options.term = "ansi";
    auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{file.path()}, options);
    std::string bar;
    for (int i = 0; i < 80; ++i) bar += "\xE2\x96\x88";
    ASSERT_TRUE(p->wait_for_row(24, bar)) << p->screen_text();
    EXPECT_EQ(p->row_text(0), "Arquivo.: " + file.path()); // nothing scrolled
    EXPECT_EQ(p->row_text(1), shown_row(0, counting_bytes(16)));
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
}

// Under LANG=C, ansi's line-drawing set maps the arrows of codes 0x10 to 0x19 to control bytes, which
// take no column: the row they are in may come out short, but every row still starts in its place.
TEST(ProgramTerminal, EveryRowStartsInItsPlaceWhateverTheGlyphsBeforeIt) {
    TempFile file(counting_bytes(16 * 40));
    PtyOptions options;
    options.term = "ansi";
    options.lang = "C";
    auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{file.path()}, options);
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 1 && p->cursor().col == byte_column(0); }))
        << p->screen_text();
    ASSERT_TRUE(p->wait_for([&] { return p->row_text(23).rfind("00000160: ", 0) == 0; })) << p->screen_text();
    EXPECT_EQ(p->row_text(0), "Arquivo.: " + file.path());
    for (int row = 0; row < 23; ++row) {
        char offset[16];
        std::snprintf(offset, sizeof offset, "%08X: ", row * 16);
        EXPECT_EQ(p->row_text(row + 1).rfind(offset, 0), 0u) << row << ": " << p->row_text(row + 1);
    }
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
}

TEST(ProgramTerminal, AHostileTermReachesTheTerminalOnlyEscaped) {
    TempFile file(counting_bytes(64));
    PtyOptions options;
    options.term = "x\x1b]0;PWN\x07\x1b[2J";
    auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{file.path()}, options);
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 1");
    EXPECT_EQ(p->title(), "");
    EXPECT_EQ(p->raw_output().find("\x1b]0;PWN"), std::string::npos) << test::printable(p->raw_output());
    EXPECT_NE(p->raw_output().find("'x\\x1B]0;PWN\\x07\\x1B[2J'"), std::string::npos)
        << test::printable(p->raw_output());
}

// In a locale without UTF-8 the message's letters lose their marks rather than becoming '?'; the bar
// and the row's line come from the terminal's line-drawing set.
TEST(ProgramTerminal, WithoutUtf8MessagesAreTransliteratedAndLinesDrawnThroughTheSet) {
    PtyOptions options;
    options.lang = "C";
    {
        auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{"/no/such/file.bin"},
                                              options);
        p->wait_exit();
        EXPECT_TRUE(p->wait_for_text("Arquivo nao existente ou nao encontrado")) << p->screen_text();
    }
    TempFile file(std::string(64, 'A'));
    options.term = "linux"; // its set has the full block
    auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{file.path()}, options);
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 1 && p->cursor().col == byte_column(0); }))
        << p->screen_text();
    EXPECT_EQ(p->row_text(1), shown_row(0, std::string(16, 'A')));
    // The bar's blocks go out as the set's '0', which the console shows as a full block (libvterm lacks
    // that one glyph of the set and shows the letter).
    EXPECT_NE(p->raw_output().find("\x0e"
                                   "0\x0f"),
              std::string::npos);
    EXPECT_EQ(p->row_text(24).find('?'), std::string::npos) << p->row_text(24);
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
}

// In a Latin-1 locale the message keeps its letters (the encoding has them), and the row's line, which
// it lacks, comes from the line-drawing set.
TEST(ProgramTerminal, InALatin1LocaleMessagesKeepTheirLettersAndTheRowsLineComesFromTheSet) {
    const test::Latin1Locale locale;
    if (!locale.folder)
        GTEST_SKIP() << "localedef cannot build pt_BR.ISO-8859-1 here (no localedef or no sources)";
    PtyOptions options;
    options.lang = "pt_BR.ISO-8859-1";
    options.env = {"LOCPATH=" + *locale.folder};
    options.latin1 = true;
    {
        auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{"/no/such/file.bin"},
                                              options);
        p->wait_exit();
        EXPECT_TRUE(p->wait_for_text("Arquivo n\xC3\xA3o existente ou n\xC3\xA3o encontrado"))
            << p->screen_text();
    }
    TempFile file(std::string(64, '\xE9'));
    auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{file.path()}, options);
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 1 && p->cursor().col == byte_column(0); }))
        << p->screen_text();
    // Code 0xE9 is Ú in the code page, which Latin-1 has.
    EXPECT_EQ(p->row_text(1), shown_row(0, std::string(16, '\xE9')));
    p->send("\x1b");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
}

} // namespace
} // namespace zarviko
