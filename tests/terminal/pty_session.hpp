#pragma once
// Runs a program in a pseudo-terminal and reads its output through libvterm, a terminal emulator,
// so that tests see the screen a user would see and type keys as a terminal sends them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <utility>
#include <vector>
#include <vterm.h>

namespace zarviko::test {

using namespace std::chrono_literals;

// How long a wait may take before the test gives up: generous, for loaded machines and sanitizers.
inline constexpr std::chrono::milliseconds default_deadline = 15s;

struct PtyOptions {
    std::string term = "xterm-256color";
    std::string lang = "C.UTF-8";
    int rows = 25;
    int cols = 80;
    // The size the pseudo-terminal reports, where it is not the emulator's (0 x 0, as `stty rows 0 cols 0`
    // or a serial line leaves it).
    std::optional<std::pair<int, int>> tty_size;
    std::vector<std::string> env; // more "NAME=value" entries, or "NAME" alone to remove one
    // The emulated terminal reads the program's output as ISO 8859-1 rather than UTF-8, as a terminal
    // set up for a Latin-1 locale does.
    bool latin1 = false;
    // The terminal's open file is non-blocking, as another program sharing it may leave it.
    bool nonblocking = false;
};

// A colour of a cell as libvterm holds it.
struct CellColour {
    bool is_default = false; // the terminal's default foreground or background
    int index = -1;          // palette index (0-255) for an indexed colour, else -1
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const CellColour&, const CellColour&) = default;
};

struct CursorState {
    int row = 0;
    int col = 0;
    bool visible = true;
    int shape = VTERM_PROP_CURSORSHAPE_BLOCK; // VTERM_PROP_CURSORSHAPE_*
    bool blink = true;
};

class PtySession {
public:
    // Starts the program (a path) with its arguments in a fresh pseudo-terminal of the given size.
    PtySession(const std::string& program, const std::vector<std::string>& args, PtyOptions options = {});
    // Kills the program if it still runs.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // --- the screen, as of the output read so far
    int rows() const;
    int cols() const;
    // One row as UTF-8, blanks at the end dropped.
    std::string row_text(int row) const;
    // Every row, each ended by '\n'.
    std::string screen_text() const;
    // The character of a cell (a blank cell gives U+0020).
    char32_t cell_char(int row, int col) const;
    CellColour foreground(int row, int col) const;
    CellColour background(int row, int col) const;
    bool bold(int row, int col) const;
    bool reverse(int row, int col) const;
    CursorState cursor() const;
    bool alternate_screen() const { return m_altscreen; }
    std::string title() const { return m_title; }
    int mouse_mode() const { return m_mouse; } // VTERM_PROP_MOUSE_*
    int bells() const { return m_bells; }      // how often the terminal rang
    // Whether the pen (the attributes text is written with next) is back to plain.
    bool pen_is_plain() const;
    // Everything the program wrote, byte for byte.
    const std::string& raw_output() const { return m_raw; }
    // The tty modes the program's side of the pseudo-terminal has now.
    struct termios tty_modes() const;

    // --- input
    void send(std::string_view bytes);
    // A key as the emulated terminal sends it (its cursor-key mode decides ESC [ A or ESC O A).
    void send_key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
    void send_char(char32_t ch, VTermModifier mod = VTERM_MOD_NONE);
    // Puts the emulated terminal in application (ESC O A) or normal (ESC [ A) cursor-key mode, as
    // another program may have left it.
    void set_application_cursor_keys(bool on);
    void mouse_move(int row, int col);
    void mouse_button(int button, bool pressed);
    void resize(int rows, int cols);
    void signal(int sig);
    // A signal to the terminal's foreground process group (the job a shell runs in it).
    void signal_foreground(int sig);
    // The path of the program's side of the terminal, for another program to write on.
    std::string terminal_path() const;
    // The terminal's foreground process group (the job a shell runs in it), or -1.
    int foreground_group() const;
    // The terminal stops taking the program's output, as after XOFF, or takes it again: every write the
    // program makes meanwhile waits.
    void hold_output(bool held);
    // Waits for the program to end without reading anything more of what it writes; its wait status.
    std::optional<int> wait_exit_unread(std::chrono::milliseconds deadline = default_deadline);

    // --- waiting; each reads output until the condition holds or the deadline passes
    bool wait_for(const std::function<bool()>& condition,
                  std::chrono::milliseconds deadline = default_deadline);
    bool wait_for_row(int row, std::string_view text, std::chrono::milliseconds deadline = default_deadline);
    bool wait_for_text(std::string_view text, std::chrono::milliseconds deadline = default_deadline);
    // Waits for the program to end; its wait status (as waitpid gives it), or nothing at the deadline.
    std::optional<int> wait_exit(std::chrono::milliseconds deadline = default_deadline);
    bool running() const { return !m_status.has_value(); }

private:
    void pump(int timeout_ms);
    void reap(bool block);
    static int on_settermprop(VTermProp prop, VTermValue* val, void* user);
    static int on_bell(void* user);
    static void on_output(const char* s, std::size_t len, void* user);

    int m_master = -1;
    int m_slave = -1; // open while the terminal's output is held
    int m_pid = -1;
    std::optional<int> m_status;
    bool m_master_closed = false;
    VTerm* m_vt = nullptr;
    VTermScreen* m_screen = nullptr;
    VTermState* m_state = nullptr;
    std::string m_raw;
    bool m_latin1 = false;
    std::string m_title;
    bool m_altscreen = false;
    bool m_cursor_visible = true;
    bool m_cursor_blink = true;
    int m_cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
    int m_mouse = VTERM_PROP_MOUSE_NONE;
    int m_bells = 0;
    VTermScreenCallbacks m_callbacks{};
};

} // namespace zarviko::test
