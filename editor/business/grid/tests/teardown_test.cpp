// What a route search leaves to do once it is told to stop. This program counts the memory
// released on its thread, so it stands apart from the other tests of the grid.
#include "Grid.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local std::size_t releases = 0;

void release(void* memory) {
    if (counting && memory) ++releases;
    std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }

namespace grid {
namespace {

// A bar along column D/2 over rows 0 .. R - 1 with D = 2R/3, and a search from (0, 0) to
// (D, D) with the constraint 'h': every middle row of both passes crosses the bar, so the search
// collects thousands of ranges of blocked rows and finds no route. Stopped three quarters of the
// way through, it ends with a few releases of memory, however many rows it had found blocked:
// one per block of its ranges, blocks that double in size, so a few dozen at most.
TEST(SearchTeardown, ReleasesDoNotGrowWithTheLinesFoundBlocked) {
    for (const std::int32_t rows : {100'000, 400'000}) {
        const std::int32_t distance = 2 * rows / 3;
        Grid grid;
        grid.setCells({{0, distance / 2}, {rows - 1, distance / 2}}, 1);
        const CellCoord start{0, 0}, end{distance, distance};
        const CellBox startBox{start, start}, endBox{end, end};

        int asked = 0;
        EXPECT_EQ(grid.findRoute(start, startBox, end, endBox, 'h', [&] { return ++asked, false; }),
                  std::nullopt);
        ASSERT_GT(asked, 8) << rows;

        const int stopAt = asked * 3 / 4;
        int askedAgain = 0;
        releases = 0;
        const auto route = grid.findRoute(start, startBox, end, endBox, 'h', [&] {
            counting = ++askedAgain == stopAt;
            return counting;
        });
        counting = false;
        EXPECT_EQ(route, std::nullopt) << rows;
        EXPECT_EQ(askedAgain, stopAt) << rows;
        EXPECT_LE(releases, 32u) << rows << " rows";
    }
}

}  // namespace
}  // namespace grid
