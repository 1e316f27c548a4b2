// The routing grid of the diagram editor: a sparse grid of cells with occupation counts and
// the search for a free connector route of three orthogonal segments between two cells.
#pragma once

#include "ChainedTable.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace grid {

struct CellCoord {
    std::int32_t row = 0;
    std::int32_t column = 0;
};

// All four bounds belong to the box.
struct CellBox {
    CellCoord topLeft;
    CellCoord bottomRight;

    bool contains(std::int32_t row, std::int32_t column) const {
        return row >= topLeft.row && row <= bottomRight.row && column >= topLeft.column &&
               column <= bottomRight.column;
    }
};

struct Segment {
    char orientation = ' ';   // 'h' horizontal, 'v' vertical
    // End minus start coordinate along the segment, negative towards smaller rows or columns.
    // 64-bit: a segment across the whole coordinate range is longer than 2^31 cells.
    std::int64_t length = 0;

    bool operator==(const Segment&) const = default;
};

using Route = std::array<Segment, 3>;

class Grid {
public:
    Grid() = default;
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    // Forgets every cell. The last error message stays. Not while the grid is being searched.
    void reset();

    // True when the cell was never marked or its count is back at 0.
    bool cellIsEmpty(CellCoord cell) const;

    // Marks every cell of the box once (any non-zero value) or unmarks it once (value 0).
    // Gives false when some count would have dropped below zero; such a count stays at 0, the
    // rest of the box is still processed, and the error message names the last such cell.
    // Not while the grid is being searched.
    bool setCells(const CellBox& box, std::int16_t value);

    // The first free route from startPos to endPos in the order of the candidate middle lines
    // (see RouteCandidates.hpp), ignoring the cells of both boxes; nothing when none is free.
    // The constraint 'h' allows only vertical-horizontal-vertical routes, 'v' only
    // horizontal-vertical-horizontal ones, any other character both. A long search asks
    // `interrupted` now and then; when it answers true the search ends at once with nothing.
    // Meanwhile the grid is being searched: `interrupted` may read it, but not change it.
    std::optional<Route> findRoute(CellCoord startPos, const CellBox& startBBox, CellCoord endPos,
                                   const CellBox& endBBox, char constraint,
                                   const std::function<bool()>& interrupted = {}) const;

    // True from the start to the end of a findRoute on this grid, however that ends.
    bool isBeingSearched() const { return searches_ != 0; }

    const std::optional<std::string>& getErrorMessage() const { return errorMessage_; }

    // The entries that finding every cell, row and column once in the tables passes, in all: the
    // work of their look-ups.
    std::size_t findCost() const {
        return cells_.findCost() + lines_[alongRow].findCost() + lines_[alongColumn].findCost();
    }

private:
    class RouteSearch;

    // The direction of a straight run of cells: along a row (its cells differ in the column) or
    // along a column.
    enum Axis : std::size_t { alongRow, alongColumn };

    // Entries are created on first use and released all at once by reset(), so they live in
    // arenas and chain through plain pointers; a new entry goes to the front of its chains.
    struct ColumnEntry {   // one cell
        std::int32_t row;
        std::int32_t column;
        std::int16_t occupied;
        ColumnEntry* next;                            // its bucket chain in the cell table
        std::array<ColumnEntry*, 2> nextAlong;        // the next cell of its row, of its column
    };
    struct Line {   // the cells of one row or one column
        std::int32_t number;
        Line* next = nullptr;                         // its bucket chain in the line table
        ColumnEntry* first = nullptr;
        std::size_t count = 0;

        void add(ColumnEntry& cell, Axis axis) {
            cell.nextAlong[axis] = first;
            first = &cell;
            ++count;
        }
    };

    static std::uint32_t keyOf(const Line& line) { return static_cast<std::uint32_t>(line.number); }
    static std::uint64_t keyOf(const ColumnEntry& cell) { return keyOf(CellCoord{cell.row, cell.column}); }
    static std::uint64_t keyOf(CellCoord cell) {
        return std::uint64_t{static_cast<std::uint32_t>(cell.row)} << 32 |
               static_cast<std::uint32_t>(cell.column);
    }
    using LineTable = ChainedTable<Line, std::uint32_t, &Grid::keyOf>;
    using CellTable = ChainedTable<ColumnEntry, std::uint64_t, &Grid::keyOf>;

    Line& findOrAddLine(Axis axis, std::int32_t number);
    const ColumnEntry* findCell(CellCoord cell) const;
    const Line* cellsAlong(Axis axis, std::int32_t number) const;
    std::optional<std::int32_t> setColumns(Line& row, std::int32_t firstColumn,
                                           std::int32_t lastColumn, std::int16_t value);

    std::array<LineTable, 2> lines_;   // the rows (alongRow) and the columns (alongColumn)
    CellTable cells_;
    std::deque<Line> lineArena_;
    std::deque<ColumnEntry> cellArena_;
    mutable std::atomic<unsigned> searches_ = 0;   // findRoute calls running on this grid
    std::optional<std::string> errorMessage_;
};

}  // namespace grid
