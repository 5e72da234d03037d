#include "allocation_count.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> made{0};

} // namespace

namespace zarviko::bench {

std::uint64_t allocations() { return made.load(std::memory_order_relaxed); }

} // namespace zarviko::bench

// The array and nothrow forms of the C++ run-time call these two; the aligned forms are not counted.
void* operator new(std::size_t size) {
    made.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
