#pragma once
// The console: the virtual screen, the terminal it is shown on, and the input that terminal delivers.

#include "runtime/terminal/terminal.hpp"
#include "runtime/virtual_screen.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zarviko {

// The terminal could not be started (not a terminal, unknown terminal type).
struct TerminalUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Console {
public:
    using TerminalFactory = std::function<std::unique_ptr<Terminal>()>;
    using LineWriter = std::function<void(std::string_view codes)>;

    // The real terminal is opened only when the screen is first drawn on, so a program that only
    // writes console lines (as the start-up refusals do) leaves the terminal as it was.
    void set_terminal_factory(TerminalFactory factory) { m_factory = std::move(factory); }
    // Uses this terminal from now on (tests attach an in-memory one).
    void attach(std::unique_ptr<Terminal> terminal);
    // Shows the screen as last drawn, then gives the terminal back as it was found; the screen is no
    // longer in use.
    void close_terminal();
    Terminal* terminal() { return m_terminal.get(); }

    VirtualScreen& screen() { return m_screen; }
    // Marks the full screen as in use: from now on output goes to the screen, not to console lines.
    void use_screen() { m_screen_in_use = true; }
    bool screen_in_use() const { return m_screen_in_use; }
    // Shows what changed on the screen (opening the terminal first if the screen is in use).
    void present();

    // Console lines written while the screen is not in use (code page 850 codes; 7 rings the bell).
    void set_line_writer(LineWriter writer) { m_line_writer = std::move(writer); }
    void write_line_output(std::string_view codes);

    // A key the user typed, taken from the terminal without waiting; nothing when none is there.
    // While the program works without waiting, the screen goes out once a frame has passed since it last
    // went out (so that a slow screen still shows its progress), and while it draws between two calls the
    // terminal is looked at for new input at most once an input check; a key already taken in is given
    // at once, and a call with nothing drawn since the last one always looks.
    std::optional<int> take_typed_key();
    // Drops the keys the user typed ahead: those taken in and not yet given, and those the terminal has
    // ready now. A resize or the end that arrives among them is acted on as ever.
    void drop_typed_keys();
    // Shows the screen (the one place it always goes out), then waits until the terminal delivers something
    // new (a key, a mouse report, a resize) or the time runs out; true when something arrived. Keys already
    // typed ahead do not end the wait: a caller that wants a key looks for one first (wait_for_key does). A
    // terminal with no more input to give (a finished test script, a terminal gone) ends the program, as
    // SIGTERM and SIGHUP do.
    bool wait_for_input(int timeout_ms = -1);

    // The terminal's mouse, for the mouse driver. A report taken in stays the mouse state until the
    // driver has looked at it: the next one waits in order behind it (keys after it too) until then, or
    // until the next wait for input takes it in, so that a press and its release that arrive together
    // both reach the driver.
    bool set_mouse_reporting(bool on);
    MouseReport mouse_state() const {
        m_mouse_unseen = false;
        return m_mouse;
    }

    void bell();

    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds frame{16};
    static constexpr std::chrono::milliseconds input_check{1};
    // The time the frame and the input check are measured by; tests give one of their own.
    void set_clock(std::function<Clock::time_point()> clock) { m_clock = std::move(clock); }

    // A fresh console with no terminal, for tests.
    void reset();

private:
    Terminal& open_terminal();
    void handle(const InputEvent& event);
    // `waiting`: the first event is taken in even when it is a mouse report behind an unseen one.
    bool pump(int timeout_ms, bool waiting);

    TerminalFactory m_factory;
    LineWriter m_line_writer;
    std::unique_ptr<Terminal> m_terminal;
    VirtualScreen m_screen;
    bool m_screen_in_use = false;
    bool m_mouse_on = false;
    std::deque<int> m_typed;
    MouseReport m_mouse{};
    mutable bool m_mouse_unseen = false;
    std::deque<InputEvent> m_held; // taken from the terminal, waiting behind an unseen mouse report
    std::function<Clock::time_point()> m_clock = Clock::now;
    // Since when the screen has not gone out (the last present or the end of the last wait), and when the
    // terminal was last looked at; nothing before the first time.
    std::optional<Clock::time_point> m_frame_start;
    std::optional<Clock::time_point> m_input_checked;
    std::uint64_t m_changes_at_look = 0; // the screen's change count when the terminal was last looked at
};

Console& console();

// For the mouse driver: switch the terminal's mouse reporting (false: no mouse), and read it.
bool console_mouse_reporting(bool on);
MouseReport console_mouse_state();

} // namespace zarviko
