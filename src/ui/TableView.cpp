/*
 * Implements the table view. Rows come from a weakly held data source or from the content array,
 * and each cell value is looked up by column index and row. Geometry is worked out from the bounds
 * each time. The header sits at the top edge (maxY), rows run downward from just below it, and
 * scroll_ counts points scrolled down from the first row. The selection is a set of row numbers
 * plus an anchor row. Mouse and key input goes through changeSelection and cellEdited, which
 * notify bindings, the hook and the action. Programmatic setters only store the value and redraw.
 * After the row count changes, reloadData has to run so that the selection, anchor and scroll stay
 * in range.
 */
#include "ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "kit/Image.h"
#include "kit/Path.h"
#include "platform/Event.h"
#include "platform/Shortcut.h"
#include "ui/Window.h"

namespace kit {

namespace {
// The header band across the top; the rows area starts this far below the top edge.
constexpr double kHeaderHeight = 24;
// The scroller's width, which is taken from the rows' width only when the rows overflow.
constexpr double kScrollerWidth = 12;
constexpr double kCellPadding = 6;
// The side of a check box cell's box. drawCell and mouseDown must place it the same way, or clicks
// and drawing would disagree.
constexpr double kBox = 14;

// Turns any cell value into display text: null gives an empty string, booleans give "1" or "0",
// and other non-string, non-integer values use their description.
std::string cellText(const Value& v) {
    if (v.isNull()) return {};
    if (auto s = v.asString()) return *s;
    if (auto i = v.asInteger()) return std::to_string(*i);
    if (auto b = v.asBool()) return *b ? "1" : "0";
    return v.description();
}
}  // namespace

TableView::TableView(Rect frame) : Control(frame) {}

void TableView::addColumn(TableColumn column) {
    columns_.push_back(std::move(column));
    setNeedsDisplay(true);
}

void TableView::removeAllColumns() {
    columns_.clear();
    setNeedsDisplay(true);
}

int TableView::columnWithIdentifier(std::string_view identifier) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].identifier == identifier) return static_cast<int>(i);
    return -1;
}

const TableColumn* TableView::tableColumnWithIdentifier(std::string_view identifier) const {
    int i = columnWithIdentifier(identifier);
    return i < 0 ? nullptr : &columns_[static_cast<std::size_t>(i)];
}

void TableView::setDataSource(std::weak_ptr<TableDataSource> source) {
    dataSource_ = std::move(source);
    // The choice between data source and content is fixed here. If the source expires later,
    // numberOfRows answers 0 rather than falling back to content_.
    hasDataSource_ = !dataSource_.expired();
    reloadData();
}

void TableView::setContent(Array rows) {
    content_ = std::move(rows);
    reloadData();
}

// Drops selected rows at or past the new count, and the anchor with them. It also clamps the
// scroll offset, so a shrinking table never shows empty space past its end. It notifies nobody.
void TableView::reloadData() {
    std::size_t n = numberOfRows();
    std::set<std::size_t> kept;
    for (auto r : selection_)
        if (r < n) kept.insert(r);
    selection_ = std::move(kept);
    if (anchor_ && *anchor_ >= n) anchor_.reset();
    scroll_ = std::clamp(scroll_, 0.0, maxScroll());
    setNeedsDisplay(true);
}

std::size_t TableView::numberOfRows() const {
    if (hasDataSource_) {
        auto ds = dataSource_.lock();
        return ds ? ds->numberOfRows(*this) : 0;
    }
    return content_.size();
}

// Answers null for a column or row out of range. With content, a row that is not a dictionary or
// lacks the column's identifier also gives null.
Value TableView::objectValue(std::size_t column, std::size_t row) const {
    if (column >= columns_.size() || row >= numberOfRows()) return Value();
    if (hasDataSource_) {
        auto ds = dataSource_.lock();
        return ds ? ds->objectValue(*this, columns_[column], row) : Value();
    }
    if (auto d = content_[row].asDictionary())
        if (auto it = d->find(columns_[column].identifier); it != d->end()) return it->second;
    return Value();
}

void TableView::setRowHeight(double h) {
    // Heights below 8 are raised to 8. This also keeps the divisions by rowHeight_ in rowAtPoint
    // and draw away from zero.
    rowHeight_ = std::max(8.0, h);
    reloadData();
}

// The anchor wins when it is still selected. Otherwise the largest selected row is used. For
// example, a selection of {2, 5, 7} with anchor 9 answers 7.
int TableView::selectedRow() const {
    if (selection_.empty()) return -1;
    if (anchor_ && selection_.count(*anchor_)) return static_cast<int>(*anchor_);
    return static_cast<int>(*selection_.rbegin());
}

// A programmatic selection. Out-of-range rows are ignored. Without multiple selection, only the
// largest row is kept. The anchor moves to the largest row. There is no binding update, hook or
// action, unlike changeSelection.
void TableView::selectRowIndexes(std::set<std::size_t> rows, bool extend) {
    std::size_t n = numberOfRows();
    std::set<std::size_t> next = extend ? selection_ : std::set<std::size_t>{};
    for (auto r : rows)
        if (r < n) next.insert(r);
    if (!multiple_ && next.size() > 1) next = {*next.rbegin()};
    selection_ = std::move(next);
    // An empty result leaves the previous anchor in place.
    if (!selection_.empty()) anchor_ = *selection_.rbegin();
    setNeedsDisplay(true);
}

void TableView::deselectAll() {
    selection_.clear();
    anchor_.reset();
    setNeedsDisplay(true);
}

void TableView::setSortDescriptors(std::vector<SortDescriptor> descriptors) {
    sort_ = std::move(descriptors);
    setNeedsDisplay(true);
}

// --- Geometry ------------------------------------------------------------------

double TableView::contentHeight() const { return double(numberOfRows()) * rowHeight_; }

// Below the header and left of the scroller. Example: a 200-point-high view leaves 176 points of
// rows. With 20 rows of 22 points (440 points), the scroller appears and the rows lose 12 points
// of width.
Rect TableView::rowsRect() const {
    Rect b = bounds();
    double h = std::max(0.0, b.height() - kHeaderHeight);
    double w = b.width();
    if (contentHeight() > h) w = std::max(0.0, w - kScrollerWidth);
    return {b.minX(), b.minY(), w, h};
}

bool TableView::hasScroller() const { return contentHeight() > std::max(0.0, bounds().height() - kHeaderHeight); }

// In the example above, 440 - 176 = 264 points at most.
double TableView::maxScroll() const { return std::max(0.0, contentHeight() - rowsRect().height()); }

void TableView::setScrollOffset(double offset) {
    scroll_ = std::clamp(offset, 0.0, maxScroll());
    setNeedsDisplay(true);
}

// Row 0's top is the rows area's top edge. Scrolling raises every row by scroll_, so rows above
// the visible part get tops beyond maxY.
Rect TableView::rectOfRow(std::size_t row) const {
    Rect rows = rowsRect();
    double top = rows.maxY() + scroll_ - double(row) * rowHeight_;
    return {rows.minX(), top - rowHeight_, rows.width(), rowHeight_};
}

// Columns lie side by side from the left edge by their widths. An index past the last column
// yields an empty rect.
Rect TableView::headerRectOfColumn(std::size_t column) const {
    double x = bounds().minX();
    for (std::size_t i = 0; i < column && i < columns_.size(); ++i) x += columns_[i].width;
    if (column >= columns_.size()) return {};
    double w = columns_[column].width;
    // The last column takes what is left of the width.
    if (column + 1 == columns_.size()) w = std::max(w, rowsRect().maxX() - x);
    return {x, bounds().maxY() - kHeaderHeight, w, kHeaderHeight};
}

Rect TableView::frameOfCell(std::size_t column, std::size_t row) const {
    Rect h = headerRectOfColumn(column);
    Rect r = rectOfRow(row);
    return {h.minX(), r.minY(), h.width(), r.height()};
}

bool TableView::isRowVisible(std::size_t row) const {
    Rect r = rectOfRow(row), rows = rowsRect();
    // Half a point of slack keeps a row whose edges fall on fractional positions counted as fully
    // visible.
    return row < numberOfRows() && r.minY() >= rows.minY() - 0.5 && r.maxY() <= rows.maxY() + 0.5;
}

void TableView::scrollRowToVisible(std::size_t row) {
    if (row >= numberOfRows()) return;
    setScrollOffset(scrollOffsetShowingRow(row));
}

// Rows are counted from the top. Example: rows top at 176, a point at y 150 and scroll 30 give 56
// / 22 = 2.5, so row 2. Points past the last row give -1.
int TableView::rowAtPoint(Point p) const {
    Rect rows = rowsRect();
    if (!rows.contains(p)) return -1;
    double fromTop = rows.maxY() - p.y + scroll_;
    auto row = static_cast<std::size_t>(std::floor(fromTop / rowHeight_));
    return row < numberOfRows() ? static_cast<int>(row) : -1;
}

// Only x is tested, so this also answers for points in the rows. The header ranges are half-open,
// so a shared edge belongs to the right column.
int TableView::columnAtPoint(Point p) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Rect h = headerRectOfColumn(i);
        if (p.x >= h.minX() && p.x < h.maxX()) return static_cast<int>(i);
    }
    return -1;
}

Rect TableView::popUpRectOfCell(std::size_t column, std::size_t row) const {
    // Matches the bezel inset that drawCell uses for pop-up cells.
    return frameOfCell(column, row).insetBy(3, 2);
}

std::shared_ptr<PopUpList> TableView::openCellList() const {
    // A list that has closed is reported as null even while cellList_ still holds it.
    return cellList_ && cellList_->isOpen() ? cellList_ : nullptr;
}

// Scrolls as little as needed. Example: row 10 at 22 points has its top at 220. With 176 visible
// and scroll 0, its bottom at 242 lies past 176, so the offset becomes 242 - 176 = 66. A row
// already in view keeps scroll_.
double TableView::scrollOffsetShowingRow(std::size_t row) const {
    double top = double(row) * rowHeight_;
    double visible = rowsRect().height();
    if (top < scroll_) return std::clamp(top, 0.0, maxScroll());
    if (top + rowHeight_ > scroll_ + visible) return std::clamp(top + rowHeight_ - visible, 0.0, maxScroll());
    return scroll_;
}

// The track runs from the bottom edge up the rows' height, beside the header-less part, with the
// content and visible heights that the knob's size and position are computed from.
VerticalScroller::Geometry TableView::scrollerGeometry(double offset) const {
    const Rect b = bounds();
    const Rect rows = rowsRect();
    return {{b.maxX() - kScrollerWidth, b.minY(), kScrollerWidth, rows.height()}, contentHeight(), rows.height(), offset};
}

Rect TableView::knobRectForOffset(double offset) const { return scrollerGeometry(offset).knobRect(); }

// --- State -----------------------------------------------------------------------

Dictionary TableView::describe() const {
    // Rows list only non-null cell values under their column identifiers. visibleRows uses
    // isRowVisible, so partly shown rows are left out.
    Dictionary d = Control::describe();
    Array cols;
    for (const auto& c : columns_) cols.push_back(Dictionary{{"identifier", c.identifier}, {"title", c.title}});
    d["columns"] = std::move(cols);
    Array rows;
    for (std::size_t r = 0; r < numberOfRows(); ++r) {
        Dictionary row;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            Value v = objectValue(c, r);
            if (!v.isNull()) row[columns_[c].identifier] = std::move(v);
        }
        rows.push_back(std::move(row));
    }
    d["rows"] = std::move(rows);
    Array sel;
    for (auto r : selection_) sel.push_back(Value(r));
    d["selection"] = std::move(sel);
    Array sorts;
    for (const auto& s : sort_) sorts.push_back(Dictionary{{"key", s.key}, {"ascending", s.ascending}});
    d["sortDescriptors"] = std::move(sorts);
    Array visible;
    for (std::size_t r = 0; r < numberOfRows(); ++r)
        if (isRowVisible(r)) visible.push_back(Value(r));
    d["visibleRows"] = std::move(visible);
    return d;
}

Value TableView::bindingValue(std::string_view binding) const {
    if (binding == "content") return Value(content_);
    if (binding == "selectionIndexes") {
        Array a;
        for (auto r : selection_) a.push_back(Value(r));
        return Value(std::move(a));
    }
    // Converted through the sort descriptor helpers, so that setBindingValue can read the same
    // shape back.
    if (binding == "sortDescriptors") return sortDescriptorsToValue(sort_);
    return Control::bindingValue(binding);
}

void TableView::setBindingValue(std::string_view binding, const Value& value) {
    if (binding == "content") {
        // A value that is not an array empties the table.
        setContent(value.asArray() ? *value.asArray() : Array{});
    } else if (binding == "selectionIndexes") {
        std::set<std::size_t> rows;
        if (auto a = value.asArray())
            for (const auto& v : *a)
                if (auto i = v.toInteger(); i && *i >= 0) rows.insert(static_cast<std::size_t>(*i));
        // Bound values set the selection silently: selectRowIndexes calls neither
        // userChangedBinding nor the action.
        selection_.clear();
        selectRowIndexes(std::move(rows));
    } else if (binding == "sortDescriptors") {
        setSortDescriptors(sortDescriptorsFromValue(value));
    } else {
        Control::setBindingValue(binding, value);
    }
}

bool TableView::setBindingRowValue(std::string_view binding, std::size_t row, const Value& value) {
    // Only a content-bound table accepts a row replacement. Data-source tables and rows out of
    // range answer false.
    if (binding != "content" || hasDataSource_ || row >= content_.size()) return false;
    content_[row] = value;
    setNeedsDisplay(true);
    return true;
}

void TableView::configure(const Dictionary& p) {
    Control::configure(p);
    // Columns from a resource are appended to any already present.
    if (auto a = arrayIn(p, "columns"))
        for (const auto& v : *a)
            if (auto d = v.asDictionary()) {
                TableColumn c;
                if (auto s = stringIn(*d, "identifier")) c.identifier = *s;
                if (auto s = stringIn(*d, "title")) c.title = *s;
                // Widths outside 0 to 10000 (exclusive) keep the default of 100.
                if (auto w = doubleIn(*d, "width"); w && *w > 0 && *w < 10000) c.width = *w;
                if (auto s = stringIn(*d, "sortKey")) c.sortKey = *s;
                // An unknown cell name leaves the column as text.
                if (auto s = stringIn(*d, "cell")) {
                    if (*s == "checkBox") c.cell = TableCellType::checkBox;
                    else if (*s == "image") c.cell = TableCellType::image;
                    else if (*s == "popUp") c.cell = TableCellType::popUp;
                    else if (*s == "custom") c.cell = TableCellType::custom;
                }
                if (auto items = arrayIn(*d, "items"))
                    for (const auto& i : *items)
                        if (auto s = i.asString()) c.popUpItems.push_back(*s);
                addColumn(std::move(c));
            }
    if (auto b = boolIn(p, "allowsMultipleSelection")) multiple_ = *b;
    if (auto b = boolIn(p, "allowsEmptySelection")) allowsEmpty_ = *b;
    // Heights of 1000 or more are ignored, and setRowHeight raises small ones to 8.
    if (auto h = doubleIn(p, "rowHeight"); h && *h < 1000) setRowHeight(*h);
}

// --- Drawing ---------------------------------------------------------------------

void TableView::drawCell(GraphicsContext& g, const TableColumn& column, const Value& value, const Rect& r,
                         bool selected) {
    // selected is true only when the row is selected and the table has the keyboard focus, which
    // is the case where text turns white.
    const bool enabled = isEnabled();
    Color text = selected ? Color::white() : textColor();
    switch (column.cell) {
        case TableCellType::text:
        case TableCellType::custom:
            ControlStyle::drawLine(g, cellText(value), r.insetBy(kCellPadding, 0), font(), text, column.alignment);
            break;
        case TableCellType::checkBox: {
            Rect box{r.midX() - kBox / 2, r.midY() - kBox / 2, kBox, kBox};
            // Natural alignment puts the box at the left padding; any other alignment centres it
            // in the cell.
            if (column.alignment == TextAlignment::natural) box.origin.x = r.minX() + kCellPadding;
            ControlStyle::drawCheckBox(g, box, value.toBool().value_or(false), false, enabled, false);
            if (selected) {
                // On the selection's colour the box keeps a white edge.
                g.saveGraphicsState();
                g.setStrokeColor(Color(1, 1, 1, 0.8));
                g.setLineWidth(1);
                g.strokeRoundedRect(box.insetBy(0.5, 0.5), 3, 3);
                g.restoreGraphicsState();
            }
            break;
        }
        case TableCellType::image: {
            if (auto s = value.asString())
                if (auto image = Image::named(*s)) {
                    // Icons are at most 16 points, and at least 4 points smaller than the row. A
                    // disabled table draws them at half opacity.
                    double side = std::min(r.height() - 4, 16.0);
                    image->draw(g, {r.minX() + kCellPadding, r.midY() - side / 2, side, side}, std::nullopt,
                                CompositingOperation::sourceOver, enabled ? 1.0 : 0.5);
                }
            break;
        }
        case TableCellType::popUp: {
            Rect cell = r.insetBy(3, 2);
            ControlStyle::drawBezel(g, cell, false, enabled, 4);
            ControlStyle::drawPopUpArrows(g, {cell.maxX() - 14, cell.minY(), 12, cell.height()}, Color(0, 0, 0, 0.6));
            // The title leaves 22 points at the right for the arrows. It keeps textColor even on a
            // selected row because it sits on the bezel.
            ControlStyle::drawLine(g, cellText(value), {cell.minX() + 6, cell.minY(), cell.width() - 22, cell.height()},
                                   font(), textColor());
            break;
        }
    }
}

void TableView::draw(GraphicsContext& g, const Rect&) {
    Rect b = bounds();
    Rect rows = rowsRect();
    const bool focused = hasKeyboardFocus();
    g.saveGraphicsState();
    g.setFillColor(Color::controlBackground());
    g.fillRect(b);

    // Rows, clipped below the header.
    g.saveGraphicsState();
    g.clipToRect(rows);
    std::size_t n = numberOfRows();
    // Starts at the first row whose top could be visible. Example: scroll 30 with 22-point rows
    // starts at row 1.
    std::size_t first = static_cast<std::size_t>(std::max(0.0, std::floor(scroll_ / rowHeight_)));
    for (std::size_t r = first;; ++r) {
        Rect rr = rectOfRow(r);
        // The loop ends at the first row wholly below the rows area. Rows past n still get their
        // stripe, so the background stays striped down to the bottom.
        if (rr.maxY() < rows.minY()) break;
        bool selected = r < n && selection_.count(r);
        if (selected) {
            // An unfocused table marks its selection in grey, and cells then draw with their
            // normal colours.
            g.setFillColor(focused ? Color::selectedContentBackground() : Color::rgb255(210, 210, 215));
            g.fillRect(rr);
        } else if (r % 2 == 1) {
            g.setFillColor(Color::rgb255(244, 245, 245));
            g.fillRect(rr);
        }
        if (r >= n) continue;
        for (std::size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c].cell == TableCellType::custom && customCellDrawer)
                customCellDrawer(g, columns_[c], r, frameOfCell(c, r), selected && focused);
            else
                drawCell(g, columns_[c], objectValue(c, r), frameOfCell(c, r), selected && focused);
    }
    g.restoreGraphicsState();

    // The header.
    Rect header{b.minX(), b.maxY() - kHeaderHeight, b.width(), kHeaderHeight};
    g.setFillColor(Color::white());
    g.fillRect(header);
    g.setFillColor(Color(0, 0, 0, 0.12));
    g.fillRect({header.minX(), header.minY(), header.width(), 1});
    Font headerFont = Font::systemFont(11);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        Rect h = headerRectOfColumn(c);
        if (static_cast<int>(c) == pressedHeader_) {
            g.setFillColor(Color(0, 0, 0, 0.06));
            g.fillRect(h);
        }
        if (c > 0) {
            g.setFillColor(Color(0, 0, 0, 0.1));
            g.fillRect({h.minX(), h.minY() + 4, 1, h.height() - 8});
        }
        // Only the first sort descriptor marks a column, and only a column whose sort key matches
        // it.
        bool sorted = !sort_.empty() && !columns_[c].sortKey.empty() && sort_.front().key == columns_[c].sortKey;
        Rect titleRect = h.insetBy(kCellPadding, 0);
        if (sorted) titleRect.size.width = std::max(0.0, titleRect.width() - 12);
        ControlStyle::drawLine(g, columns_[c].title, titleRect, headerFont, Color::headerText());
        if (sorted) {
            // A chevron: up for ascending, down for descending.
            double cx = h.maxX() - 10, cy = h.midY(), s = sort_.front().ascending ? 1 : -1;
            Path p;
            p.moveTo({cx - 3.5, cy - 1.5 * s});
            p.lineTo({cx, cy + 1.5 * s});
            p.lineTo({cx + 3.5, cy - 1.5 * s});
            p.setLineWidth(1.5);
            g.setStrokeColor(Color(0, 0, 0, 0.55));
            g.stroke(p);
        }
    }

    // The scroller.
    if (hasScroller()) scroller_.draw(g, scrollerGeometry(scroll_));
    // The border, and the focus ring.
    g.setStrokeColor(Color(0, 0, 0, 0.2));
    g.setLineWidth(1);
    g.strokeRect(b.insetBy(0.5, 0.5));
    g.restoreGraphicsState();
    // Drawn after the outer restore, so the ring is outside the saved clip and colours.
    if (focused) ControlStyle::drawFocusRing(g, b, 0);
}

// --- Events ----------------------------------------------------------------------

void TableView::changeSelection(std::set<std::size_t> rows, std::optional<std::size_t> anchor) {
    // Without multiple selection, the anchor, or else the largest row, is kept.
    if (!multiple_ && rows.size() > 1) rows = {anchor ? *anchor : *rows.rbegin()};
    // A change to an empty selection is refused when empty selection is not allowed, unless
    // nothing was selected before.
    if (rows.empty() && !allowsEmpty_ && !selection_.empty()) return;
    // The anchor moves even when the rows are unchanged, so a later Shift-click extends from the
    // latest click.
    if (anchor) anchor_ = anchor;
    if (rows == selection_) return;
    selection_ = std::move(rows);
    setNeedsDisplay(true);
    // Holds the table alive while the binding, hook and action run, since any of them may release
    // the last other owner.
    auto keep = shared_from_this();
    userChangedBinding("selectionIndexes");
    if (selectionDidChange) selectionDidChange(*this);
    sendAction();
}

void TableView::cellEdited(std::size_t column, std::size_t row, const Value& value) {
    auto keep = shared_from_this();
    // A data source receives the value but no content binding is updated. A content row that is
    // not a dictionary is left as it is.
    if (hasDataSource_) {
        if (auto ds = dataSource_.lock()) ds->setObjectValue(*this, value, columns_[column], row);
    } else if (row < content_.size()) {
        if (auto d = content_[row].asDictionary()) {
            (*d)[columns_[column].identifier] = value;
            userChangedBinding("content");
        }
    }
    setNeedsDisplay(true);
}

void TableView::mouseDown(const Event& event) {
    if (!isEnabled()) return;
    auto w = window();
    // A field that refuses to end its editing keeps the keyboard, and the
    // table keeps its selection.
    if (w && !isFirstResponder() && !w->makeFirstResponder(shared_from_this())) return;
    auto keep = shared_from_this();
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    Rect b = bounds();
    // A header press is only recorded here. Sorting waits for mouseUp over the same header.
    pressedHeader_ = -1;
    if (p.y >= b.maxY() - kHeaderHeight) {
        pressedHeader_ = columnAtPoint(p);
        setNeedsDisplay(true);
        return;
    }
    if (hasScroller() && p.x >= b.maxX() - kScrollerWidth) {
        if (auto offset = scroller_.mouseDown(p, scrollerGeometry(scroll_))) setScrollOffset(*offset);
        return;
    }
    int row = rowAtPoint(p);
    const auto flags = event.modifierFlags();
    if (row < 0) {
        // A click below the last row clears the selection unless Command or Shift is held.
        // changeSelection still refuses when empty selection is not allowed.
        if (!(flags & (platform::EventFlags::command | platform::EventFlags::shift))) changeSelection({}, std::nullopt);
        return;
    }
    auto r = static_cast<std::size_t>(row);
    int column = columnAtPoint(p);
    // A click on a check box flips it (and selects the row as well).
    if (column >= 0 && columns_[static_cast<std::size_t>(column)].cell == TableCellType::checkBox) {
        Rect cell = frameOfCell(static_cast<std::size_t>(column), r);
        const auto& col = columns_[static_cast<std::size_t>(column)];
        Rect box{cell.midX() - kBox / 2, cell.midY() - kBox / 2, kBox, kBox};
        if (col.alignment == TextAlignment::natural) box.origin.x = cell.minX() + kCellPadding;
        // The hit area is 3 points larger on each side than the drawn box.
        if (box.insetBy(-3, -3).contains(p)) {
            bool on = objectValue(static_cast<std::size_t>(column), r).toBool().value_or(false);
            // The cell is flipped before the selection changes, so the row's new value is already
            // in place when the selection notifications run.
            cellEdited(static_cast<std::size_t>(column), r, Value(on ? 0 : 1));
        }
    }
    if ((flags & platform::EventFlags::command) && multiple_) {
        auto next = selection_;
        if (next.count(r)) next.erase(r);
        else next.insert(r);
        changeSelection(std::move(next), r);
    } else if ((flags & platform::EventFlags::shift) && multiple_ && anchor_) {
        std::set<std::size_t> next = selection_;
        for (std::size_t i = std::min(*anchor_, r); i <= std::max(*anchor_, r); ++i) next.insert(i);
        changeSelection(std::move(next), std::nullopt);
    } else {
        changeSelection({r}, r);
    }
    // A click on a pop-up cell opens its list (the row is selected first).
    if (column >= 0 && columns_[static_cast<std::size_t>(column)].cell == TableCellType::popUp && w &&
        popUpRectOfCell(static_cast<std::size_t>(column), r).contains(p) && r < numberOfRows())
        openCellListAt(static_cast<std::size_t>(column), r);
}

// Separators are written "-" in the column's items. The current value's title picks the initially
// highlighted entry, counted with separators included, or the first entry when no title matches.
void TableView::openCellListAt(std::size_t column, std::size_t row) {
    auto w = window();
    if (!w) return;
    const auto& col = columns_[column];
    std::vector<std::shared_ptr<MenuItem>> items;
    int selected = -1;
    const std::string current = cellText(objectValue(column, row));
    for (const auto& title : col.popUpItems) {
        if (title == "-") {
            items.push_back(MenuItem::separatorItem());
            continue;
        }
        if (title == current) selected = static_cast<int>(items.size());
        items.push_back(std::make_shared<MenuItem>(title, "", nullptr));
    }
    Rect inWindow = convertRectToView(popUpRectOfCell(column, row), nullptr);
    // The window frame's origin is added to the window rect to get screen coordinates.
    Rect global{w->frame().minX() + inWindow.minX(), w->frame().minY() + inWindow.minY(), inWindow.width(),
                inWindow.height()};
    auto weak = std::weak_ptr<TableView>(std::static_pointer_cast<TableView>(shared_from_this()));
    std::string identifier = col.identifier;
    cellList_ = PopUpList::open(
        items, std::max(selected, 0), font(), global, w,
        [weak, identifier, row, items](std::size_t index) {
            auto self = weak.lock();
            if (!self || index >= items.size()) return;
            self->cellList_.reset();
            int c = self->columnWithIdentifier(identifier);
            if (c < 0 || row >= self->numberOfRows()) return;
            self->cellEdited(static_cast<std::size_t>(c), row, Value(items[index]->title()));
        },
        [weak] {
            // Closing redraws the table so the cell's bezel shows its normal state again.
            if (auto self = weak.lock()) self->setNeedsDisplay(true);
        },
        this);
}

void TableView::mouseDragged(const Event& event) {
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (auto offset = scroller_.mouseDragged(p, scrollerGeometry(scroll_))) setScrollOffset(*offset);
}

void TableView::mouseUp(const Event& event) {
    // Ends any scroller drag. A press that began on the scroller or the rows has no pressed header
    // and stops here.
    scroller_.mouseUp();
    int pressed = pressedHeader_;
    pressedHeader_ = -1;
    setNeedsDisplay(true);
    if (pressed < 0) return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (columnAtPoint(p) != pressed || p.y < bounds().maxY() - kHeaderHeight) return;
    const auto& column = columns_[static_cast<std::size_t>(pressed)];
    if (column.sortKey.empty()) return;
    auto old = sort_;
    bool ascending = true;
    // Clicking the current first key flips its direction; any other key starts ascending. Example:
    // [b asc, a asc] with a click on a gives [a asc, b asc], and a second click gives [a desc, b
    // asc].
    if (!sort_.empty() && sort_.front().key == column.sortKey) ascending = !sort_.front().ascending;
    std::vector<SortDescriptor> next{{column.sortKey, ascending}};
    for (const auto& s : old)
        if (s.key != column.sortKey) next.push_back(s);
    sort_ = std::move(next);
    auto keep = shared_from_this();
    userChangedBinding("sortDescriptors");
    // The data source gets the previous descriptors and is expected to reorder. reloadData then
    // clamps the selection and scroll.
    if (auto ds = dataSource_.lock()) ds->sortDescriptorsDidChange(*this, old);
    reloadData();
}

void TableView::scrollWheel(const Event& event) {
    // The wheel's rows as data1 when the event carries them; else three rows.
    double rows = event.data1() != 0 ? double(event.data1()) : 3;
    // A positive count scrolls toward the top. With no count, 3 rows of 22 points move 66 points.
    setScrollOffset(scroll_ - rows * rowHeight_);
}

void TableView::keyDown(const Event& event) {
    const auto code = event.keyCode();
    if (code != platform::KeyCode::upArrow && code != platform::KeyCode::downArrow) {
        Control::keyDown(event);
        return;
    }
    std::size_t n = numberOfRows();
    if (n == 0) return;
    bool down = code == platform::KeyCode::downArrow;
    // Moves from the anchor. Without one, Down starts at the last row and Up at the first, so the
    // key stays on that row.
    std::size_t from = anchor_ ? *anchor_ : (down ? n - 1 : 0);
    // With nothing selected, Down starts before row 0 (the wrapped value plus one is 0) and Up
    // starts at n. With 5 rows, Down selects 0 and Up selects 4.
    if (selection_.empty()) from = down ? std::size_t(-1) : n;
    std::size_t to = from;
    // At the first or last row, to stays equal to from. A plain press then collapses a multiple
    // selection to that row.
    if (down && (from == std::size_t(-1) || from + 1 < n)) to = from + 1;
    if (!down && from > 0) to = from - 1;
    if (to >= n) return;
    // Shift adds just the new row, not a range, and makes it the anchor.
    if ((event.modifierFlags() & platform::EventFlags::shift) && multiple_) {
        auto next = selection_;
        next.insert(to);
        changeSelection(std::move(next), to);
    } else {
        changeSelection({to}, to);
    }
    scrollRowToVisible(to);
}

}  // namespace kit
