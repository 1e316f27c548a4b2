// The routing grid of the diagram editor: a sparse grid of cells with occupation counts and
// the search for a free connector route of three orthogonal segments between two cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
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
    static constexpr std::size_t kBuckets = 128;

    Grid() = default;
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    // Forgets every cell. The last error message stays.
    void reset();

    // True when the cell was never marked or its count is back at 0.
    bool cellIsEmpty(CellCoord cell) const;

    // Marks every cell of the box once (any non-zero value) or unmarks it once (value 0).
    // Gives false when some count would have dropped below zero; such a count stays at 0, the
    // rest of the box is still processed, and the error message names the last such cell.
    bool setCells(const CellBox& box, std::int16_t value);

    // The first free route from startPos to endPos in the order of the candidate middle lines
    // (see RouteCandidates.hpp), ignoring the cells of both boxes; nothing when none is free.
    // The constraint 'h' allows only vertical-horizontal-vertical routes, 'v' only
    // horizontal-vertical-horizontal ones, any other character both.
    std::optional<Route> findRoute(CellCoord startPos, const CellBox& startBBox, CellCoord endPos,
                                   const CellBox& endBBox, char constraint) const;

    const std::optional<std::string>& getErrorMessage() const { return errorMessage_; }

private:
    // Entries are created on first use and released all at once by reset(), so they live in
    // two arenas and chain through plain pointers; a new entry goes to the front of its chain.
    struct ColumnEntry {
        std::int32_t column;
        std::int16_t occupied;
        ColumnEntry* next;
    };
    struct RowEntry {
        std::int32_t row;
        std::array<ColumnEntry*, kBuckets> columnHashTable;
        RowEntry* next;
    };

    const RowEntry* findRow(std::int32_t row) const;
    RowEntry& findOrAddRow(std::int32_t row);
    static const ColumnEntry* findColumn(const RowEntry& entry, std::int32_t column);
    bool cellIsOccupied(const RowEntry& entry, std::int32_t column) const;
    std::optional<std::int32_t> setColumns(RowEntry& entry, std::int32_t firstColumn,
                                           std::int32_t lastColumn, std::int16_t value);
    bool hSegmentIsEmpty(std::int32_t row, std::int32_t firstColumn, std::int32_t lastColumn,
                         const CellBox& startBBox, const CellBox& endBBox) const;
    bool vSegmentIsEmpty(std::int32_t firstRow, std::int32_t lastRow, std::int32_t column,
                         const CellBox& startBBox, const CellBox& endBBox) const;

    std::array<RowEntry*, kBuckets> rowHashTable_{};
    std::deque<RowEntry> rows_;
    std::deque<ColumnEntry> cells_;
    std::optional<std::string> errorMessage_;
};

}  // namespace grid
