#include "Grid.hpp"

#include "LineRanges.hpp"
#include "RouteCandidates.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace grid {
namespace {

constexpr std::int64_t kLargestLine = std::numeric_limits<std::int32_t>::max();

std::string negativeCountMessage(std::int32_t row, std::int32_t column) {
    return "Negative occupation count for cell (" + std::to_string(row) + ", " +
           std::to_string(column) + ")!";
}

}  // namespace

void Grid::reset() {
    for (LineTable& table : lines_) table.clear();
    cells_.clear();
    lineArena_.clear();
    cellArena_.clear();
}

Grid::Line& Grid::findOrAddLine(Axis axis, std::int32_t number) {
    if (Line* line = lines_[axis].find(keyOf(Line{number}))) return *line;
    Line& line = lineArena_.emplace_back(Line{number});
    lines_[axis].insert(line);
    return line;
}

const Grid::ColumnEntry* Grid::findCell(CellCoord cell) const { return cells_.find(keyOf(cell)); }

const Grid::Line* Grid::cellsAlong(Axis axis, std::int32_t number) const {
    return lines_[axis].find(keyOf(Line{number}));
}

bool Grid::cellIsEmpty(CellCoord cell) const {
    const ColumnEntry* entry = findCell(cell);
    return !entry || entry->occupied == 0;
}

std::optional<std::int32_t> Grid::setColumns(Line& row, std::int32_t firstColumn,
                                             std::int32_t lastColumn, std::int16_t value) {
    std::optional<std::int32_t> negative;
    // 64-bit counter: the run may end at the largest column.
    for (std::int64_t c = firstColumn; c <= lastColumn; ++c) {
        const auto column = static_cast<std::int32_t>(c);
        ColumnEntry* cell = cells_.find(keyOf(CellCoord{row.number, column}));
        if (!cell) {
            // Removing an occupation from a cell never marked is not an error. Out of memory,
            // the cell is either in every table or unreachable.
            Line& columnCells = findOrAddLine(alongColumn, column);
            ColumnEntry& added = cellArena_.emplace_back(
                ColumnEntry{row.number, column, static_cast<std::int16_t>(value != 0), nullptr, {}});
            cells_.insert(added);
            row.add(added, alongRow);
            columnCells.add(added, alongColumn);
        } else if (value != 0) {
            // A count saturates rather than wrap round to a negative value.
            if (cell->occupied < std::numeric_limits<std::int16_t>::max()) ++cell->occupied;
        } else if (cell->occupied > 0) {
            --cell->occupied;
        } else {
            negative = column;   // the count stays at 0
        }
    }
    return negative;
}

bool Grid::setCells(const CellBox& box, std::int16_t value) {
    bool result = true;
    for (std::int64_t r = box.topLeft.row; r <= box.bottomRight.row; ++r) {
        const auto row = static_cast<std::int32_t>(r);
        Line& rowCells = findOrAddLine(alongRow, row);
        if (auto column = setColumns(rowCells, box.topLeft.column, box.bottomRight.column, value)) {
            result = false;
            errorMessage_ = negativeCountMessage(row, *column);
        }
    }
    return result;
}

// One route search. A route through middle line m consists of two legs, which run from the
// start and end cells across the middle lines to m, and the middle run along m between them.
// For each kind of middle line the search learns how far each leg reaches, looking along the
// leg's line only as far as the candidates ask, and keeps the lines found to have a blocked
// middle run, so that the candidate order can jump over every line that cannot succeed.
class Grid::RouteSearch {
public:
    RouteSearch(const Grid& grid, CellCoord start, const CellBox& startBox, CellCoord end,
                const CellBox& endBox, const std::function<bool()>& interrupted)
        : grid_(grid),
          start_(start),
          end_(end),
          startBox_(startBox),
          endBox_(endBox),
          interrupted_(interrupted) {
        for (const Axis middle : {alongRow, alongColumn}) {
            MiddleLines& lines = lines_[middle];
            const Axis legAxis = across(middle);
            for (std::size_t i = 0; i < lines.legs.size(); ++i) {
                const CellCoord cell = i == 0 ? start_ : end_;
                const std::int32_t line = lineOf(legAxis, cell);
                const std::int64_t position = positionOn(legAxis, cell);
                const Line* cells = grid_.cellsAlong(legAxis, line);
                // Nothing is known yet of a leg along a line with entries; one along a line
                // without any reaches every middle line.
                lines.legs[i] = cells ? Leg{line, position, cells, 0, {position + 1, position - 1}, {false, false}}
                                      : Leg{line, position, cells, 0, {kNoEnd.first, kNoEnd.second}, {true, true}};
            }
            learn(lines);
        }
    }

    // The nearest line from `line` on, in the given direction, that may still give a route.
    // Inlined into the candidate loop, which asks it for every candidate.
    [[gnu::always_inline]] std::optional<std::int64_t> open(MiddleLine kind, std::int64_t line,
                                                            Toward toward) {
        MiddleLines& lines = lines_[middleAxis(kind)];
        for (;;) {
            if (spend()) return {};
            if (toward == Toward::lower) {
                line = std::min(line, lines.reachable.second);
                if (line < lines.reachable.first) return {};
            } else {
                line = std::max(line, lines.reachable.first);
                if (line > lines.reachable.second) return {};
            }
            if (line < lines.reached.first || line > lines.reached.second) {
                lookAlongLegs(lines, across(middleAxis(kind)), line);
                continue;
            }
            const auto range = lines.blocked.atOrBefore(line);
            if (!range || line > range->last) return line;
            line = toward == Toward::lower ? std::int64_t{range->first} - 1 : std::int64_t{range->last} + 1;
        }
    }

    // Tests the middle run of a candidate that open() admitted, so that its legs are free.
    bool attempt(const RouteCandidate& candidate) {
        const Axis axis = middleAxis(candidate.kind);
        const auto blocked =
            firstBlocked(axis, candidate.line, positionOn(axis, start_), positionOn(axis, end_));
        if (stopped_) return true;
        if (!blocked) {
            route_ = routeThrough(axis, candidate.line);
            return true;
        }
        lines_[axis].blocked.add(candidate.line);
        return false;
    }

    // The route found; nothing when there is none or the search was interrupted.
    std::optional<Route> result() const { return stopped_ ? std::nullopt : route_; }

private:
    // Work between two questions to `interrupted`: some 16000 cell visits, look-ups or jumps,
    // each costing about the same at any size of the grid; a few milliseconds at most.
    static constexpr std::uint64_t kCheckInterval = 1 << 14;

    // The edges of a leg that nothing blocks.
    static constexpr std::pair<std::int64_t, std::int64_t> kNoEnd{
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};

    // One leg of the routes through the middle lines of one kind: the run from the start or the
    // end cell along its line, across the middle lines, up to the middle line of a route.
    struct Leg {
        std::int32_t line;
        std::int64_t position;   // the cell's position on the line
        const Line* cells;       // the line's entries; none when it has none
        std::uint64_t looked;    // cells of the line looked up one by one so far
        // By side of the cell (Toward::lower, Toward::higher): the farthest middle line known to
        // be reached (the cell's neighbour on the other side while none is known), and whether
        // that is the last one, the next cell blocking.
        std::array<std::int64_t, 2> edge;
        std::array<bool, 2> last;
    };

    struct MiddleLines {   // what the search knows of the middle lines of one kind
        std::array<Leg, 2> legs;   // from the start cell, from the end cell
        // The lines in 0 .. INT32_MAX that both legs are known to reach, and those that both may
        // still reach: beyond these, one of them is known to stop first.
        std::pair<std::int64_t, std::int64_t> reached, reachable;
        LineRanges blocked;        // lines with a blocked middle run
    };

    static Axis middleAxis(MiddleLine kind) { return kind == MiddleLine::row ? alongRow : alongColumn; }
    static Axis across(Axis axis) { return axis == alongRow ? alongColumn : alongRow; }
    static char orientation(Axis axis) { return axis == alongRow ? 'h' : 'v'; }
    // The line through a cell along an axis, and the cell's position on that line.
    static std::int32_t lineOf(Axis axis, CellCoord cell) {
        return axis == alongRow ? cell.row : cell.column;
    }
    static std::int32_t positionOn(Axis axis, CellCoord cell) {
        return axis == alongRow ? cell.column : cell.row;
    }
    static CellCoord cellAt(Axis axis, std::int32_t line, std::int32_t position) {
        return axis == alongRow ? CellCoord{line, position} : CellCoord{position, line};
    }

    // Counts one unit of work, asking `interrupted` after every kCheckInterval units; true once
    // the search is to stop.
    bool spend() {
        if (++work_ % kCheckInterval == 0 && interrupted_ && interrupted_()) stopped_ = true;
        return stopped_;
    }

    bool blocks(const ColumnEntry* cell) const {
        return cell && cell->occupied != 0 && !startBox_.contains(cell->row, cell->column) &&
               !endBox_.contains(cell->row, cell->column);
    }

    // The position nearest `from` in from .. to (both included) on the given line whose cell
    // blocks a route. Visits the run's cells or the line's entries, whichever are fewer. Each
    // look-up and each visit is a unit of work, so that a walk along a crowded line stops
    // when the search is to stop; what it gives then does not matter.
    std::optional<std::int64_t> firstBlocked(Axis axis, std::int32_t line, std::int64_t from,
                                             std::int64_t to) {
        if (spend()) return {};
        const Line* cells = grid_.cellsAlong(axis, line);
        if (!cells) return {};
        const std::uint64_t length = static_cast<std::uint64_t>(from < to ? to - from : from - to) + 1;
        if (length <= cells->count) {
            for (std::int64_t at = from, step = from < to ? 1 : -1;; at += step) {
                if (spend()) return {};
                if (blocks(grid_.findCell(cellAt(axis, line, static_cast<std::int32_t>(at))))) return at;
                if (at == to) return {};
            }
        }
        const auto [low, high] = std::minmax(from, to);
        std::optional<std::int64_t> nearest;
        for (const ColumnEntry* cell = cells->first; cell; cell = cell->nextAlong[axis]) {
            if (spend()) return {};
            const std::int64_t at = positionOn(axis, {cell->row, cell->column});
            if (at < low || at > high || !blocks(cell)) continue;
            if (!nearest || (from < to ? at < *nearest : at > *nearest)) nearest = at;
        }
        return nearest;
    }

    static std::size_t index(Toward side) { return static_cast<std::size_t>(side); }
    static Toward sideOf(const Leg& leg, std::int64_t line) {
        return line < leg.position ? Toward::lower : Toward::higher;
    }

    // Whether the leg runs free from its cell to the middle line `line`. It looks only as far
    // along its line as that needs: cell by cell, as long as the cells it has looked up so far
    // are no more than the line's entries; beyond that it visits the entries once and then knows
    // how far it reaches on both sides. Its cost thus follows the middle lines asked about, and
    // never exceeds about twice the line's entries. When the search is to stop, what it gives
    // does not matter.
    bool reaches(Leg& leg, Axis legAxis, std::int64_t line) {
        const Toward side = sideOf(leg, line);
        const bool lower = side == Toward::lower;
        std::int64_t& edge = leg.edge[index(side)];
        if (lower ? line >= edge : line <= edge) return true;
        if (leg.last[index(side)]) return false;

        const std::uint64_t distance = static_cast<std::uint64_t>(lower ? edge - line : line - edge);
        if (leg.looked + distance <= leg.cells->count) {
            for (std::int64_t at = edge, step = lower ? -1 : 1; at != line;) {
                at += step;
                ++leg.looked;
                if (spend()) return false;
                if (blocks(grid_.findCell(cellAt(legAxis, leg.line, static_cast<std::int32_t>(at))))) {
                    leg.last[index(side)] = true;
                    return false;
                }
                edge = at;
            }
            return true;
        }

        std::optional<std::int64_t> below, above;   // the nearest blocking cells on either side
        for (const ColumnEntry* cell = leg.cells->first; cell; cell = cell->nextAlong[legAxis]) {
            if (spend()) return false;
            if (!blocks(cell)) continue;
            const std::int64_t at = positionOn(legAxis, {cell->row, cell->column});
            if (at <= leg.position && (!below || at > *below)) below = at;
            if (at >= leg.position && (!above || at < *above)) above = at;
        }
        leg.edge = {below ? *below + 1 : kNoEnd.first, above ? *above - 1 : kNoEnd.second};
        leg.last = {true, true};
        return lower ? line >= edge : line <= edge;
    }

    // Works out from the legs' edges what both are known to reach and what both may reach.
    static void learn(MiddleLines& lines) {
        const std::size_t lower = index(Toward::lower), higher = index(Toward::higher);
        std::pair<std::int64_t, std::int64_t> reached{0, kLargestLine}, reachable{0, kLargestLine};
        for (const Leg& leg : lines.legs) {
            // The lower side ends just below the cell, the higher side begins at it.
            reached = {std::max(reached.first, std::min(leg.edge[lower], leg.position)),
                       std::min(reached.second, leg.edge[higher])};
            if (leg.last[lower]) reachable.first = std::max(reachable.first, leg.edge[lower]);
            if (leg.last[higher]) reachable.second = std::min(reachable.second, leg.edge[higher]);
        }
        lines.reached = reached;
        lines.reachable = reachable;
    }

    // Looks along the legs until each is known to reach `line` or one is known to stop before.
    // Out of line, so that open() stays small enough to be inlined into the candidate loop.
    [[gnu::noinline]] void lookAlongLegs(MiddleLines& lines, Axis legAxis, std::int64_t line) {
        for (Leg& leg : lines.legs) {
            if (!reaches(leg, legAxis, line)) break;
        }
        learn(lines);
    }

    Route routeThrough(Axis middle, std::int32_t line) const {
        const Axis legs = across(middle);
        const std::int64_t startAcross = positionOn(legs, start_), endAcross = positionOn(legs, end_);
        const std::int64_t startAlong = positionOn(middle, start_), endAlong = positionOn(middle, end_);
        return Route{{{orientation(legs), line - startAcross},
                      {orientation(middle), endAlong - startAlong},
                      {orientation(legs), endAcross - line}}};
    }

    const Grid& grid_;
    CellCoord start_, end_;
    const CellBox& startBox_;
    const CellBox& endBox_;
    const std::function<bool()>& interrupted_;
    std::array<MiddleLines, 2> lines_;   // by the axis of the middle run
    std::optional<Route> route_;
    std::uint64_t work_ = 0;
    bool stopped_ = false;
};

std::optional<Route> Grid::findRoute(CellCoord startPos, const CellBox& startBBox, CellCoord endPos,
                                     const CellBox& endBBox, char constraint,
                                     const std::function<bool()>& interrupted) const {
    // Whatever ends the search, an exception out of `interrupted` or a thread's forced unwind
    // included, ends this mark too.
    ++searches_;
    struct Release {
        std::atomic<unsigned>& searches;
        ~Release() { --searches; }
    } release{searches_};
    RouteSearch search(*this, startPos, startBBox, endPos, endBBox, interrupted);
    searchRouteCandidates(startPos, endPos, constraint, search);
    return search.result();
}

}  // namespace grid
