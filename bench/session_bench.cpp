// Whole-program figures: zarviko run in a pseudo-terminal whose output is read by libvterm, as a user's
// terminal would show it. Usage: zarviko_session_bench PATH-TO-ZARVIKO
//
// For a 1 MiB file and a 64 GiB sparse file: the time from start to the first full screen, the bytes sent
// to the terminal for one Right and for one PgDn, the peak resident memory, and the processor time used
// over 3 s of doing nothing.

#include "bench_files.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <vterm.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto deadline = 20s;

class Session {
public:
    Session(const std::string& program, const std::string& file) {
        std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string prog = program, arg = file;
        char* argv[] = {prog.data(), arg.data(), nullptr};
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        m_started = Clock::now();
        m_pid = ::forkpty(&m_master, nullptr, nullptr, &ws);
        if (m_pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
        if (m_pid == 0) {
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        m_vt = vterm_new(25, 80);
        vterm_set_utf8(m_vt, 1);
        m_screen = vterm_obtain_screen(m_vt);
        vterm_screen_enable_altscreen(m_screen, 1);
        vterm_screen_reset(m_screen, 1);
        m_state = vterm_obtain_state(m_vt);
    }
    ~Session() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        vterm_free(m_vt);
        ::close(m_master);
    }

    // Reads what the program wrote within timeout_ms; false when nothing came.
    bool pump(int timeout_ms) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        char buffer[65536];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) return false;
        m_bytes += static_cast<std::size_t>(n);
        vterm_input_write(m_vt, buffer, static_cast<std::size_t>(n));
        return true;
    }
    bool wait_for(const std::function<bool()>& condition) {
        const auto end = Clock::now() + deadline;
        while (!condition()) {
            if (Clock::now() > end) return false;
            pump(5);
        }
        return true;
    }
    // Reads until the program has written nothing for quiet_ms.
    void wait_quiet(int quiet_ms) {
        while (pump(quiet_ms)) {
        }
    }

    std::string row_text(int row) {
        std::string out;
        for (int col = 0; col < 80; ++col) {
            VTermScreenCell cell;
            vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell);
            const std::uint32_t c = cell.chars[0] == 0 ? U' ' : cell.chars[0];
            out += c < 0x80 ? static_cast<char>(c) : '#';
        }
        return out;
    }
    bool cursor_at(int row, int col) {
        VTermPos pos;
        vterm_state_get_cursorpos(m_state, &pos);
        return pos.row == row && pos.col == col;
    }
    std::size_t bytes() const { return m_bytes; }
    double since_start_ms() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - m_started).count();
    }
    void send(std::string_view bytes) {
        if (::write(m_master, bytes.data(), bytes.size()) < 0) throw std::runtime_error("write to the pty");
    }
    // Processor time the program has used so far, in milliseconds.
    double cpu_ms() const {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t at = stat.rfind(')');
        std::vector<std::string> fields;
        std::string field;
        for (std::size_t i = at + 2; i < stat.size(); ++i) {
            if (stat[i] == ' ') {
                fields.push_back(field);
                field.clear();
            } else {
                field += stat[i];
            }
        }
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        const double ticks = std::stod(fields.at(11)) + std::stod(fields.at(12));
        return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    // Sends Esc and waits for the end; the exit status and the peak resident memory in KiB.
    std::pair<int, long> quit() {
        send("\x1b");
        const auto end = Clock::now() + deadline;
        int status = 0;
        rusage usage{};
        while (Clock::now() < end) {
            pump(5);
            const pid_t done = ::wait4(m_pid, &status, WNOHANG, &usage);
            if (done == m_pid) {
                m_reaped = true;
                return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
            }
        }
        throw std::runtime_error("zarviko did not end on Esc");
    }

private:
    pid_t m_pid = -1;
    int m_master = -1;
    bool m_reaped = false;
    VTerm* m_vt = nullptr;
    VTermScreen* m_screen = nullptr;
    VTermState* m_state = nullptr;
    std::size_t m_bytes = 0;
    Clock::time_point m_started;
};

// The offset text of a row as the screen shows it; files of 4 GiB and more have offsets of 9 digits.
std::string offset_text(unsigned offset, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*X: ", digits, offset);
    return text;
}

// The first full screen: the last data row drawn and the cursor on byte 0 of the first.
bool first_screen(Session& s, int digits) {
    return s.wait_for([&] {
        return s.row_text(23).rfind(offset_text(0x160, digits), 0) == 0 && s.cursor_at(1, digits + 2);
    });
}

struct Figures {
    std::vector<double> start_ms;
    std::size_t right_bytes = 0;
    std::size_t pgdn_bytes = 0;
    long peak_kib = 0;
    double idle_cpu_ms = 0;
};

Figures measure(const std::string& program, const std::string& file, int digits, int runs) {
    Figures f;
    for (int run = 0; run < runs; ++run) {
        Session s(program, file);
        if (!first_screen(s, digits)) throw std::runtime_error("no first screen for " + file);
        f.start_ms.push_back(s.since_start_ms());
        if (run + 1 < runs) continue;
        // The last run also gives the other figures.
        s.wait_quiet(300);
        const double cpu_before = s.cpu_ms();
        const auto idle_end = Clock::now() + 3s;
        while (Clock::now() < idle_end) s.pump(50);
        f.idle_cpu_ms = s.cpu_ms() - cpu_before;

        std::size_t before = s.bytes();
        s.send("\x1b[C"); // Right, as xterm sends it in normal cursor-key mode
        if (!s.wait_for([&] { return s.cursor_at(1, digits + 5); }))
            throw std::runtime_error("Right did not move");
        s.wait_quiet(300);
        f.right_bytes = s.bytes() - before;

        before = s.bytes();
        s.send("\x1b[6~"); // PgDn
        if (!s.wait_for([&] {
                return s.row_text(1).rfind(offset_text(0x170, digits), 0) == 0 && s.cursor_at(1, digits + 5);
            }))
            throw std::runtime_error("PgDn did not page");
        s.wait_quiet(300);
        f.pgdn_bytes = s.bytes() - before;

        const auto [status, peak] = s.quit();
        if (status != 0) throw std::runtime_error("exit status " + std::to_string(status));
        f.peak_kib = peak;
    }
    return f;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-ZARVIKO [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    const zarviko::bench::BenchFiles files("zarviko-session-bench");
    const std::string& small = files.small;
    const std::string& huge = files.huge;

    int result = 0;
    try {
        std::printf("zarviko in a 80x25 pseudo-terminal (xterm-256color, UTF-8), %d runs a file\n\n", runs);
        std::printf("%-22s %28s %10s %10s %10s %14s\n", "file", "start to full screen (ms)", "Right (B)",
                    "PgDn (B)", "peak (KiB)", "3 s idle (ms)");
        std::printf("%-22s %28s\n", "", "min / median / max");
        const struct {
            const char* name;
            std::string path;
            int digits;
        } cases[] = {{"1 MiB", small, 8}, {"64 GiB sparse", huge, 9}};
        for (const auto& c : cases) {
            const Figures f = measure(program, c.path, c.digits, runs);
            char start[64];
            std::snprintf(start, sizeof start, "%.1f / %.1f / %.1f", percentile(f.start_ms, 0),
                          percentile(f.start_ms, 0.5), percentile(f.start_ms, 1));
            std::printf("%-22s %28s %10zu %10zu %10ld %14.0f\n", c.name, start, f.right_bytes, f.pgdn_bytes,
                        f.peak_kib, f.idle_cpu_ms);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zarviko_session_bench: %s\n", e.what());
        result = 1;
    }
    return result;
}
