#include "Grid.hpp"
#include "RouteCandidates.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace grid {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

RouteCandidate row(std::int32_t line) { return {MiddleLine::row, line}; }
RouteCandidate column(std::int32_t line) { return {MiddleLine::column, line}; }

std::vector<RouteCandidate> candidates(CellCoord start, CellCoord end, char constraint,
                                       std::size_t limit = 1000) {
    std::vector<RouteCandidate> out;
    visitRouteCandidates(start, end, constraint, [&](const RouteCandidate& c) {
        out.push_back(c);
        return out.size() == limit;
    });
    return out;
}

CellBox cellBox(CellCoord cell) { return {cell, cell}; }

TEST(RouteCandidates, WorkedExampleOrder) {
    const auto all = candidates({0, 0}, {8, 20}, ' ');
    const std::vector<RouteCandidate> firstPass = {
        row(4), column(10),                                    // 1/2
        row(2), column(5), row(6), column(15),                 // 1/4, 3/4
        row(3), column(7), row(5), column(12),                 // 3/8, 5/8
        row(1), column(2), row(7), column(17),                 // 1/8, 7/8
        row(3), column(8), row(4), column(11),                 // 7/16, 9/16
        row(2), column(6), row(5), column(13),                 // 5/16, 11/16
        row(1), column(3), row(6), column(16),                 // 3/16, 13/16
        row(0), column(1), row(7), column(18),                 // 1/16, 15/16
    };
    ASSERT_GT(all.size(), firstPass.size() + 6);
    EXPECT_EQ(std::vector(all.begin(), all.begin() + firstPass.size()), firstPass);
    const std::vector<RouteCandidate> secondPassStart = {column(0), row(11), column(20),
                                                         row(0),    row(14), column(25)};
    EXPECT_EQ(std::vector(all.begin() + firstPass.size(), all.begin() + firstPass.size() + 6),
              secondPassStart);
}

TEST(RouteCandidates, ConstraintKeepsOneShape) {
    for (const auto& c : candidates({0, 0}, {8, 20}, 'h')) EXPECT_EQ(c.kind, MiddleLine::row);
    for (const auto& c : candidates({0, 0}, {8, 20}, 'v')) EXPECT_EQ(c.kind, MiddleLine::column);
    EXPECT_EQ(candidates({0, 0}, {8, 20}, 'v').front(), column(10));
    EXPECT_EQ(candidates({0, 0}, {8, 20}, 'h').front(), row(4));
    // Any other character, the NUL of an empty text included, tries both.
    EXPECT_EQ(candidates({0, 0}, {8, 20}, '\0'), candidates({0, 0}, {8, 20}, ' '));
}

TEST(RouteCandidates, NoneAtDistanceZeroOrOne) {
    for (const auto& [start, end] : std::vector<std::pair<CellCoord, CellCoord>>{
             {{3, 3}, {3, 3}}, {{3, 3}, {4, 3}}, {{3, 3}, {2, 4}}, {{kMax, kMin}, {kMax - 1, kMin + 1}}}) {
        EXPECT_TRUE(candidates(start, end, ' ').empty()) << start.row << "," << start.column;
    }
}

TEST(RouteCandidates, NeverOutsideZeroToLargestValue) {
    // Windows that reach past both ends of the 32-bit range, and the whole range itself.
    const std::vector<std::pair<CellCoord, CellCoord>> cases = {
        {{kMax - 8, kMax - 20}, {kMax, kMax}},
        {{kMin, kMin}, {kMin + 30, kMin + 12}},
        {{kMin, kMin}, {kMax, kMax}},
        {{kMax, 0}, {kMin, 0}},
    };
    for (const auto& [start, end] : cases) {
        const auto all = candidates(start, end, ' ', 100000);
        for (const auto& c : all) EXPECT_GE(c.line, 0);
    }
}

TEST(RouteCandidates, CentreOfTheWholeRange) {
    // min + (2^32 - 1) / 2 = -1: negative, skipped; the quarters come next.
    const auto first = candidates({kMin, kMin}, {kMax, kMax}, ' ', 2);
    const std::int32_t threeQuarters = static_cast<std::int32_t>(
        std::int64_t{kMin} + (std::int64_t{0xFFFFFFFF} * 3) / 4);
    EXPECT_EQ(first, (std::vector{row(threeQuarters), column(threeQuarters)}));
}

TEST(GridCells, MarkUnmarkAndNegativeCoordinates) {
    Grid grid;
    EXPECT_TRUE(grid.setCells({{-3, -5}, {-1, -4}}, 1));
    for (std::int32_t r = -4; r <= 0; ++r) {
        for (std::int32_t c = -6; c <= -3; ++c) {
            const bool inside = r >= -3 && r <= -1 && c >= -5 && c <= -4;
            EXPECT_EQ(grid.cellIsEmpty({r, c}), !inside) << r << "," << c;
        }
    }
    EXPECT_TRUE(grid.setCells({{-3, -5}, {-1, -4}}, 0));
    EXPECT_TRUE(grid.cellIsEmpty({-2, -4}));
}

TEST(GridCells, EndsOfTheRange) {
    // Inclusive runs that end at the largest value, and buckets of the smallest one.
    Grid grid;
    EXPECT_TRUE(grid.setCells({{kMax - 1, kMax - 1}, {kMax, kMax}}, 1));
    EXPECT_TRUE(grid.setCells({{kMin, kMin}, {kMin + 1, kMin + 1}}, 1));
    for (std::int32_t a : {kMax - 1, kMax}) {
        for (std::int32_t b : {kMax - 1, kMax}) EXPECT_FALSE(grid.cellIsEmpty({a, b}));
    }
    for (std::int32_t a : {kMin, kMin + 1}) {
        for (std::int32_t b : {kMin, kMin + 1}) EXPECT_FALSE(grid.cellIsEmpty({a, b}));
    }
    EXPECT_TRUE(grid.cellIsEmpty({kMax - 2, kMax}));
    EXPECT_TRUE(grid.cellIsEmpty({0, 0}));
}

TEST(GridCells, CountSaturatesInsteadOfWrapping) {
    Grid grid;
    const CellBox cell = cellBox({7, 7});
    for (int i = 0; i < 32768 + 100; ++i) ASSERT_TRUE(grid.setCells(cell, 1));
    for (int i = 0; i < 32767; ++i) ASSERT_TRUE(grid.setCells(cell, 0));
    EXPECT_TRUE(grid.cellIsEmpty({7, 7}));
    EXPECT_FALSE(grid.setCells(cell, 0));
}

TEST(GridCells, NegativeCountNamesTheLastCellAndFinishesTheBox) {
    Grid grid;
    EXPECT_FALSE(grid.getErrorMessage());
    grid.setCells({{0, 0}, {2, 2}}, 1);
    grid.setCells(cellBox({1, 1}), 1);
    grid.setCells(cellBox({2, 2}), 1);
    EXPECT_TRUE(grid.setCells({{0, 0}, {2, 2}}, 0));
    EXPECT_FALSE(grid.setCells({{0, 0}, {2, 2}}, 0));
    ASSERT_TRUE(grid.getErrorMessage());
    EXPECT_EQ(*grid.getErrorMessage(), "Negative occupation count for cell (2, 1)!");
    EXPECT_TRUE(grid.cellIsEmpty({1, 1}));
    EXPECT_TRUE(grid.cellIsEmpty({2, 2}));

    // The message survives reset and is replaced by the next error; 32-bit values print whole.
    grid.reset();
    EXPECT_EQ(*grid.getErrorMessage(), "Negative occupation count for cell (2, 1)!");
    grid.setCells(cellBox({kMin, kMax}), 1);
    grid.setCells(cellBox({kMin, kMax}), 0);
    EXPECT_FALSE(grid.setCells(cellBox({kMin, kMax}), 0));
    EXPECT_EQ(*grid.getErrorMessage(), "Negative occupation count for cell (-2147483648, 2147483647)!");
}

TEST(GridCells, ResetEmptiesLongChains) {
    Grid grid;
    // Rows and columns 128 apart share one bucket: long chains in both tables.
    for (std::int32_t i = 0; i < 2000; ++i) grid.setCells(cellBox({i * 128, -i * 128}), 1);
    for (std::int32_t i = 0; i < 2000; ++i) ASSERT_FALSE(grid.cellIsEmpty({i * 128, -i * 128}));
    EXPECT_TRUE(grid.cellIsEmpty({128, 128}));
    grid.reset();
    for (std::int32_t i = 0; i < 2000; ++i) ASSERT_TRUE(grid.cellIsEmpty({i * 128, -i * 128}));
    EXPECT_TRUE(grid.setCells(cellBox({0, 0}), 0));   // a fresh entry, not an old count
}

TEST(GridRoute, RouteAcrossTheWholeRange) {
    Grid grid;
    const CellCoord start{0, kMin}, end{0, kMax};
    const auto route = grid.findRoute(start, cellBox(start), end, cellBox(end), ' ');
    ASSERT_TRUE(route);
    EXPECT_EQ(*route, (Route{{{'v', 0}, {'h', std::int64_t{0xFFFFFFFF}}, {'v', 0}}}));
}

TEST(GridRoute, SecondPassSkipsRowsPastTheLargestValue) {
    // A wall between the cells blocks every middle row of the first pass; in the second pass
    // the rows beyond kMax are skipped and the route goes round above the wall.
    Grid grid;
    const CellCoord start{kMax - 8, 0}, end{kMax, 20};
    grid.setCells({{kMax - 11, 10}, {kMax, 10}}, 1);
    const auto route = grid.findRoute(start, cellBox(start), end, cellBox(end), 'h');
    ASSERT_TRUE(route);
    EXPECT_EQ(*route, (Route{{{'v', -7}, {'h', 20}, {'v', 15}}}));
}

}  // namespace
}  // namespace grid
