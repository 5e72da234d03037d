#include "runtime/terminal/tty_terminal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "runtime/terminal/cp850.hpp"
#include "runtime/terminal/key_decoder.hpp"
#include "runtime/terminal/locale_glyphs.hpp"
#include "runtime/terminal/screen_writer.hpp"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; these would stand for the class's own names.
#undef bell
#undef lines
#undef columns

// The sanitizer build is told which of ncurses' allocations are not the program's leaks.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARVIKO_LEAK_CHECKS 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define ZARVIKO_LEAK_CHECKS 1
#endif
#ifdef ZARVIKO_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace zarviko {
namespace {

using Clock = std::chrono::steady_clock;

// Set by the signal handlers, read by read_event(). The handlers do nothing else but wake the poll.
volatile std::sig_atomic_t g_terminate = 0;
volatile std::sig_atomic_t g_resized = 0;
int g_wake_fd = -1; // write end of the self-pipe

// What the fatal-signal handlers put back, prepared while the terminal is sane.
volatile std::sig_atomic_t g_fatal_restore = 0;
int g_restore_fd = -1;
int g_tty_fd = -1;
char g_restore_bytes[512];
std::size_t g_restore_len = 0;
struct termios g_saved_modes {};
struct termios g_program_modes {}; // the raw modes, put back when the program is continued after a stop
volatile std::sig_atomic_t g_continued = 0;

bool g_open = false; // one TtyTerminal per process: the signal state above is shared

constexpr std::array<int, 3> end_signals = {SIGTERM, SIGHUP, SIGINT};
// Signals that end the program at once: the terminal is put back, then the signal takes its own course
// (a core dump where one is enabled). SIGQUIT is among them: it asks for that core dump.
constexpr std::array<int, 5> fatal_signals = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGQUIT};
struct sigaction g_old_fatal[5];

void wake() {
    if (g_wake_fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(g_wake_fd, &byte, 1);
    }
}

extern "C" void on_end_signal(int) {
    const int saved = errno;
    g_terminate = 1;
    wake();
    errno = saved;
}

extern "C" void on_resize_signal(int) {
    const int saved = errno;
    g_resized = 1;
    wake();
    errno = saved;
}

// Writes what gives the terminal back and puts its modes back, with async-signal-safe calls only.
void give_terminal_back() {
    std::size_t done = 0;
    while (done < g_restore_len) {
        const auto n = ::write(g_restore_fd, g_restore_bytes + done, g_restore_len - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::tcsetattr(g_tty_fd, TCSANOW, &g_saved_modes);
}

// Puts the terminal back, then lets the signal take its course
// under the handler that was there before (the default, or a sanitizer's).
extern "C" void on_fatal_signal(int sig) {
    if (g_fatal_restore) {
        g_fatal_restore = 0;
        give_terminal_back();
    }
    for (std::size_t i = 0; i < fatal_signals.size(); ++i)
        if (fatal_signals[i] == sig) ::sigaction(sig, &g_old_fatal[i], nullptr);
    ::raise(sig); // delivered once this handler returns, under the handler just put back
}

// SIGTSTP sent by another program (Ctrl+Z is a key here): the terminal is given back as at the end, the
// program stops, and once continued it takes its modes again and read_event() has the screen drawn anew.
extern "C" void on_stop_signal(int) {
    const int saved = errno;
    const bool active = g_fatal_restore != 0;
    if (active) give_terminal_back();
    struct sigaction stop {
    }, mine{};
    sigemptyset(&stop.sa_mask);
    stop.sa_handler = SIG_DFL;
    ::sigaction(SIGTSTP, &stop, &mine);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);                         // stops here until SIGCONT
    ::sigprocmask(SIG_BLOCK, &tstp, nullptr); // blocked again until this handler returns
    ::sigaction(SIGTSTP, &mine, nullptr);
    if (active) {
        ::tcsetattr(g_tty_fd, TCSANOW, &g_program_modes);
        g_continued = 1;
        wake();
    }
    errno = saved;
}

// A terminfo string capability, or nothing when the terminal lacks it.
std::optional<std::string> capability(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return std::nullopt;
    return std::string(s);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Terminals that speak xterm's mouse protocol even where their terminfo entry names no mouse (kmous).
bool xterm_like(std::string_view term) {
    return starts_with(term, "xterm") || starts_with(term, "rxvt") || starts_with(term, "tmux") ||
           starts_with(term, "screen") || starts_with(term, "alacritty") || starts_with(term, "kitty") ||
           starts_with(term, "foot") || starts_with(term, "wezterm") || starts_with(term, "vte") ||
           starts_with(term, "gnome") || starts_with(term, "konsole") || starts_with(term, "putty");
}

constexpr std::string_view mouse_on_bytes = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view mouse_off_bytes = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// PC colour numbers (bit 0 blue, bit 1 green, bit 2 red) as curses colours.
constexpr std::array<short, 8> pc_to_curses = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

int milliseconds_until(Clock::time_point t) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return left < 0 ? 0 : left > 1000000 ? 1000000 : static_cast<int>(left);
}

} // namespace

struct TtyTerminal::State {
    TtyTerminalOptions options;
    std::string term;
    TERMINAL* description = nullptr; // the terminal's terminfo entry, as setupterm read it
    int rows = 0, cols = 0;
    std::string start_bytes; // what puts the terminal in the program's modes, sent with the first screen
    int pipe_read = -1;
    int pipe_write = -1;
    bool modes_saved = false;
    struct termios saved_modes {};
    std::array<struct sigaction, 3> old_end{};
    struct sigaction old_winch {};
    struct sigaction old_stop {};
    std::string enter_bytes; // start_bytes as first made, sent again after a stop
    bool signals_installed = false;

    KeyDecoder decoder;
    std::deque<InputEvent> events;
    Clock::time_point last_byte{};
    bool gone = false;

    int colour_count = 0;
    bool ansi_colours = false; // setaf and setab, which number colours as curses does, not setf and setb
    // The screen is drawn by the writer, not by curses' update: curses' update does some hundred steps
    // for every cell sent, searches every cursor movement's cost anew, and puts the pen back after every
    // update only to set it again at the next.
    ScreenWriter writer;

    // Cursor as asked for, and as last sent.
    int cursor_row = 0, cursor_col = 0, cursor_shape = cursor_underline;
    int shown_visibility = -1; // as curs_set numbers it: 0 hidden, 1 normal, 2 very visible
    std::string hide_cursor, show_cursor, strong_cursor; // civis, cnorm, cvvis
    int shown_shape = -1;
    std::optional<std::string> shape_set;   // DECSCUSR with %p1 (Ss), when the terminal has it
    std::optional<std::string> shape_reset; // its undo (Se)
    bool shape_changed = false;

    bool mouse_supported = false;
    bool mouse_on = false;

    // The steps of opening, in order, each beside its undo; the destructor undoes those that were done,
    // in the opposite order. A step that fails gives the reason.
    std::optional<std::string> save_modes();
    void restore_modes();
    void install_signals();
    void restore_signals();
    std::optional<std::string> start_terminfo();
    void stop_terminfo();
    void enter_raw_mode();
    void learn_terminal();
    void prepare_fatal_restore();

    ~State();
    Pen pen_of(ColourPair colour) const;
    void send(std::string_view bytes) const;
    void resize();
    void size_from_tty();
};

TtyTerminal::State::~State() {
    stop_terminfo();
    g_fatal_restore = 0;
    restore_modes();
    restore_signals();
    g_open = false;
}

std::optional<std::string> TtyTerminal::State::save_modes() {
    if (::tcgetattr(options.input_fd, &saved_modes) != 0)
        return std::string("cannot read the terminal modes: ") + std::strerror(errno);
    modes_saved = true;
    return std::nullopt;
}

void TtyTerminal::State::restore_modes() {
    if (modes_saved) ::tcsetattr(options.input_fd, TCSANOW, &saved_modes);
    modes_saved = false;
}

// The self-pipe that wakes read_event(), and the handlers; installed before curses starts, so that curses
// keeps its own handlers out of the way.
void TtyTerminal::State::install_signals() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        pipe_read = fds[0];
        pipe_write = fds[1];
    }
    g_wake_fd = pipe_write;
    g_terminate = 0;
    g_resized = 0;

    // SA_RESTART keeps curses' own reads and writes going; poll() is woken by the pipe all the same.
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = on_end_signal;
    for (std::size_t i = 0; i < end_signals.size(); ++i) ::sigaction(end_signals[i], &sa, &old_end[i]);
    sa.sa_handler = on_resize_signal;
    ::sigaction(SIGWINCH, &sa, &old_winch);
    // A SIGTSTP ignored at start (no job control) stays ignored.
    ::sigaction(SIGTSTP, nullptr, &old_stop);
    if (old_stop.sa_handler != SIG_IGN) {
        sa.sa_handler = on_stop_signal;
        ::sigaction(SIGTSTP, &sa, nullptr);
    }
    g_continued = 0;

    struct sigaction fatal {};
    sigemptyset(&fatal.sa_mask);
    fatal.sa_handler = on_fatal_signal;
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        // SIGQUIT the program was started with ignored (a job in the background) stays so; the faults are
        // never meant to be ignored.
        const bool asked = fatal_signals[i] == SIGQUIT;
        if (asked) ::sigaction(SIGQUIT, nullptr, &g_old_fatal[i]);
        if (!asked || g_old_fatal[i].sa_handler != SIG_IGN)
            ::sigaction(fatal_signals[i], &fatal, asked ? nullptr : &g_old_fatal[i]);
    }
    signals_installed = true;
}

void TtyTerminal::State::restore_signals() {
    if (!signals_installed) return;
    for (std::size_t i = 0; i < fatal_signals.size(); ++i)
        ::sigaction(fatal_signals[i], &g_old_fatal[i], nullptr);
    for (std::size_t i = 0; i < end_signals.size(); ++i) ::sigaction(end_signals[i], &old_end[i], nullptr);
    ::sigaction(SIGWINCH, &old_winch, nullptr);
    ::sigaction(SIGTSTP, &old_stop, nullptr);
    g_wake_fd = -1;
    signals_installed = false;
    if (pipe_read >= 0) ::close(pipe_read);
    if (pipe_write >= 0) ::close(pipe_write);
    pipe_read = pipe_write = -1;
}

// The terminal description is read once, by setupterm, and asked about from then on. Only terminfo is
// used: the screen is drawn by the writer, so curses' windows would be three copies of it for nothing.
std::optional<std::string> TtyTerminal::State::start_terminfo() {
    use_tioctl(TRUE); // the tty's own size, not stale LINES/COLUMNS
    int error = 0;
#ifdef ZARVIKO_LEAK_CHECKS
    // On a type terminfo does not know, setupterm may fail without freeing what it had set up.
    __lsan_disable();
#endif
    const int done = setupterm(term.c_str(), options.output_fd, &error);
#ifdef ZARVIKO_LEAK_CHECKS
    __lsan_enable();
#endif
    if (done != OK || cur_term == nullptr) return "unknown terminal type '" + term + "'";
    description = cur_term;
    if (!capability("cup")) return "terminal type '" + term + "' cannot place the cursor";
    // The alternate screen, no insert mode, lines that wrap, the cursor keys in their normal form.
    for (const char* cap : {"smcup", "rmir", "smam", "rmkx"})
        if (const auto s = capability(cap)) start_bytes += unpadded(*s);
    enter_bytes = start_bytes;
    return std::nullopt;
}

void TtyTerminal::State::stop_terminfo() {
    if (description == nullptr) return;
    set_curterm(description);
    std::string out;
    if (mouse_on) out += mouse_off_bytes;
    if (shape_changed && shape_reset) out += *shape_reset;
    writer.reset_pen(out);
    out += unpadded(capability("cnorm").value_or(""));
    // The cursor goes to the last line, and the alternate screen is left. Without an alternate screen to
    // give back, the user is left with the last screen drawn, so the cursor goes back to where the
    // program put it.
    const auto address = capability("cup");
    const auto alternate = capability("smcup");
    const bool cursor_inside = cursor_row >= 0 && cursor_row < rows && cursor_col >= 0 && cursor_col < cols;
    if (address && alternate && !alternate->empty()) {
        out += unpadded(tiparm(address->c_str(), rows - 1, 0));
        out += unpadded(capability("rmcup").value_or(""));
    } else if (address) {
        out += unpadded(cursor_inside ? tiparm(address->c_str(), cursor_row, cursor_col)
                                      : tiparm(address->c_str(), rows - 1, 0));
    }
    out += unpadded(capability("rmkx").value_or(""));
    if (start_bytes.empty())
        send(out); // the terminal was put in the program's modes by the first flush
    else if (mouse_on)
        send(mouse_off_bytes);
    del_curterm(description);
    description = nullptr;
}

// Raw: Ctrl+C, Ctrl+S, Ctrl+Q, Ctrl+Z, Ctrl+V are keys, not signals or flow control. Undone by putting
// the saved modes back.
void TtyTerminal::State::enter_raw_mode() {
    struct termios modes {};
    if (::tcgetattr(options.input_fd, &modes) == 0) {
        modes.c_iflag &=
            ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
        modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
        modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        ::tcsetattr(options.input_fd, TCSANOW, &modes);
        g_program_modes = modes;
    }
}

// What the terminal can do: colours, the glyphs its locale can show, its Backspace, cursor shapes, mouse.
// Nothing here changes the terminal, so nothing needs undoing.
void TtyTerminal::State::learn_terminal() {
    // Colours as curses counts them: a number of colours and of pairs, and a way to set both colours.
    const bool settable =
        (capability("setf") && capability("setb")) || (capability("setaf") && capability("setab"));
    if (tigetnum("colors") >= 8 && tigetnum("pairs") > 0 && settable) colour_count = tigetnum("colors");
    ScreenCapabilities caps;
    const auto cap = [](const char* name) { return capability(name).value_or(""); };
    caps.address = cap("cup");
    caps.address_column = cap("hpa");
    caps.backspace = cap("cub1");
    caps.exit_attributes = cap("sgr0");
    ansi_colours = capability("setaf").has_value();
    if (colour_count >= 8) {
        caps.foreground = cap(ansi_colours ? "setaf" : "setf");
        caps.background = cap(ansi_colours ? "setab" : "setb");
    }
    hide_cursor = unpadded(cap("civis"));
    show_cursor = unpadded(cap("cnorm"));
    strong_cursor = unpadded(cap("cvvis"));
    caps.bold = cap("bold");
    caps.reverse = capability("rev").value_or(cap("smso"));
    caps.clear = cap("clear");
    caps.margins_off = cap("rmam");
    caps.margins_on = cap("smam");
    caps.wraps = tigetflag("am") > 0;
    caps.wrap_delayed = tigetflag("xenl") > 0;
    const LocaleGlyphs local;
    ScreenWriter::Glyphs glyphs;
    for (int code = 0; code < 256; ++code)
        local.append(glyphs[static_cast<std::size_t>(code)], static_cast<std::uint8_t>(code));
    ScreenWriter::Pens pens;
    for (int i = 0; i < 256; ++i)
        pens[static_cast<std::size_t>(i)] =
            pen_of({static_cast<std::uint8_t>(i >> 4), static_cast<std::uint8_t>(i & 15)});
    writer = ScreenWriter(std::move(caps), std::move(glyphs), pens);
    size_from_tty();
    writer.resize(rows, cols);

    KeyDecoderOptions decoder_options;
    decoder_options.backspace_sends_bs = capability("kbs") == std::string("\b");
    decoder = KeyDecoder(decoder_options);

    shape_set = capability("Ss");
    shape_reset = capability("Se");
    if (!shape_set && starts_with(term, "xterm")) {
        shape_set = "\x1b[%p1%d q";
        shape_reset = "\x1b[0 q";
    }
    if (shape_reset) shape_reset = unpadded(*shape_reset);
    mouse_supported = capability("kmous").has_value() || xterm_like(term);
}

// The bytes that undo what this terminal did, for the fatal-signal handlers, which cannot call curses.
void TtyTerminal::State::prepare_fatal_restore() {
    std::string bytes;
    if (mouse_supported) bytes += mouse_off_bytes;
    if (shape_reset) bytes += *shape_reset;
    for (const char* cap : {"sgr0", "cnorm", "rmcup"})
        if (const auto s = capability(cap)) bytes += unpadded(*s);
    bytes += "\r\n";
    g_restore_len = std::min(bytes.size(), sizeof g_restore_bytes);
    std::memcpy(g_restore_bytes, bytes.data(), g_restore_len);
    g_restore_fd = options.output_fd;
    g_tty_fd = options.input_fd;
    g_saved_modes = saved_modes;
    g_fatal_restore = 1;
}

void TtyTerminal::State::send(std::string_view bytes) const {
    // Straight to the tty: curses empties its own output buffer at the end of every update, so this
    // stays in order with what curses wrote. (putp would go through stdout's buffer instead.)
    while (!bytes.empty()) {
        const auto n = ::write(options.output_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // the terminal is gone
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

Pen TtyTerminal::State::pen_of(ColourPair colour) const {
    const int fg = colour.foreground & 15;
    const int bg = colour.background & 15;
    Pen pen;
    if (colour_count >= 8) {
        // setaf numbers colours as curses does; the older setf as the PC does.
        const auto number = [&](int c) {
            return ansi_colours ? pc_to_curses[static_cast<std::size_t>(c & 7)] : static_cast<short>(c & 7);
        };
        pen.foreground = number(fg);
        pen.background = number(bg);
        if (fg & 8) {
            if (colour_count >= 16)
                pen.foreground = static_cast<short>(pen.foreground + 8);
            else
                pen.bold = true; // 8-colour terminals show bold as the bright colour
        }
        if ((bg & 8) && colour_count >= 16) pen.background = static_cast<short>(pen.background + 8);
        return pen;
    }
    // No colours: reverse video where the background is the lighter one, bold for a bright foreground.
    const auto light = [](int c) { return (c & 1) + (c & 2) * 3 + (c & 4) + (c & 8); };
    pen.reverse = light(bg) > light(fg);
    pen.bold = (fg & 8) != 0;
    return pen;
}

void TtyTerminal::State::size_from_tty() {
    struct winsize ws {};
    if (::ioctl(options.output_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    } else if (rows <= 0 || cols <= 0) {
        rows = std::max(tigetnum("lines"), 1);
        cols = std::max(tigetnum("cols"), 1);
    }
}

void TtyTerminal::State::resize() {
    size_from_tty();
    // The next flush clears the screen and draws all of it.
    writer.resize(rows, cols);
    shown_visibility = -1;
}

TtyTerminal::TtyTerminal(std::unique_ptr<State> state) : m_state(std::move(state)) {}

TtyTerminal::~TtyTerminal() = default;

TtyOpenResult TtyTerminal::open(const TtyTerminalOptions& options) {
    TtyOpenResult result;
    if (g_open) {
        result.error = "the terminal is already in use";
        return result;
    }
    if (!::isatty(options.input_fd) || !::isatty(options.output_fd)) {
        result.error = "not a terminal";
        return result;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        result.error = "TERM is not set";
        return result;
    }

    auto s = std::make_unique<State>();
    g_open = true; // from here on the State's destructor undoes whatever was done
    s->options = options;
    s->term = term;
    std::optional<std::string> failed = s->save_modes();
    if (!failed) {
        s->install_signals();
    }
    if (!failed) failed = s->start_terminfo();
    if (failed) {
        result.error = std::move(*failed);
        return result;
    }
    s->enter_raw_mode();
    s->learn_terminal();
    s->prepare_fatal_restore();
    // Nothing is drawn yet: the first flush clears the screen and draws it, in one write.

    result.terminal.reset(new TtyTerminal(std::move(s)));
    return result;
}

int TtyTerminal::rows() const { return m_state->rows; }

int TtyTerminal::cols() const { return m_state->cols; }

int TtyTerminal::colours() const { return m_state->colour_count; }

void TtyTerminal::put_row(int row, std::span<const Cell> cells) { m_state->writer.put_row(row, cells); }

void TtyTerminal::set_cursor(int row, int col, int shape) {
    m_state->cursor_row = row;
    m_state->cursor_col = col;
    m_state->cursor_shape = shape;
}

void TtyTerminal::bell() {
    // The audible bell, or a flash of the screen where the terminal has none.
    const auto ring = capability("bel");
    m_state->send(unpadded(ring ? *ring : capability("flash").value_or("")));
}

void TtyTerminal::flush() {
    State& s = *m_state;
    const bool inside =
        s.cursor_row >= 0 && s.cursor_row < s.rows && s.cursor_col >= 0 && s.cursor_col < s.cols;
    const int shape = inside ? s.cursor_shape : cursor_none;
    // Lower and upper half blocks have no terminal form; a block is the nearest.
    const bool block = shape == cursor_block || shape == cursor_lower_half || shape == cursor_upper_half;
    int visibility = shape == cursor_none ? 0 : 1;
    if (visibility != 0 && block && !s.shape_set) visibility = 2; // "very visible": a block on the console
    std::string out = std::exchange(s.start_bytes, std::string());
    s.writer.update(out, inside ? std::optional{std::pair{s.cursor_row, s.cursor_col}} : std::nullopt);
    // The cursor's visibility goes in the same write, once it stands where it is shown.
    if (visibility != s.shown_visibility) {
        const auto& shown = visibility == 0                               ? s.hide_cursor
                            : visibility == 2 && !s.strong_cursor.empty() ? s.strong_cursor
                                                                          : s.show_cursor;
        out += shown;
        s.shown_visibility = visibility;
        s.shown_shape = -1; // making the cursor visible may have reset its shape (cnorm)
    }
    if (visibility != 0 && s.shape_set) {
        const int decscusr = block ? 2 : 4; // steady block, steady underline
        if (decscusr != s.shown_shape) {
            out += tiparm(s.shape_set->c_str(), decscusr);
            s.shown_shape = decscusr;
            s.shape_changed = true;
        }
    }
    s.send(out);
}

std::optional<InputEvent> TtyTerminal::read_event(int timeout_ms) {
    State& s = *m_state;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        if (!s.events.empty()) {
            const InputEvent e = s.events.front();
            s.events.pop_front();
            return e;
        }
        if (g_terminate || s.gone) {
            InputEvent e;
            e.kind = InputEvent::Kind::terminate;
            return e;
        }
        if (g_continued) {
            // Back from a stop: the terminal is as the shell left it, so all of it is sent again.
            g_continued = 0;
            s.start_bytes = s.enter_bytes;
            if (s.mouse_on) s.start_bytes += mouse_on_bytes;
            s.shown_shape = -1;
            g_resized = 1;
        }
        if (g_resized) {
            g_resized = 0;
            s.resize();
            InputEvent e;
            e.kind = InputEvent::Kind::resize;
            return e;
        }

        // A lone ESC becomes Esc once the delay passes with no byte after it.
        const auto held = s.decoder.pending();
        std::optional<Clock::time_point> flush_at;
        if (held != KeyDecoder::Pending::nothing)
            flush_at = s.last_byte + std::chrono::milliseconds(held == KeyDecoder::Pending::escape
                                                                   ? s.options.escape_delay_ms
                                                                   : s.options.sequence_timeout_ms);
        if (flush_at && Clock::now() >= *flush_at) {
            for (const auto& e : s.decoder.flush()) s.events.push_back(e);
            continue;
        }

        int wait = timeout_ms < 0 ? -1 : milliseconds_until(deadline);
        if (flush_at)
            wait = wait < 0 ? milliseconds_until(*flush_at) : std::min(wait, milliseconds_until(*flush_at));

        std::array<pollfd, 2> fds = {{{s.options.input_fd, POLLIN, 0}, {s.pipe_read, POLLIN, 0}}};
        const int ready = ::poll(fds.data(), s.pipe_read >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR) {
            s.gone = true;
            continue;
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (::read(s.pipe_read, drain, sizeof drain) > 0) {
            }
        }
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
            char bytes[4096];
            const auto n = ::read(s.options.input_fd, bytes, sizeof bytes);
            if (n > 0) {
                s.last_byte = Clock::now();
                for (const auto& e : s.decoder.feed(std::string_view(bytes, static_cast<std::size_t>(n))))
                    s.events.push_back(e);
                continue;
            }
            // End of file or EIO: the terminal is gone (its window closed, the line hung up).
            if (n == 0 || (errno != EINTR && errno != EAGAIN)) s.gone = true;
            continue;
        }
        if (g_terminate || g_resized) continue;
        if (ready == 0 && flush_at && Clock::now() >= *flush_at) continue;
        if (timeout_ms >= 0 && Clock::now() >= deadline) return std::nullopt;
    }
}

bool TtyTerminal::set_mouse_reporting(bool on) {
    State& s = *m_state;
    if (!s.mouse_supported) return false;
    if (on != s.mouse_on) {
        s.send(on ? mouse_on_bytes : mouse_off_bytes);
        s.mouse_on = on;
    }
    return true;
}

} // namespace zarviko
