/*
 * Takes one program through a Script and fills a Session with the figures. After the first screen,
 * the idle, Right, PgDn, typed-ahead and paste steps run in that order, each only if asked for,
 * and all in the same process, so each starts from the screen and cursor the one before left. A
 * result that does not show in time throws, and PtyRun's destructor then kills the program.
 */
#include "script.hpp"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace zarviko::bench {
namespace {

// After a key's screen is shown, output quiet this long ends what the key caused; the first screen and
// the last of a script wait longer, so that their last byte is surely in.
constexpr auto key_quiet = 20ms;
constexpr auto screen_quiet = 100ms;

} // namespace

// The bytes a paste types over: every value a byte can take turns up in a few rows.
std::string paste_hex(int bytes) {
    std::string hex;
    char digits[3];
    for (int i = 0; i < bytes; ++i) {
        // Gives 29, 72, bb, then 260 & 0xFF = 04. As 73 is odd, 256 successive values of i give
        // 256 different bytes.
        std::snprintf(digits, sizeof digits, "%02x", (i * 73 + 41) & 0xFF);
        hex += digits;
    }
    return hex;
}

Session run_script(const std::vector<std::string>& argv, const Peer& peer, const Script& script) {
    PtyRun run(argv);
    Session s;
    if (!run.wait_for([&] { return page_shown(run, peer, 0); }))
        throw std::runtime_error(peer.name + ": no first screen");
    run.settle(screen_quiet);
    // Uses the time of the last byte, not the present time, so the quiet wait is not counted.
    s.first_screen_ms = std::chrono::duration<double, std::milli>(run.last_output() - run.started()).count();
    s.first_screen_bytes = run.bytes();
    s.proportional_kib = run.proportional_kib();
    s.memory = read_memory_pages(run.pid(), argv[0]);

    if (script.idle) {
        const double before = run.cpu_ms();
        // The condition below never holds, so wait_for just keeps reading; the figure is for the
        // whole 3 s, not per second.
        const auto end = Clock::now() + 3s;
        while (Clock::now() < end) run.wait_for([] { return false; }, 50ms);
        s.idle_cpu_ms = run.cpu_ms() - before;
    }
    if (script.right_bytes > 0) {
        const std::size_t before = run.bytes();
        for (int press = 0; press < script.right_bytes * peer.presses_per_byte; ++press) {
            // Read before the key is sent, so that any change of position counts as the move.
            const auto at = run.cursor();
            run.send_key(VTERM_KEY_RIGHT);
            if (!run.wait_for([&] { return run.cursor() != at; }, 5s))
                throw std::runtime_error(peer.name + ": Right did not move the cursor");
            run.settle(key_quiet);
        }
        run.settle(screen_quiet);
        // Divided by bytes moved, not presses: 10 bytes at 2 presses each are 20 presses, but the
        // divisor is 10.
        s.bytes_per_right_byte = static_cast<double>(run.bytes() - before) / script.right_bytes;
    }
    if (script.pages > 0) {
        const std::size_t before = run.bytes();
        // Starts at 1 because page 0 is already on the screen.
        for (int page = 1; page <= script.pages; ++page) {
            run.send_key(VTERM_KEY_PAGEDOWN);
            if (!run.wait_for([&] { return page_shown(run, peer, static_cast<std::uint64_t>(page)); }, 5s))
                throw std::runtime_error(peer.name + ": PgDn did not show page " + std::to_string(page));
            run.settle(key_quiet);
        }
        run.settle(screen_quiet);
        s.bytes_per_page = static_cast<double>(run.bytes() - before) / script.pages;
    }
    if (script.typed_pages > 0) {
        std::string keys;
        // key_bytes only collects the keys; nothing reaches the program until the single send
        // below.
        for (int page = 0; page < script.typed_pages; ++page) keys += run.key_bytes(VTERM_KEY_PAGEDOWN);
        const auto sent = Clock::now();
        run.send(keys);
        // The page is counted from the start of the file, so this expects page 0 on the screen
        // when the keys go out.
        if (!run.wait_for(
                [&] { return page_shown(run, peer, static_cast<std::uint64_t>(script.typed_pages)); }))
            throw std::runtime_error(peer.name + ": typed-ahead PgDn did not end on the last page");
        run.settle(screen_quiet);
        s.burst_ms = std::chrono::duration<double, std::milli>(run.last_output() - sent).count();
    }
    if (script.paste_bytes > 0) {
        const std::string hex = paste_hex(script.paste_bytes);
        const auto sent = Clock::now();
        run.send(hex);
        // Counts rows of 16 bytes, 32 digits each: 64 bytes make 4 rows, and row 2 is compared
        // from digit 64. The rows must fit on the data rows of one screen.
        const int rows = script.paste_bytes / 16;
        if (!run.wait_for([&] {
                for (int row = 0; row < rows; ++row)
                    if (!row_shows(run, peer, peer.first_data_row + row,
                                   std::string_view(hex).substr(static_cast<std::size_t>(row) * 32, 32)))
                        return false;
                return true;
            }))
            throw std::runtime_error(peer.name + ": the pasted bytes are not shown");
        run.settle(screen_quiet);
        // Shares burst_ms with the typed-ahead step, so a script asking for both keeps the paste's
        // figure.
        s.burst_ms = std::chrono::duration<double, std::milli>(run.last_output() - sent).count();
    }
    s.quit_sent = std::chrono::system_clock::now();
    s.ending = run.finish(peer.quit_keys, peer.no_save);
    // A program ended by a signal has status -1 and so throws as well.
    if (s.ending.status != 0)
        throw std::runtime_error(peer.name + ": exit status " + std::to_string(s.ending.status));
    return s;
}

} // namespace zarviko::bench
