#include "runtime/terminal/tty_signals.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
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
volatile std::sig_atomic_t g_screen_taken = 0;  // the program's screen is on the terminal
volatile std::sig_atomic_t g_ending_signal = 0; // a handler is ending the program by this signal
volatile std::sig_atomic_t g_held_signal = 0;   // came during the last give-back, kept for the end
volatile std::sig_atomic_t g_closing = 0;       // the main path is giving the terminal back for good
// The state as the last hand-over left it, kept beside g_state for the main path's one change of its own
// (the screen drawn) to put back should a hand-over come around it.
volatile std::sig_atomic_t g_handed_state = static_cast<int>(TtyState::given_back);
volatile std::sig_atomic_t g_mouse_on = 0; // the terminal's mouse reports are on

int g_input_fd = -1;
int g_output_fd = -1;
int g_wake_fd = -1;
struct termios g_found_modes {};
struct termios g_program_modes {};
// What gives the terminal back, as long as the entry makes it: the mouse reports switched off, the cursor's
// shape put back, then what leaves the program's screen, in one piece so that the last two go out in one
// write. Taken at install, before any
// handler can read it.
char* g_give_back = nullptr;
std::size_t g_give_back_room = 0;
std::size_t g_shape_reset_size = 0;
std::size_t g_leave_size = 0;
std::size_t g_mouse_off_size = 0;

// When a terminal that takes nothing more stops being waited for, on the monotonic clock in
// milliseconds; 0 until the program is ending by a signal and a write has had to wait.
std::atomic<long long> g_end_deadline{0};
static_assert(std::atomic<long long>::is_always_lock_free, "a handler sets the deadline");

// The signals that ask for the end: reported to the program, which ends as Esc does.
constexpr std::array end_signals = {SIGTERM, SIGHUP, SIGINT};
// The stops of job control that a program can catch (SIGSTOP cannot be: SIGCONT finds it out).
constexpr std::array stop_signals = {SIGTSTP, SIGTTIN, SIGTTOU};
// Faults: their handler runs on its own stack, since a stack overflow is one of them.
constexpr std::array fault_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
bool is_fault(int sig) {
    return std::find(fault_signals.begin(), fault_signals.end(), sig) != fault_signals.end();
}

// The other signals whose default ends the program (SIGQUIT with a core dump). SIGXFSZ is not among
// them: a write past the file-size limit is the file layer's failure to report, so it is ignored there.
constexpr std::array other_ending_signals = {SIGQUIT,   SIGPIPE, SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU,
                                             SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR};

struct sigaction g_found[NSIG];
bool g_installed[NSIG];
volatile std::sig_atomic_t g_armed = 0; // the handlers act for the program, not pass the signal on

// Every signal a handler of ours may take: each handler runs with all of them held off, and so does the
// main path while it gives the terminal back or takes it again, so that no two of those steps interleave.
sigset_t g_handled;
// Those of them that end the program, or ask for its end.
sigset_t g_ending;

// A wait for the terminal looks this often whether the program has begun to end meanwhile: while the
// handled signals are held off, none interrupts it.
constexpr int wait_slice_ms = 100;

long long monotonic_ms() {
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The program is ending by a signal: one arrived and asked for the end, a handler is ending it, or one
// is waiting, held off, for the step under way to finish.
bool ending() {
    if (g_terminate || g_ending_signal || g_held_signal) return true;
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&g_ending, sig) == 1 && sigismember(&pending, sig) == 1) return true;
    return false;
}

// How much longer a wait may last once the program is ending: the first wait sets the deadline.
long long ending_wait_left() {
    long long deadline = g_end_deadline.load();
    if (deadline == 0) {
        long long none = 0;
        const long long mine = monotonic_ms() + ending_wait_ms;
        deadline = g_end_deadline.compare_exchange_strong(none, mine) ? mine : none;
    }
    return deadline - monotonic_ms();
}

// The main path's steps that change who has the tty run with the handled signals held off.
struct HandledSignalsHeld {
    sigset_t was;
    HandledSignalsHeld() { ::sigprocmask(SIG_BLOCK, &g_handled, &was); }
    ~HandledSignalsHeld() { ::sigprocmask(SIG_SETMASK, &was, nullptr); }
    HandledSignalsHeld(const HandledSignalsHeld&) = delete;
    HandledSignalsHeld& operator=(const HandledSignalsHeld&) = delete;
};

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

// Every change of hands goes through here: the state, its copy, then the count that tells of it.
void hand_over(TtyState next) {
    g_state = static_cast<int>(next);
    g_handed_state = static_cast<int>(next);
    g_handovers = g_handovers + 1;
}

// A terminal that is not the program's controlling one (a session of its own, `setsid zarviko f`) has no
// job control over it: the program has it as long as it runs.
bool in_foreground() {
    const pid_t foreground = ::tcgetpgrp(g_input_fd);
    return foreground == ::getpgrp() || (foreground < 0 && errno == ENOTTY);
}

// Puts the modes back, then writes what leaves the program's screen; the state changes once both are
// done. Runs in a handler (the others held off), or on the main path at the end, which the handlers leave
// to go on: no other step comes in between. The modes come first: a terminal that takes no more output
// still has them back.
void give_back_as(TtyState next) {
    const auto was = static_cast<TtyState>(g_state);
    if (was == TtyState::given_back) return;
    if (was == TtyState::entering || was == TtyState::program) {
        set_modes(g_found_modes);
        if (g_screen_taken) {
            // The mouse reports switched off where they are on; then, in one write, the cursor's shape
            // put back where it was changed and what leaves the program's screen.
            if (g_mouse_on && g_mouse_off_size > 0)
                write_all(g_output_fd, g_give_back, g_mouse_off_size, false);
            char* const shape = g_give_back + g_mouse_off_size;
            const std::size_t skipped = g_shape_changed ? 0 : g_shape_reset_size;
            const std::size_t size = g_shape_reset_size + g_leave_size - skipped;
            if (size > 0) write_all(g_output_fd, shape + skipped, size, false);
            g_screen_taken = 0;
        }
    }
    hand_over(next);
}

extern "C" void on_end_signal(int sig) {
    const ErrnoKept kept;
    if (passed_on_when_disarmed(sig)) return;
    if (g_closing) g_held_signal = sig; // ends the program by it, once the end is told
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
// meanwhile), or found in the foreground again. In the foreground the program's modes come back at once,
// what was typed while the terminal was the shell's is dropped, and the next frame takes the screen; in
// the background the terminal is the shell's until the program finds itself in the foreground again.
void take_back() {
    const auto was = static_cast<TtyState>(g_state);
    if (was == TtyState::given_back) return;
    if (!in_foreground()) {
        if (was != TtyState::stopped) hand_over(TtyState::stopped); // else the shell's still
        return;
    }
    set_modes(g_program_modes);
    ::tcflush(g_input_fd, TCIFLUSH);
    if (!in_foreground()) {
        // Stopped and continued in the background between the look and the modes (SIGSTOP cannot be held
        // off): the terminal is the shell's again, in the modes the program found it in.
        set_modes(g_found_modes);
        hand_over(TtyState::stopped);
        return;
    }
    hand_over(TtyState::entering);
    g_continued = 1;
    wake();
}

extern "C" void on_continue_signal(int sig) {
    const ErrnoKept kept;
    if (passed_on_when_disarmed(sig)) return;
    if (!g_closing) take_back(); // closing, the terminal is not taken again
}

// The terminal is given back, then the stop takes its own course; once the program is continued this
// handler takes the terminal again (the SIGCONT handler, held off until this one returns, then finds it
// taken). A SIGCONT during the give-back thus never leaves the program running in the shell's modes.
extern "C" void on_stop_signal(int sig) {
    const ErrnoKept kept;
    if (passed_on_when_disarmed(sig)) return;
    if (g_closing) return; // the program is giving the terminal back for good: it ends rather than stops
    give_back_as(TtyState::stopped);
    // A signal that ends the program came meanwhile: it is not held up by a stop, its handler runs as
    // this one returns and finds the terminal given back.
    if (ending()) return;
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
    if (static_cast<TtyState>(g_state) == TtyState::stopped) take_back();
}

// Gives the terminal back, then lets the signal take its course under the handler that was there
// before (the default, or a sanitizer's): a core dump where the signal makes one. A terminal that takes
// no more output is waited for ending_wait_ms at most.
extern "C" void on_ending_signal(int sig) {
    // Come while the main path gives the terminal back for good: that give-back goes on, now bounded, and
    // the program ends by this signal once the end is told. A fault cannot wait: it takes its course now.
    if (g_closing && !is_fault(sig)) {
        if (!g_held_signal) g_held_signal = sig;
        return;
    }
    const bool shown = g_screen_taken != 0;
    g_ending_signal = sig;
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
    sa.sa_mask = g_handled;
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

void copy_to(char* at, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size()); // an empty view may hold no pointer
}

void make_signal_sets() {
    sigemptyset(&g_handled);
    sigemptyset(&g_ending);
    for (const int sig : end_signals) sigaddset(&g_ending, sig);
    for (const int sig : fault_signals) sigaddset(&g_ending, sig);
    for (const int sig : other_ending_signals) sigaddset(&g_ending, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&g_ending, sig);
    g_handled = g_ending;
    for (const int sig : stop_signals) sigaddset(&g_handled, sig);
    sigaddset(&g_handled, SIGCONT);
    sigaddset(&g_handled, SIGWINCH);
}

} // namespace

TtyState state() { return static_cast<TtyState>(g_state); }
void set_state(TtyState s) {
    g_state = static_cast<int>(s);
    g_handed_state = static_cast<int>(s);
}
void set_screen_taken() { g_screen_taken = 1; }
unsigned handovers() { return static_cast<unsigned>(g_handovers); }

void give_back() {
    // The handlers leave this give-back to go on, a signal that ends the program noted for the end: no
    // system call to hold them off on every way out.
    g_closing = 1;
    give_back_as(TtyState::given_back);
    g_closing = 0;
}

void end_by_held_signal() {
    const int sig = g_held_signal;
    if (sig == 0) return;
    g_held_signal = 0;
    if (sig > 0 && sig < NSIG && g_installed[sig]) {
        pass_on(sig);
    } else {
        ::raise(sig);
    }
}

void take_back_if_foreground() {
    const HandledSignalsHeld held;
    if (static_cast<TtyState>(g_state) == TtyState::stopped) take_back();
}

void lost_to_background() {
    const HandledSignalsHeld held;
    const auto was = static_cast<TtyState>(g_state);
    if ((was == TtyState::entering || was == TtyState::program) && !in_foreground())
        hand_over(TtyState::stopped);
}

void set_screen_drawn(unsigned handovers_at_start) {
    if (static_cast<unsigned>(g_handovers) != handovers_at_start ||
        static_cast<TtyState>(g_state) != TtyState::entering)
        return;
    g_state = static_cast<int>(TtyState::program);
    // A hand-over just before or after that store: the state is the one it left, however many came.
    for (unsigned seen = handovers_at_start; static_cast<unsigned>(g_handovers) != seen;) {
        seen = static_cast<unsigned>(g_handovers);
        g_state = g_handed_state;
    }
}

bool install(const Setup& setup) {
    make_signal_sets();
    sigset_t all, was;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &was);
    // No handler reads the room while the signals are held off and the terminal is given back: an older
    // one can go.
    const std::size_t need = setup.mouse_off.size() + setup.shape_reset.size() + setup.give_back.size();
    if (need > g_give_back_room) {
        char* room = new (std::nothrow) char[need];
        if (room == nullptr) {
            ::sigprocmask(SIG_SETMASK, &was, nullptr);
            return false;
        }
        delete[] g_give_back;
        g_give_back = room;
        g_give_back_room = need;
    }
    copy_to(g_give_back, setup.mouse_off);
    copy_to(g_give_back + setup.mouse_off.size(), setup.shape_reset);
    copy_to(g_give_back + setup.mouse_off.size() + setup.shape_reset.size(), setup.give_back);
    g_mouse_off_size = setup.mouse_off.size();
    g_shape_reset_size = setup.shape_reset.size();
    g_leave_size = setup.give_back.size();
    g_input_fd = setup.input_fd;
    g_output_fd = setup.output_fd;
    g_wake_fd = setup.wake_fd;
    g_found_modes = setup.found_modes;
    g_program_modes = setup.program_modes;
    g_terminate = 0;
    g_ending_signal = 0;
    g_held_signal = 0;
    g_closing = 0;
    g_end_deadline = 0;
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
    return true;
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
            // The terminal's open file is non-blocking and its output backed up: wait until it takes more,
            // for as long as it takes, but only so long once the program is ending by a signal.
            int wait = wait_slice_ms;
            if (ending()) {
                const long long left = ending_wait_left();
                if (left <= 0) return WriteResult::abandoned;
                wait = static_cast<int>(std::min<long long>(left, wait_slice_ms));
            }
            pollfd out{fd, POLLOUT, 0};
            const int ready = ::poll(&out, 1, wait);
            if (ready < 0 && errno != EINTR) return WriteResult::failed;
            if (ready > 0 && (out.revents & (POLLERR | POLLNVAL)) != 0) return WriteResult::failed;
            continue;
        }
        return WriteResult::failed; // the terminal is gone (EIO after a hangup)
    }
    return WriteResult::sent;
}

} // namespace zarviko::tty_signals
