#include "goals.hpp"

#include <cstdio>
#include <string_view>

namespace zarviko::bench {
namespace {

// How a goal reads a row: ZARVIKO's value against hexedit's times `ratio`, or against `ratio` itself.
enum class Against { hexedit, absolute };

struct Goal {
    const char* text;
    std::string_view rows; // the figures it covers: every row whose name begins so
    Against against;
    double limit;
    int places; // of the ratio or the value as shown
};

// The speed and memory goals, then every other figure held to the ratio it had before them (the table
// taken on main at 3183515, bench/README.md).
constexpr Goal goals[] = {
    {"peak resident memory at most hexedit's at every size", "peak resident memory", Against::hexedit, 1.0,
     2},
    {"proportional set size at most hexedit's at every size", "proportional set size", Against::hexedit, 1.0, 2},
    // What the program itself keeps resident, which no other program on the machine shares: held to the
    // figures of the layout as it is (text_layout.ld), in KiB.
    {"the program's own file resident at most 228 KiB", "the program's own file", Against::absolute, 228, 0},
    {"the program's own code resident at most 192 KiB", "the program's own code", Against::absolute, 192, 0},
    {"private dirty pages at most 224 KiB", "private dirty pages", Against::absolute, 224, 0},
    {"first full screen at most 1.0 x hexedit's at every size, median and fastest",
     "start to the last byte of the first screen", Against::hexedit, 1.0, 2},
    {"system calls per PgDn at most 5", "system calls per PgDn", Against::absolute, 5, 1},
    {"processor time per PgDn at most 0.5 x hexedit's", "processor time per PgDn", Against::hexedit, 0.5, 2},
    {"terminal bytes per PgDn, random data, within 1.16 x", "terminal bytes per PgDn, random", Against::hexedit,
     1.16, 2},
    {"terminal bytes per PgDn, zeros, within 0.92 x", "terminal bytes per PgDn, zeros", Against::hexedit, 0.92,
     2},
    {"terminal bytes per one-row scroll at most 0.8 x hexedit's (random and zeros; xterm-256color, screen, linux)",
     "terminal bytes per one-row scroll", Against::hexedit, 0.8, 2},
    {"processor time per one-row scroll at most 0.5 x hexedit's", "processor time per one-row scroll",
     Against::hexedit, 0.5, 2},
    {"terminal bytes per byte moved with Right within 0.56 x", "terminal bytes per byte moved", Against::hexedit,
     0.56, 2},
    {"typed-ahead PgDn, ms to the last byte, within 0.06 x", "typed-ahead: 50 PgDn", Against::hexedit, 0.06, 2},
    {"typed-ahead PgDn, processor time, within 0.15 x", "typed-ahead: processor", Against::hexedit, 0.15, 2},
    {"paste, ms to the last byte, within 0.09 x", "paste of 128 bytes as", Against::hexedit, 0.09, 2},
    {"paste, processor time, within 0.11 x", "paste of 128 bytes: processor", Against::hexedit, 0.11, 2},
    {"terminal bytes for the first screen within 1.31 x", "terminal bytes for the first screen", Against::hexedit,
     1.31, 2},
    {"terminal writes for the first screen within 0.04 x", "terminal writes for the first screen",
     Against::hexedit, 0.04, 2},
    {"system calls to start and quit within 0.99 x", "system calls to start and quit", Against::hexedit, 0.99, 2},
    {"processor time over 3 s idle zero", "processor time over 3 s idle", Against::absolute, 0.005, 2},
};

std::string shown(double v, int places) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", places, v);
    return text;
}

} // namespace

std::vector<GoalResult> judge_goals(const std::vector<Row>& rows) {
    std::vector<GoalResult> out;
    for (const Goal& goal : goals) {
        GoalResult result{goal.text, "", false};
        int judged = 0;
        bool all_met = true;
        for (const Row& row : rows) {
            if (std::string_view(row.figure).substr(0, goal.rows.size()) != goal.rows || row.values.size() < 2)
                continue;
            const double ours = row.values[0], theirs = row.values[1];
            // Judged as shown: a ratio or value that prints as the limit is within it.
            double figure = ours;
            if (goal.against == Against::hexedit) figure = theirs > 0 ? ours / theirs : (ours > 0 ? 1e9 : 0);
            const bool met = std::stod(shown(figure, goal.places)) <= goal.limit;
            all_met = all_met && met;
            ++judged;
            if (!result.measured.empty()) result.measured += "; ";
            // Where a goal covers a figure at several sizes, which size each ratio is for.
            const std::string_view name = row.figure;
            std::string_view detail;
            for (std::size_t at = name.find(", "); at != std::string_view::npos; at = name.find(", ", at + 1))
                if (at + 2 < name.size() && name[at + 2] >= '0' && name[at + 2] <= '9') {
                    detail = name.substr(at + 2);
                    break;
                }
            result.measured += goal.against == Against::hexedit
                                   ? shown(ours, row.decimals) + " / " + shown(theirs, row.decimals) + " = " +
                                         shown(figure, goal.places) + " x"
                                   : shown(ours, row.decimals);
            if (!detail.empty()) result.measured += " (" + std::string(detail) + ")";
        }
        result.met = judged > 0 && all_met;
        if (judged == 0) result.measured = "not measured";
        out.push_back(std::move(result));
    }
    return out;
}

} // namespace zarviko::bench
