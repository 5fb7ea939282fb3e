#pragma once
// One complete set of thumbnail cells for one desktop space of a screen: the
// cells, the order in which they are handed out (chosen in the settings),
// which of them are taken, and the cascade of further thumbnails once every
// cell is taken. A space belongs to its grid (ScreenGrid), which owns it; the
// space only refers back to the grid.
//
// Geometry and fill order are fixed when the space is made, from the
// settings "thumbnailWindowSpacingHoriz", "thumbnailWindowSpacingVert",
// "thumbnailRows", "thumbnailSize", "thumbnailScreenMarginLeft",
// "thumbnailScreenMarginBottom", "thumbnailArrangeAlong" and
// "thumbnailStartingAt". Settings whose arithmetic fails (a zero divisor, a
// size that is not a finite number in range, no rows or columns, more cells
// than kMaximumCellCount) leave the space without cells.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collapsed/ScreenCell.h"
#include "kit/Geometry.h"

namespace tuckaway {

class AxWindowData;
class CollapsedWindow;
class ScreenGrid;

class ScreenSpace {
    struct Passkey {};

public:
    static constexpr std::int64_t kMaximumCellCount = 65536;

    // A space with its cells and fill order for the grid, under a fresh
    // identifier that no live space has. The caller stores it in the grid's
    // spacesDict where wanted.
    static std::shared_ptr<ScreenSpace> create(const std::shared_ptr<ScreenGrid>& withScreenGrid);

    explicit ScreenSpace(Passkey);
    ~ScreenSpace();
    ScreenSpace(const ScreenSpace&) = delete;
    ScreenSpace& operator=(const ScreenSpace&) = delete;

    std::shared_ptr<ScreenGrid> grid() const { return grid_.lock(); }
    const std::string& identifier() const { return identifier_; }
    // Gives the space another identifier (a rebuild keeps the old ones).
    void setIdentifier(std::string identifier);
    std::int64_t columns() const { return columns_; }
    std::int64_t rows() const { return rows_; }
    std::int64_t occupancyCount() const { return occupancyCount_; }
    // Storage order: row 0 (bottom) from left to right, then row 1 ...
    const std::vector<ScreenCell>& cells() const { return cells_; }
    // The fill order: a permutation of the cell indices.
    const std::vector<std::int64_t>& cellIndices() const { return cellIndices_; }

    // The first free cell in fill order; the last cell of the fill order
    // whether it is free or not (the overflow cell); null without cells.
    const ScreenCell* firstFreeCell() const;

    // Gives the window's thumbnail a cell: marks it held, counts it, records
    // cellIndex and spaceIdentifier in the record and answers the thumbnail's
    // frame in screen coordinates (centred in the cell, top edges aligned;
    // once every cell is taken, cascaded 16 points right and down from the
    // thumbnail holding the last cell; a cascaded frame that would leave the
    // visible frame of the grid's screen wraps round to its left edge, or
    // its top edge, so that every thumbnail stays within reach). Without
    // cells: the zero rectangle,
    // nothing recorded. A record whose frame has no width or height takes no
    // cell and gets its frame back.
    kit::Rect assignCell(CollapsedWindow& forWindow);
    kit::Rect assignCell(AxWindowData& record);

    // The record gives back the cell with that index: one holder fewer, the
    // cell free once nobody holds it. Nothing happens unless this record
    // took that cell of this space (an unknown index, a cell nobody holds,
    // or a record whose cell index is left from a space a rebuild replaced:
    // the cell may be another thumbnail's now).
    void freeCell(std::int64_t index, const AxWindowData& holder);
    // Whether the record holds the cell with that index here.
    bool isHeldBy(std::int64_t index, const AxWindowData& holder) const;

    // Rewrites cellIndices into the configured fill order.
    void arrangeCellIndices();

    // The frame of the front-most visible thumbnail that holds the cell
    // (any screen, any space); the zero rectangle when there is none.
    static kit::Rect cascadeBaseFrame(std::int64_t forCellIndex);

    // "<ScreenSpace: occupancyCount: 1, identifier: 123, columns: 5, rows: 4>"
    std::string description() const;

private:
    void build(const ScreenGrid& grid);

    std::weak_ptr<ScreenGrid> grid_;
    std::string identifier_;
    std::int64_t columns_ = 0;
    std::int64_t rows_ = 0;
    std::int64_t occupancyCount_ = 0;
    std::vector<ScreenCell> cells_;
    std::vector<std::int64_t> cellIndices_;
    // Who took which cell, one entry per assignCell (a record only names
    // the cell, which a rebuilt space may have given to another).
    struct Holding {
        const AxWindowData* record;
        std::int64_t index;
    };
    std::vector<Holding> holdings_;
};

}  // namespace tuckaway
