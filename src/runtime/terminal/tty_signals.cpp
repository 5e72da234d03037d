#include "runtime/terminal/tty_signals.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace zarviko::tty_signals {
namespace {

volatile std::sig_atomic_t g_state = static_cast<int>(TtyState::given_back);
volatile std::sig_atomic_t g_handovers = 0;
volatile std::sig_atomic_t g_terminate = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_continued = 0;
volatile std::sig_atomic_t g_shape_changed = 0;
volatile std::sig_atomic_t g_mouse_on = 0;
volatile std::sig_atomic_t g_screen_taken = 0; // the program's screen is on the terminal

int g_input_fd = -1;
int g_output_fd = -1;
int g_wake_fd = -1;
struct termios g_found_modes {};
struct termios g_program_modes {};
char g_give_back[512];
std::size_t g_give_back_size = 0;
char g_shape_reset[32];
std::size_t g_shape_reset_size = 0;
char g_mouse_off[32];
std::size_t g_mouse_off_size = 0;

// The signals that ask for the end: reported to the program, which ends as Esc does.
constexpr std::array end_signals = {SIGTERM, SIGHUP, SIGINT};
// The stops of job control that a program can catch (SIGSTOP cannot be: SIGCONT finds it out).
constexpr std::array stop_signals = {SIGTSTP, SIGTTIN, SIGTTOU};
// Faults: their handler runs on its own stack, since a stack overflow is one of them.
constexpr std::array fault_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
// The other signals whose default ends the program (SIGQUIT with a core dump). SIGXFSZ is not among
// them: a write past the file-size limit is the file layer's failure to report, so it is ignored there.
constexpr std::array other_ending_signals = {SIGQUIT,   SIGPIPE, SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU,
                                             SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR};

struct sigaction g_found[NSIG];
bool g_installed[NSIG];
volatile std::sig_atomic_t g_armed = 0; // the handlers act for the program, not pass the signal on

alignas(16) char g_alternate_stack[64 * 1024];
bool g_stack_set = false;

// Puts back the handler this one replaced and lets the signal take the course that one gives it: what
// every handler does once the program has let the terminal go.
void pass_on(int sig) {
    if (sig <= 0 || sig >= NSIG || !g_installed[sig]) return;
    ::sigaction(sig, &g_found[sig], nullptr);
    g_installed[sig] = false;
    ::raise(sig); // delivered once this handler returns
}

// What every handler of the program's own starts with: errno as the interrupted code had it is put back
// when the handler returns, and once the terminal is let go the signal is passed on.
struct ErrnoKept {
    int saved = errno;
    ~ErrnoKept() { errno = saved; }
};

bool passed_on_when_disarmed(int sig) {
    if (g_armed) return false;
    pass_on(sig);
    return true;
}

void wake() {
    if (g_wake_fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(g_wake_fd, &byte, 1);
    }
}

// The tty's modes as given, again after a signal.
void set_modes(const struct termios& modes) {
    while (::tcsetattr(g_input_fd, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
}

// Writes what leaves the program's screen and puts the modes back; a handler may call it.
void give_back_as(TtyState next) {
    const auto was = static_cast<TtyState>(g_state);
    if (was == TtyState::given_back) return;
    g_state = static_cast<int>(next);
    g_handovers = g_handovers + 1;
    if (was != TtyState::entering && was != TtyState::program) return;
    if (g_screen_taken) {
        // One write: the mouse reports switched off where they are on, the cursor's shape put back, then
        // what leaves the program's screen.
        char out[sizeof g_mouse_off + sizeof g_shape_reset + sizeof g_give_back];
        std::size_t size = 0;
        if (g_mouse_on && g_mouse_off_size > 0) {
            std::memcpy(out, g_mouse_off, g_mouse_off_size);
            size = g_mouse_off_size;
        }
        if (g_shape_changed && g_shape_reset_size > 0) {
            std::memcpy(out + size, g_shape_reset, g_shape_reset_size);
            size += g_shape_reset_size;
        }
        if (g_give_back_size > 0) std::memcpy(out + size, g_give_back, g_give_back_size);
        write_all(g_output_fd, out, size + g_give_back_size, false);
        g_screen_taken = 0;
    }
    set_modes(g_found_modes);
}

extern "C" void on_end_signal(int sig) {
    const ErrnoKept kept;
    if (passed_on_when_disarmed(sig)) return;
    g_terminate = 1;
    wake();
}

extern "C" void on_resize_signal(int sig) {
    const ErrnoKept kept;
    if (passed_on_when_disarmed(sig)) return;
    g_resized = 1;
    wake();
}

// Continued, after any stop (SIGSTOP included, which no handler sees: then the shell set its own modes
// meanwhile). In the foreground the program's modes come back at once and the next frame takes the
// screen; in the background the terminal is the shell's until a later fg continues the program again.
void take_back_if_foreground() {
    const auto was = static_cast<TtyState>(g_state);
    if (was == TtyState::given_back) return;
    const bool foreground = ::tcgetpgrp(g_input_fd) == ::getpgrp();
    g_state = static_cast<int>(foreground ? TtyState::entering : TtyState::stopped);
    g_handovers = g_handovers + 1;
    if (foreground) {
        set_modes(g_program_modes);
        g_continued = 1;
        wake();
    }
}

extern "C" void on_continue_signal(int sig) {
    const ErrnoKept kept;
    if (passed_on_when_disarmed(sig)) return;
    take_back_if_foreground();
}

// The terminal is given back, then the stop takes its own course; when the program is continued the
// SIGCONT handler takes the terminal again, before this one returns.
extern "C" void on_stop_signal(int sig) {
    const ErrnoKept kept;
    if (passed_on_when_disarmed(sig)) return;
    give_back_as(TtyState::stopped);
    struct sigaction stop {};
    sigemptyset(&stop.sa_mask);
    stop.sa_handler = SIG_DFL;
    struct sigaction mine {};
    ::sigaction(sig, &stop, &mine);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);                             // stops here until SIGCONT
    ::sigprocmask(SIG_BLOCK, &only, nullptr); // blocked again until this handler returns
    ::sigaction(sig, &mine, nullptr);
    // A process group with no shell above it is never stopped (the kernel drops the stop), so no SIGCONT
    // comes: the terminal is taken back here.
    if (static_cast<TtyState>(g_state) == TtyState::stopped) take_back_if_foreground();
}

// Gives the terminal back, then lets the signal take its course under the handler that was there
// before (the default, or a sanitizer's): a core dump where the signal makes one.
extern "C" void on_ending_signal(int sig) {
    const bool shown = g_screen_taken != 0;
    give_back_as(TtyState::given_back);
    if (shown) write_all(g_output_fd, "\r\n", 2, false); // what the signal's end prints starts a line
    pass_on(sig);
}

// Installs a handler unless the signal was ignored at start (a job in the background ignores SIGQUIT,
// nohup SIGHUP): one call puts it in place and says what was there, and where that was the ignore, a second
// puts the ignore back (the signals are blocked meanwhile, so none meets the handler). A handler still in
// place from an earlier install stays, with what it replaced.
void install_one(int sig, void (*handler)(int), int flags) {
    if (g_installed[sig]) return;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sa.sa_handler = handler;
    struct sigaction found {};
    if (::sigaction(sig, &sa, &found) != 0) return;
    if (found.sa_handler == SIG_IGN) {
        ::sigaction(sig, &found, nullptr);
        return;
    }
    g_found[sig] = found;
    g_installed[sig] = true;
}

void copy_into(char* buffer, std::size_t room, std::size_t& size, std::string_view bytes) {
    size = std::min(bytes.size(), room);
    if (size > 0) std::memcpy(buffer, bytes.data(), size); // an empty view may hold no pointer at all
}

} // namespace

TtyState state() { return static_cast<TtyState>(g_state); }
void set_state(TtyState s) { g_state = static_cast<int>(s); }
void set_screen_taken() { g_screen_taken = 1; }
void give_back() { give_back_as(TtyState::given_back); }
unsigned handovers() { return static_cast<unsigned>(g_handovers); }

void install(const Setup& setup) {
    g_input_fd = setup.input_fd;
    g_output_fd = setup.output_fd;
    g_wake_fd = setup.wake_fd;
    g_found_modes = setup.found_modes;
    g_program_modes = setup.program_modes;
    copy_into(g_give_back, sizeof g_give_back, g_give_back_size, setup.give_back);
    copy_into(g_shape_reset, sizeof g_shape_reset, g_shape_reset_size, setup.shape_reset);
    copy_into(g_mouse_off, sizeof g_mouse_off, g_mouse_off_size, setup.mouse_off);
    g_terminate = 0;
    g_resized = 0;
    g_continued = 0;
    g_shape_changed = 0;
    g_mouse_on = 0;
    g_screen_taken = 0;

    // A stack some other part of the process set up (a sanitizer's) is kept: it is put back where the one
    // call that sets this one found it. This one stays for the life of the process, as the handlers may.
    if (!g_stack_set) {
        stack_t alternate{};
        alternate.ss_sp = g_alternate_stack;
        alternate.ss_size = sizeof g_alternate_stack;
        stack_t found{};
        if (::sigaltstack(&alternate, &found) == 0) {
            g_stack_set = (found.ss_flags & SS_DISABLE) != 0;
            if (!g_stack_set) ::sigaltstack(&found, nullptr);
        }
    }

    sigset_t all, was;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &was);
    // SA_RESTART keeps the file layer's reads and writes going; the wait for input is woken by the pipe.
    for (const int sig : end_signals) install_one(sig, on_end_signal, SA_RESTART);
    install_one(SIGWINCH, on_resize_signal, SA_RESTART);
    // Without SA_RESTART: a frame's write stalled in the kernel returns at a stop instead of going on with
    // the frame on the shell's screen once the program is continued.
    for (const int sig : stop_signals) install_one(sig, on_stop_signal, 0);
    install_one(SIGCONT, on_continue_signal, 0);
    for (const int sig : fault_signals) install_one(sig, on_ending_signal, SA_ONSTACK);
    for (const int sig : other_ending_signals) install_one(sig, on_ending_signal, SA_ONSTACK);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_one(sig, on_ending_signal, SA_ONSTACK);
    g_armed = 1;
    ::sigprocmask(SIG_SETMASK, &was, nullptr);
}

// The handlers are left in place: each passes its signal on as the handler it replaced would take it,
// putting that one back as it does. Putting back every one here would cost a system call each, at every
// end of the program.
void disarm() {
    g_armed = 0;
    g_wake_fd = -1;
}

void set_program_modes(const struct termios& modes) { g_program_modes = modes; }
void set_shape_changed() { g_shape_changed = 1; }
void set_mouse_on(bool on) { g_mouse_on = on ? 1 : 0; }

bool terminate_asked() { return g_terminate != 0; }

bool take_resized() {
    if (!g_resized) return false;
    g_resized = 0;
    return true;
}

bool take_continued() {
    if (!g_continued) return false;
    g_continued = 0;
    return true;
}

WriteResult write_all(int fd, const char* bytes, std::size_t size, bool stop_on_handover) {
    const auto start = g_handovers;
    while (size > 0) {
        if (stop_on_handover && g_handovers != start) return WriteResult::handed_over;
        const auto n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The terminal's open file is non-blocking and its output backed up: wait until it takes more.
            pollfd out{fd, POLLOUT, 0};
            const int ready = ::poll(&out, 1, -1);
            if (ready < 0 && errno != EINTR) return WriteResult::failed;
            if (ready > 0 && (out.revents & (POLLERR | POLLNVAL)) != 0) return WriteResult::failed;
            continue;
        }
        return WriteResult::failed; // the terminal is gone (EIO after a hangup)
    }
    return WriteResult::sent;
}

} // namespace zarviko::tty_signals
