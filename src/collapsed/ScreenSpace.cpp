/*
 * Builds, orders and hands out the thumbnail cells of one space. create() draws an identifier no
 * live space has, build() turns the settings into a column-by-row grid with every step checked for
 * overflow, and arrangeCellIndices() sets the fill order. assignCell() takes the first free cell
 * in that order, or piles onto the last one with a frame cascaded from cascadeBaseFrame(), and
 * logs a Holding; freeCell() undoes one such Holding. Identifiers are counted in a process-wide
 * map.
 */
#include "collapsed/ScreenSpace.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <unordered_set>

#include "collapsed/AxWindowDataController.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/ImageView.h"
#include "collapsed/ScreenGrid.h"
#include "collapsed/ScreenGridController.h"
#include "collapsed/TuckBatch.h"
#include "kit/UserDefaults.h"
#include "model/RangedSettings.h"
#include "ui/Application.h"
#include "model/AxWindowData.h"
#include "model/Logger.h"
#include "platform/Platform.h"

namespace tuckaway {

namespace {

// A cascaded frame that would leave the visible frame starts again at its
// far side: past the right (or left) edge at the left edge, past the bottom
// (or top) edge with its top at the top edge. The cascade so runs on across
// the screen instead of off it. A frame larger than the visible frame keeps
// its top-left corner inside.
kit::Rect cascadeWrapped(kit::Rect frame, const kit::Rect& visible) {
    // E.g. visible (0, 0, 1000, 800) and frame (950, 100, 100, 50): maxX 1050 passes the right
    // edge, so x becomes 0; minY 100 and maxY 150 fit, so y stays.
    if (frame.maxX() > visible.maxX() || frame.minX() < visible.minX()) frame.origin.x = visible.minX();
    if (frame.minY() < visible.minY() || frame.maxY() > visible.maxY()) frame.origin.y = visible.maxY() - frame.height();
    return frame;
}

// Identifiers of the live spaces (a rebuild briefly has two spaces with one
// identifier), so that a new space never draws one in use.
std::map<std::string, int>& liveIdentifiers() {
    // Allocated once and never deleted, so a space destroyed during exit can still release its
    // identifier.
    static auto* m = new std::map<std::string, int>;
    return *m;
}

void retainIdentifier(const std::string& id) {
    if (!id.empty()) ++liveIdentifiers()[id];
}

void releaseIdentifier(const std::string& id) {
    auto& m = liveIdentifiers();
    auto it = m.find(id);
    // Erased when its last space goes, so the identifier may be drawn again; an unknown identifier
    // is ignored.
    if (it != m.end() && --it->second <= 0) m.erase(it);
}

std::string drawIdentifier() {
    static std::mt19937 generator{std::random_device{}()};
    for (;;) {
        std::uint32_t r = generator();
        // Identifiers are decimal strings below 9999999; a draw already in use is discarded and
        // retried.
        auto id = std::to_string(r % 9999999u);
        if (!liveIdentifiers().contains(id)) return id;
    }
}

std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

std::optional<std::int64_t> checkedMul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// A double that is a finite number well inside the 64-bit range, truncated.
std::optional<std::int64_t> integral(double v) {
    // NaN, infinities and magnitudes from 9.0e15 on are refused; the cast truncates toward zero,
    // so 127.9 gives 127 and -1.5 gives -1.
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e15) return std::nullopt;
    return std::int64_t(v);
}

}  // namespace

ScreenSpace::ScreenSpace(Passkey) {}

ScreenSpace::~ScreenSpace() {
    releaseIdentifier(identifier_);
    TKLOG_DEINIT();
}

std::shared_ptr<ScreenSpace> ScreenSpace::create(const std::shared_ptr<ScreenGrid>& withScreenGrid) {
    auto space = std::make_shared<ScreenSpace>(Passkey{});
    TKLOG_AT(LogCategory::memory, LogType::info, "init(withScreenGrid:)",
             fmt::format("\u2713 screenNo: {}", withScreenGrid ? withScreenGrid->screenNo() : 0));
    space->grid_ = withScreenGrid;
    // Drawn before it is retained, so the draw is checked only against other live spaces.
    space->identifier_ = drawIdentifier();
    retainIdentifier(space->identifier_);
    if (withScreenGrid) space->build(*withScreenGrid);
    return space;
}

void ScreenSpace::setIdentifier(std::string identifier) {
    releaseIdentifier(identifier_);
    identifier_ = std::move(identifier);
    retainIdentifier(identifier_);
}

void ScreenSpace::build(const ScreenGrid& grid) {
    const std::int64_t spacingH = rangedInteger("thumbnailWindowSpacingHoriz");
    const std::int64_t spacingV = rangedInteger("thumbnailWindowSpacingVert");
    const std::int64_t r = rangedInteger("thumbnailRows");
    const float s = float(rangedDouble("thumbnailSize"));
    const std::int64_t marginLeft = rangedInteger("thumbnailScreenMarginLeft");
    const std::int64_t marginBottom = rangedInteger("thumbnailScreenMarginBottom");
    const kit::Rect layout = grid.layoutRect();

    // Cell width and height.
    const float scaled = s * 32.0f;
    auto W = integral(double(scaled));
    auto divisor = checkedAdd(r, 3);
    // Any failed step returns before a member is written, leaving the space without cells.
    if (!W || !divisor || *divisor == 0) return;
    // E.g. layout height 1000, thumbnailRows 2 and vertical spacing 10 give H = floor(1000 / 5 -
    // 10) = 190; size 4 gives W = 128.
    auto H = integral(std::floor(layout.height() / double(*divisor) - double(spacingV)));
    if (!H) return;

    auto pitchH = checkedAdd(spacingH, *W);
    auto pitchV = checkedAdd(spacingV, *H);
    if (!pitchH || !pitchV || *pitchH == 0 || *pitchV == 0) return;

    // Continuing: width 1500 and horizontal spacing 20 give pitch 148 and 10 columns; pitch 200
    // gives 5 rows, 50 cells.
    auto columns = integral(std::floor(layout.width() / double(*pitchH)));
    auto rows = integral(std::floor(layout.height() / double(*pitchV)));
    if (!columns || !rows || *columns <= 0 || *rows <= 0) return;
    auto count = checkedMul(*columns, *rows);
    if (!count || *count > kMaximumCellCount) return;
    // Every cell's origin lies between the margin and the margin plus
    // count * pitch: both ends must be representable.
    auto xSpan = checkedMul(*columns, *pitchH);
    auto ySpan = checkedMul(*rows, *pitchV);
    if (!xSpan || !ySpan || !checkedAdd(*xSpan, marginLeft) || !checkedAdd(*ySpan, marginBottom)) return;

    columns_ = *columns;
    rows_ = *rows;
    occupancyCount_ = 0;
    cells_.reserve(std::size_t(*count));
    cellIndices_.reserve(std::size_t(*count));
    // Stored row by row from the bottom, so cells_[i].cellIndex() == i, which assignCell relies
    // on.
    for (std::int64_t row = 0; row < rows_; ++row) {
        for (std::int64_t column = 0; column < columns_; ++column) {
            const std::int64_t index = row * columns_ + column;
            cells_.emplace_back(index, column, row, *W, *H, spacingH, spacingV, marginLeft, marginBottom);
            cellIndices_.push_back(index);
        }
    }
    arrangeCellIndices();
}

void ScreenSpace::arrangeCellIndices() {
    const std::int64_t along = rangedInteger("thumbnailArrangeAlong");
    const std::int64_t start = rangedInteger("thumbnailStartingAt");
    const std::int64_t C = columns_, R = rows_;
    if (C <= 0 || R <= 0) return;

    std::vector<std::int64_t> order;
    order.reserve(std::size_t(C * R));
    auto byColumns = [&](bool leftToRight, bool bottomToTop) {
        for (std::int64_t i = 0; i < C; ++i) {
            const std::int64_t c = leftToRight ? i : C - 1 - i;
            for (std::int64_t j = 0; j < R; ++j) order.push_back((bottomToTop ? j : R - 1 - j) * C + c);
        }
    };
    auto byRows = [&](bool bottomToTop, bool leftToRight) {
        for (std::int64_t j = 0; j < R; ++j) {
            const std::int64_t row = bottomToTop ? j : R - 1 - j;
            for (std::int64_t i = 0; i < C; ++i) order.push_back(row * C + (leftToRight ? i : C - 1 - i));
        }
    };

    // E.g. 3 columns and 2 rows with along 0, start 3: columns left to right, each bottom to top,
    // giving 0, 3, 1, 4, 2, 5.
    if (along == 0 && start == 3) byColumns(true, true);
    else if (along == 0 && start == 2) byColumns(true, false);
    else if (along == 1 && start == 3) byColumns(false, true);
    else if (along == 1 && start == 2) byColumns(false, false);
    else if (along == 2 && start == 1) byRows(false, false);
    else if (along == 2 && start == 0) byRows(false, true);
    else if (along == 3 && start == 1) byRows(true, false);
    else if (along == 3 && start == 0) byRows(true, true);
    else return;  // storage order stays
    cellIndices_ = std::move(order);
}

const ScreenCell* ScreenSpace::firstFreeCell() const {
    if (cells_.empty()) return nullptr;
    for (std::size_t position = 0; position < cellIndices_.size(); ++position) {
        const ScreenCell& cell = cells_[std::size_t(cellIndices_[position])];
        // The last position is returned even when taken, so with cells there is always an answer
        // and the overflow piles onto one cell.
        if (position + 1 == cellIndices_.size() || !cell.isOccupied()) return &cell;
    }
    return nullptr;
}

kit::Rect ScreenSpace::assignCell(CollapsedWindow& forWindow) { return assignCell(*forWindow.axData()); }

kit::Rect ScreenSpace::assignCell(AxWindowData& record) {
    const kit::Rect frame = record.axFrameRect();
    const double w = frame.width(), h = frame.height();
    // Negated comparisons also reject NaN sizes; such a record gets its own frame back and no
    // cell.
    if (!(w > 0) || !(h > 0)) return frame;

    const ScreenCell* found = firstFreeCell();
    if (!found) return {};
    // firstFreeCell is const, so the cell is fetched again by index to change it; storage order
    // makes index and position equal.
    ScreenCell& cell = cells_[std::size_t(found->cellIndex())];

    record.setCellIndex(cell.cellIndex());
    record.setSpaceIdentifier(identifier_);
    // Counted on every assignment, overflow included; freeCell counts it back down.
    occupancyCount_ += 1;

    const float s = float(rangedDouble("thumbnailSize"));
    const double d = ImageView::thumbnailIconDimension();
    // Scaled to the thumbnail width, or to the cell height if taller: size 4 and an 800 by 600
    // window give scale 0.16 and 128 by 96, which fits a 190-point cell; d / 2 is then added to
    // both.
    double scale = double(s * 32.0f) / w;
    if (h * scale > cell.cellRect().height()) scale = cell.cellRect().height() / h;
    const double width = w * scale + d / 2;
    const double height = h * scale + d / 2;

    kit::Point screenOrigin;
    std::optional<kit::Rect> visible;
    // Without a grid or screen the origin stays zero and no wrapping happens.
    if (auto g = grid())
        if (auto screen = ScreenGridController::screen(g->screenNo())) {
            screenOrigin = screen->frame.origin;
            visible = screen->visibleFrame;
        }

    kit::Rect result;
    // Tested before addHolder: a free cell gets a centred frame with its top on the cell's top; a
    // held one, only ever the overflow cell, cascades.
    if (!cell.isOccupied()) {
        const kit::Rect& c = cell.cellRect();
        result = {screenOrigin.x + c.minX() + (c.width() - width) / 2, screenOrigin.y + c.minY() + c.height() - height,
                  width, height};
    } else {
        // The overflow cell is always the fill order's last, so the cascade starts from the
        // front-most thumbnail holding it, 16 points right and 16 down from its top-left corner.
        const kit::Rect base = cascadeBaseFrame(cellIndices_.back());
        result = {base.minX() + 16, base.minY() + base.height() - (height + 16), width, height};
        if (visible) result = cascadeWrapped(result, *visible);
    }
    cell.addHolder();
    // The record's address identifies the holder for freeCell and isHeldBy.
    holdings_.push_back({&record, cell.cellIndex()});

    // Integral: origin rounded down, far edges rounded up.
    const double x0 = std::floor(result.minX()), y0 = std::floor(result.minY());
    const double x1 = std::ceil(result.maxX()), y1 = std::ceil(result.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

bool ScreenSpace::isHeldBy(std::int64_t index, const AxWindowData& holder) const {
    return std::any_of(holdings_.begin(), holdings_.end(),
                       [&](const Holding& h) { return h.record == &holder && h.index == index; });
}

void ScreenSpace::freeCell(std::int64_t index, const AxWindowData& holder) {
    auto held = std::find_if(holdings_.begin(), holdings_.end(),
                             [&](const Holding& h) { return h.record == &holder && h.index == index; });
    // One Holding goes per call, matching one assignCell.
    if (held == holdings_.end()) return;
    holdings_.erase(held);
    for (auto& cell : cells_) {
        if (cell.cellIndex() != index) continue;
        // occupancyCount falls only when a holder was really removed, and never below zero.
        if (cell.removeHolder() && occupancyCount_ > 0) occupancyCount_ -= 1;
        return;
    }
}

kit::Rect ScreenSpace::cascadeBaseFrame(std::int64_t forCellIndex) {
    // In a tuck of many windows: the thumbnail the batch put there last.
    if (auto* batch = TuckBatch::current())
        if (auto holder = batch->lastHolderOf(forCellIndex)) return holder->frame();
    // The collapsed windows whose thumbnails hold the cell, by number, then
    // the first of them in the window server's front-to-back order: one pass
    // over the visible windows however many thumbnails there are.
    std::unordered_set<platform::WindowNumber> holders;
    for (auto& record : AxWindowDataController::shared().windowDataArray())
        if (record->tkAction() == 1 && record->cellIndex() == forCellIndex)
            holders.insert(platform::WindowNumber(record->collapsedWindowNumber()));
    // No record holds the cell, so there is nothing to cascade from.
    if (holders.empty()) return {};
    auto matches = [&](const std::shared_ptr<CollapsedWindow>& cw) {
        return cw && cw->isVisible() && cw->axData()->tkAction() == 1 && cw->axData()->cellIndex() == forCellIndex;
    };
    auto& app = kit::Application::shared();
    auto& p = app.platform();
    // Without a window server, the first match in BaseWindowController's visible collapsed windows
    // is used.
    if (!p || !p->windowServer) {
        for (auto& cw : BaseWindowController::visibleCollapsedWindows())
            if (matches(cw)) return cw->frame();
        return {};
    }
    // On the current space first, then on the others, each front to back.
    for (std::uint32_t options : {0u, std::uint32_t(platform::kWindowNumberListAllSpaces)}) {
        for (auto number : p->windowServer->windowNumbers(options)) {
            if (!holders.contains(number)) continue;
            // Windows that are not a CollapsedWindow cast to null and fail matches.
            auto cw = std::dynamic_pointer_cast<CollapsedWindow>(app.windowWithWindowNumber(number));
            if (matches(cw)) return cw->frame();
        }
    }
    return {};
}

std::string ScreenSpace::description() const {
    return fmt::format("<ScreenSpace: occupancyCount: {}, identifier: {}, columns: {}, rows: {}>", occupancyCount_,
                       identifier_, columns_, rows_);
}

}  // namespace tuckaway
