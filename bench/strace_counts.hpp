#pragma once
// Running a program under strace and reading what strace wrote: the calls of each kind (strace -c) and
// the writes to the terminal before a moment (strace -ttt -y).

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace zarviko::bench {

inline const std::string strace_path = "/usr/bin/strace";

// The command that runs `command` under strace -f -c, the summary going to `report`.
std::vector<std::string> strace_summary_command(const std::vector<std::string>& command,
                                                const std::string& report);
// The command that runs `command` under strace, logging each write with its time and its file.
std::vector<std::string> strace_writes_command(const std::vector<std::string>& command,
                                               const std::string& log);

// System calls by name from a summary report, "total" among them.
std::map<std::string, double> read_summary(const std::string& report);

// The writes to a terminal (a /dev/pts or /dev/tty file) the log shows before `before`.
int terminal_writes_before(const std::string& log, std::chrono::system_clock::time_point before);

} // namespace zarviko::bench
