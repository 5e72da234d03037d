#pragma once
// One scripted run of a program in a pseudo-terminal: start, wait for the first screen, then what the
// script asks (3 s idle, paced Right, paced PgDn, PgDn typed ahead, a paste), then quit; what it gave.
// A key is paced: the next is sent only once the screen shows what it asked for (the next page, the cursor
// moved) and the output has then been quiet for a moment, so that no program takes several keys in one
// screen update.

#include "memory_pages.hpp"
#include "peers.hpp"
#include "pty_run.hpp"

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace zarviko::bench {

struct Script {
    int pages = 0;       // paced PgDn
    int right_bytes = 0; // bytes moved with paced Right, from byte 0
    bool idle = false;   // 3 s without input
    int typed_pages = 0; // PgDn sent in one write
    int paste_bytes = 0; // bytes typed over from byte 0, as hexadecimal digits in one write
};

struct Session {
    double first_screen_ms = 0; // start to the last byte of the first screen
    std::size_t first_screen_bytes = 0;
    long proportional_kib = 0; // once the first screen is shown (of strace itself when run under it)
    MemoryPages memory;        // the same moment, the same process
    double bytes_per_page = 0;
    double bytes_per_right_byte = 0;
    double idle_cpu_ms = 0;
    double burst_ms = 0; // from sending keys in one write to the last byte of what they showed
    Ending ending;
    std::chrono::system_clock::time_point quit_sent;
    std::map<std::string, double> calls; // under strace -c, filled by the caller
    int tty_writes = 0;                  // under strace logging writes, filled by the caller
};

// Runs `argv` (the peer's command, or it under strace) through the script; throws when the program does
// not show what a key asked for, or does not end well.
Session run_script(const std::vector<std::string>& argv, const Peer& peer, const Script& script);

// The hexadecimal digits a paste of `bytes` bytes sends.
std::string paste_hex(int bytes);

} // namespace zarviko::bench
