// The candidate middle lines of a three-segment route, in the order Grid::findRoute tries them.
//
// Two passes. The first tries middle lines between the two cells, from the centre outwards in
// ever finer fractions of the distance: 1/2, then 1/4 and 3/4, then 3/8, 5/8, 1/8, 7/8, and so
// on while the denominator does not exceed the window. The second pass widens the window by half
// the larger distance on each side and keeps only lines on or beyond the end cells. At every
// fraction the middle row (a vertical-horizontal-vertical route) comes before the middle column
// (horizontal-vertical-horizontal). Lines outside 0 .. INT32_MAX are never proposed.
//
// The arithmetic is done in 64 bits, and the products in 128 bits, so that cells anywhere in
// the 32-bit range give exact candidates.
#pragma once

#include "Grid.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace grid {

enum class MiddleLine : char {
    row,      // route vertical, horizontal, vertical
    column,   // route horizontal, vertical, horizontal
};

struct RouteCandidate {
    MiddleLine kind;
    std::int32_t line;

    bool operator==(const RouteCandidate&) const = default;
};

// Calls visit(const RouteCandidate&) for each candidate until it returns true; gives whether
// some call did.
template <class Visit>
bool visitRouteCandidates(CellCoord start, CellCoord end, char constraint, Visit&& visit) {
    __extension__ using Wide = __int128;

    const std::int64_t startRow = start.row, startColumn = start.column;
    const std::int64_t endRow = end.row, endColumn = end.column;
    const std::int64_t hDist = endColumn > startColumn ? endColumn - startColumn : startColumn - endColumn;
    const std::int64_t vDist = endRow > startRow ? endRow - startRow : startRow - endRow;
    const std::int64_t maxDist = std::max(hDist, vDist);

    for (int mstep = 0; mstep <= 1; ++mstep) {
        const bool outerPass = mstep == 1;
        const std::int64_t margin = mstep * maxDist / 2;
        const std::int64_t window = maxDist + 2 * margin;

        // The line at step/nbSteps of the window [low, low + dist + 2 * margin], unless skipped.
        auto middle = [&](std::int64_t from, std::int64_t to, std::int64_t dist, std::int64_t step,
                          std::int64_t nbSteps) -> std::optional<std::int32_t> {
            const std::int64_t low = std::min(from, to) - margin;
            const std::int64_t line =
                low + static_cast<std::int64_t>(Wide{dist + 2 * margin} * step / nbSteps);
            if (outerPass && line > std::min(from, to) && line < std::max(from, to)) return {};
            if (line < 0 || line > std::numeric_limits<std::int32_t>::max()) return {};
            return static_cast<std::int32_t>(line);
        };
        auto tryStep = [&](std::int64_t step, std::int64_t nbSteps) {
            if (constraint != 'v') {
                if (auto row = middle(startRow, endRow, vDist, step, nbSteps)) {
                    if (visit(RouteCandidate{MiddleLine::row, *row})) return true;
                }
            }
            if (constraint != 'h') {
                if (auto column = middle(startColumn, endColumn, hDist, step, nbSteps)) {
                    if (visit(RouteCandidate{MiddleLine::column, *column})) return true;
                }
            }
            return false;
        };

        for (std::int64_t nbSteps = 2; nbSteps <= window; nbSteps *= 2) {
            const std::int64_t half = nbSteps / 2;
            if (nbSteps == 2) {
                if (tryStep(1, nbSteps)) return true;
                continue;
            }
            for (std::int64_t istep = 1; istep < half; istep += 2) {
                if (tryStep(half - istep, nbSteps) || tryStep(half + istep, nbSteps)) return true;
            }
        }
    }
    return false;
}

}  // namespace grid
