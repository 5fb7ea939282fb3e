#pragma once
// A table view: columns (identifier, header title, width, kind of cell), rows
// from a data source or from the "content" binding, a header row, alternating
// row backgrounds, a selection and a vertical scroller of its own (the table
// scrolls itself; put it straight into a window or a box, or as the document
// of a ScrollView of its size).
//
// Rows: a data source answers the number of rows and each cell's value;
// without one the rows are the "content" binding's array of dictionaries,
// a cell's value being the row's member named by the column identifier.
// Cells: text (any value shown as text), custom (drawn by customCellDrawer),
// check box (the value as 0/1; a click
// on the box flips it), image (an image name, Image::named) and pop-up (the
// value is the title shown; a click on it opens a PopUpList of the column's
// items, and a choice writes the chosen title as the cell's value).
//
// Selection: a click selects its row; with Command it adds or removes the row,
// with Shift it extends from the last clicked row (multiple selection only);
// a click below the rows clears the selection (when empty selection is
// allowed). Up and Down move the selection (Shift extends). A change calls
// userChangedBinding("selectionIndexes"), the selectionDidChange hook and the
// action.
//
// Sorting: a click on the header of a column with a sort key makes it the
// first sort descriptor, ascending, or flips its direction when it already
// is; the table calls userChangedBinding("sortDescriptors") and the data
// source's sortDescriptorsDidChange. The table never reorders rows itself:
// whoever arranges the rows (an array controller, the data source) does and
// reloads.
//
// Bindings: "content" (array of dictionaries), "selectionIndexes" (array of
// row numbers), "sortDescriptors" (array of {key, ascending}), and Control's
// enabled bindings. A flipped check box or a pop-up choice in a content-bound
// table writes the new value into the row and calls
// userChangedBinding("content"); with a data source it goes to
// setObjectValue.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/PopUpList.h"
#include "ui/SortDescriptor.h"
#include "ui/Scroller.h"

namespace kit {

class TableView;

enum class TableCellType { text, checkBox, image, popUp, custom };

struct TableColumn {
    std::string identifier;
    std::string title;
    double width = 100;
    TableCellType cell = TableCellType::text;
    // The choices of a pop-up cell.
    std::vector<std::string> popUpItems;
    // The key a click on the header sorts by; empty: not sortable.
    std::string sortKey;
    TextAlignment alignment = TextAlignment::natural;
};

class TableDataSource {
public:
    virtual ~TableDataSource() = default;
    virtual std::size_t numberOfRows(const TableView& table) const = 0;
    virtual Value objectValue(const TableView& table, const TableColumn& column, std::size_t row) const = 0;
    // A cell changed by the user (a flipped check box, a pop-up choice).
    virtual void setObjectValue(TableView& /*table*/, const Value& /*value*/, const TableColumn& /*column*/,
                                std::size_t /*row*/) {}
    virtual void sortDescriptorsDidChange(TableView& /*table*/, const std::vector<SortDescriptor>& /*old*/) {}
};

class TableView : public Control {
public:
    explicit TableView(Rect frame = {});

    // Columns.
    const std::vector<TableColumn>& columns() const { return columns_; }
    void addColumn(TableColumn column);
    void removeAllColumns();
    int columnWithIdentifier(std::string_view identifier) const;
    const TableColumn* tableColumnWithIdentifier(std::string_view identifier) const;

    // Rows.
    void setDataSource(std::weak_ptr<TableDataSource> source);
    // The rows of a table without a data source (what "content" sets).
    void setContent(Array rows);
    const Array& content() const { return content_; }
    // Re-reads the number of rows (and keeps the selection within it).
    void reloadData();
    std::size_t numberOfRows() const;
    Value objectValue(std::size_t column, std::size_t row) const;
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);

    // Selection.
    const std::set<std::size_t>& selectedRowIndexes() const { return selection_; }
    // -1 when none; the last selected row otherwise.
    int selectedRow() const;
    void selectRowIndexes(std::set<std::size_t> rows, bool extend = false);
    void deselectAll();
    bool allowsMultipleSelection() const { return multiple_; }
    void setAllowsMultipleSelection(bool on) { multiple_ = on; }
    bool allowsEmptySelection() const { return allowsEmpty_; }
    void setAllowsEmptySelection(bool on) { allowsEmpty_ = on; }
    std::function<void(TableView&)> selectionDidChange;

    // Draws the cells of "custom" columns (an application's icon with its
    // name and path, ...): the column, the row, the cell's frame in the
    // table's coordinates and whether the row shows selected (draw text
    // white then). Without a drawer a custom cell draws its value as text.
    using CellDrawer =
        std::function<void(GraphicsContext&, const TableColumn&, std::size_t row, const Rect& frame, bool selected)>;
    CellDrawer customCellDrawer;

    // Sorting.
    const std::vector<SortDescriptor>& sortDescriptors() const { return sort_; }
    void setSortDescriptors(std::vector<SortDescriptor> descriptors);

    // Scrolling and geometry (in the table's coordinates).
    double scrollOffset() const { return scroll_; }
    void scrollRowToVisible(std::size_t row);
    void setScrollOffset(double offset);
    // The rectangle of a row (possibly outside the visible part), of a
    // column's header, and of a cell.
    Rect rectOfRow(std::size_t row) const;
    Rect headerRectOfColumn(std::size_t column) const;
    Rect frameOfCell(std::size_t column, std::size_t row) const;
    // The part where rows show (below the header, left of the scroller).
    Rect rowsRect() const;
    bool isRowVisible(std::size_t row) const;
    // The row at a point, or -1.
    int rowAtPoint(Point p) const;
    int columnAtPoint(Point p) const;
    // The scroller (when the rows do not fit): its knob now, and where the
    // knob lies when the rows are scrolled by `offset` points; the offset
    // that scrollRowToVisible(row) would take.
    bool hasScroller() const;
    Rect scrollerKnobRect() const { return knobRectForOffset(scroll_); }
    Rect knobRectForOffset(double offset) const;
    double scrollOffsetShowingRow(std::size_t row) const;
    // The bezel of a pop-up cell, where a click opens its list.
    Rect popUpRectOfCell(std::size_t column, std::size_t row) const;
    // The list of a pop-up cell while it is open (null otherwise).
    std::shared_ptr<PopUpList> openCellList() const;

    std::string kind() const override { return "tableView"; }
    Dictionary describe() const override;
    Value bindingValue(std::string_view binding) const override;
    void setBindingValue(std::string_view binding, const Value& value) override;
    bool setBindingRowValue(std::string_view binding, std::size_t row, const Value& value) override;
    void configure(const Dictionary& properties) override;

    bool acceptsFirstResponder() const override { return isEnabled(); }
    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void scrollWheel(const Event& event) override;
    void keyDown(const Event& event) override;

private:
    // The scroller at the right edge of the rows, scrolled by `offset`.
    VerticalScroller::Geometry scrollerGeometry(double offset) const;
    double contentHeight() const;
    double maxScroll() const;
    void changeSelection(std::set<std::size_t> rows, std::optional<std::size_t> anchor);
    void cellEdited(std::size_t column, std::size_t row, const Value& value);
    void openCellListAt(std::size_t column, std::size_t row);
    void drawCell(GraphicsContext& g, const TableColumn& column, const Value& value, const Rect& r, bool selected);

    std::shared_ptr<PopUpList> cellList_;
    std::vector<TableColumn> columns_;
    std::weak_ptr<TableDataSource> dataSource_;
    bool hasDataSource_ = false;
    Array content_;
    double rowHeight_ = 22;
    std::set<std::size_t> selection_;
    std::optional<std::size_t> anchor_;
    bool multiple_ = false;
    bool allowsEmpty_ = true;
    std::vector<SortDescriptor> sort_;
    double scroll_ = 0;  // points scrolled down from the top
    VerticalScroller scroller_;
    int pressedHeader_ = -1;
};

}  // namespace kit
