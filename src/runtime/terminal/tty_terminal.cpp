#include "runtime/terminal/tty_terminal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "runtime/terminal/cp850.hpp"
#include "runtime/terminal/direct_colours.hpp"
#include "runtime/terminal/key_decoder.hpp"
#include "runtime/terminal/locale_glyphs.hpp"
#include "runtime/terminal/screen_writer.hpp"
#include "runtime/terminal/terminfo.hpp"
#include "runtime/terminal/terminfo_params.hpp"
#include "runtime/terminal/tty_signals.hpp"

namespace zarviko {
namespace {

using Clock = std::chrono::steady_clock;
using tty_signals::TtyState;

bool g_open = false; // one TtyTerminal per process: the signal state is shared

// The terminal's description, read at open; one TtyTerminal per process.
std::optional<terminfo::Description> g_description;

// A terminfo string capability, or nothing when the terminal lacks it.
std::optional<std::string> capability(const char* name) {
    const char* s = g_description ? g_description->string(name) : nullptr;
    if (s == nullptr) return std::nullopt;
    return std::string(s);
}

int number_capability(const char* name) { return g_description ? g_description->number(name) : -1; }
bool flag_capability(const char* name) { return g_description && g_description->flag(name); }

// LINES or COLUMNS as a size a tty could give (1 to 65535); 0 where unset or anything else.
int environment_size(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v < '0' || *v > '9') return 0;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(v, &end, 10);
    return errno == 0 && *end == '\0' && n > 0 && n <= 65535 ? static_cast<int>(n) : 0;
}

// One direction of the size where the tty gives it as 0: the environment's, the description's, or the
// fallback. ncurses reads LINES and COLUMNS before lines# and cols#, the user's word before the entry's
// (whose 24 x 80 is the terminal's usual size, not this one's); unlike ncurses, a size the tty does give
// is not overridden by them, which may be left over from another window.
int size_without_tty(const char* variable, const char* capability_name, int fallback) {
    if (const int n = environment_size(variable); n > 0) return n;
    const int n = number_capability(capability_name);
    return n > 0 && n <= 65535 ? n : fallback;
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

// PC colour numbers (bit 0 blue, bit 1 green, bit 2 red) as setaf numbers them (ANSI order: black, red,
// green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> pc_to_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

// How long the input as a read left it is taken to be what a look would find.
constexpr auto fresh_look = std::chrono::milliseconds(1);

// How often the program, while the terminal is the shell's, looks whether it is in the foreground again:
// a shell's fg hands a running job the terminal without a signal.
constexpr int foreground_look_ms = 100;

int milliseconds_until(Clock::time_point t) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return left < 0 ? 0 : left > 1000000 ? 1000000 : static_cast<int>(left);
}

// The terminal of `fd` opened again, non-blocking, as an open file of the program's own: a wait for a
// terminal that takes no more output is then a poll that a deadline ends, never a write stuck in the
// kernel, and the open file the program was given, which it shares with the shell, keeps its flags. -1
// where it cannot be opened again.
int reopened_for_output(int fd) {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    // The descriptor's own link opens the very terminal it is; a name found for it is checked.
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
    const int out = ::open(by_descriptor.c_str(), flags);
    if (out >= 0) return out;
    char name[256];
    if (::ttyname_r(fd, name, sizeof name) != 0) return -1;
    const int named = ::open(name, flags);
    struct stat given {
    }, opened{};
    if (named >= 0 && ::fstat(fd, &given) == 0 && ::fstat(named, &opened) == 0 && S_ISCHR(opened.st_mode) &&
        opened.st_rdev == given.st_rdev)
        return named;
    if (named >= 0) ::close(named);
    return -1;
}

} // namespace

// TERM as it may be shown in a message: every byte that is no printable ASCII as \xNN, so that a hostile
// value cannot reach the user's terminal as a control sequence. Cold: it serves the refusals only, and is
// laid out with the error paths.
[[gnu::cold]] std::string printable_term(std::string_view term) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : term) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

struct TtyTerminal::State {
    TtyTerminalOptions options;
    std::string term;
    int rows = 0, cols = 0;
    std::string enter_bytes; // what takes the screen: the alternate screen, keypad, margins
    std::string leave_bytes; // what gives it back: pen, cursor, mouse, the clear, the main screen
    bool clears_when_given_back = false;
    int pipe_read = -1;
    int pipe_write = -1;
    // Where output goes: the terminal opened again non-blocking, or, where it cannot be, the output given.
    int output_fd = -1;
    bool output_reopened = false;
    // The hand-overs counted when it opened: until the first one the keys typed ahead of the first screen
    // are the program's, after it only those typed on its screen.
    unsigned opened_at_handover = 0;
    bool modes_saved = false;
    struct termios saved_modes {};
    struct termios program_modes {};
    bool signals_installed = false;

    KeyDecoder decoder;
    std::deque<InputEvent> events;
    Clock::time_point last_byte{};
    // When a read last emptied the terminal's input (it gave less than it could take) or a wait ran out
    // with nothing to read; nothing after a read that found the input full.
    std::optional<Clock::time_point> drained_at;
    bool gone = false; // the terminal went away: a read or a write found it hung up

    int colour_count = 0;
    bool ansi_colours = false; // setaf and setab, which number colours in ANSI order, not setf and setb
    // setaf and setab take 0xRRGGBB (colors of 2^24, or the RGB capability): each PC colour's number for
    // them.
    bool direct_colours = false;
    std::array<int, 16> direct_foreground{}, direct_background{};
    // The screen is drawn by the writer: only the cells that changed, in one write per frame.
    ScreenWriter writer;

    // Cursor as asked for, and as last sent.
    int cursor_row = 0, cursor_col = 0, cursor_shape = cursor_underline;
    int shown_visibility = -1; // as curs_set numbers it: 0 hidden, 1 normal, 2 very visible
    std::string hide_cursor, show_cursor, strong_cursor; // civis, cnorm, cvvis
    bool can_hide_cursor = false; // where it cannot, a hidden cursor stands on a fixed cell
    int shown_shape = -1;
    std::optional<std::string> shape_set; // DECSCUSR with %p1 (Ss), when the terminal has it
    std::string shape_reset;              // DECSCUSR 0: the shape the user's terminal is set to

    bool mouse_supported = false;
    bool mouse_on = false;

    // The steps of opening, in order, each beside its undo; the destructor undoes those that were done,
    // in the opposite order. A step that fails gives the reason.
    void save_modes(const struct termios& found);
    void restore_modes();
    std::optional<std::string> start_terminfo();
    void stop_terminfo();
    void learn_terminal();
    bool make_writer(ScreenCapabilities caps);
    bool install_signals();
    void restore_signals();
    void enter_raw_mode();

    ~State();
    Pen pen_of(ColourPair colour) const;
    // Sends bytes while the terminal is the program's; false when they did not all arrive.
    bool send(std::string_view bytes);
    void resize();
    void size_from_tty();
    void take_size(const struct winsize& ws);
    struct winsize opened_size {}; // the output's size as the open found it
    // The program's screen was drawn since the terminal was last given back (or never given back).
    bool screen_shown() const;
    // Input held, not acted on, while the terminal is the shell's; true when it is the program's again.
    bool wait_while_away(Clock::time_point deadline, int timeout_ms);
};

TtyTerminal::State::~State() {
    if (signals_installed) tty_signals::give_back();
    restore_modes();
    restore_signals();
    stop_terminfo();
    g_open = false;
}

void TtyTerminal::State::save_modes(const struct termios& found) {
    saved_modes = found;
    modes_saved = true;
}

void TtyTerminal::State::restore_modes() {
    if (modes_saved && !signals_installed) ::tcsetattr(options.input_fd, TCSANOW, &saved_modes);
    modes_saved = false;
}

// The self-pipe that wakes read_event(), and the handlers, given what they write when they give the
// terminal back; false when the handlers could not be given all of it.
bool TtyTerminal::State::install_signals() {
    output_fd = reopened_for_output(options.output_fd);
    output_reopened = output_fd >= 0;
    if (!output_reopened) output_fd = options.output_fd;
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        pipe_read = fds[0];
        pipe_write = fds[1];
    }
    // Raw: Ctrl+C, Ctrl+S, Ctrl+Q, Ctrl+Z, Ctrl+V are keys, not signals or flow control.
    program_modes = saved_modes;
    program_modes.c_iflag &=
        ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    program_modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
    // Output as written: the writer sends only what it means (a line feed moves down, nothing is a tab),
    // and the kernel then passes a frame on without looking at each byte of it.
    program_modes.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR);
    program_modes.c_cc[VMIN] = 1;
    program_modes.c_cc[VTIME] = 0;

    tty_signals::Setup setup;
    setup.input_fd = options.input_fd;
    setup.output_fd = output_fd;
    setup.found_modes = saved_modes;
    setup.program_modes = program_modes;
    setup.give_back = leave_bytes;
    setup.shape_reset = shape_reset;
    if (mouse_supported) setup.mouse_off = mouse_off_bytes;
    setup.wake_fd = pipe_write;
    signals_installed = tty_signals::install(setup);
    opened_at_handover = tty_signals::handovers();
    return signals_installed;
}

void TtyTerminal::State::restore_signals() {
    if (signals_installed) tty_signals::disarm();
    signals_installed = false;
    if (pipe_read >= 0) ::close(pipe_read);
    if (pipe_write >= 0) ::close(pipe_write);
    pipe_read = pipe_write = -1;
    if (output_reopened) ::close(output_fd);
    output_reopened = false;
    output_fd = -1;
}

// The terminal's compiled description is read once, from the terminfo database, and asked about from
// then on. A name that could leave the database's directories, a missing or a corrupt description are all
// an unknown terminal type.
std::optional<std::string> TtyTerminal::State::start_terminfo() {
    g_description = terminfo::Description::load(term, terminfo::SearchPlaces::from_environment());
    if (!g_description) return "unknown terminal type '" + printable_term(term) + "'";
    if (!capability("cup")) return "terminal type '" + printable_term(term) + "' cannot place the cursor";
    return std::nullopt;
}

void TtyTerminal::State::stop_terminfo() { g_description.reset(); }

// The program's modes, once the handlers can give them back.
void TtyTerminal::State::enter_raw_mode() {
    while (::tcsetattr(options.input_fd, TCSANOW, &program_modes) != 0 && errno == EINTR) {
    }
    tty_signals::set_state(TtyState::entering);
}

// The writer, given the terminal's sequences, each code's glyph and each colour's pen; true when a glyph
// comes from the line-drawing set. Its tables are built on the heap, where their room serves later
// allocations: on the stack they would leave that many pages resident below every later call.
bool TtyTerminal::State::make_writer(ScreenCapabilities caps) {
    // Each code as the locale shows it; where the locale cannot but the terminal's line-drawing set has
    // the glyph (a line, a block where the locale has no such character), through that set.
    // A full block nothing else can show is a blank in reverse video.
    const auto local = std::make_unique<const LocaleGlyphs>();
    LineDrawingSet line_set;
    line_set.pairs = capability("acsc").value_or("");
    line_set.on = unpadded(capability("smacs").value_or(""));
    line_set.off = unpadded(capability("rmacs").value_or(""));
    const bool can_reverse = !caps.reverse.empty();
    bool line_set_used = false;
    const auto glyphs = std::make_unique<ScreenWriter::Glyphs>();
    ScreenWriter::Reversed reversed{};
    // The locale's characters take one column each (those that would not are shown as '?'); a character
    // of the line-drawing set does where it is a printable one, as the set maps it; a reversed blank does.
    ScreenWriter::OneColumn one_column;
    for (int code = 0; code < 256; ++code) {
        const auto index = static_cast<std::size_t>(code);
        auto glyph = terminal_glyph(*local, line_set, can_reverse, static_cast<std::uint8_t>(code));
        if (glyph.from_set) {
            const std::string_view shown =
                std::string_view(glyph.bytes)
                    .substr(line_set.on.size(),
                            glyph.bytes.size() - line_set.on.size() - line_set.off.size());
            one_column[index] = shown.size() == 1 && shown[0] >= 0x20 && shown[0] < 0x7F;
        } else {
            one_column[index] = true;
        }
        (*glyphs)[index] = std::move(glyph.bytes);
        reversed[index] = glyph.reversed;
        line_set_used = line_set_used || glyph.from_set;
    }
    const auto pens = std::make_unique<ScreenWriter::Pens>();
    for (int i = 0; i < 256; ++i)
        (*pens)[static_cast<std::size_t>(i)] =
            pen_of({static_cast<std::uint8_t>(i >> 4), static_cast<std::uint8_t>(i & 15)});
    writer = std::move(
        *std::make_unique<ScreenWriter>(std::move(caps), std::move(*glyphs), *pens, one_column, reversed));
    return line_set_used;
}

// What the terminal can do: colours, the glyphs its locale can show, its Backspace, cursor shapes, mouse.
// Nothing here changes the terminal, so nothing needs undoing.
void TtyTerminal::State::learn_terminal() {
    // Colours where terminfo gives a number of colours and of pairs, and a way to set both colours.
    const bool settable =
        (capability("setf") && capability("setb")) || (capability("setaf") && capability("setab"));
    if (number_capability("colors") >= 8 && number_capability("pairs") > 0 && settable)
        colour_count = number_capability("colors");
    ScreenCapabilities caps;
    const auto cap = [](const char* name) { return capability(name).value_or(""); };
    caps.address = cap("cup");
    caps.address_column = cap("hpa");
    caps.backspace = cap("cub1");
    caps.carriage_return = cap("cr");
    caps.down = cap("cud1");
    caps.exit_attributes = cap("sgr0");
    ansi_colours = capability("setaf").has_value();
    if (colour_count >= 8) {
        caps.foreground = cap(ansi_colours ? "setaf" : "setf");
        caps.background = cap(ansi_colours ? "setab" : "setb");
    }
    // The RGB capability may be a flag, a number (the bits of each component) or a string (of all three).
    const bool rgb = flag_capability("RGB") || number_capability("RGB") > 0 || capability("RGB").has_value();
    direct_colours = colour_count >= 8 && ansi_colours && (colour_count >= (1 << 24) || rgb);
    if (direct_colours)
        for (int c = 0; c < 16; ++c) {
            direct_foreground[static_cast<std::size_t>(c)] = direct_colour_value(caps.foreground, c);
            direct_background[static_cast<std::size_t>(c)] = direct_colour_value(caps.background, c);
        }
    hide_cursor = unpadded(cap("civis"));
    show_cursor = unpadded(cap("cnorm"));
    strong_cursor = unpadded(cap("cvvis"));
    caps.bold = cap("bold");
    caps.reverse = capability("rev").value_or(cap("smso"));
    caps.clear = cap("clear");
    caps.margins_off = cap("rmam");
    caps.margins_on = cap("smam");
    caps.wraps = flag_capability("am");
    caps.wrap_delayed = flag_capability("xenl");
    if (const auto one = capability("ich1")) {
        caps.insert_one = *one;
    } else if (const auto some = capability("ich")) {
        caps.insert_one = terminfo::expand(*some, {1});
    }
    caps.insert_mode_on = cap("smir");
    caps.insert_mode_off = cap("rmir");
    caps.scroll_region = cap("csr");
    caps.scroll_up = cap("ind");
    caps.scroll_up_by = cap("indn");
    caps.scroll_down = cap("ri");
    caps.scroll_down_by = cap("rin");
    caps.delete_row = cap("dl1");
    caps.delete_rows = cap("dl");
    caps.insert_row = cap("il1");
    caps.insert_rows = cap("il");
    can_hide_cursor = !hide_cursor.empty();

    const bool line_set_used = make_writer(std::move(caps));
    take_size(opened_size);
    writer.resize(rows, cols);

    KeyDecoderOptions decoder_options;
    decoder_options.backspace_sends_bs = capability("kbs") == std::string("\b");
    decoder_options.entry_keys = entry_keys(
        [](std::string_view name) { return g_description ? g_description->string(name) : nullptr; });
    decoder = KeyDecoder(decoder_options);

    // The cursor's shape only where the entry says how to set it: not every xterm-like terminal can.
    shape_set = capability("Ss");
    // DECSCUSR 0 is the shape the user set the terminal to; terminfo's Se names one shape (a steady block
    // on xterm) whatever the user had.
    if (shape_set) {
        shape_reset = unpadded(terminfo::expand(*shape_set, {0}));
    }
    mouse_supported = capability("kmous").has_value() || xterm_like(term);

    // The alternate screen, no insert mode, lines that wrap, the cursor keys in their normal form, and
    // the line-drawing set made ready where it is used.
    enter_bytes.clear();
    for (const char* name : {"smcup", "rmir", "smam", "rmkx"})
        if (const auto s = capability(name)) enter_bytes += unpadded(*s);
    if (line_set_used)
        if (const auto s = capability("enacs")) enter_bytes += unpadded(*s);
    // Given back: no scrolling region (a frame cut short by a stop may have left one set), the terminal's
    // own pen, a visible cursor, nothing left painted (where the main screen does not come back, the clear
    // is what the user sees), the main screen; the mouse reports are switched off before it only where they
    // were switched on (tty_signals).
    leave_bytes = writer.region_reset();
    for (const char* name : {"sgr0", "cnorm", "clear"})
        if (const auto s = capability(name)) leave_bytes += unpadded(*s);
    clears_when_given_back = capability("clear").has_value();
    leave_bytes += unpadded(capability("rmcup").value_or(""));
    leave_bytes += unpadded(capability("rmkx").value_or(""));
}

bool TtyTerminal::State::send(std::string_view bytes) {
    const auto now = tty_signals::state();
    if (gone || (now != TtyState::entering && now != TtyState::program)) return false;
    switch (tty_signals::write_all(output_fd, bytes.data(), bytes.size())) {
    case tty_signals::WriteResult::sent:
        return true;
    case tty_signals::WriteResult::failed:
        gone = true; // ends the run as a hangup does
        break;
    case tty_signals::WriteResult::handed_over:
    case tty_signals::WriteResult::abandoned: // ending, on a terminal that takes no more
        break;
    }
    // What did not arrive is not shown: the next frame draws all of it.
    writer.redraw();
    shown_visibility = -1;
    shown_shape = -1;
    return false;
}

Pen TtyTerminal::State::pen_of(ColourPair colour) const {
    const int fg = colour.foreground & 15;
    const int bg = colour.background & 15;
    Pen pen;
    // White on black is the PC's own pair: the terminal's own colours, as the user set them.
    if (fg == 7 && bg == 0) return pen;
    if (direct_colours) {
        pen.foreground = direct_foreground[static_cast<std::size_t>(fg)];
        pen.background = direct_background[static_cast<std::size_t>(bg)];
        return pen;
    }
    if (colour_count >= 8) {
        // setaf numbers colours in ANSI order; the older setf as the PC does.
        const auto number = [&](int c) {
            return ansi_colours ? pc_to_ansi[static_cast<std::size_t>(c & 7)] : c & 7;
        };
        pen.foreground = number(fg);
        pen.background = number(bg);
        if (fg & 8) {
            if (colour_count >= 16)
                pen.foreground += 8;
            else
                pen.bold = true; // 8-colour terminals show bold as the bright colour
        }
        if ((bg & 8) && colour_count >= 16) pen.background += 8;
        return pen;
    }
    // No colours: reverse video where the background is the lighter one, bold for a bright foreground.
    const auto light = [](int c) { return (c & 1) + (c & 2) * 3 + (c & 4) + (c & 8); };
    pen.reverse = light(bg) > light(fg);
    pen.bold = (fg & 8) != 0;
    return pen;
}

// A tty that cannot tell its size any more keeps the size it had.
void TtyTerminal::State::size_from_tty() {
    struct winsize ws {};
    if (::ioctl(options.output_fd, TIOCGWINSZ, &ws) == 0) take_size(ws);
}

// The size the tty gives; a direction it gives as 0 (a serial line, `stty rows 0 cols 0`, some emulators
// at start) as curses takes it: LINES or COLUMNS, then the description's lines# or cols#, then 24 x 80.
void TtyTerminal::State::take_size(const struct winsize& ws) {
    rows = ws.ws_row > 0 ? ws.ws_row : size_without_tty("LINES", "lines", 24);
    cols = ws.ws_col > 0 ? ws.ws_col : size_without_tty("COLUMNS", "cols", 80);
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
    // Reading the input's modes is what tells it is a terminal, and the output's size what tells that the
    // output is one (only a terminal has a size); the modes are kept to be put back, the size is the
    // screen's.
    struct termios found_modes {};
    struct winsize found_size {};
    if (::tcgetattr(options.input_fd, &found_modes) != 0 ||
        ::ioctl(options.output_fd, TIOCGWINSZ, &found_size) != 0) {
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
    s->save_modes(found_modes);
    s->opened_size = found_size;
    std::optional<std::string> failed = s->start_terminfo();
    if (failed) {
        result.error = std::move(*failed);
        return result;
    }
    s->learn_terminal();
    if (!s->install_signals()) {
        result.error = "no room for the " + std::to_string(s->leave_bytes.size() + s->shape_reset.size()) +
                       " bytes that give terminal type '" + printable_term(s->term) + "' back";
        return result;
    }
    s->enter_raw_mode();
    // Nothing is drawn yet: the first flush takes the screen, clears it and draws it, in one write.

    result.terminal.reset(new TtyTerminal(std::move(s)));
    return result;
}

int TtyTerminal::rows() const { return m_state->rows; }

bool TtyTerminal::clears_when_closed() const { return m_state->clears_when_given_back; }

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
    // Nothing is written while the terminal is given back (stopped, or in the background): the frame
    // that takes it again draws everything.
    const TtyState now = tty_signals::state();
    if (now != TtyState::entering && now != TtyState::program) return;
    const unsigned handovers = tty_signals::handovers();
    std::string out;
    if (now == TtyState::entering) {
        tty_signals::set_screen_taken();
        out = s.enter_bytes;
        if (s.mouse_on) out += mouse_on_bytes;
        s.writer.redraw();
        s.shown_visibility = -1;
        s.shown_shape = -1;
    }
    const bool inside =
        s.cursor_row >= 0 && s.cursor_row < s.rows && s.cursor_col >= 0 && s.cursor_col < s.cols;
    const int shape = inside ? s.cursor_shape : cursor_none;
    // Lower and upper half blocks have no terminal form; a block is the nearest.
    const bool block = shape == cursor_block || shape == cursor_lower_half || shape == cursor_upper_half;
    int visibility = shape == cursor_none ? 0 : 1;
    if (visibility != 0 && block && !s.shape_set) visibility = 2; // "very visible": a block on the console
    std::optional<std::pair<int, int>> place;
    if (visibility != 0)
        place = std::pair{s.cursor_row, s.cursor_col};
    else if (!s.can_hide_cursor)
        place = std::pair{s.rows - 1, s.cols - 1}; // parked where it hides no data: the bar's last cell
    s.writer.update(out, place);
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
            out += terminfo::expand(*s.shape_set, {decscusr});
            s.shown_shape = decscusr;
            tty_signals::set_shape_changed();
        }
    }
    // Taken once the frame that takes it arrived whole, and nothing changed hands meanwhile.
    if (s.send(out) && now == TtyState::entering) tty_signals::set_screen_drawn(handovers);
}

void TtyTerminal::end_by_held_signal() { tty_signals::end_by_held_signal(); }

bool TtyTerminal::State::screen_shown() const {
    const TtyState now = tty_signals::state();
    return now == TtyState::program ||
           (now == TtyState::entering && tty_signals::handovers() == opened_at_handover);
}

bool TtyTerminal::State::wait_while_away(Clock::time_point deadline, int timeout_ms) {
    for (;;) {
        tty_signals::take_back_if_foreground();
        const TtyState now = tty_signals::state();
        if (now == TtyState::entering || now == TtyState::program) {
            // Whatever a key sequence held from before is not finished by what is typed now.
            (void)decoder.flush();
            return true;
        }
        if (tty_signals::terminate_asked() || gone) return true;
        int wait = foreground_look_ms;
        if (timeout_ms >= 0) {
            wait = std::min(wait, milliseconds_until(deadline));
            if (wait == 0) return false;
        }
        // Nothing is read: in the background a read would stop the program, and what is typed belongs to
        // the shell. A hangup still ends the run.
        std::array<pollfd, 2> fds = {{{options.input_fd, 0, 0}, {pipe_read, POLLIN, 0}}};
        const int ready = ::poll(fds.data(), pipe_read >= 0 ? 2 : 1, wait);
        if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) gone = true;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (::read(pipe_read, drain, sizeof drain) > 0) {
            }
        }
    }
}

std::optional<InputEvent> TtyTerminal::read_event(int timeout_ms) {
    State& s = *m_state;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        if (tty_signals::terminate_asked() || s.gone) {
            if (!s.events.empty() && s.screen_shown()) {
                const InputEvent e = s.events.front();
                s.events.pop_front();
                return e;
            }
            InputEvent e;
            e.kind = InputEvent::Kind::terminate;
            return e;
        }
        // No key is acted on while the terminal is the shell's: not until it is the program's again.
        const TtyState now = tty_signals::state();
        if (now != TtyState::entering && now != TtyState::program) {
            if (!s.wait_while_away(deadline, timeout_ms)) return std::nullopt;
            continue;
        }
        // Back from a stop, the terminal may have another size; the next flush takes the screen again.
        const bool continued = tty_signals::take_continued();
        if (tty_signals::take_resized() || continued) {
            s.resize();
            InputEvent e;
            e.kind = InputEvent::Kind::resize;
            return e;
        }
        if (!s.events.empty()) {
            // Nor before the screen is drawn again after a hand-over: the caller redraws on a resize.
            if (!s.screen_shown()) {
                s.resize();
                InputEvent e;
                e.kind = InputEvent::Kind::resize;
                return e;
            }
            const InputEvent e = s.events.front();
            s.events.pop_front();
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

        // A look without waiting just after a read that emptied the input answers from that read: what was
        // typed since is taken in at the next wait, or at the first look once fresh_look has passed.
        if (timeout_ms == 0 && held == KeyDecoder::Pending::nothing && s.drained_at &&
            Clock::now() - *s.drained_at < fresh_look)
            return std::nullopt;
        s.drained_at.reset();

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
            // What a stop or a continue interrupts was perhaps typed in the shell's modes: dropped.
            const unsigned before = tty_signals::handovers();
            const TtyState reading = tty_signals::state();
            if (reading != TtyState::entering && reading != TtyState::program) continue;
            char bytes[4096];
            const auto n = ::read(s.options.input_fd, bytes, sizeof bytes);
            if (tty_signals::handovers() != before) continue;
            if (n > 0) {
                s.last_byte = Clock::now();
                if (static_cast<std::size_t>(n) < sizeof bytes) s.drained_at = s.last_byte;
                for (const auto& e : s.decoder.feed(std::string_view(bytes, static_cast<std::size_t>(n))))
                    s.events.push_back(e);
                continue;
            }
            // End of file or EIO: the terminal is gone (its window closed, the line hung up) — unless the
            // program is in the background, where a read fails in a group no shell watches: the terminal
            // is someone else's until the program is in the foreground again.
            const int failure = n < 0 ? errno : 0;
            if (n == 0 || (failure != EINTR && failure != EAGAIN)) {
                const pid_t foreground = ::tcgetpgrp(s.options.input_fd);
                if (failure == EIO && foreground > 0 && foreground != ::getpgrp())
                    tty_signals::lost_to_background();
                else
                    s.gone = true;
            }
            continue;
        }
        if (tty_signals::terminate_asked()) continue;
        // A wait that ran out found the input empty, as a read that emptied it does.
        if (ready == 0) s.drained_at = Clock::now();
        if (ready == 0 && flush_at && Clock::now() >= *flush_at) continue;
        if (timeout_ms >= 0 && Clock::now() >= deadline) return std::nullopt;
    }
}

bool TtyTerminal::set_mouse_reporting(bool on) {
    State& s = *m_state;
    if (!s.mouse_supported) return false;
    if (on != s.mouse_on) {
        // Noted as on before the reports are switched on, so that a signal meanwhile switches them off in
        // giving the terminal back; noted as off once they are.
        if (on) {
            tty_signals::set_screen_taken();
            tty_signals::set_mouse_on(true);
        }
        s.send(on ? mouse_on_bytes : mouse_off_bytes);
        if (!on) tty_signals::set_mouse_on(false);
        s.mouse_on = on;
    }
    return true;
}

} // namespace zarviko
