/*
 * Builds the command lines that run a program under strace and reads back the two kinds of output:
 * a table of call counts and a timed log of writes. Each reader depends on the options its command
 * sets, so the two must change together.
 */
#include "strace_counts.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zarviko::bench {

std::vector<std::string> strace_summary_command(const std::vector<std::string>& command,
                                                const std::string& report) {
    // The -o option keeps the report out of the terminal, where it would mix with the screen being
    // measured.
    std::vector<std::string> argv = {strace_path, "-f", "-c", "-o", report};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

std::vector<std::string> strace_writes_command(const std::vector<std::string>& command,
                                               const std::string& log) {
    // terminal_writes_before needs -ttt for seconds since the epoch and -y for the path after the
    // descriptor.
    std::vector<std::string> argv = {strace_path, "-f", "-ttt", "-y", "-e", "trace=write,writev", "-o", log};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

std::map<std::string, double> read_summary(const std::string& report) {
    // Lines of "% time  seconds  usecs/call  calls  [errors]  syscall"; calls is the fourth column.
    std::ifstream in(report);
    std::map<std::string, double> calls;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // Drops the heading and the dashed rules, whose first word is not a number; the size test
        // comes first because a blank line has no w[0].
        if (w.size() < 5 || w[0].find_first_not_of("0123456789.") != std::string::npos || w[0].empty())
            continue;
        // The errors column may be blank, so the name is taken from the end: "25.00 0.000100 10 10
        // write" stores 10 under write.
        calls[w.back()] = std::stod(w[3]);
    }
    if (!calls.count("total")) throw std::runtime_error("no strace summary in " + report);
    return calls;
}

int terminal_writes_before(const std::string& log, std::chrono::system_clock::time_point before) {
    // Each line: PID SECONDS.MICROSECONDS write(FD</path>, ...) = N
    const double limit = std::chrono::duration<double>(before.time_since_epoch()).count();
    std::ifstream in(log);
    int writes = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string pid, time, call;
        if (!(words >> pid >> time >> call)) continue;
        // A call that strace splits in two is counted once, since its second part begins with
        // "<..." and not with the name.
        if (call.rfind("write(", 0) != 0 && call.rfind("writev(", 0) != 0) continue;
        const auto path = call.find('<');
        if (path == std::string::npos) continue;
        if (call.compare(path + 1, 9, "/dev/pts/") != 0 && call.compare(path + 1, 8, "/dev/tty") != 0)
            continue;
        if (std::stod(time) < limit) ++writes;
    }
    return writes;
}

} // namespace zarviko::bench
