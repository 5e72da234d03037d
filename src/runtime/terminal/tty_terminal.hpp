#pragma once
// The Terminal on a real tty, described by its compiled terminfo entry (read by terminfo.hpp) and drawn by a
// ScreenWriter. Keys are read as bytes and decoded by KeyDecoder.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "runtime/terminal/terminal.hpp"

namespace zarviko {

struct TtyTerminalOptions {
    int input_fd = 0;  // the tty keys are read from
    int output_fd = 1; // the tty drawn on
    // How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
    int escape_delay_ms = 40;
    // How long the rest of a started sequence (ESC [ 1 ; ...) may take before it is dropped.
    int sequence_timeout_ms = 500;
};

class TtyTerminal;

// What opening the terminal gave: the terminal, or why there is none.
struct TtyOpenResult {
    std::unique_ptr<TtyTerminal> terminal; // null when the terminal could not be started
    std::string error;                     // the reason, in words for the user, when it is null
};

// Owns the tty from open() to destruction: raw mode without signals or flow control, the alternate
// screen, colours, the cursor and mouse reporting. The destructor puts all of it back, and so does every
// signal whose default ends the program, before the program dies of it (tty_signals.hpp). A stop gives
// the terminal back and a continue takes it again; nothing is written and no key read while it is given
// back, and found in the foreground again without a continue (a shell's fg of a job already running) it
// takes it back too. Output the terminal cannot take at once is waited for, a few seconds at most once the
// program is ending by a signal; a terminal that is gone ends the run. SIGTERM, SIGHUP and
// SIGINT are not fatal while it lives: read_event() reports them as InputEvent::Kind::terminate.
// Glyphs are written in the encoding of the locale's character type as the program set it before
// open(), through the terminal's line-drawing set where that encoding lacks a line or a block; the
// terminal changes no locale. Only one can be open at a time in a process.
class TtyTerminal final : public Terminal {
public:
    // Takes the tty; a terminal that is not a tty, an unknown or unusable TERM, or a second
    // terminal give a null terminal and the reason.
    static TtyOpenResult open(const TtyTerminalOptions& options = {});

    ~TtyTerminal() override;
    TtyTerminal(const TtyTerminal&) = delete;
    TtyTerminal& operator=(const TtyTerminal&) = delete;

    int rows() const override;
    int cols() const override;
    // Each code is drawn as its code page 850 screen glyph; cells past the terminal's edge are not drawn.
    void put_row(int row, std::span<const Cell> cells) override;
    // Shapes as in CursorShape; the cursor is hidden while it lies outside the terminal.
    void set_cursor(int row, int col, int shape) override;
    void bell() override;
    void flush() override;
    // Keys and mouse reports, only while the terminal is the program's and, after a hand-over, once its
    // screen was drawn again; resize after SIGWINCH or a continue (the caller then redraws everything);
    // terminate once SIGTERM, SIGHUP or SIGINT arrived or the tty went away, and at every call after that.
    // A look without waiting (timeout 0) within a millisecond of a read that emptied the tty's input
    // answers from that read, without asking the tty again.
    std::optional<InputEvent> read_event(int timeout_ms) override;
    // xterm mouse reporting with SGR coordinates; false on a terminal that has no mouse.
    bool set_mouse_reporting(bool on) override;
    // Given back, the screen is cleared with the terminal's own clear, where it has one.
    bool clears_when_closed() const override;

    // The terminal's colour count as terminfo gives it (0 without colours).
    int colours() const;

    // A signal whose default ends the program that came while a terminal was being given back at its close
    // is kept until here: the program ends by it now, once it has told what it had to at its end.
    static void end_by_held_signal();

private:
    struct State;
    explicit TtyTerminal(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace zarviko
