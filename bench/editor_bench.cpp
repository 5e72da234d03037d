// In-process figures of the browse screen: start-up to the first full screen, a row fill, a page.

#include "allocation_count.hpp"
#include "bench_files.hpp"
#include "editor/file_grid.hpp"
#include "editor/row_model.hpp"
#include "editor/zarviko.hpp"
#include "memory_terminal.hpp"
#include "runtime/console.hpp"
#include "runtime/files.hpp"
#include "runtime/memvars.hpp"
#include "runtime/program_end.hpp"
#include "runtime/runtime_reset.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdlib.h>
#include <unistd.h>

namespace {

using namespace zarviko;

const bench::BenchFiles& files() {
    static const bench::BenchFiles f("zarviko-bench");
    return f;
}

const std::string& file_for(bool huge) { return huge ? files().huge : files().small; }

// Start-up to the first full screen: ZARVIKO ends when it would wait for a key, which it does once the
// grid is at rest.
void BM_StartToFirstFullScreen(benchmark::State& state, bool huge) {
    const std::string& path = file_for(huge);
    for (auto _ : state) {
        reset_runtime();
        declare_public("GETLIST") = Value::empty_array();
        console().attach(std::make_unique<MemoryTerminal>());
        try {
            ZARVIKO(path);
        } catch (const ProgramEnd&) {
        }
    }
}
BENCHMARK_CAPTURE(BM_StartToFirstFullScreen, one_mebibyte, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartToFirstFullScreen, sparse_64_gibibytes, true)->Unit(benchmark::kMicrosecond);

// A grid over the file at rest, as the key loop has it.
class OpenGrid {
public:
    explicit OpenGrid(const std::string& path) {
        reset_runtime();
        console().attach(std::make_unique<MemoryTerminal>());
        m_handle = FOPEN(path, FO_READWRITE);
        declare_public("HANDLE") = Value(m_handle);
        declare_public("RECNO") = Value(0);
        const std::int64_t final_row = FSEEK(m_handle, 0, FS_END) / bytes_per_row - 1;
        declare_public("FINAL") = Value(static_cast<double>(final_row));
        FSEEK(m_handle, 0, FS_SET);
        grid = build_file_grid(offset_digits(final_row));
        settle();
    }
    ~OpenGrid() { FCLOSE(m_handle); }
    int settle() {
        int steps = 1;
        while (!grid->stabilize()) ++steps;
        return steps;
    }
    std::shared_ptr<TBrowse> grid;

private:
    int m_handle;
};

void BM_RowFill(benchmark::State& state, bool huge) {
    OpenGrid open(file_for(huge));
    const std::uint64_t before = bench::allocations();
    for (auto _ : state) {
        open.grid->refreshCurrent();
        open.settle();
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench::allocations() - before),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_RowFill, one_mebibyte, false);
BENCHMARK_CAPTURE(BM_RowFill, sparse_64_gibibytes, true);

void BM_PageDown(benchmark::State& state, bool huge) {
    OpenGrid open(file_for(huge));
    for (auto _ : state) {
        open.grid->pageDown();
        open.settle();
        if (open.grid->hitBottom()) {
            state.PauseTiming();
            open.grid->goTop();
            open.settle();
            state.ResumeTiming();
        }
    }
}
BENCHMARK_CAPTURE(BM_PageDown, one_mebibyte, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PageDown, sparse_64_gibibytes, true)->Unit(benchmark::kMicrosecond);

void BM_RightAtRest(benchmark::State& state) {
    OpenGrid open(files().small);
    for (auto _ : state) {
        open.grid->right();
        open.settle();
        if (open.grid->colPos() == 17) open.grid->colPos(2);
    }
}
BENCHMARK(BM_RightAtRest);

void BM_StabilizeAtRest(benchmark::State& state) {
    OpenGrid open(files().small);
    for (auto _ : state) benchmark::DoNotOptimize(open.grid->stabilize());
}
BENCHMARK(BM_StabilizeAtRest);

// The allocations of the variable look-ups a row fill makes: a byte's cell and the row's offset read the
// handle, the current row and the last row by name, from inside the routine that moves the file's position.
std::uint64_t row_fill_lookup_allocations() {
    OpenGrid open(files().small);
    Routine moving("X_POSITION");
    const std::uint64_t before = bench::allocations();
    std::int64_t sum = 0;
    for (int byte = 0; byte < bytes_per_row; ++byte) sum += edited_handle();
    sum += current_row() + last_row();
    benchmark::DoNotOptimize(sum);
    return bench::allocations() - before;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::uint64_t made = row_fill_lookup_allocations();
    std::printf("\n| goal | measured | met |\n|---|---|---|\n"
                "| the variable look-ups of a row fill cost no allocation | %llu allocations | %s |\n",
                static_cast<unsigned long long>(made), made == 0 ? "yes" : "no");
    return 0;
}
