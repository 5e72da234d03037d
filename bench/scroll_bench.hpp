#pragma once
// The move a user repeats most: the page moved by one row, with Down on the last data row and Up on the
// first. Terminal bytes and processor time per such scroll, beside the peers, on random data and on
// zeros, on terminals that scroll in different ways.

#include "bench_files.hpp"
#include "peers.hpp"
#include "table_row.hpp"

#include <vector>

namespace zarviko::bench {

// The table's rows of the scroll figures, each program in the order given.
std::vector<Row> scroll_rows(const std::vector<Peer>& programs, const BenchFiles& files);

} // namespace zarviko::bench
