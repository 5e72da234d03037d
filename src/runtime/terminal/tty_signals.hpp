#pragma once
// Who has the tty, and the signals that change it: a stop or a continue moves the terminal between the
// program and the shell, a signal that ends the program gives it back first. Everything here is shared
// with the signal handlers, so it is process-wide and only one TtyTerminal uses it at a time.

#include <csignal>
#include <cstddef>
#include <string_view>
#include <termios.h>

namespace zarviko::tty_signals {

// The one state every path reads and changes. The handlers change it too, so it is read again after any
// step that can be interrupted.
enum class TtyState : int {
    given_back, // the tty has the modes it was found with (before the start, after the end)
    entering,   // the program's modes; the next frame takes the screen (alternate screen, keypad) and
                // draws all of it: after opening, and after a continue in the foreground
    program,    // the program's modes and screen
    stopped,    // given back for a stop, or the program runs in the background: no byte is written, no key
                // read
};

TtyState state();
void set_state(TtyState s);
// Notes that the program's screen is (or is about to be) on the terminal: giving the terminal back then
// leaves it. Noted before the frame that takes the screen is written, so that a signal during or just
// after that write gives it back too.
void set_screen_taken();
// Gives the terminal back for good (the end): puts the found modes back at once, then leaves the program's
// screen if it was shown, waiting for a terminal that takes no more output only a few seconds once an end
// was asked by a signal; given_back from then on. The handlers leave it to go on: a stop or a continue
// meanwhile is not acted on, and a signal that ends the program is kept for end_by_held_signal().
void give_back();
// The program ends by the signal give_back() kept, if there is one, as that signal's own course would have
// ended it; called once what the program had to tell at its end was told.
void end_by_held_signal();
// From the main path: in the foreground again while the terminal is given back (an outside continue found
// the program in the background, then a shell's fg handed it the terminal without one), the terminal is
// taken again as a continue takes it. What was typed while it was the shell's is dropped.
void take_back_if_foreground();
// From the main path: a read found the program in the background without a stop (a group no shell
// watches): the terminal is someone else's, and nothing is written or read until it is taken again.
void lost_to_background();
// The frame that takes the screen arrived whole: the program's screen is shown, unless the tty changed hands
// since `handovers_at_start`.
void set_screen_drawn(unsigned handovers_at_start);
// Counts each time the tty changed hands (given back or taken again by a handler): a write that sees it
// change stops, since what it was drawing is drawn anew.
unsigned handovers();

// What the handlers need, made while the terminal is sane: they cannot ask terminfo.
struct Setup {
    int input_fd = 0;
    int output_fd = 1;
    struct termios found_modes {};   // put back when the terminal is given back
    struct termios program_modes {}; // put back when the program is continued in the foreground
    std::string_view give_back;      // what leaves the program's screen: pen, cursor, alternate screen
    std::string_view shape_reset;    // written before it once the cursor's shape was changed
    std::string_view mouse_off;      // written before both while the mouse reports are on
    int wake_fd = -1;                // a handler writes a byte here to wake the wait for input
};

// How long the rest of a give-back may wait for a terminal that takes no more output once the program is
// ending by a signal: the modes are back at once, what the terminal has not taken by then is dropped.
constexpr int ending_wait_ms = 2500;

// Installs every handler: SIGTERM, SIGHUP and SIGINT ask for the end; SIGWINCH a resize; SIGTSTP,
// SIGTTIN, SIGTTOU give the terminal back and stop; SIGCONT takes it again; every other signal whose
// default ends the program gives the terminal back and then ends it by that signal, the faults on an
// alternate stack. A signal ignored at start stays ignored; SIGXFSZ is left alone. Installing again
// after disarm() arms the handlers still in place. Each handler runs with the others held off. What the
// handlers write is copied in first, whole, in room taken for it here: false, and nothing installed, when
// that room cannot be had.
bool install(const Setup& setup);
// The program lets the terminal go: from here on each handler passes its signal on as the handler it
// replaced would take it (the default, mostly), and puts that one back as it does.
void disarm();
void set_program_modes(const struct termios& modes);
void set_shape_changed();
// Whether the terminal's mouse reports are on (set before the sequence that switches them on is sent,
// cleared after the one that switches them off).
void set_mouse_on(bool on);

// What the handlers noted, each cleared as it is read (terminate stays once set).
bool terminate_asked();
bool take_resized();
bool take_continued();

enum class WriteResult { sent, failed, handed_over, abandoned };
// Writes all of the bytes, waiting for the terminal while it cannot take them and going on after a
// signal; stops when the tty changes hands meanwhile (handed_over), the terminal is gone (failed), or the
// program is ending by a signal and the terminal has taken nothing for ending_wait_ms (abandoned).
// Safe in a signal handler.
WriteResult write_all(int fd, const char* bytes, std::size_t size, bool stop_on_handover = true);

} // namespace zarviko::tty_signals
