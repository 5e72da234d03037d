#pragma once
// Counts the allocations made through operator new in this program (the benchmarks replace it).

#include <cstdint>

namespace zarviko::bench {

// Allocations made so far.
std::uint64_t allocations();

} // namespace zarviko::bench
