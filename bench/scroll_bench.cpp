#include "scroll_bench.hpp"

#include "pty_run.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace zarviko::bench {
namespace {

constexpr int scrolls = 20;          // paced one-row scrolls each way a run
constexpr auto key_quiet = 20ms;     // as the other paced keys
constexpr auto screen_quiet = 100ms; // after the first screen and the last key

std::string screen_text(const PtyRun& run) {
    std::string text;
    for (int r = 0; r < screen_rows; ++r) {
        for (int c = 0; c < screen_cols; ++c) {
            const char32_t ch = run.cell(r, c);
            text += ch < 0x80 ? static_cast<char>(ch) : '.';
        }
        text += '\n';
    }
    return text;
}

struct Scrolled {
    double down_bytes = 0, up_bytes = 0;   // per scroll
    double down_cpu_ms = 0, up_cpu_ms = 0; // per scroll
};

// The cursor to `row` by `key`, the presses sent at once (nothing is measured there).
void walk_cursor(PtyRun& run, const Peer& peer, VTermKey key, int row) {
    std::string keys;
    for (int i = std::abs(run.cursor().first - row); i > 0; --i) keys += run.key_bytes(key);
    run.send(keys);
    if (!run.wait_for([&] { return run.cursor().first == row; }, 5s))
        throw std::runtime_error(peer.name + ": the cursor does not reach its row");
    run.settle(screen_quiet);
}

// `scrolls` presses of `key`, each once the first data row shows the offset the one before asked for.
void scroll(PtyRun& run, const Peer& peer, const std::string& term, VTermKey key, std::uint64_t row_bytes, int step,
            double& bytes, double& cpu_ms) {
    const std::size_t bytes_before = run.bytes();
    const double cpu_before = run.cpu_ms();
    std::uint64_t top = *row_offset(run, peer, peer.first_data_row);
    for (int i = 0; i < scrolls; ++i) {
        top = static_cast<std::uint64_t>(static_cast<std::int64_t>(top) + step * static_cast<std::int64_t>(row_bytes));
        run.send_key(key);
        if (!run.wait_for([&] { return row_offset(run, peer, peer.first_data_row) == top &&
                                       row_offset(run, peer, peer.last_data_row) ==
                                           top + row_bytes * static_cast<std::uint64_t>(peer.last_data_row - peer.first_data_row); },
                          5s))
            throw std::runtime_error(peer.name + ": the page did not move by one row on " + term + ":\n" +
                                     screen_text(run));
        run.settle(key_quiet);
    }
    run.settle(screen_quiet);
    bytes = static_cast<double>(run.bytes() - bytes_before) / scrolls;
    cpu_ms = (run.cpu_ms() - cpu_before) / scrolls;
}

// Start; the cursor down to the last data row; `scrolls` Down; the cursor up to the first data row;
// `scrolls` Up; quit.
Scrolled scroll_run(const Peer& peer, const std::string& file, const std::string& term) {
    PtyRun run(peer.command(file), term);
    if (!run.wait_for([&] { return page_shown(run, peer, 0); }))
        throw std::runtime_error(peer.name + ": no first screen on " + term);
    run.settle(screen_quiet);
    const std::uint64_t row_bytes = *row_offset(run, peer, peer.first_data_row + 1);
    Scrolled s;
    walk_cursor(run, peer, VTERM_KEY_DOWN, peer.last_data_row);
    scroll(run, peer, term, VTERM_KEY_DOWN, row_bytes, 1, s.down_bytes, s.down_cpu_ms);
    walk_cursor(run, peer, VTERM_KEY_UP, peer.first_data_row);
    scroll(run, peer, term, VTERM_KEY_UP, row_bytes, -1, s.up_bytes, s.up_cpu_ms);
    const Ending ending = run.finish(peer.quit_keys, peer.no_save);
    if (ending.status != 0) throw std::runtime_error(peer.name + ": exit status " + std::to_string(ending.status));
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

std::vector<Row> scroll_rows(const std::vector<Peer>& programs, const BenchFiles& files) {
    struct Case {
        const char* data;
        const std::string& file;
        const char* term;
        int runs; // processor time is taken where there are several
    };
    const Case cases[] = {
        {"1 MiB random", files.small, "xterm-256color", 3}, {"64 GiB zeros", files.huge, "xterm-256color", 3},
        {"1 MiB random", files.small, "screen", 1},         {"64 GiB zeros", files.huge, "screen", 1},
        {"1 MiB random", files.small, "linux", 1},          {"64 GiB zeros", files.huge, "linux", 1},
    };
    std::vector<Row> bytes_rows, cpu_rows;
    for (const Case& c : cases) {
        std::fprintf(stderr, "  %s: one-row scrolls, %s\n", c.data, c.term);
        // By program, then by run; the programs take turns run by run.
        std::vector<std::vector<Scrolled>> runs(programs.size());
        for (int i = 0; i < c.runs; ++i)
            for (std::size_t p = 0; p < programs.size(); ++p) runs[p].push_back(scroll_run(programs[p], c.file, c.term));
        // The data, the terminal and the direction after the figure, so that the goals' lines name them.
        const std::string at = std::string(", ") + c.data + ", " + c.term;
        Row down{"terminal bytes per one-row scroll" + at + ", down", {}, 0};
        Row up{"terminal bytes per one-row scroll" + at + ", up", {}, 0};
        Row down_cpu{"processor time per one-row scroll, ms" + at + ", down", {}, 3};
        Row up_cpu{"processor time per one-row scroll, ms" + at + ", up", {}, 3};
        for (const auto& program : runs) {
            std::vector<double> db, ub, dc, uc;
            for (const Scrolled& s : program) {
                db.push_back(s.down_bytes);
                ub.push_back(s.up_bytes);
                dc.push_back(s.down_cpu_ms);
                uc.push_back(s.up_cpu_ms);
            }
            down.values.push_back(median(db));
            up.values.push_back(median(ub));
            down_cpu.values.push_back(median(dc));
            up_cpu.values.push_back(median(uc));
        }
        bytes_rows.push_back(down);
        bytes_rows.push_back(up);
        if (c.runs > 1) {
            cpu_rows.push_back(down_cpu);
            cpu_rows.push_back(up_cpu);
        }
    }
    bytes_rows.insert(bytes_rows.end(), cpu_rows.begin(), cpu_rows.end());
    return bytes_rows;
}

} // namespace zarviko::bench
