#pragma once
// One row of the peer bench's table: a figure for each program, ZARVIKO first and hexedit second.

#include <string>
#include <vector>

namespace zarviko::bench {

struct Row {
    std::string figure;
    std::vector<double> values; // in the order of the programs
    int decimals;
};

} // namespace zarviko::bench
