#pragma once
// One cell of a screen-grid space: its rectangle relative to the screen's
// bottom-left corner, its index (row * columns + column, row 0 at the
// bottom) and how many thumbnails hold it. Only the last cell of a space's
// fill order is ever held by more than one thumbnail (the overflow cell).

#include <cstdint>

#include "kit/Geometry.h"

namespace tuckaway {

class ScreenCell {
public:
    // A free cell at (column, row) of cells `width` x `height` points with
    // `spacingH`/`spacingV` between them, after the left and bottom margins.
    // The caller has checked that the arithmetic stays in range.
    ScreenCell(std::int64_t cellIndex, std::int64_t column, std::int64_t row, std::int64_t width, std::int64_t height,
               std::int64_t spacingH, std::int64_t spacingV, std::int64_t marginLeft, std::int64_t marginBottom)
        : cellRect_(double(column * (spacingH + width) + marginLeft), double(row * (spacingV + height) + marginBottom),
                    double(width), double(height)),
          cellIndex_(cellIndex) {}

    const kit::Rect& cellRect() const { return cellRect_; }
    std::int64_t cellIndex() const { return cellIndex_; }
    bool isOccupied() const { return holders_ > 0; }
    // How many thumbnails hold the cell.
    std::int64_t holders() const { return holders_; }

    void addHolder() { ++holders_; }
    // One holder fewer; false (and no change) when nobody holds the cell.
    bool removeHolder() {
        if (holders_ == 0) return false;
        --holders_;
        return true;
    }

private:
    kit::Rect cellRect_;
    std::int64_t cellIndex_;
    std::int64_t holders_ = 0;
};

}  // namespace tuckaway
