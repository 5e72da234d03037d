/*
 * Runs a program under forkpty and mirrors its output into a libvterm screen held in memory.
 * Output comes in through pump, which reads the master side, stamps the time, counts the bytes and
 * feeds the emulator; what the emulator answers goes back through on_output to send. Waiting,
 * settling, finishing and a send that finds the terminal full all call pump, so the screen, byte
 * count and last-output time move on only during such calls. Once reap has collected the process,
 * its id must not be signalled again.
 */
#include "pty_run.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zarviko::bench {
namespace {

// Ours, without what would change how the program sees the terminal, plus the terminal and locale.
std::vector<std::string> child_environment(const std::string& term) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // An entry without '=' makes find return npos, so the whole entry counts as the name.
        const auto name = entry.substr(0, entry.find('='));
        if (name == "TERM" || name == "LANG" || name == "LANGUAGE" || name == "LINES" || name == "COLUMNS" ||
            name == "TERMINFO" || name == "TERMCAP" || name.rfind("LC_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    // LC_ALL and the other LC_ variables outrank LANG, so they had to be dropped above for C.UTF-8
    // to take effect.
    env.push_back("TERM=" + term);
    env.push_back("LANG=C.UTF-8");
    return env;
}

// Run time of one thread in nanoseconds, from the scheduler's own count.
double thread_runtime_ns(const std::string& path) {
    std::ifstream in(path);
    // Stays 0 when the file cannot be read, as when the thread ends after its directory entry was
    // listed.
    double ns = 0;
    in >> ns;
    return ns;
}

} // namespace

PtyRun::PtyRun(const std::vector<std::string>& argv_text, const std::string& term) {
    // Everything the child needs is built before fork: after it, the child only calls execve.
    std::vector<std::string> env_text = child_environment(term);
    // argv and envp point into the strings of args and env_text, so neither vector may change
    // between here and execve.
    std::vector<std::string> args = argv_text;
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    m_vt = vterm_new(screen_rows, screen_cols);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, &PtyRun::on_output, this);
    m_screen = vterm_obtain_screen(m_vt);
    m_state = vterm_obtain_state(m_vt);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);

    struct winsize ws {};
    ws.ws_row = screen_rows;
    ws.ws_col = screen_cols;
    // Taken before the fork, so times measured from it include process creation and execve.
    m_started = Clock::now();
    m_last_output = m_started;
    m_pid = ::forkpty(&m_master, nullptr, nullptr, &ws);
    if (m_pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    // If execve fails, _exit ends the child without running destructors or flushing stdio buffers
    // copied from the parent; the status is then 127.
    if (m_pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyRun::~PtyRun() {
    // A reaped id may already belong to another process, so it is not signalled. Otherwise waitpid
    // follows the kill so that no zombie stays behind.
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    vterm_free(m_vt);
    if (m_master >= 0) ::close(m_master);
}

// What the emulated terminal sends: keys and answers to the program's queries.
void PtyRun::on_output(const char* s, std::size_t len, void* user) {
    auto* self = static_cast<PtyRun*>(user);
    if (self->m_capture != nullptr)
        self->m_capture->append(s, len);
    else
        self->send(std::string_view(s, len));
}

bool PtyRun::pump(int timeout_ms) {
    pollfd fd{m_master, POLLIN, 0};
    if (::poll(&fd, 1, timeout_ms) <= 0) return false;
    bool got = false;
    char buffer[65536];
    for (;;) {
        // The master is non-blocking, so this loop takes everything that is there and then ends on
        // EAGAIN rather than waiting for more.
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            got = true;
            m_last_output = Clock::now();
            m_bytes += static_cast<std::size_t>(n);
            vterm_input_write(m_vt, buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // EAGAIN: all read; EIO: the program's side is closed
    }
    if (!got) ::poll(nullptr, 0, std::min(timeout_ms, 5)); // closed: do not spin
    return got;
}

bool PtyRun::wait_for(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    // The condition is tested before the first read and again after each one, so output that
    // arrives in the last read before the deadline still counts.
    while (!condition()) {
        if (Clock::now() > until) return false;
        pump(5);
    }
    return true;
}

void PtyRun::settle(std::chrono::milliseconds quiet) {
    // Each piece of output starts the quiet time afresh: with 20 ms, output every 10 ms keeps this
    // loop going.
    while (pump(static_cast<int>(quiet.count()))) {
    }
}

char32_t PtyRun::cell(int row, int col) const {
    VTermScreenCell c{};
    // A position outside the screen reads as blank too. Of a cell with combining marks only the
    // first character is given.
    if (!vterm_screen_get_cell(m_screen, VTermPos{row, col}, &c) || c.chars[0] == 0) return U' ';
    return static_cast<char32_t>(c.chars[0]);
}

std::pair<int, int> PtyRun::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(m_state, &pos);
    return {pos.row, pos.col};
}

void PtyRun::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n > 0) {
            // A write may take only part of the bytes; the rest goes round again.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pump(1); // the program is not reading: take in its output so that neither side blocks
        } else {
            throw std::runtime_error("write to the pseudo-terminal");
        }
    }
}

void PtyRun::send_key(VTermKey key) { vterm_keyboard_key(m_vt, key, VTERM_MOD_NONE); }

std::string PtyRun::key_bytes(VTermKey key) {
    std::string bytes;
    // vterm_keyboard_key calls on_output before it returns, so the pointer to this local string is
    // set for that call alone; left set, it would keep later keys from the program.
    m_capture = &bytes;
    vterm_keyboard_key(m_vt, key, VTERM_MOD_NONE);
    m_capture = nullptr;
    return bytes;
}

double PtyRun::cpu_ms() const {
    // /proc/PID/task/*/schedstat begins with the thread's run time in ns: finer than clock ticks.
    const std::string tasks = "/proc/" + std::to_string(m_pid) + "/task";
    double ns = 0;
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ns += thread_runtime_ns(tasks + "/" + entry->d_name + "/schedstat");
        ::closedir(dir);
    }
    return ns / 1e6;
}

long PtyRun::proportional_kib() const {
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/smaps_rollup");
    std::string field;
    long kib = 0;
    // Takes the first word of each line and skips the rest. The exact match on "Pss:" passes over
    // longer names such as "Pss_Anon:".
    while (in >> field) {
        if (field == "Pss:") {
            in >> kib;
            return kib;
        }
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

bool PtyRun::reap(Ending& ending) {
    int status = 0;
    rusage usage{};
    // With WNOHANG, wait4 returns 0 while the program still runs, which leaves `ending` untouched.
    if (::wait4(m_pid, &status, WNOHANG, &usage) != m_pid) return false;
    m_reaped = true;
    // For example, 1 s and 250000 us give 1000 + 250 = 1250 ms.
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    ending = Ending{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ms(usage.ru_utime) + ms(usage.ru_stime),
                    usage.ru_maxrss};
    return true;
}

Ending PtyRun::finish(std::string_view quit_keys, std::string_view answer,
                      std::chrono::milliseconds deadline) {
    send(quit_keys);
    const auto start = Clock::now();
    // An empty answer counts as already given, so nothing follows the quit keys.
    bool answered = answer.empty();
    Ending ending;
    while (Clock::now() < start + deadline) {
        // Reading goes on while waiting, since a program blocked on writing its last output could
        // not end.
        pump(5);
        if (reap(ending)) return ending;
        if (!answered && Clock::now() > start + 500ms) {
            send(answer);
            answered = true;
        }
    }
    throw std::runtime_error("the program did not end on its quit keys");
}

} // namespace zarviko::bench
