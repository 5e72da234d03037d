/*
 * Gathers problems in one list shared by the whole program until they are taken.
 */
#include "editor/end_report.hpp"

#include <utility>

namespace zarviko {

namespace {
std::vector<FileProblem> g_problems;
} // namespace

void report_at_end(FileProblem problem) { g_problems.push_back(std::move(problem)); }

// The exchange empties the list as it hands it over, so no problem is told twice.
std::vector<FileProblem> take_end_report() { return std::exchange(g_problems, {}); }

} // namespace zarviko
