#pragma once
// One run of a program in an 80 x 25 pseudo-terminal whose output goes into libvterm, with what the
// figures need: when each byte came, how many came, the keys as a terminal sends them, and the processor
// time and peak memory of the program once it has ended.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <vterm.h>

namespace zarviko::bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;

// How the program ended, from wait4.
struct Ending {
    int status = -1;   // exit status, or -1 when a signal ended it
    double cpu_ms = 0; // user and system time of the program and the children it waited for
    long peak_kib = 0; // peak resident memory
};

class PtyRun {
public:
    // Starts argv[0] (a path) with TERM=`term` (xterm-256color unless said) and LANG=C.UTF-8.
    explicit PtyRun(const std::vector<std::string>& argv, const std::string& term = "xterm-256color");
    ~PtyRun(); // kills the program if it still runs
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads until the condition holds; false when the deadline passed first.
    bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 20s);
    // Reads until the program has written nothing for `quiet`.
    void settle(std::chrono::milliseconds quiet);

    Clock::time_point started() const { return m_started; }
    Clock::time_point last_output() const { return m_last_output; }
    std::size_t bytes() const { return m_bytes; }

    char32_t cell(int row, int col) const; // a blank cell gives U+0020
    std::pair<int, int> cursor() const;    // row, column

    void send(std::string_view bytes);
    void send_key(VTermKey key);         // as the emulated terminal sends it in its current cursor-key mode
    std::string key_bytes(VTermKey key); // what send_key would send, for keys typed ahead in one write

    // Processor time the program has used so far (every thread), in milliseconds.
    double cpu_ms() const;
    // The program's proportional set size now (/proc/PID/smaps_rollup): each page it maps divided by the
    // number of processes that map it. 0 when it cannot be read.
    long proportional_kib() const;
    int pid() const { return m_pid; }
    // Sends the quit keys and waits for the end; if the program is still there after a moment (it asks
    // whether to save), sends the answer too.
    Ending finish(std::string_view quit_keys, std::string_view answer = {},
                  std::chrono::milliseconds deadline = 20s);

private:
    bool pump(int timeout_ms);
    bool reap(Ending& ending);
    static void on_output(const char* s, std::size_t len, void* user);

    int m_pid = -1;
    int m_master = -1;
    bool m_reaped = false;
    VTerm* m_vt = nullptr;
    VTermScreen* m_screen = nullptr;
    VTermState* m_state = nullptr;
    std::size_t m_bytes = 0;
    std::string* m_capture = nullptr; // where the terminal's output goes instead of the program
    Clock::time_point m_started;
    Clock::time_point m_last_output;
};

} // namespace zarviko::bench
