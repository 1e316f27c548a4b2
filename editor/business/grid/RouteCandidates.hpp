// The candidate middle lines of a three-segment route, in the order Grid::findRoute tries them.
//
// Two passes. The first tries middle lines between the two cells, from the centre outwards in
// ever finer fractions of the distance: 1/2, then 1/4 and 3/4, then 3/8, 5/8, 1/8, 7/8, and so
// on while the denominator does not exceed the window, the larger of the cells' row and column
// distances. The second pass widens the spans of rows and of columns by the margin, half the
// larger distance rounded down, on each side, and the window by twice the margin, whatever the
// width of each span; it keeps only lines on or beyond the end cells. At every fraction the
// middle row (a vertical-horizontal-vertical route) comes before the middle column
// (horizontal-vertical-horizontal). Lines outside 0 .. INT32_MAX are never proposed.
//
// A window may be 2^33 lines wide, so candidates are not visited one by one: for each
// denominator the numerators fall into four streams (below and above the centre, for rows and
// for columns), each giving monotonic lines, and a stream jumps arithmetically over the lines
// that the rules above skip and over those the search has ruled out. The cost thus follows the
// candidates tried and the gaps jumped, not the width of the window.
//
// The arithmetic is done in 64 bits, and the products in 128 bits, so that cells anywhere in
// the 32-bit range give exact candidates.
#pragma once

#include "Grid.hpp"

#include <algorithm>
#include <array>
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

// The direction in which a stream of candidates moves over the lines.
enum class Toward : char { lower, higher };

namespace candidates {

__extension__ using Wide = __int128;

// The candidate lines of one kind in one pass: low + (width * step) / nbSteps, where low lies
// `margin` before the smaller of the two cells' coordinates and width is their distance plus
// twice the margin.
class Fractions {
public:
    Fractions(std::int64_t from, std::int64_t to, std::int64_t margin, bool outerPass)
        : first_(std::min(from, to)),
          last_(std::max(from, to)),
          low_(first_ - margin),
          width_(last_ - first_ + 2 * margin),
          outerPass_(outerPass) {}

    std::int64_t line(std::int64_t step, std::int64_t nbSteps) const {
        return low_ + static_cast<std::int64_t>(Wide{width_} * step / nbSteps);
    }

    // The nearest line from `line` on, in the given direction, that the pass proposes at all:
    // within 0 .. INT32_MAX and, in the second pass, not strictly between the two cells.
    std::optional<std::int64_t> proposed(std::int64_t line, Toward toward) const {
        const bool between = outerPass_ && line > first_ && line < last_;
        if (toward == Toward::lower) {
            line = between ? first_
                           : std::min<std::int64_t>(line, std::numeric_limits<std::int32_t>::max());
            if (line < 0) return {};
        } else {
            line = between ? last_ : std::max<std::int64_t>(line, 0);
            if (line > std::numeric_limits<std::int32_t>::max()) return {};
        }
        return line;
    }

    // The largest step whose line is at most `line` (lines grow with the step).
    std::optional<Wide> lastStepAtMost(std::int64_t line, std::int64_t nbSteps) const {
        const Wide offset = Wide{line} - low_;
        if (offset < 0) return {};
        if (width_ == 0) return Wide{nbSteps};
        return ((offset + 1) * nbSteps - 1) / width_;
    }

    // The smallest step whose line is at least `line`.
    std::optional<Wide> firstStepAtLeast(std::int64_t line, std::int64_t nbSteps) const {
        const Wide offset = Wide{line} - low_;
        if (offset <= 0) return Wide{0};
        if (width_ == 0) return {};
        return (offset * nbSteps + width_ - 1) / width_;
    }

private:
    std::int64_t first_, last_;   // the two cells' coordinates, ordered
    std::int64_t low_, width_;
    bool outerPass_;
};

// The odd numerators of one denominator on one side of its centre, nearest the centre first:
// nbSteps/2 - 1, nbSteps/2 - 3, ... below it (1 alone for the denominator 2), nbSteps/2 + 1,
// nbSteps/2 + 3, ... above it.
struct Stream {
    MiddleLine kind;
    const Fractions* fractions;
    Toward toward;
    std::int64_t step;   // the next numerator to consider; 0 when the stream is spent

    static Stream start(MiddleLine kind, const Fractions& fractions, Toward toward,
                        std::int64_t nbSteps) {
        const std::int64_t half = nbSteps / 2;
        if (toward == Toward::lower) return {kind, &fractions, toward, half % 2 ? half : half - 1};
        const std::int64_t step = half % 2 ? half + 2 : half + 1;
        return {kind, &fractions, toward, step < nbSteps ? step : 0};
    }

    bool spent() const { return step == 0; }

    std::int64_t distanceFromCentre(std::int64_t nbSteps) const {
        return toward == Toward::lower ? nbSteps / 2 - step : step - nbSteps / 2;
    }

    void advance(std::int64_t nbSteps) {
        if (toward == Toward::lower) {
            step = step > 2 ? step - 2 : 0;
        } else {
            step = step + 2 < nbSteps ? step + 2 : 0;
        }
    }

    // Moves to the first numerator, from the current one on, whose line lies at `line` or
    // beyond it in the stream's direction.
    void reach(std::int64_t line, std::int64_t nbSteps) {
        if (toward == Toward::lower) {
            const auto last = fractions->lastStepAtMost(line, nbSteps);
            if (!last || *last < 1) {
                step = 0;
            } else if (*last < step) {
                step = static_cast<std::int64_t>(*last % 2 ? *last : *last - 1);
            }
        } else {
            const auto first = fractions->firstStepAtLeast(line, nbSteps);
            if (!first || *first >= nbSteps) {
                step = 0;
            } else if (*first > step) {
                const auto odd = static_cast<std::int64_t>(*first % 2 ? *first : *first + 1);
                step = odd < nbSteps ? odd : 0;
            }
        }
    }
};

// Moves the stream to its next candidate that the pass proposes and the search has not ruled
// out, or spends it.
template <class Search>
void settle(Stream& stream, std::int64_t nbSteps, Search& search) {
    while (!stream.spent()) {
        const std::int64_t line = stream.fractions->line(stream.step, nbSteps);
        // The nearest line that both the pass and the search admit: each jump passes a gap of
        // one of them, so this ends.
        std::optional<std::int64_t> admitted;
        for (std::int64_t at = line;; at = *admitted) {
            admitted = stream.fractions->proposed(at, stream.toward);
            if (admitted) admitted = search.open(stream.kind, *admitted, stream.toward);
            if (!admitted || *admitted == at) break;
        }
        if (!admitted) {
            stream.step = 0;
        } else if (*admitted == line) {
            return;
        } else {
            stream.reach(*admitted, nbSteps);
        }
    }
}

}  // namespace candidates

// Offers the candidates in order to a search, which supplies
//   std::optional<std::int64_t> open(MiddleLine kind, std::int64_t line, Toward toward):
//       the nearest line from `line` on, in the given direction, that may still give a route
//       (nothing when none may);
//   bool attempt(const RouteCandidate& candidate): tries the candidate; true ends the search.
// A search that admits every line sees every candidate, the repeated ones included. Gives
// whether some attempt ended the search.
template <class Search>
bool searchRouteCandidates(CellCoord start, CellCoord end, char constraint, Search& search) {
    using candidates::Fractions;
    using candidates::Stream;

    const std::int64_t startRow = start.row, startColumn = start.column;
    const std::int64_t endRow = end.row, endColumn = end.column;
    const std::int64_t hDist =
        endColumn > startColumn ? endColumn - startColumn : startColumn - endColumn;
    const std::int64_t vDist = endRow > startRow ? endRow - startRow : startRow - endRow;
    const std::int64_t maxDist = std::max(hDist, vDist);

    for (int mstep = 0; mstep <= 1; ++mstep) {
        const std::int64_t margin = mstep * maxDist / 2;
        const std::int64_t window = maxDist + 2 * margin;
        const Fractions rows(startRow, endRow, margin, mstep == 1);
        const Fractions columns(startColumn, endColumn, margin, mstep == 1);

        for (std::int64_t nbSteps = 2; nbSteps <= window; nbSteps *= 2) {
            // In order of preference at equal distance from the centre: below before above, the
            // middle row before the middle column.
            std::array<Stream, 4> streams;
            std::size_t count = 0;
            for (const Toward toward : {Toward::lower, Toward::higher}) {
                if (constraint != 'v') {
                    streams[count++] = Stream::start(MiddleLine::row, rows, toward, nbSteps);
                }
                if (constraint != 'h') {
                    streams[count++] = Stream::start(MiddleLine::column, columns, toward, nbSteps);
                }
            }
            for (;;) {
                Stream* next = nullptr;
                for (std::size_t i = 0; i < count; ++i) {
                    Stream& stream = streams[i];
                    candidates::settle(stream, nbSteps, search);
                    if (!stream.spent() && (!next || stream.distanceFromCentre(nbSteps) <
                                                         next->distanceFromCentre(nbSteps))) {
                        next = &stream;
                    }
                }
                if (!next) break;
                const auto line = static_cast<std::int32_t>(next->fractions->line(next->step, nbSteps));
                if (search.attempt(RouteCandidate{next->kind, line})) return true;
                next->advance(nbSteps);
            }
        }
    }
    return false;
}

}  // namespace grid
