#include "Grid.hpp"

#include "RouteCandidates.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace grid {
namespace {

// |k| mod 128, without negating the smallest 32-bit value.
std::size_t bucketOf(std::int32_t k) {
    const std::uint32_t magnitude =
        k < 0 ? 0u - static_cast<std::uint32_t>(k) : static_cast<std::uint32_t>(k);
    return magnitude % Grid::kBuckets;
}

std::string negativeCountMessage(std::int32_t row, std::int32_t column) {
    return "Negative occupation count for cell (" + std::to_string(row) + ", " +
           std::to_string(column) + ")!";
}

}  // namespace

void Grid::reset() {
    rowHashTable_.fill(nullptr);
    rows_.clear();
    cells_.clear();
}

const Grid::RowEntry* Grid::findRow(std::int32_t row) const {
    for (const RowEntry* entry = rowHashTable_[bucketOf(row)]; entry; entry = entry->next) {
        if (entry->row == row) return entry;
    }
    return nullptr;
}

Grid::RowEntry& Grid::findOrAddRow(std::int32_t row) {
    RowEntry*& head = rowHashTable_[bucketOf(row)];
    for (RowEntry* entry = head; entry; entry = entry->next) {
        if (entry->row == row) return *entry;
    }
    head = &rows_.emplace_back(RowEntry{row, {}, head});
    return *head;
}

const Grid::ColumnEntry* Grid::findColumn(const RowEntry& entry, std::int32_t column) {
    for (const ColumnEntry* cell = entry.columnHashTable[bucketOf(column)]; cell; cell = cell->next) {
        if (cell->column == column) return cell;
    }
    return nullptr;
}

bool Grid::cellIsOccupied(const RowEntry& entry, std::int32_t column) const {
    const ColumnEntry* cell = findColumn(entry, column);
    return cell && cell->occupied != 0;
}

bool Grid::cellIsEmpty(CellCoord cell) const {
    const RowEntry* entry = findRow(cell.row);
    return !entry || !cellIsOccupied(*entry, cell.column);
}

std::optional<std::int32_t> Grid::setColumns(RowEntry& entry, std::int32_t firstColumn,
                                             std::int32_t lastColumn, std::int16_t value) {
    std::optional<std::int32_t> negative;
    // 64-bit counter: the run may end at the largest column.
    for (std::int64_t c = firstColumn; c <= lastColumn; ++c) {
        const auto column = static_cast<std::int32_t>(c);
        ColumnEntry*& head = entry.columnHashTable[bucketOf(column)];
        ColumnEntry* cell = head;
        while (cell && cell->column != column) cell = cell->next;
        if (!cell) {
            // Removing an occupation from a cell never marked is not an error.
            head = &cells_.emplace_back(ColumnEntry{column, static_cast<std::int16_t>(value != 0), head});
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
        RowEntry& entry = findOrAddRow(row);
        if (auto column = setColumns(entry, box.topLeft.column, box.bottomRight.column, value)) {
            result = false;
            errorMessage_ = negativeCountMessage(row, *column);
        }
    }
    return result;
}

bool Grid::hSegmentIsEmpty(std::int32_t row, std::int32_t firstColumn, std::int32_t lastColumn,
                           const CellBox& startBBox, const CellBox& endBBox) const {
    const RowEntry* entry = findRow(row);
    if (!entry) return true;
    const auto [low, high] = std::minmax(firstColumn, lastColumn);
    for (std::int64_t c = low; c <= high; ++c) {
        const auto column = static_cast<std::int32_t>(c);
        if (startBBox.contains(row, column) || endBBox.contains(row, column)) continue;
        if (cellIsOccupied(*entry, column)) return false;
    }
    return true;
}

bool Grid::vSegmentIsEmpty(std::int32_t firstRow, std::int32_t lastRow, std::int32_t column,
                           const CellBox& startBBox, const CellBox& endBBox) const {
    const auto [low, high] = std::minmax(firstRow, lastRow);
    for (std::int64_t r = low; r <= high; ++r) {
        const auto row = static_cast<std::int32_t>(r);
        if (startBBox.contains(row, column) || endBBox.contains(row, column)) continue;
        const RowEntry* entry = findRow(row);
        if (entry && cellIsOccupied(*entry, column)) return false;
    }
    return true;
}

std::optional<Route> Grid::findRoute(CellCoord startPos, const CellBox& startBBox, CellCoord endPos,
                                     const CellBox& endBBox, char constraint) const {
    const std::int64_t startRow = startPos.row, startColumn = startPos.column;
    const std::int64_t endRow = endPos.row, endColumn = endPos.column;
    std::optional<Route> route;

    visitRouteCandidates(startPos, endPos, constraint, [&](const RouteCandidate& candidate) {
        const std::int32_t line = candidate.line;
        if (candidate.kind == MiddleLine::row) {
            if (vSegmentIsEmpty(startPos.row, line, startPos.column, startBBox, endBBox) &&
                hSegmentIsEmpty(line, startPos.column, endPos.column, startBBox, endBBox) &&
                vSegmentIsEmpty(line, endPos.row, endPos.column, startBBox, endBBox)) {
                route = Route{{{'v', line - startRow}, {'h', endColumn - startColumn}, {'v', endRow - line}}};
            }
        } else {
            if (hSegmentIsEmpty(startPos.row, startPos.column, line, startBBox, endBBox) &&
                vSegmentIsEmpty(startPos.row, endPos.row, line, startBBox, endBBox) &&
                hSegmentIsEmpty(endPos.row, line, endPos.column, startBBox, endBBox)) {
                route = Route{{{'h', line - startColumn}, {'v', endRow - startRow}, {'h', endColumn - line}}};
            }
        }
        return route.has_value();
    });
    return route;
}

}  // namespace grid
