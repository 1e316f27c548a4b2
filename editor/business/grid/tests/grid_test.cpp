#include "Grid.hpp"
#include "LineRanges.hpp"
#include "RouteCandidates.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace grid {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

RouteCandidate row(std::int32_t line) { return {MiddleLine::row, line}; }
RouteCandidate column(std::int32_t line) { return {MiddleLine::column, line}; }

// A search that admits every line and finds no route: it sees every candidate.
struct EveryCandidate {
    std::size_t limit;
    std::vector<RouteCandidate> seen;

    std::optional<std::int64_t> open(MiddleLine, std::int64_t line, Toward) { return line; }
    bool attempt(const RouteCandidate& candidate) {
        seen.push_back(candidate);
        return seen.size() == limit;
    }
};

std::vector<RouteCandidate> candidates(CellCoord start, CellCoord end, char constraint,
                                       std::size_t limit = 1000) {
    EveryCandidate search{limit, {}};
    searchRouteCandidates(start, end, constraint, search);
    return search.seen;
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

// The ranges of a set of lines worked out plainly: runs of consecutive lines.
std::vector<LineRanges::Range> rangesOf(const std::set<std::int32_t>& lines) {
    std::vector<LineRanges::Range> ranges;
    for (const std::int32_t line : lines) {
        if (!ranges.empty() && std::int64_t{ranges.back().last} + 1 == line) {
            ranges.back().last = line;
        } else {
            ranges.push_back({line, line});
        }
    }
    return ranges;
}

TEST(LineRanges, SameRangesAsTheLinesAdded) {
    // Orders in which a search adds lines: finer and finer fractions from the centre out, up
    // and down, alternate lines before the gaps between them, at random with repeats, and at
    // both ends of the range.
    struct Order {
        const char* name;
        std::vector<std::int32_t> lines;
    };
    std::vector<Order> orders = {{"fractions", {}}, {"up", {}},       {"down", {}},
                                 {"gaps last", {}}, {"random", {}},   {"ends", {}}};
    for (std::int32_t nbSteps = 2; nbSteps <= 1024; nbSteps *= 2) {
        for (std::int32_t step = 1; step < nbSteps; step += 2) orders[0].lines.push_back(3000 * step / nbSteps);
    }
    for (std::int32_t line = 0; line < 2000; ++line) orders[1].lines.push_back(line);
    for (std::int32_t line = 2000; line >= 0; --line) orders[2].lines.push_back(line);
    for (std::int32_t line = 0; line < 2000; line += 2) orders[3].lines.push_back(line);
    for (std::int32_t line = 1999; line > 0; line -= 2) orders[3].lines.push_back(line);
    std::mt19937 random(77);
    for (int i = 0; i < 6000; ++i) orders[4].lines.push_back(std::uniform_int_distribution<std::int32_t>(0, 3000)(random));
    orders[5].lines = {kMax, 0, kMax - 2, 1, kMax - 1, 3, 2, kMax - 4};

    for (const Order& order : orders) {
        LineRanges ranges;
        std::set<std::int32_t> added;
        for (std::size_t i = 0; i < order.lines.size(); ++i) {
            ranges.add(order.lines[i]);
            added.insert(order.lines[i]);
            // Every so often, and at the end, each range is looked up from each line it holds
            // and from the lines next to it.
            if (i % 97 != 0 && i + 1 != order.lines.size()) continue;
            const auto expected = rangesOf(added);
            ASSERT_EQ(ranges.size(), expected.size()) << order.name << " after " << i + 1;
            std::optional<LineRanges::Range> previous;
            for (const LineRanges::Range& range : expected) {
                const std::int64_t first = range.first, last = range.last;
                ASSERT_EQ(ranges.atOrBefore(first - 1), previous) << order.name << " " << first - 1;
                for (std::int64_t line = first; line <= last; ++line) {
                    ASSERT_EQ(ranges.atOrBefore(line), range) << order.name << " " << line;
                }
                ASSERT_EQ(ranges.atOrBefore(last + 1), range) << order.name << " " << last + 1;
                previous = range;
            }
        }
    }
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

// The tables put a key in the bucket given by the low bits of the finalizer of splitmix64, a fixed
// bijection: a caller can pick cells whose keys all fall in one bucket by inverting it, and rows or
// columns by trying numbers, and if nothing stopped it each look-up would pass all of them.
// Whatever the coordinates, the look-ups must cost about one entry each.

std::uint64_t unshift(std::uint64_t mixed, unsigned shift) {   // inverts x ^= x >> shift
    std::uint64_t x = mixed;
    for (unsigned bits = shift; bits < 64; bits += shift) x = mixed ^ (x >> shift);
    return x;
}

std::uint64_t fixedMix(std::uint64_t key) {
    key = (key ^ (key >> 30)) * 0xbf58476d1ce4e5b9u;
    key = (key ^ (key >> 27)) * 0x94d049bb133111ebu;
    return key ^ (key >> 31);
}

std::uint64_t unmix(std::uint64_t mixed) {
    constexpr std::uint64_t inverse1 = 0x96de1b173f119089u, inverse2 = 0x319642b2d24d8ec3u;
    static_assert(0xbf58476d1ce4e5b9u * inverse1 == 1 && 0x94d049bb133111ebu * inverse2 == 1);
    return unshift(unshift(unshift(mixed, 31) * inverse2, 27) * inverse1, 30);
}

TEST(GridCells, PickedCoordinatesCostAboutOneEntryEach) {
    constexpr std::int32_t count = 2048;   // the buckets of every table stay at most 2048
    // Cells whose keys (row << 32 | column) the fixed mix sent to bucket 0 of tables up to 2^24
    // buckets; rows and columns whose numbers it sent to bucket 0 of tables up to 2048.
    std::vector<CellCoord> cells, rows, columns;
    for (std::uint64_t i = 1; cells.size() < count; ++i) {
        const std::uint64_t key = unmix(i << 24);
        ASSERT_EQ(fixedMix(key), i << 24);
        cells.push_back({static_cast<std::int32_t>(key >> 32), static_cast<std::int32_t>(key)});
    }
    for (std::uint32_t number = 0; rows.size() < count; ++number) {
        if ((fixedMix(number) & (count - 1)) != 0) continue;
        const auto line = static_cast<std::int32_t>(number);
        rows.push_back({line, 0});
        columns.push_back({0, line});
    }
    for (const auto& [name, picked] : {std::pair{"cells", &cells}, {"rows", &rows}, {"columns", &columns}}) {
        Grid grid;
        for (const CellCoord& cell : *picked) ASSERT_TRUE(grid.setCells(cellBox(cell), 1));
        for (const CellCoord& cell : *picked) ASSERT_FALSE(grid.cellIsEmpty(cell));
        // At most 3 * count entries; under the fixed mix alone count * (count + 1) / 2 in one table.
        EXPECT_LE(grid.findCost(), 4 * 3 * std::size_t{count}) << name;
    }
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

// A wall along column 5 over rows 0 .. 19999, and a search from (0, 0) to (19999, 10): every
// middle row of the first pass crosses the wall, so the search looks at 20000 rows, enough work
// to ask whether to stop, before the second pass goes round the wall.
constexpr std::int32_t kWallRows = 20000;
const Route kRoundTheWall{{{'v', 24998}, {'h', 10}, {'v', -4999}}};

TEST(GridRoute, InterruptedSearchGivesNothingAndChangesNothing) {
    Grid grid;
    grid.setCells({{0, 5}, {kWallRows - 1, 5}}, 1);
    const CellCoord start{0, 0}, end{kWallRows - 1, 10};
    const Route expected = kRoundTheWall;
    int asked = 0;
    auto search = [&](bool stop) {
        return grid.findRoute(start, cellBox(start), end, cellBox(end), ' ', [&] {
            ++asked;
            return stop;
        });
    };

    EXPECT_EQ(search(false), expected);
    EXPECT_GT(asked, 0);
    asked = 0;
    EXPECT_EQ(search(true), std::nullopt);
    EXPECT_EQ(asked, 1);   // the search ends at the first "stop"
    EXPECT_EQ(search(false), expected);
    EXPECT_FALSE(grid.cellIsEmpty({0, 5}));
    EXPECT_FALSE(grid.cellIsEmpty({kWallRows - 1, 5}));
    EXPECT_TRUE(grid.cellIsEmpty({kWallRows, 5}));
}

TEST(GridRoute, LongWalkAlongOneLineStopsWhenAsked) {
    // A wall of 100000 cells along column 5, all in the start box: each search is one walk along
    // it, cell by cell as the middle run of column 5 or as the leg from a start cell on the wall
    // to a middle row within the wall, or entry by entry as that leg to a middle row beyond the
    // wall, farther than the wall has cells. Asked a second time, the search is in that walk.
    constexpr std::int32_t kRows = 100000;
    Grid grid;
    const CellBox wall{{0, 5}, {kRows - 1, 5}};
    grid.setCells(wall, 1);
    struct Walk {
        const char* name;
        CellCoord start, end;
        char constraint;
        Route route;
    };
    const Walk walks[] = {
        {"middle run cell by cell", {0, 0}, {kRows - 1, 10}, 'v',
         Route{{{'h', 5}, {'v', kRows - 1}, {'h', 5}}}},
        {"leg cell by cell", {0, 5}, {kRows - 1, 10}, 'h',
         Route{{{'v', kRows / 2 - 1}, {'h', 5}, {'v', kRows / 2}}}},
        {"leg entry by entry", {0, 5}, {3 * kRows - 1, 10}, 'h',
         Route{{{'v', 3 * kRows / 2 - 1}, {'h', 5}, {'v', 3 * kRows / 2}}}},
    };
    for (const Walk& walk : walks) {
        const CellCoord end = walk.end;
        int asked = 0;
        auto search = [&](int stopAt) {
            asked = 0;
            return grid.findRoute(walk.start, wall, end, cellBox(end), walk.constraint,
                                  [&] { return ++asked == stopAt; });
        };
        EXPECT_EQ(search(0), walk.route) << walk.name;
        EXPECT_GT(asked, 2) << walk.name;
        EXPECT_EQ(search(2), std::nullopt) << walk.name;
        EXPECT_EQ(asked, 2) << walk.name;
    }
}

// A search marks its grid as being searched until it ends, whichever way it ends: with a
// result, stopped by `interrupted`, by an exception out of it, or by the forced unwind of a
// thread that ends inside it.
struct ThreadEnd {
    const Grid* grid;
    CellCoord start, end;

    static void* search(void* self) {
        const auto& [grid, start, end] = *static_cast<ThreadEnd*>(self);
        grid->findRoute(start, cellBox(start), end, cellBox(end), ' ',
                        []() -> bool { pthread_exit(nullptr); });
        return self;   // never reached
    }
};

TEST(GridRoute, BeingSearchedUntilTheSearchEndsAnyhow) {
    // The wall of kWallRows rows: enough work to ask `interrupted`.
    Grid grid;
    grid.setCells({{0, 5}, {kWallRows - 1, 5}}, 1);
    const CellCoord start{0, 0}, end{kWallRows - 1, 10};
    auto search = [&](const std::function<bool()>& interrupted) {
        return grid.findRoute(start, cellBox(start), end, cellBox(end), ' ', interrupted);
    };
    EXPECT_FALSE(grid.isBeingSearched());

    int asked = 0;
    EXPECT_TRUE(search([&] {
        ++asked;
        EXPECT_TRUE(grid.isBeingSearched());
        search([] { return false; });   // a search within a search ends first
        EXPECT_TRUE(grid.isBeingSearched());
        return false;
    }));
    EXPECT_GT(asked, 0);
    EXPECT_FALSE(grid.isBeingSearched());

    EXPECT_FALSE(search([] { return true; }));
    EXPECT_FALSE(grid.isBeingSearched());

    struct Raised {};
    EXPECT_THROW(search([]() -> bool { throw Raised{}; }), Raised);
    EXPECT_FALSE(grid.isBeingSearched());

    ThreadEnd ending{&grid, start, end};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, &ThreadEnd::search, &ending), 0);
    void* result = &ending;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    EXPECT_EQ(result, nullptr);   // the thread ended inside the search
    EXPECT_FALSE(grid.isBeingSearched());
    EXPECT_EQ(search({}), kRoundTheWall);
}

// --- the search against a plain reference ------------------------------------------------

// The route search written out plainly: every candidate of both passes in order, each run
// tested cell by cell, asking `isEmpty(cell)`. Only for small windows.
template <class IsEmpty>
std::optional<Route> referenceRoute(const IsEmpty& isEmpty, CellCoord start, const CellBox& startBox,
                                    CellCoord end, const CellBox& endBox, char constraint) {
    auto runIsFree = [&](std::int64_t row, std::int64_t column, std::int64_t toRow,
                         std::int64_t toColumn) {
        for (;;) {
            const auto r = static_cast<std::int32_t>(row), c = static_cast<std::int32_t>(column);
            if (!startBox.contains(r, c) && !endBox.contains(r, c) && !isEmpty(CellCoord{r, c}))
                return false;
            if (row == toRow && column == toColumn) return true;
            row += row < toRow ? 1 : row > toRow ? -1 : 0;
            column += column < toColumn ? 1 : column > toColumn ? -1 : 0;
        }
    };
    const std::int64_t sr = start.row, sc = start.column, er = end.row, ec = end.column;
    const std::int64_t hDist = std::abs(ec - sc), vDist = std::abs(er - sr);
    const std::int64_t maxDist = std::max(hDist, vDist);
    for (std::int64_t mstep = 0; mstep <= 1; ++mstep) {
        const std::int64_t margin = mstep * maxDist / 2;
        for (std::int64_t nbSteps = 2; nbSteps <= maxDist + 2 * margin; nbSteps *= 2) {
            std::vector<std::int64_t> steps;
            if (nbSteps == 2) steps = {1};
            for (std::int64_t istep = 1; istep < nbSteps / 2; istep += 2) {
                steps.push_back(nbSteps / 2 - istep);
                steps.push_back(nbSteps / 2 + istep);
            }
            auto skipped = [&](std::int64_t line, std::int64_t from, std::int64_t to) {
                return (mstep == 1 && line > std::min(from, to) && line < std::max(from, to)) ||
                       line < 0 || line > kMax;
            };
            for (const std::int64_t step : steps) {
                const std::int64_t row =
                    std::min(sr, er) - margin + (vDist + 2 * margin) * step / nbSteps;
                if (constraint != 'v' && !skipped(row, sr, er) && runIsFree(sr, sc, row, sc) &&
                    runIsFree(row, sc, row, ec) && runIsFree(row, ec, er, ec)) {
                    return Route{{{'v', row - sr}, {'h', ec - sc}, {'v', er - row}}};
                }
                const std::int64_t column =
                    std::min(sc, ec) - margin + (hDist + 2 * margin) * step / nbSteps;
                if (constraint != 'h' && !skipped(column, sc, ec) && runIsFree(sr, sc, sr, column) &&
                    runIsFree(sr, column, er, column) && runIsFree(er, column, er, ec)) {
                    return Route{{{'h', column - sc}, {'v', er - sr}, {'h', ec - column}}};
                }
            }
        }
    }
    return std::nullopt;
}

std::string describe(const std::optional<Route>& route) {
    if (!route) return "none";
    std::string text;
    for (const Segment& segment : *route)
        text += std::string(1, segment.orientation) + std::to_string(segment.length) + " ";
    return text;
}

// The route of the grid's search and that of the plain search over the cells that `isEmpty`
// gives as empty, described.
struct Routes {
    std::string found, expected;
};
template <class IsEmpty>
Routes bothRoutes(const Grid& grid, const IsEmpty& isEmpty, CellCoord start, const CellBox& startBox,
                  CellCoord end, const CellBox& endBox, char constraint) {
    return {describe(grid.findRoute(start, startBox, end, endBox, constraint)),
            describe(referenceRoute(isEmpty, start, startBox, end, endBox, constraint))};
}

std::string searchFrom(CellCoord start, CellCoord end, char constraint) {
    return "start " + std::to_string(start.row) + "," + std::to_string(start.column) + " end " +
           std::to_string(end.row) + "," + std::to_string(end.column) + " constraint '" + constraint + "'";
}

TEST(GridRoute, SameRouteAsThePlainSearch) {
    std::mt19937 random(1301);
    auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    // Corners of small neighbourhoods: round 0 (negative and positive lines), at both ends of the
    // range, mixed, and anywhere. Coordinates are clamped into the 32-bit range.
    const std::vector<std::pair<std::int64_t, std::int64_t>> origins = {
        {-8, -8},          {kMin, kMin},      {kMax - 23, kMax - 23},
        {kMax - 23, kMin}, {kMin, kMax - 23}, {-20, kMax - 23}};
    auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kMin, kMax));
    };
    const std::string constraints = " hvx";

    int routes = 0;
    for (int round = 0; round < 3000; ++round) {
        const auto [originRow, originColumn] =
            round % 7 == 6 ? std::pair{uniform(kMin, kMax - 23), uniform(kMin, kMax - 23)}
                           : origins[round % origins.size()];
        // Mostly dense neighbourhoods of 24 x 24 cells; every tenth one 240 x 240 and sparse,
        // with long walls, so that runs and windows are long.
        const std::int64_t extent = round % 10 == 9 ? 240 : 24;
        auto cell = [&] {
            return CellCoord{clamp(originRow + uniform(0, extent - 1)),
                             clamp(originColumn + uniform(0, extent - 1))};
        };
        auto boxAround = [&](CellCoord c) {
            // Usually round the cell, sometimes beside it or empty (bottom above top).
            return CellBox{{clamp(c.row - uniform(-1, 2)), clamp(c.column - uniform(-1, 2))},
                           {clamp(c.row + uniform(-1, 2)), clamp(c.column + uniform(-1, 2))}};
        };
        Grid grid;
        const std::int64_t density = uniform(0, 40);
        for (std::int64_t i = 0, n = uniform(0, 24 * 24 * density / 100); i < n; ++i) {
            const CellCoord c = cell();
            grid.setCells({c, c}, 1);
        }
        // Walls, unmarked cells (entries with a count of 0), and cells far along the same
        // lines, beyond the neighbourhood.
        for (std::int64_t i = 0, n = uniform(0, extent / 6); i < n; ++i) {
            const CellCoord a = cell();
            const std::int64_t length = uniform(0, extent / 2);
            const CellCoord b = uniform(0, 1) ? CellCoord{a.row, clamp(a.column + length)}
                                              : CellCoord{clamp(a.row + length), a.column};
            grid.setCells({a, b}, uniform(0, 3) ? 1 : 0);
        }
        for (std::int64_t i = 0, n = uniform(0, 6); i < n; ++i) {
            const CellCoord c = cell();
            const std::int32_t far =
                clamp(uniform(0, 1) ? uniform(kMin, kMax) : originRow + uniform(-3000, 3000));
            grid.setCells(uniform(0, 1) ? CellBox{{c.row, far}, {c.row, far}}
                                        : CellBox{{far, c.column}, {far, c.column}},
                          1);
        }
        const CellCoord start = cell(), end = cell();
        const CellBox startBox = boxAround(start), endBox = boxAround(end);
        const char constraint = constraints[round % constraints.size()];

        const auto [found, expected] = bothRoutes(grid, [&](CellCoord c) { return grid.cellIsEmpty(c); },
                                                  start, startBox, end, endBox, constraint);
        routes += expected != "none";
        ASSERT_EQ(found, expected) << "round " << round << ": " << searchFrom(start, end, constraint);
    }
    // Both outcomes were well represented.
    EXPECT_GT(routes, 600);
    EXPECT_LT(routes, 2400);
}

// Grids of thousands of rows, columns and cells, so that every table grows many times over,
// with lines and cells in strides of powers of two, whose keys shared buckets in tables of a
// fixed size. A wall of up to 2000 rows stands between the two cells; every middle row of the
// first pass crosses it unless it has a gap there. The cells are also counted apart from the
// grid, and the plain search and the emptiness of cells are worked out from those counts.
TEST(GridRoute, SameRouteOnCrowdedGrids) {
    std::mt19937 random(4101);
    auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    auto key = [](std::int64_t row, std::int64_t column) { return std::pair{row, column}; };
    // Middle columns cross the wall in one of their legs, so only middle rows are of interest.
    const std::string constraints = " h";

    int routes = 0;
    for (int round = 0; round < 30; ++round) {
        Grid grid;
        std::map<std::pair<std::int64_t, std::int64_t>, int> counts;
        auto mark = [&](std::int64_t top, std::int64_t left, std::int64_t bottom, std::int64_t right,
                        std::int16_t value) {
            grid.setCells({{static_cast<std::int32_t>(top), static_cast<std::int32_t>(left)},
                           {static_cast<std::int32_t>(bottom), static_cast<std::int32_t>(right)}},
                          value);
            for (std::int64_t r = top; r <= bottom; ++r) {
                for (std::int64_t c = left; c <= right; ++c) {
                    int& count = counts[key(r, c)];
                    count = value != 0 ? count + 1 : std::max(count - 1, 0);
                }
            }
        };
        auto isEmpty = [&](CellCoord cell) {
            const auto found = counts.find(key(cell.row, cell.column));
            return found == counts.end() || found->second == 0;
        };

        const std::int64_t rows = uniform(200, 2000);
        // At row 0 (no way round the wall above it), near the largest row, or anywhere.
        const std::int64_t top = round % 3 == 0   ? 0
                                 : round % 3 == 1 ? kMax - rows - 4096
                                                  : uniform(0, 1 << 24);
        const std::int64_t left = uniform(0, 1 << 20), wall = left + 16;
        mark(top, wall, top + rows - 1, wall, 1);
        // Gaps, unmarked once more than marked in some of them.
        for (std::int64_t i = 0, n = uniform(0, 3); i < n; ++i) {
            const std::int64_t r = top + uniform(0, rows - 1);
            if (uniform(0, 1)) mark(r, wall, r, wall, 1);
            mark(r, wall, r, wall, 0);
            mark(r, wall, r, wall, 0);
        }
        for (std::int64_t i = 0, n = uniform(0, rows / 50); i < n; ++i) {   // scattered obstacles
            const std::int64_t r = top + uniform(0, rows - 1), c = left + uniform(0, 32);
            mark(r, c, r, c, uniform(0, 4) ? 1 : 0);
        }
        // Far cells, in strides of a power of two, on the rows and columns that the search
        // looks at: beyond the wall on its rows, and near the largest row on its columns.
        const std::int64_t stride = std::int64_t{1} << uniform(0, 20);
        for (std::int64_t i = 0, n = uniform(1000, 6000); i < n; ++i) {
            const std::int64_t far = (i * stride) % (1 << 24);
            if (i % 2) {
                mark(top + far % rows, left + 40 + far, top + far % rows, left + 40 + far, 1);
            } else {
                mark(kMax - far, left + i % 33, kMax - far, left + i % 33, 1);
            }
        }

        const CellCoord start{static_cast<std::int32_t>(top + uniform(0, rows - 1)),
                              static_cast<std::int32_t>(left + uniform(0, 8))};
        const CellCoord end{static_cast<std::int32_t>(top + uniform(0, rows - 1)),
                            static_cast<std::int32_t>(left + uniform(24, 32))};
        const CellBox startBox = cellBox(start), endBox = cellBox(end);
        const char constraint = constraints[round % constraints.size()];

        for (const auto& [cell, count] : counts) {
            const CellCoord at{static_cast<std::int32_t>(cell.first), static_cast<std::int32_t>(cell.second)};
            ASSERT_EQ(grid.cellIsEmpty(at), count == 0)
                << "round " << round << ": " << at.row << "," << at.column;
        }
        const auto [found, expected] = bothRoutes(grid, isEmpty, start, startBox, end, endBox, constraint);
        routes += expected != "none";
        ASSERT_EQ(found, expected) << "round " << round << ": " << searchFrom(start, end, constraint);
    }
    EXPECT_GT(routes, 5);
    EXPECT_LT(routes, 25);
}

// Short routes beside tall occupied lines: the rows and columns of the start and end cells hold
// 20000 occupied cells each a million cells away on both sides, more than a search does between
// two questions to `interrupted`. A search looks along those lines only as far as its
// candidates need: it finds the plain search's route without asking once.
TEST(GridRoute, ShortRouteBesideTallLinesLooksOnlyAsFarAsItsCandidates) {
    constexpr std::int32_t o = 1'000'000, kBar = 20'000;
    auto tallLines = [&](Grid& grid) {
        for (const std::int32_t row : {o, o + 3}) {
            grid.setCells({{row, 0}, {row, kBar - 1}}, 1);
            grid.setCells({{row, 2 * o}, {row, 2 * o + kBar - 1}}, 1);
        }
        for (const std::int32_t column : {o + 5, o + 9}) {
            grid.setCells({{0, column}, {kBar - 1, column}}, 1);
            grid.setCells({{2 * o, column}, {2 * o + kBar - 1, column}}, 1);
        }
    };
    Grid grid, walled;
    tallLines(grid);
    tallLines(walled);
    // A wall across the rows between the two cells, for the searches that go round it.
    walled.setCells({{o, o + 7}, {o + 3, o + 7}}, 1);

    struct Case {
        const char* name;
        const Grid& grid;
        CellCoord start, end;
        char constraint;
    };
    const CellCoord a{o, o + 5}, b{o + 3, o + 9};
    const Case cases[] = {
        {"both shapes", grid, a, b, ' '},
        {"middle row", grid, a, b, 'h'},
        {"middle column", grid, a, b, 'v'},
        {"backwards", grid, b, a, ' '},
        {"round a wall", walled, a, b, 'h'},
        {"round a wall backwards", walled, b, a, 'h'},
        {"walled, both shapes", walled, a, b, ' '},
    };
    for (const Case& c : cases) {
        int asked = 0;
        const auto route = c.grid.findRoute(c.start, cellBox(c.start), c.end, cellBox(c.end), c.constraint,
                                            [&] { return ++asked, false; });
        const auto expected = referenceRoute([&](CellCoord cell) { return c.grid.cellIsEmpty(cell); },
                                             c.start, cellBox(c.start), c.end, cellBox(c.end), c.constraint);
        ASSERT_TRUE(expected) << c.name;
        EXPECT_EQ(describe(route), describe(expected)) << c.name;
        EXPECT_EQ(asked, 0) << c.name;
    }
}

// Small neighbourhoods whose start and end lines carry walls beside and beyond the
// neighbourhood, of a few cells to a few hundred, some of them unmarked again: a leg looks
// along its line cell by cell for a while, then visits the line's entries, at every point of
// a search. The routes are those of the plain search.
TEST(GridRoute, SameRouteBesideWallsAlongTheStartAndEndLines) {
    std::mt19937 random(6301);
    auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kMin, kMax));
    };
    const std::string constraints = " hv";
    const std::vector<std::int64_t> origins = {0, 1000, kMax - 40, kMin};

    int routes = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::int64_t origin = origins[round % origins.size()];
        const std::int64_t extent = round % 5 == 4 ? 64 : 16;
        auto cell = [&] {
            return CellCoord{clamp(origin + uniform(0, extent - 1)), clamp(origin + uniform(0, extent - 1))};
        };
        Grid grid;
        for (std::int64_t i = 0, n = uniform(0, extent * extent / 8); i < n; ++i) {
            const CellCoord c = cell();
            grid.setCells({c, c}, 1);
        }
        const CellCoord start = cell(), end = cell();
        // Walls along the rows and columns of both cells, on either side, near or far.
        for (const CellCoord at : {start, end}) {
            for (std::int64_t i = 0, n = uniform(0, 4); i < n; ++i) {
                const bool alongRow = uniform(0, 1) != 0;
                const std::int64_t from = (alongRow ? at.column : at.row) +
                                          (uniform(0, 1) ? 1 : -1) * uniform(0, 3 * extent);
                const std::int64_t to = from + uniform(0, 1) * uniform(0, 300) + uniform(0, 3);
                const std::int16_t value = uniform(0, 5) ? 1 : 0;
                if (alongRow) {
                    grid.setCells({{at.row, clamp(from)}, {at.row, clamp(to)}}, value);
                } else {
                    grid.setCells({{clamp(from), at.column}, {clamp(to), at.column}}, value);
                }
            }
        }
        const CellBox startBox = cellBox(start), endBox = cellBox(end);
        const char constraint = constraints[round % constraints.size()];
        const auto [found, expected] = bothRoutes(grid, [&](CellCoord c) { return grid.cellIsEmpty(c); },
                                                  start, startBox, end, endBox, constraint);
        routes += expected != "none";
        ASSERT_EQ(found, expected) << "round " << round << ": " << searchFrom(start, end, constraint);
    }
    EXPECT_GT(routes, 400);
    EXPECT_LT(routes, 1600);
}

}  // namespace
}  // namespace grid
