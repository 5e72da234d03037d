/*
 * Starts a program on a new pseudo-terminal, plays its output into a libvterm emulator and answers
 * questions about the resulting screen. The program's output comes in through pump, which logs the
 * raw bytes and hands them to the emulator; libvterm then reports title, cursor, mouse and bell
 * changes through callbacks into the session's fields. Keys, mouse reports and query answers go
 * the other way, from libvterm through on_output to send. The screen getters read nothing
 * themselves, so a test first calls one of the waits that pump.
 */
#include "pty_session.hpp"

#include "runtime/terminal/cp850.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zarviko::test {
namespace {

using Clock = std::chrono::steady_clock;

// The '=' must follow the name directly, so "TERM" matches "TERM=xterm" but not "TERMINFO=/x". The
// strict size comparison keeps the index in range.
bool named(const std::string& entry, std::string_view name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

// The child's environment: ours, without what would change how it sees the terminal, plus the options.
std::vector<std::string> child_environment(const PtyOptions& options) {
    std::vector<std::string> removed = {"TERM",    "LANG",     "LANGUAGE", "LINES",
                                        "COLUMNS", "TERMINFO", "TERMCAP"};
    for (const auto& e : options.env)
        if (e.find('=') == std::string::npos) removed.push_back(e);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // LC_* variables take precedence over LANG, so an inherited one would defeat the LANG set
        // below.
        const bool drop =
            entry.rfind("LC_", 0) == 0 ||
            std::any_of(removed.begin(), removed.end(), [&](const auto& n) { return named(entry, n); });
        if (!drop) env.push_back(entry);
    }
    env.push_back("TERM=" + options.term);
    env.push_back("LANG=" + options.lang);
    // An explicit entry replaces any with the same name, including the two just added:
    // "TERM=vt100" erases "TERM=xterm-256color" before it is appended. If options name a variable
    // twice, the last one wins.
    for (const auto& e : options.env) {
        const auto eq = e.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = e.substr(0, eq);
        std::erase_if(env, [&](const std::string& entry) { return named(entry, name); });
        env.push_back(e);
    }
    return env;
}

// The colour is taken by value because the conversion overwrites it. Its default and indexed marks
// must be read first, as they do not survive the conversion to RGB.
CellColour colour_of(const VTermScreen* screen, VTermColor c, bool foreground) {
    CellColour out;
    out.is_default = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
    if (VTERM_COLOR_IS_INDEXED(&c)) out.index = c.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &c);
    out.red = c.rgb.red;
    out.green = c.rgb.green;
    out.blue = c.rgb.blue;
    return out;
}

} // namespace

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args, PtyOptions options) {
    // Everything the child needs is built before fork: after it, the child only calls execve.
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text = child_environment(options);
    // These pointers lead into the strings of argv_text and env_text, so both vectors must be
    // complete by now and stay untouched until execve. Each array ends with the null pointer
    // execve requires.
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    struct winsize ws {};
    // This is only the size the kernel reports to the program. With tty_size {0, 0} the program is
    // told 0 x 0 while the emulator below still has options.rows by options.cols.
    const auto [tty_rows, tty_cols] = options.tty_size.value_or(std::pair{options.rows, options.cols});
    ws.ws_row = static_cast<unsigned short>(tty_rows);
    ws.ws_col = static_cast<unsigned short>(tty_cols);
    m_pid = ::forkpty(&m_master, nullptr, nullptr, &ws);
    if (m_pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    // The child never leaves this block. A program that cannot be executed therefore causes no
    // exception here: it shows up as a child that exited with code 127.
    if (m_pid == 0) {
        // The flag belongs to the open file, which stdin, stdout and stderr share after forkpty,
        // so setting it on one affects all three, and it lasts across execve.
        if (options.nonblocking) ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    m_latin1 = options.latin1;
    m_vt = vterm_new(options.rows, options.cols);
    vterm_set_utf8(m_vt, 1);
    // libvterm keeps this pointer, and below also the address of m_callbacks, so the session must
    // not move in memory while the emulator exists.
    vterm_output_set_callback(m_vt, &PtySession::on_output, this);
    m_screen = vterm_obtain_screen(m_vt);
    m_state = vterm_obtain_state(m_vt);
    vterm_screen_enable_altscreen(m_screen, 1);
    m_callbacks.settermprop = &PtySession::on_settermprop;
    m_callbacks.bell = &PtySession::on_bell;
    vterm_screen_set_callbacks(m_screen, &m_callbacks, this);
    // The reset comes after the callbacks are set, so the initial cursor properties reach
    // on_settermprop too.
    vterm_screen_reset(m_screen, 1);
}

PtySession::~PtySession() {
    if (running()) {
        ::kill(m_pid, SIGKILL);
        // Blocking is fine after SIGKILL, which the program can neither catch nor ignore; the wait
        // keeps it from staying behind as a zombie.
        reap(true);
    }
    if (m_vt != nullptr) vterm_free(m_vt);
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
}

int PtySession::on_settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<PtySession*>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        self->m_cursor_visible = val->boolean;
        break;
    case VTERM_PROP_CURSORBLINK:
        self->m_cursor_blink = val->boolean;
        break;
    case VTERM_PROP_CURSORSHAPE:
        self->m_cursor_shape = val->number;
        break;
    case VTERM_PROP_ALTSCREEN:
        self->m_altscreen = val->boolean;
        break;
    case VTERM_PROP_TITLE:
#if ZARVIKO_VTERM_STRING_FRAGMENTS
        // The title arrives in pieces, the first one marked: a new title starts from nothing.
        if (val->string.initial) self->m_title.clear();
        // A fragment has a length and no terminating null. "my " followed by "title" yields "my
        // title".
        if (val->string.str != nullptr) self->m_title.append(val->string.str, val->string.len);
#else
        self->m_title = val->string != nullptr ? val->string : "";
#endif
        break;
    case VTERM_PROP_MOUSE:
        self->m_mouse = val->number;
        break;
    default:
        break;
    }
    // Nonzero tells libvterm the change is accepted. With 0 it would not adopt the property, so
    // the cases ignored above return 1 as well.
    return 1;
}

int PtySession::on_bell(void* user) {
    ++static_cast<PtySession*>(user)->m_bells;
    return 1;
}

// What the emulated terminal sends: keys, mouse reports and answers to the program's queries.
void PtySession::on_output(const char* s, std::size_t len, void* user) {
    static_cast<PtySession*>(user)->send(std::string_view(s, len));
}

// Records the wait status once, which is what turns running() false. Later calls return at once,
// since the kernel may give a reaped pid to another process. Without block, a program still
// running leaves m_status empty.
void PtySession::reap(bool block) {
    if (m_status || m_pid <= 0) return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == m_pid) m_status = status;
}

// Waits up to timeout_ms for output to begin, then takes everything available; 0 takes only what
// is already there. Each call also checks whether the program has ended.
void PtySession::pump(int timeout_ms) {
    if (m_master_closed) {
        // Nothing more can come; only the child's end is left to wait for.
        if (running()) {
            ::poll(nullptr, 0, std::min(timeout_ms, 10));
            reap(false);
        }
        return;
    }
    pollfd fd{m_master, POLLIN, 0};
    const int ready = ::poll(&fd, 1, timeout_ms);
    if (ready > 0) {
        char buf[8192];
        // Reading until EAGAIN depends on the master being non-blocking, as the constructor made
        // it; otherwise the read after the last byte would hang.
        for (;;) {
            const auto n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                m_raw.append(buf, static_cast<std::size_t>(n));
                if (m_latin1) {
                    // Each byte is the character of that number; libvterm is given it as UTF-8.
                    std::string text;
                    // Byte 0xE9 becomes U+00E9, sent as C3 A9. The cast matters where char is
                    // signed, as the byte would otherwise be negative. m_raw keeps the original
                    // byte.
                    for (const char c : std::string_view(buf, static_cast<std::size_t>(n)))
                        append_utf8(text, static_cast<unsigned char>(c));
                    vterm_input_write(m_vt, text.data(), text.size());
                } else {
                    vterm_input_write(m_vt, buf, static_cast<std::size_t>(n));
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno != EAGAIN) m_master_closed = true; // EIO: every slave side is closed
            break;
        }
    }
    reap(false);
}

// Pumps before the first test, so output already waiting counts and the condition is tested at
// least once even with a deadline of zero.
bool PtySession::wait_for(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    for (;;) {
        pump(0);
        if (condition()) return true;
        // Both are needed: an ended program may have left output unread, and a program may close
        // its terminal and run on. Once both hold, nothing more can arrive.
        if (m_master_closed && !running()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        // Waits in slices of at most 100 ms, because a program's exit does not wake the poll while
        // another process keeps the terminal open; the next pump then notices it.
        pump(static_cast<int>(std::min<long long>(left, 100)));
    }
}

// The whole row must be equal. row_text drops blanks at the end, so a text that ends in a space
// never matches.
bool PtySession::wait_for_row(int row, std::string_view text, std::chrono::milliseconds deadline) {
    return wait_for([&] { return row_text(row) == text; }, deadline);
}

bool PtySession::wait_for_text(std::string_view text, std::chrono::milliseconds deadline) {
    // Rows are joined by '\n', so text that wraps onto the next row is found only if the '\n' is
    // part of the search.
    return wait_for([&] { return screen_text().find(text) != std::string::npos; }, deadline);
}

std::optional<int> PtySession::wait_exit(std::chrono::milliseconds deadline) {
    // The program's last output is read too: until its side of the terminal closes.
    wait_for([&] { return !running() && m_master_closed; }, deadline);
    // The result of the wait is ignored on purpose: if the program has ended but another process
    // still holds the terminal, its status is returned after the deadline.
    return m_status;
}

int PtySession::rows() const {
    int r = 0, c = 0;
    vterm_get_size(m_vt, &r, &c);
    return r;
}

int PtySession::cols() const {
    int r = 0, c = 0;
    vterm_get_size(m_vt, &r, &c);
    return c;
}

char32_t PtySession::cell_char(int row, int col) const {
    VTermScreenCell cell{};
    if (!vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell)) return U' ';
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::string PtySession::row_text(int row) const {
    std::string out;
    const int width = cols();
    for (int col = 0; col < width; ++col) {
        VTermScreenCell cell{};
        if (!vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell)) break;
        if (cell.chars[0] == 0) {
            out.push_back(' ');
        } else {
            // A cell holds a base character and its combining marks, ended by 0 unless the array
            // is full.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
                append_utf8(out, static_cast<char32_t>(cell.chars[i]));
        }
        // A double-width character also occupies the next cell, which is skipped: one at column 4
        // makes the loop go on at column 6.
        if (cell.width > 1) col += cell.width - 1;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string PtySession::screen_text() const {
    std::string out;
    for (int row = 0; row < rows(); ++row) out += row_text(row) + "\n";
    return out;
}

CellColour PtySession::foreground(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell);
    return colour_of(m_screen, cell.fg, true);
}

CellColour PtySession::background(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell);
    return colour_of(m_screen, cell.bg, false);
}

bool PtySession::bold(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell);
    return cell.attrs.bold;
}

bool PtySession::reverse(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell);
    return cell.attrs.reverse;
}

CursorState PtySession::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(m_state, &pos);
    // The position is asked of libvterm, while the other values are those last reported to
    // on_settermprop.
    return CursorState{pos.row, pos.col, m_cursor_visible, m_cursor_shape, m_cursor_blink};
}

bool PtySession::pen_is_plain() const {
    VTermValue v{};
    for (const VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_UNDERLINE, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK,
                                 VTERM_ATTR_REVERSE, VTERM_ATTR_STRIKE}) {
        vterm_state_get_penattr(m_state, attr, &v);
        // Underline is a number, as it has several styles; the other attributes here are booleans.
        if (attr == VTERM_ATTR_UNDERLINE ? v.number != 0 : v.boolean != 0) return false;
    }
    vterm_state_get_penattr(m_state, VTERM_ATTR_FOREGROUND, &v);
    // The colour must be the default itself: one set explicitly is not plain, even if it looks the
    // same.
    if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return false;
    vterm_state_get_penattr(m_state, VTERM_ATTR_BACKGROUND, &v);
    return VTERM_COLOR_IS_DEFAULT_BG(&v.color);
}

struct termios PtySession::tty_modes() const {
    struct termios t {};
    ::tcgetattr(m_master, &t);
    return t;
}

void PtySession::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::write(m_master, bytes.data(), bytes.size());
        if (n > 0) {
            // A write may take only part: if 3 of 10 bytes go out, the next round sends the other
            // 7.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The program is not reading; take in its output meanwhile so that neither side blocks.
            pollfd fd{m_master, POLLOUT, 0};
            ::poll(&fd, 1, 10);
            pump(0);
        } else {
            return; // the program is gone
        }
    }
}

// libvterm encodes the key for its current modes and passes the bytes to on_output, which sends
// them to the program.
void PtySession::send_key(VTermKey key, VTermModifier mod) { vterm_keyboard_key(m_vt, key, mod); }

void PtySession::send_char(char32_t ch, VTermModifier mod) {
    vterm_keyboard_unichar(m_vt, static_cast<std::uint32_t>(ch), mod);
}

void PtySession::set_application_cursor_keys(bool on) {
    const std::string_view mode = on ? "\x1b[?1h" : "\x1b[?1l";
    // Given to the emulator as if the program had written it. The program receives nothing, and
    // raw_output() does not show it.
    vterm_input_write(m_vt, mode.data(), mode.size());
}

void PtySession::mouse_move(int row, int col) { vterm_mouse_move(m_vt, row, col, VTERM_MOD_NONE); }

void PtySession::mouse_button(int button, bool pressed) {
    // The report carries the position of the last mouse_move, so move first. libvterm sends one
    // only if the program has switched mouse reporting on.
    vterm_mouse_button(m_vt, button, pressed, VTERM_MOD_NONE);
}

void PtySession::resize(int rows, int cols) {
    // The emulator changes size before the kernel notifies the program, so what the program
    // redraws in response meets a screen of the new size.
    vterm_set_size(m_vt, rows, cols);
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(m_master, TIOCSWINSZ, &ws); // the kernel sends the program SIGWINCH
}

void PtySession::signal(int sig) {
    // Until the program is reaped its pid cannot be reused, so the signal cannot hit an unrelated
    // process.
    if (running()) ::kill(m_pid, sig);
}

void PtySession::signal_foreground(int sig) {
    const pid_t group = ::tcgetpgrp(m_master);
    // A negative pid addresses the whole group. The check matters: a failed lookup gives -1, and
    // negating that would signal process 1.
    if (group > 0) ::kill(-group, sig);
}

int PtySession::foreground_group() const { return ::tcgetpgrp(m_master); }

void PtySession::hold_output(bool held) {
    // O_NOCTTY keeps this terminal from becoming the test process's own, and O_CLOEXEC keeps the
    // descriptor out of programs executed later. While it is open the master sees no close, so
    // wait_exit would run to its deadline; wait_exit_unread does not depend on that.
    if (m_slave < 0) m_slave = ::open(terminal_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0 || ::tcflow(m_slave, held ? TCOOFF : TCOON) != 0)
        throw std::runtime_error(std::string("tcflow: ") + std::strerror(errno));
    // Not kept open once it is let go: the program's end closes the terminal's last open file.
    if (!held) {
        ::close(m_slave);
        m_slave = -1;
    }
}

std::optional<int> PtySession::wait_exit_unread(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    reap(false);
    // Only the process is checked, every 10 ms, and pump is not called, so whatever the program
    // wrote stays in the terminal. The reap before the loop lets a zero deadline still find a
    // program that has ended.
    while (running() && Clock::now() < until) {
        ::poll(nullptr, 0, 10);
        reap(false);
    }
    return m_status;
}

std::string PtySession::terminal_path() const {
    const char* name = ::ptsname(m_master);
    // ptsname returns a static buffer that a later call overwrites, hence the copy. A failure
    // gives an empty path.
    return name == nullptr ? std::string() : std::string(name);
}

} // namespace zarviko::test
