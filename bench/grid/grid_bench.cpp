// Route search benchmarks of the routing grid.
//
// BusyDiagram: 200 symbols on a 400 x 600 grid and 500 connectors between random pairs of them
// (centre to centre). With lay:1 each route found is laid on the grid (its cells outside the
// symbols marked), so that later connectors route round earlier ones; with lay:0 only the
// symbols occupy cells. "found" counts the connectors that got a route.
//
// WalledInEnd/D: the end cell lies D rows and D columns away from the start, inside a symbol
// enclosed by a ring of occupied cells, so that no route exists and every candidate of both
// passes is tried. The fitted complexity shows how that time grows with D.
//
// WideRange/<case>: searches across the 32-bit range whose time must follow the occupied cells,
// not the width of the window. blocked_row: start (0, 0), end (0, INT32_MAX), the cell beside
// the end occupied, constraint 'h': every candidate of the first pass is the blocked row 0, and
// the second pass finds row 2^29 - 1. negative: start (INT32_MIN, INT32_MIN), end (-1, -1) on an
// empty grid: every candidate of the first pass is negative, and so are the second pass's
// halves and quarters; its eighths give row 2^29 - 2.
//
// MarkRows/N: marks one cell in each of N rows (a wall along column 5, one setCells a row) on a
// fresh grid. SearchCrowded/N: on that grid, a search from (0, 0) to (N - 1, 10): every middle
// row of the first pass crosses the wall, so the search looks at about N rows, one entry each,
// before the second pass goes round the wall. After the runs the growth of the time per tenfold
// N is printed for both; linear work gives about 10.
//
// ShortRouteBesideBar/N: a route of 4 cells from (0, 5) to (3, 9) beside a bar of N occupied
// cells in column 5, the start's column, a million rows below (rows 1,000,000 .. 1,000,000 +
// N - 1). The first candidate, row 1, is free: the plain candidate-by-candidate search tests
// about 8 cells, so the time should not depend on N.
//
// MarkCells/<cells>/N and FindCells/<cells>/N: mark N single cells on a fresh grid, or look each
// of them up on a grid where they are marked. picked: cells whose keys (row << 32 | column) the
// fixed mix of the tables (the finalizer of splitmix64, inverted) sends to one bucket, so that
// under it alone each look-up would pass every cell before it; random: cells drawn at random.
// Both should cost about the same, linear in N.
//
// Run: <dir>/bench/grid/grid_bench, where <dir> is the build folder (configure with
// -DWB_BENCH=ON).
#include "Grid.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using grid::CellBox;
using grid::CellCoord;
using grid::Grid;

constexpr std::int32_t kRows = 400;
constexpr std::int32_t kColumns = 600;
constexpr int kSymbols = 200;
constexpr int kConnectors = 500;

bool overlaps(const CellBox& a, const CellBox& b, std::int32_t gap) {
    return a.topLeft.row - gap <= b.bottomRight.row && b.topLeft.row - gap <= a.bottomRight.row &&
           a.topLeft.column - gap <= b.bottomRight.column &&
           b.topLeft.column - gap <= a.bottomRight.column;
}

CellCoord centre(const CellBox& box) {
    return {(box.topLeft.row + box.bottomRight.row) / 2,
            (box.topLeft.column + box.bottomRight.column) / 2};
}

struct Diagram {
    std::vector<CellBox> symbols;
    std::vector<std::pair<int, int>> connectors;

    Diagram() {
        std::mt19937 random(20240601);
        auto uniform = [&](std::int32_t low, std::int32_t high) {
            return std::uniform_int_distribution<std::int32_t>(low, high)(random);
        };
        while (symbols.size() < kSymbols) {
            const std::int32_t height = uniform(3, 6), width = uniform(6, 14);
            const std::int32_t top = uniform(1, kRows - height - 1);
            const std::int32_t left = uniform(1, kColumns - width - 1);
            const CellBox box{{top, left}, {top + height - 1, left + width - 1}};
            bool free = true;
            for (const CellBox& other : symbols) free = free && !overlaps(box, other, 2);
            if (free) symbols.push_back(box);
        }
        while (connectors.size() < kConnectors) {
            const int from = uniform(0, kSymbols - 1), to = uniform(0, kSymbols - 1);
            if (from != to) connectors.emplace_back(from, to);
        }
    }

    void place(Grid& g) const {
        g.reset();
        for (const CellBox& box : symbols) g.setCells(box, 1);
    }
};

// Marks the cells of a route that lie outside both symbols.
void lay(Grid& g, CellCoord start, const grid::Route& route, const CellBox& a, const CellBox& b) {
    std::int64_t row = start.row, column = start.column;
    for (const grid::Segment& segment : route) {
        const int step = segment.length < 0 ? -1 : 1;
        for (std::int64_t i = 0; i < (segment.length < 0 ? -segment.length : segment.length); ++i) {
            (segment.orientation == 'v' ? row : column) += step;
            const auto r = static_cast<std::int32_t>(row), c = static_cast<std::int32_t>(column);
            if (!a.contains(r, c) && !b.contains(r, c)) g.setCells({{r, c}, {r, c}}, 1);
        }
    }
}

void BusyDiagram(benchmark::State& state) {
    const bool layRoutes = state.range(0) != 0;
    const Diagram diagram;
    Grid g;
    std::int64_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        diagram.place(g);
        found = 0;
        state.ResumeTiming();
        for (const auto& [from, to] : diagram.connectors) {
            const CellBox& a = diagram.symbols[from];
            const CellBox& b = diagram.symbols[to];
            const CellCoord start = centre(a), end = centre(b);
            if (auto route = g.findRoute(start, a, end, b, ' ')) {
                ++found;
                if (layRoutes) lay(g, start, *route, a, b);
            }
        }
    }
    state.counters["routes/s"] =
        benchmark::Counter(kConnectors, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BusyDiagram)->ArgName("lay")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void WalledInEnd(benchmark::State& state) {
    const auto distance = static_cast<std::int32_t>(state.range(0));
    constexpr std::int32_t base = 4096;   // keeps the widened second window on positive lines
    const CellCoord start{base, base}, end{base + distance, base + distance};
    const CellBox startBox{{start.row - 1, start.column - 1}, {start.row + 1, start.column + 1}};
    const CellBox endBox{{end.row - 1, end.column - 1}, {end.row + 1, end.column + 1}};
    const CellBox ring{{end.row - 2, end.column - 2}, {end.row + 2, end.column + 2}};

    Grid g;
    g.setCells(startBox, 1);
    g.setCells(endBox, 1);
    g.setCells({ring.topLeft, {ring.topLeft.row, ring.bottomRight.column}}, 1);
    g.setCells({{ring.bottomRight.row, ring.topLeft.column}, ring.bottomRight}, 1);
    g.setCells({{ring.topLeft.row + 1, ring.topLeft.column}, {ring.bottomRight.row - 1, ring.topLeft.column}}, 1);
    g.setCells({{ring.topLeft.row + 1, ring.bottomRight.column}, {ring.bottomRight.row - 1, ring.bottomRight.column}}, 1);

    for (auto _ : state) {
        auto route = g.findRoute(start, startBox, end, endBox, ' ');
        if (route) state.SkipWithError("the walled-in end was reached");
        benchmark::DoNotOptimize(route);
    }
    state.SetComplexityN(distance);
}
BENCHMARK(WalledInEnd)
    ->RangeMultiplier(2)
    ->Range(64, 1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

void WideRange(benchmark::State& state, CellCoord start, CellCoord end, std::optional<CellCoord> occupied,
               char constraint) {
    Grid g;
    if (occupied) g.setCells({*occupied, *occupied}, 1);
    const CellBox startBox{start, start}, endBox{end, end};
    for (auto _ : state) {
        auto route = g.findRoute(start, startBox, end, endBox, constraint);
        if (!route) state.SkipWithError("no route found");
        benchmark::DoNotOptimize(route);
    }
}
BENCHMARK_CAPTURE(WideRange, blocked_row, CellCoord{0, 0}, CellCoord{0, kMax}, CellCoord{0, kMax - 1}, 'h')
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WideRange, negative, CellCoord{kMin, kMin}, CellCoord{-1, -1}, std::nullopt, ' ')
    ->Unit(benchmark::kMicrosecond);

constexpr std::int32_t kWallColumn = 5;

void markRows(Grid& g, std::int32_t rows) {
    for (std::int32_t r = 0; r < rows; ++r) g.setCells({{r, kWallColumn}, {r, kWallColumn}}, 1);
}

void MarkRows(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        auto g = std::make_unique<Grid>();
        markRows(*g, rows);
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(MarkRows)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);

void SearchCrowded(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    Grid g;
    markRows(g, rows);
    const CellCoord start{0, 0}, end{rows - 1, 2 * kWallColumn};
    const CellBox startBox{start, start}, endBox{end, end};
    for (auto _ : state) {
        auto route = g.findRoute(start, startBox, end, endBox, ' ');
        if (!route) state.SkipWithError("no route found");
        benchmark::DoNotOptimize(route);
    }
}
BENCHMARK(SearchCrowded)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);

void ShortRouteBesideBar(benchmark::State& state) {
    const auto cells = static_cast<std::int32_t>(state.range(0));
    constexpr std::int32_t barTop = 1'000'000;
    Grid g;
    g.setCells({{barTop, kWallColumn}, {barTop + cells - 1, kWallColumn}}, 1);
    const CellCoord start{0, kWallColumn}, end{3, 9};
    const CellBox startBox{start, start}, endBox{end, end};
    for (auto _ : state) {
        auto route = g.findRoute(start, startBox, end, endBox, ' ');
        if (!route) state.SkipWithError("no route found");
        benchmark::DoNotOptimize(route);
    }
}
BENCHMARK(ShortRouteBesideBar)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(4'000'000)
    ->Unit(benchmark::kMicrosecond);

std::uint64_t unshift(std::uint64_t mixed, unsigned shift) {   // inverts x ^= x >> shift
    std::uint64_t x = mixed;
    for (unsigned bits = shift; bits < 64; bits += shift) x = mixed ^ (x >> shift);
    return x;
}

// The cells whose keys the fixed mix sends to bucket 0 of every table of up to 2^24 buckets.
std::vector<CellCoord> pickedCells(std::size_t count) {
    std::vector<CellCoord> cells;
    for (std::uint64_t i = 1; cells.size() < count; ++i) {
        const std::uint64_t key = unshift(unshift(unshift(i << 24, 31) * 0x319642b2d24d8ec3u, 27) *
                                              0x96de1b173f119089u,
                                          30);
        cells.push_back({static_cast<std::int32_t>(key >> 32), static_cast<std::int32_t>(key)});
    }
    return cells;
}

std::vector<CellCoord> randomCells(std::size_t count) {
    std::mt19937 random(20240602);
    std::uniform_int_distribution<std::int32_t> any(kMin, kMax);
    std::vector<CellCoord> cells(count);
    for (CellCoord& cell : cells) cell = {any(random), any(random)};
    return cells;
}

void markCells(Grid& g, const std::vector<CellCoord>& cells) {
    for (const CellCoord& cell : cells) g.setCells({cell, cell}, 1);
}

void MarkCells(benchmark::State& state, std::vector<CellCoord> (*make)(std::size_t)) {
    const std::vector<CellCoord> cells = make(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto g = std::make_unique<Grid>();
        markCells(*g, cells);
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(MarkCells, picked, pickedCells)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MarkCells, random, randomCells)->Arg(20'000)->Unit(benchmark::kMillisecond);

void FindCells(benchmark::State& state, std::vector<CellCoord> (*make)(std::size_t)) {
    const std::vector<CellCoord> cells = make(static_cast<std::size_t>(state.range(0)));
    Grid g;
    markCells(g, cells);
    for (auto _ : state) {
        bool empty = false;
        for (const CellCoord& cell : cells) empty |= g.cellIsEmpty(cell);
        if (empty) state.SkipWithError("a marked cell is empty");
    }
}
BENCHMARK_CAPTURE(FindCells, picked, pickedCells)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindCells, random, randomCells)->Arg(20'000)->Unit(benchmark::kMillisecond);

// The console report, and after it the growth of the time per tenfold argument of the
// benchmarks that take one (their medians when repeated).
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& args = run.run_name.args;
            std::int64_t n = 0;
            const auto [end, error] = std::from_chars(args.data(), args.data() + args.size(), n);
            const bool sized = !args.empty() && error == std::errc{} && end == args.data() + args.size();
            if (run.error_occurred || !sized) continue;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median) times_[run.run_name.function_name][n] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, times] : times_) {
            std::string line;
            for (auto previous = times.begin(), next = std::next(previous); next != times.end();
                 previous = next++) {
                if (next->first != previous->first * 10) continue;
                char ratio[64];
                std::snprintf(ratio, sizeof ratio, " %lld->%lld x%.1f",
                              static_cast<long long>(previous->first), static_cast<long long>(next->first),
                              next->second / previous->second);
                line += ratio;
            }
            if (!line.empty()) std::printf("%s: growth per tenfold N:%s\n", name.c_str(), line.c_str());
        }
    }

private:
    std::map<std::string, std::map<std::int64_t, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
