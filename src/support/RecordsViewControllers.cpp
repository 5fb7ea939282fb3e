/*
 * RecordsViewController is the table data source shared by two record lists. Each subclass
 * supplies readRecords, recordKey, setSortColumn and cellText, and the base handles loading,
 * column sort keys, keeping the selection across reloads and reacting to change notifications.
 * Records flow from a registry (AppInfoArrayController or AxWindowDataController) into dataDict_
 * through readRecords, then reach the table through numberOfRows and objectValue. The chosen
 * column and direction live in sortColumn_ and sortAscending_ and are applied on every sorted
 * read. The application list also draws its title column itself, with the application's icon.
 */
#include "support/RecordsViewControllers.h"

#include <set>

#include "kit/GraphicsContext.h"
#include "model/AppInfo.h"
#include "model/AxWindowData.h"
#include "model/Environment.h"
#include "model/EventTap.h"
#include "platform/EventTaps.h"
#include "support/DiagnosticFormatters.h"
#include "ui/Control.h"

namespace tuckaway {

// --- The common part --------------------------------------------------------------------------

RecordsViewController::RecordsViewController() {
    // The reload button shows the registry's own order and drops any column sort.
    addAction("reloadUnsortedData:", [this](const kit::ActionSender&) { reloadUnsortedData(); });
}

RecordsViewController::~RecordsViewController() {
    // Removes the observer added in viewDidLoad. A controller whose view never loaded has none.
    if (observer_) kit::NotificationCenter::defaultCenter().removeObserver(observer_);
}

void RecordsViewController::viewDidLoad() {
    SupportViewController::viewDidLoad();
    // The records are read before the table is wired up, so its first questions about rows find
    // data.
    readRecords(true);
    auto table = outlet<kit::TableView>("tableView");
    tableView_ = table;
    if (table) {
        table->setDataSource(std::dynamic_pointer_cast<kit::TableDataSource>(shared_from_this()));
        // Every column sorts by its identifier.
        std::vector<kit::TableColumn> columns = table->columns();
        // The columns are copied out, removed and added back with sortKey set to the identifier. A
        // header click then yields a descriptor whose key is the column identifier, which
        // setSortColumn maps.
        table->removeAllColumns();
        for (auto& column : columns) {
            column.sortKey = column.identifier;
            table->addColumn(std::move(column));
        }
        table->reloadData();
    }
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // The observer holds only a weak pointer, so it does not keep the controller alive, and a
    // notification after destruction does nothing.
    observer_ = kit::NotificationCenter::defaultCenter().addObserver(
        notificationName(), nullptr, [weak](const kit::Notification&) {
            if (auto self = std::static_pointer_cast<RecordsViewController>(weak.lock())) self->arrayDidChange();
        });
}

void RecordsViewController::viewWillAppear() { reloadSortedData(); }

void RecordsViewController::arrayDidChange() { reloadSortedData(); }

void RecordsViewController::reloadUnsortedData() {
    setUnsorted();
    // Resets the direction and reads the unsorted list. The table's descriptors go back to
    // defaultSortDescriptors_ so the headers match what is shown.
    sortAscending_ = true;
    readRecords(false);
    if (auto table = tableView()) {
        table->setSortDescriptors(defaultSortDescriptors_);
        table->reloadData();
    }
}

void RecordsViewController::reloadSortedData() {
    auto table = tableView();
    // The selection is remembered by record key, not by row, because rereading can reorder rows.
    // Rows past the current count, and records without a key, are skipped.
    std::vector<std::int64_t> keys;
    if (table)
        for (std::size_t row : table->selectedRowIndexes())
            if (row < recordCount())
                if (auto key = recordKey(row)) keys.push_back(*key);
    readRecords(true);
    if (!table) return;
    table->reloadData();
    std::set<std::size_t> selection;
    // Each key is looked up in the new rows. If the record with key 412 sat in row 3 and now sorts
    // to row 0, row 0 is selected. Keys no longer present are dropped, and a nullopt key never
    // matches.
    for (auto key : keys)
        for (std::size_t row = 0; row < recordCount(); ++row)
            if (recordKey(row) == key) {
                selection.insert(row);
                break;
            }
    table->selectRowIndexes(std::move(selection), false);
}

std::size_t RecordsViewController::numberOfRows(const kit::TableView&) const { return recordCount(); }

kit::Value RecordsViewController::objectValue(const kit::TableView&, const kit::TableColumn& column,
                                              std::size_t row) const {
    if (row >= recordCount()) return {};
    return cellText(column.identifier, row);
}

void RecordsViewController::sortDescriptorsDidChange(kit::TableView& table, const std::vector<kit::SortDescriptor>&) {
    const auto& descriptors = table.sortDescriptors();
    // Only the first descriptor counts. When it names a column the subclass does not know, the
    // sort state is left unchanged and nothing reloads.
    if (descriptors.empty()) return;
    if (!setSortColumn(descriptors.front().key)) return;
    sortAscending_ = descriptors.front().ascending;
    reloadSortedData();
}

// --- Application records ----------------------------------------------------------------------

void AppInfoViewController::readRecords(bool sorted) {
    auto& registry = AppInfoArrayController::shared();
    if (sorted) {
        // Sorted reads pass the current column and direction to the registry.
        dataDict_ = registry.sortedAppInfoArray(sortColumn_, sortAscending_);
    } else {
        auto list = registry.appInfoArray();
        // A null list becomes an empty one.
        dataDict_ = list ? *list : AppInfoArrayController::AppInfoList{};
    }
}

std::optional<std::int64_t> AppInfoViewController::recordKey(std::size_t row) const {
    // A record without a process identifier has no key, so it cannot be reselected after a reload.
    if (row >= dataDict_.size() || !dataDict_[row] || !dataDict_[row]->pid()) return std::nullopt;
    return static_cast<std::int64_t>(*dataDict_[row]->pid());
}

bool AppInfoViewController::setSortColumn(std::string_view name) {
    auto column = AppInfoArrayController::columnOrder(name);
    if (!column) return false;
    sortColumn_ = *column;
    return true;
}

std::string AppInfoViewController::text(const AppInfo& record, std::string_view column) {
    // Every column is the record's value of the key the column names; the
    // title column adds the version.
    auto read = [&record](std::string_view key) -> std::string {
        const auto value = record.valueForKey(key);
        if (const auto* s = value.asString()) return *s;
        if (const auto* i = value.asInteger()) return std::to_string(*i);
        return {};
    };
    // For example, title "Editor" with version "2.0" shows "Editor (2.0)".
    if (column == "appTitle") return read("appTitle") + " (" + read("versionString") + ")";
    // A column that columnOrder does not know shows empty, even when the record has that key.
    if (!AppInfoArrayController::columnOrder(column)) return "";
    return read(column);
}

std::shared_ptr<const kit::Bitmap> AppInfoViewController::icon(const AppInfo& record) {
    // With no bundle path, no platform or no workspace there is no icon, and the drawer then draws
    // the text alone.
    if (!record.bundlePathString() || !hasPlatform() || !platform().workspace) return nullptr;
    return platform().workspace->iconForFile(*record.bundlePathString());
}

void AppInfoViewController::viewDidLoad() {
    RecordsViewController::viewDidLoad();
    auto table = tableView();
    if (!table) return;
    std::vector<kit::TableColumn> columns = table->columns();
    table->removeAllColumns();
    for (auto& column : columns) {
        // Only the title column uses the drawer below. The other columns keep their plain cells.
        if (column.identifier == "appTitle") column.cell = kit::TableCellType::custom;
        table->addColumn(std::move(column));
    }
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    std::weak_ptr<kit::TableView> weakTable = table;
    // The drawer captures weak pointers, so the table it belongs to does not keep itself or the
    // controller alive. Once either is gone, or the row is stale, nothing is drawn.
    table->customCellDrawer = [weak, weakTable](kit::GraphicsContext& g, const kit::TableColumn& column,
                                                std::size_t row, const kit::Rect& f, bool selected) {
        auto self = std::static_pointer_cast<AppInfoViewController>(weak.lock());
        auto t = weakTable.lock();
        if (!self || !t || row >= self->dataDict_.size() || !self->dataDict_[row]) return;
        const AppInfo& record = *self->dataDict_[row];
        // The icon in the square at the left, the text beside it.
        const double side = f.height();
        if (auto bitmap = icon(record)) g.drawBitmap(*bitmap, {f.minX() + 2, f.minY() + 1, side - 2, side - 2});
        kit::ControlStyle::drawLine(g, text(record, column.identifier), {f.minX() + side + 4, f.minY(), f.width() - side - 6, side},
                                    t->font(), selected ? kit::Color::white() : kit::Color::label());
    };
    table->reloadData();
}

std::string AppInfoViewController::cellText(std::string_view column, std::size_t row) const {
    // objectValue has already checked the row against recordCount. A null record shows empty.
    return dataDict_[row] ? text(*dataDict_[row], column) : std::string();
}

// --- Accessibility data ------------------------------------------------------------------------

void AxDataViewController::readRecords(bool sorted) {
    auto& registry = AxWindowDataController::shared();
    // The sorted list, or the registry's own order, is copied in whole.
    dataDict_ = sorted ? registry.sortedWindowDataArray(sortColumn_, sortAscending_) : registry.windowDataArray();
}

std::optional<std::int64_t> AxDataViewController::recordKey(std::size_t row) const {
    if (row >= dataDict_.size() || !dataDict_[row]) return std::nullopt;
    return dataDict_[row]->axWindowID();
}

bool AxDataViewController::setSortColumn(std::string_view name) {
    auto column = AxWindowDataController::columnOrder(name);
    if (!column) return false;
    sortColumn_ = *column;
    return true;
}

// The frame is split into an origin column and a size column, formatted by pointText and sizeText.
// Any other identifier shows empty.
std::string AxDataViewController::text(const AxWindowData& record, std::string_view column) {
    if (column == "collapsedWindowNumber") return std::to_string(record.collapsedWindowNumber());
    if (column == "axWindowID") return std::to_string(record.axWindowID());
    if (column == "axTitle") return record.axTitle();
    if (column == "axOwner") return record.axOwner();
    if (column == "axPID") return std::to_string(record.axPID());
    if (column == "axFrameRectOrigin") return pointText(record.axFrameRect().origin);
    if (column == "axFrameRectSize") return sizeText(record.axFrameRect().size);
    if (column == "axDocPath") return record.axDocPath();
    if (column == "tkAction") return std::to_string(record.tkAction());
    if (column == "cellIndex") return std::to_string(record.cellIndex());
    if (column == "spaceIdentifier") return record.spaceIdentifier();
    if (column == "axMinSize") return sizeText(record.axMinSize());
    if (column == "axMaxSize") return sizeText(record.axMaxSize());
    if (column == "maxHeight") return std::to_string(record.maxHeight());
    return "";
}

std::string AxDataViewController::cellText(std::string_view column, std::size_t row) const {
    return dataDict_[row] ? text(*dataDict_[row], column) : std::string();
}

}  // namespace tuckaway
