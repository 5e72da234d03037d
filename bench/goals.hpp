#pragma once
// The goals the figures are held to, each judged met or not from the rows of one run.

#include "table_row.hpp"

#include <string>
#include <vector>

namespace zarviko::bench {

struct GoalResult {
    std::string goal;
    std::string measured; // the figures it was judged on
    bool met;
};

// Every goal against the rows of the table (a goal whose rows are missing is not met).
std::vector<GoalResult> judge_goals(const std::vector<Row>& rows);

} // namespace zarviko::bench
