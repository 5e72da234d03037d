// ZARVIKO beside its peers, hexedit and hexcurse, in the same run: each in an 80 x 25 pseudo-terminal
// read by libvterm, on the same files, driven by the same paced keys. Prints one Markdown table with
// each figure for each program and the ratio ZARVIKO / hexedit.
//
// Usage: zarviko_peer_bench PATH-TO-ZARVIKO [RUNS]
//
// Keys are paced (script.hpp). A figure per key is the difference between a run with the keys and a run
// without them (start and quit only), divided by the number of keys. Medians over the runs.

#include "bench_files.hpp"
#include "goals.hpp"
#include "memory_pages.hpp"
#include "peers.hpp"
#include "pty_run.hpp"
#include "script.hpp"
#include "scroll_bench.hpp"
#include "strace_counts.hpp"
#include "table_row.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace zarviko::bench {
namespace {

// The row names in run() and the matching prefixes in goals.cpp spell out 50 PgDn and 128 bytes as
// text, so a change to pages or paste_bytes has to be made there too, or the labels no longer tell
// what was measured.
constexpr int pages = 50;        // paced PgDn a run
constexpr int right_bytes = 15;  // bytes moved with Right, all within the first row
constexpr int paste_bytes = 128; // bytes typed over as hexadecimal digits in one write, from byte 0
// The text keeps the newline that fgets reads, and main() prints it with no newline of its own. It
// is empty when the file cannot be opened or read.
std::string load_average() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    char text[128] = "";
    if (f != nullptr) {
        if (std::fgets(text, sizeof text, f) == nullptr) text[0] = 0;
        std::fclose(f);
    }
    return text;
}

// Takes its own copy because it sorts. An even count gives the mean of the two middle values: {9,
// 2, 4, 3} sorts to 2, 3, 4, 9 and gives 3.5. No values give 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of each system call's count over several strace -c runs.
std::map<std::string, double> median_calls(const std::vector<Session>& runs) {
    // The first pass collects the names seen in any run, so that the second can enter a 0 for a
    // run that lacks one. Without the zeros a call counted 6 times in one run of three would have
    // the median 6; with them it is the median of 0, 0 and 6, which is 0.
    std::map<std::string, std::vector<double>> by_name;
    for (const auto& run : runs)
        for (const auto& [name, calls] : run.calls) by_name[name];
    for (const auto& run : runs)
        for (auto& [name, values] : by_name) {
            const auto it = run.calls.find(name);
            values.push_back(it == run.calls.end() ? 0 : it->second);
        }
    std::map<std::string, double> out;
    for (const auto& [name, values] : by_name) out[name] = median(values);
    return out;
}

struct Size {
    // Ends up after ", " in the row names, where judge_goals looks for a digit to tell the size
    // from the rest, so a name has to start with one.
    const char* name;
    std::string path;
};

// Runs the sessions and prints the table. Values are kept by position: index p is the same program
// in m_programs, in Runs and in Row::values, and print() and judge_goals divide value 0 by value
// 1, so ZARVIKO has to come first and hexedit second. The BenchFiles object is held by reference
// and has to outlive this one.
class Bench {
public:
    Bench(std::vector<Peer> programs, const BenchFiles& files, int runs)
        : m_programs(std::move(programs)), m_files(files), m_runs(runs) {}

    // The loop over the sizes comes first because its 1 MiB pass leaves the start-and-quit
    // baselines, in processor time and system calls, that the per-key figures below subtract. Rows
    // are gathered in one group per figure and joined at the end, so that a figure's three sizes
    // stand together in the table.
    void run() {
        const std::vector<Size> sizes = {
            {"1 MiB", m_files.small}, {"1 GiB", m_files.large}, {"64 GiB sparse", m_files.huge}};
        std::vector<Row> rows;
        std::vector<double> small_start_cpu;
        std::vector<std::map<std::string, double>> small_start_calls;
        std::vector<Row> first_ms, first_bytes, first_writes, start_calls, peak, proportional, idle;
        std::vector<Row> own_pages;
        for (const auto& size : sizes) {
            const std::string at = std::string(", ") + size.name;
            progress(size.name, "start and quit");
            const auto started = take_turns(
                m_runs, [&](const Peer& peer) { return run_script(peer.command(size.path), peer, {}); });
            const auto first_screen = [](const Session& s) { return s.first_screen_ms; };
            // Both rows begin with the same words, so the one goal for the first screen judges the
            // median and the fastest start at each size.
            first_ms.push_back(
                row("start to the last byte of the first screen, ms" + at, 2, started, first_screen));
            // The least of the starts is the figure a loaded machine moves least.
            first_ms.push_back(row("start to the last byte of the first screen, ms" + at + ", fastest", 2,
                                   started, first_screen, true));
            for (std::size_t p = 0; p < started.size(); ++p)
                samples(m_programs[p].name, "first screen, ms", started[p],
                        [](const Session& s) { return s.first_screen_ms; });
            first_bytes.push_back(
                row("terminal bytes for the first screen" + at, 0, started,
                    [](const Session& s) { return static_cast<double>(s.first_screen_bytes); }));
            peak.push_back(row("peak resident memory, KiB" + at, 0, started,
                               [](const Session& s) { return static_cast<double>(s.ending.peak_kib); }));
            proportional.push_back(
                row("proportional set size once the first screen is shown, KiB" + at, 0, started,
                    [](const Session& s) { return static_cast<double>(s.proportional_kib); }));
            add_own_pages(own_pages, at, started);
            // Kept by program index for the subtractions further down, whose sessions run on the 1
            // MiB file or a copy of it. row() serves only for its medians here; the unnamed row
            // never reaches the table.
            if (size.path == m_files.small)
                small_start_cpu =
                    row("", 0, started, [](const Session& s) { return s.ending.cpu_ms; }).values;

            progress(size.name, "3 s idle");
            // One round, so the median is that single value. The goal's limit of 0.005 acts on the
            // value rounded to two places: 0.004 ms reads as 0.00 and is met, 0.006 ms reads as
            // 0.01 and is not.
            idle.push_back(row("processor time over 3 s idle, ms" + at, 2,
                               take_turns(1,
                                          [&](const Peer& peer) {
                                              return run_script(peer.command(size.path), peer,
                                                                {.idle = true});
                                          }),
                               [](const Session& s) { return s.idle_cpu_ms; }));

            progress(size.name, "start and quit under strace");
            // The sessions share the one path that report() names, so each summary is read inside
            // the lambda, before the next program's turn.
            const auto traced = take_turns(strace_runs, [&](const Peer& peer) {
                Session s = run_script(strace_summary_command(peer.command(size.path), report()), peer, {});
                s.calls = read_summary(report());
                return s;
            });
            // at() throws if a summary has no total, which ends the whole run through the handler
            // in main() rather than entering a zero in the table.
            start_calls.push_back(row("system calls to start and quit" + at, 0, traced,
                                      [](const Session& s) { return s.calls.at("total"); }));
            if (size.path == m_files.small)
                for (const auto& runs : traced) small_start_calls.push_back(median_calls(runs));
            const auto written = take_turns(strace_runs, [&](const Peer& peer) {
                Session s = run_script(strace_writes_command(peer.command(size.path), report()), peer, {});
                s.tty_writes = terminal_writes_before(report(), s.quit_sent);
                return s;
            });
            first_writes.push_back(row("terminal writes for the first screen" + at, 0, written,
                                       [](const Session& s) { return static_cast<double>(s.tty_writes); }));
        }

        progress(sizes[0].name, "paced PgDn under strace");
        const auto traced = take_turns(strace_runs, [&](const Peer& peer) {
            Session s = run_script(strace_summary_command(peer.command(m_files.small), report()), peer,
                                   {.pages = pages});
            s.calls = read_summary(report());
            return s;
        });
        Row calls{"system calls per PgDn (strace -f -c)", {}, 1};
        std::vector<std::string> breakdown;
        for (std::size_t p = 0; p < traced.size(); ++p) {
            const auto paged = median_calls(traced[p]);
            // What start and quit cost is taken off first: 400 calls with the keys and 150 without
            // give (400 - 150) / 50 = 5.0 a page. Both medians come from runs under strace, so the
            // two sides are measured alike.
            calls.values.push_back((paged.at("total") - small_start_calls[p].at("total")) / pages);
            breakdown.push_back(per_page(paged, small_start_calls[p]));
        }
        rows.push_back(calls);

        progress(sizes[0].name, "paced PgDn");
        const auto paged = take_turns(paced_runs, [&](const Peer& peer) {
            return run_script(peer.command(m_files.small), peer, {.pages = pages});
        });
        Row cpu =
            row("processor time per PgDn, ms", 3, paged, [](const Session& s) { return s.ending.cpu_ms; });
        // The same subtraction for time: 45 ms with 50 pages and 20 ms for start and quit give 0.5
        // ms a page. It works on medians, not on pairs of runs, so noise can push a very small
        // cost below zero.
        for (std::size_t p = 0; p < cpu.values.size(); ++p)
            cpu.values[p] = (cpu.values[p] - small_start_cpu[p]) / pages;
        rows.push_back(cpu);
        rows.push_back(row("terminal bytes per PgDn, random data", 0, paged,
                           [](const Session& s) { return s.bytes_per_page; }));

        progress(sizes[2].name, "paced PgDn");
        rows.push_back(row("terminal bytes per PgDn, zeros (64 GiB sparse)", 0,
                           take_turns(paced_runs,
                                      [&](const Peer& peer) {
                                          return run_script(peer.command(m_files.huge), peer,
                                                            {.pages = pages});
                                      }),
                           [](const Session& s) { return s.bytes_per_page; }));

        const auto scrolled = scroll_rows(m_programs, m_files);
        rows.insert(rows.end(), scrolled.begin(), scrolled.end());

        progress(sizes[0].name, "paced Right");
        rows.push_back(row("terminal bytes per byte moved with Right", 1,
                           take_turns(paced_runs,
                                      [&](const Peer& peer) {
                                          return run_script(peer.command(m_files.small), peer,
                                                            {.right_bytes = right_bytes});
                                      }),
                           [](const Session& s) { return s.bytes_per_right_byte; }));

        progress(sizes[0].name, "typed-ahead PgDn");
        const auto typed = take_turns(paced_runs, [&](const Peer& peer) {
            return run_script(peer.command(m_files.small), peer, {.typed_pages = pages});
        });
        rows.push_back(row("typed-ahead: 50 PgDn in one write, ms to the last byte", 2, typed,
                           [](const Session& s) { return s.burst_ms; }));
        Row typed_cpu = row("typed-ahead: processor time per PgDn, ms", 3, typed,
                            [](const Session& s) { return s.ending.cpu_ms; });
        for (std::size_t p = 0; p < typed_cpu.values.size(); ++p)
            typed_cpu.values[p] = (typed_cpu.values[p] - small_start_cpu[p]) / pages;
        rows.push_back(typed_cpu);

        progress(sizes[0].name, "paste");
        const std::string pasted_file = (m_files.folder / "pasted.bin").string();
        const auto pasted = take_turns(paced_runs, [&](const Peer& peer) {
            // Typing over bytes changes the file, so each session starts from a fresh copy and
            // m_files.small stays as the other figures found it. The copy lies in the bench folder
            // and goes when that is removed.
            std::filesystem::copy_file(m_files.small, pasted_file,
                                       std::filesystem::copy_options::overwrite_existing);
            return run_script(peer.command(pasted_file), peer, {.paste_bytes = paste_bytes});
        });
        rows.push_back(row("paste of 128 bytes as 256 hex digits in one write, ms to the last byte", 2,
                           pasted, [](const Session& s) { return s.burst_ms; }));
        Row paste_cpu = row("paste of 128 bytes: processor time, ms", 2, pasted,
                            [](const Session& s) { return s.ending.cpu_ms; });
        // Left undivided: this is the cost of the whole paste, not of one byte or digit.
        for (std::size_t p = 0; p < paste_cpu.values.size(); ++p) paste_cpu.values[p] -= small_start_cpu[p];
        rows.push_back(paste_cpu);

        for (const auto* group :
             {&first_ms, &first_bytes, &first_writes, &start_calls, &peak, &proportional, &own_pages, &idle})
            rows.insert(rows.end(), group->begin(), group->end());
        print(rows, breakdown);
    }

private:
    static constexpr int paced_runs = 5;
    static constexpr int strace_runs = 3;

    using Runs = std::vector<std::vector<Session>>; // by program, then by run

    // Runs `one` `times` rounds, the programs taking turns in each round, so that a change in the
    // machine's load falls on all of them alike.
    Runs take_turns(int times, const std::function<Session(const Peer&)>& one) const {
        Runs out(m_programs.size());
        // With three programs and two rounds the order is 0 1 2 0 1 2, and out[0] holds the first
        // and the fourth session.
        for (int i = 0; i < times; ++i)
            for (std::size_t p = 0; p < m_programs.size(); ++p) out[p].push_back(one(m_programs[p]));
        return out;
    }

    // A row of the table: the median of a figure over each program's runs, or the least of them.
    static Row row(std::string figure, int decimals, const Runs& runs,
                   const std::function<double(const Session&)>& figure_of, bool least = false) {
        // The least needs at least one run per program, since min_element of an empty list has no
        // value to read; main() keeps the count at 1 or more. The median would give 0 instead.
        Row out{std::move(figure), {}, decimals};
        for (const auto& program : runs) {
            std::vector<double> values;
            for (const auto& s : program) values.push_back(figure_of(s));
            out.values.push_back(least ? *std::min_element(values.begin(), values.end()) : median(values));
        }
        return out;
    }

    // The pages PSS does not show apart: the program's own file's resident pages (its code among them) and
    // the pages it alone has written. Neither moves with what else maps the C library.
    static void add_own_pages(std::vector<Row>& rows, const std::string& at, const Runs& started) {
        // judge_goals finds the size in these names by skipping each ", " that no digit follows:
        // in "the program's own file, resident once the first screen is shown, KiB, 1 MiB" it
        // passes over "resident" and "KiB" and takes "1 MiB".
        const std::string when = " resident once the first screen is shown, KiB" + at;
        rows.push_back(row("the program's own file," + when, 0, started, [](const Session& s) {
            return static_cast<double>(s.memory.own_resident_kib);
        }));
        rows.push_back(row("the program's own code," + when, 0, started, [](const Session& s) {
            return static_cast<double>(s.memory.own_text_kib);
        }));
        rows.push_back(row("private dirty pages once the first screen is shown, KiB" + at, 0, started,
                           [](const Session& s) { return static_cast<double>(s.memory.private_dirty_kib); }));
    }

    std::string report() const { return (m_files.folder / "strace.txt").string(); }

    static void progress(const char* size, const char* what) {
        std::fprintf(stderr, "  %s: %s\n", size, what);
    }

    static void samples(const std::string& program, const char* what, const std::vector<Session>& runs,
                        const std::function<double(const Session&)>& figure_of) {
        std::vector<double> v;
        for (const auto& s : runs) v.push_back(figure_of(s));
        std::sort(v.begin(), v.end());
        std::string text;
        char one[32];
        for (const double x : v) {
            std::snprintf(one, sizeof one, " %.2f", x);
            text += one;
        }
        std::fprintf(stderr, "    %s, %s:%s\n", program.c_str(), what, text.c_str());
    }

    // The system calls a PgDn costs, by name, the largest first.
    static std::string per_page(const std::map<std::string, double>& paged,
                                const std::map<std::string, double>& start) {
        std::vector<std::pair<double, std::string>> costs;
        for (const auto& [name, calls] : paged) {
            if (name == "total") continue;
            const auto it = start.find(name);
            // A call that start and quit never make counts from 0. With 50 pages, 0.1 means 5
            // extra calls: 4 extra give 0.08 and are dropped, so the list can add up to less than
            // the total per page. Names found only in the start runs do not appear.
            const double each = (calls - (it == start.end() ? 0 : it->second)) / pages;
            if (each >= 0.1) costs.push_back({each, name});
        }
        std::sort(costs.rbegin(), costs.rend());
        std::string out;
        char text[64];
        for (const auto& [each, name] : costs) {
            std::snprintf(text, sizeof text, "%s%.1f %s", out.empty() ? "" : ", ", each, name.c_str());
            out += text;
        }
        return out;
    }

    void print(const std::vector<Row>& rows, const std::vector<std::string>& breakdown) const {
        std::printf("\n| figure |");
        for (const auto& peer : m_programs) std::printf(" %s |", peer.name.c_str());
        std::printf(" ZARVIKO / hexedit |\n|---|");
        for (std::size_t i = 0; i <= m_programs.size(); ++i) std::printf("---|");
        std::printf("\n");
        for (const auto& row : rows) {
            std::printf("| %s |", row.figure.c_str());
            for (const double v : row.values) std::printf(" %.*f |", row.decimals, v);
            // Reads two values from each row, so at least two programs are needed. A figure of
            // zero or less for hexedit has no useful ratio and prints as "-".
            const double ours = row.values[0], theirs = row.values[1];
            if (theirs > 0)
                std::printf(" %.2f |\n", ours / theirs);
            else
                std::printf(" - |\n");
        }
        std::printf("\nSystem calls per PgDn by name:\n\n");
        for (std::size_t p = 0; p < m_programs.size(); ++p)
            std::printf("- %s: %s\n", m_programs[p].name.c_str(), breakdown[p].c_str());
        std::printf("\nThe goals, from this run (the look-ups' allocations are zarviko_bench's):\n\n"
                    "| goal | measured | met |\n|---|---|---|\n");
        for (const GoalResult& goal : judge_goals(rows))
            std::printf("| %s | %s | %s |\n", goal.goal.c_str(), goal.measured.c_str(), goal.met ? "yes" : "no");
        std::fflush(stdout);
    }

    std::vector<Peer> m_programs;
    const BenchFiles& m_files;
    int m_runs;
};

} // namespace
} // namespace zarviko::bench

// Returns 2 for a missing argument, 1 for a missing program or a failed run, and 0 once the table
// is printed, even when goals are not met, so a caller has to read the table for the verdict.
int main(int argc, char** argv) {
    using namespace zarviko::bench;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-ZARVIKO [RUNS]\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is no number, and max turns that and negatives into 1, which
    // keeps row() from seeing an empty list. The count applies to the plain start-and-quit runs;
    // the idle, paced and strace rounds in Bench are fixed.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    const auto programs = peers(argv[1]);
    std::vector<std::string> missing;
    for (const auto& p : programs)
        if (::access(p.program.c_str(), X_OK) != 0)
            missing.push_back(p.package.empty() ? p.program : p.package);
    if (::access(strace_path.c_str(), X_OK) != 0) missing.push_back("strace");
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing) list += " " + m;
        std::fprintf(stderr, "missing:%s; run: sudo apt-get install -y --no-install-recommends%s\n",
                     list.c_str(), list.c_str());
        return 1;
    }
    try {
        // Made inside the try block, so an exception from a run destroys it, and removes its
        // folder, before the handler prints and returns.
        const BenchFiles files("zarviko-peer-bench");
        std::printf("load average before: %s", load_average().c_str());
        // The 5, 50, 15 and 3 in this text repeat paced_runs, pages, right_bytes and strace_runs
        // by hand and have to follow them.
        std::printf("80 x 25 pseudo-terminal, TERM=xterm-256color, LANG=C.UTF-8; medians of %d runs a start, "
                    "5 of 50 paced PgDn or 15 bytes of Right, 3 under strace\n",
                    runs);
        std::fflush(stdout);
        // A program just built is dirty in the page cache until it is written back, and smaps counts such a
        // page as dirty in every process that maps it: written back first, only what a process wrote
        // itself is its private dirty. Each program's file is then whole in the cache, as after a first run.
        ::sync();
        for (const auto& p : programs) cache_whole_file(p.program);
        Bench(programs, files, runs).run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zarviko_peer_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
