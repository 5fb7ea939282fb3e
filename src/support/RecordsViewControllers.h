#pragma once
// The application-records window's and the accessibility-data window's
// contents: the application's own registries as sortable tables that follow
// their registry live (through the notification it posts on every change)
// and keep the selection across re-sorting and reloading by a key of the
// record (the process id of an application record, the window id of a
// tucked window).
//
// One design, two classes: RecordsViewController holds the table work, the
// subclasses the registry, its sort columns and its cells. A header click
// sorts by the column's identifier when it names a sort column of the
// registry (each column gets a sort-descriptor prototype of its identifier,
// ascending); "reloadUnsortedData:" shows the registry's stored order again.
//
// Outlet of the scenes: "tableView". Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collapsed/AxWindowDataController.h"
#include "kit/NotificationCenter.h"
#include "model/AppInfoArrayController.h"
#include "support/SupportWindows.h"
#include "ui/TableView.h"

namespace tuckaway {

class RecordsViewController : public SupportViewController, public kit::TableDataSource {
public:
    RecordsViewController();
    ~RecordsViewController() override;

    void viewDidLoad() override;
    void viewWillAppear() override;
    // The registry changed (the notification itself is not read).
    void arrayDidChange();
    void reloadUnsortedData();
    // Re-reads the registry in the current sort and selects again the rows of
    // the records selected before.
    void reloadSortedData();

    bool sortAscending() const { return sortAscending_; }
    std::shared_ptr<kit::TableView> tableView() const { return tableView_.lock(); }

    std::size_t numberOfRows(const kit::TableView& table) const override;
    kit::Value objectValue(const kit::TableView& table, const kit::TableColumn& column,
                           std::size_t row) const override;
    void sortDescriptorsDidChange(kit::TableView& table, const std::vector<kit::SortDescriptor>& old) override;

protected:
    virtual const char* notificationName() const = 0;
    // Reads the registry: sorted by the current column, or in stored order.
    virtual void readRecords(bool sorted) = 0;
    virtual std::size_t recordCount() const = 0;
    // The key that keeps a record selected; absent when it has none.
    virtual std::optional<std::int64_t> recordKey(std::size_t row) const = 0;
    // Sets the sort column by its name; false when no column has that name.
    virtual bool setSortColumn(std::string_view name) = 0;
    virtual void setUnsorted() = 0;
    virtual std::string cellText(std::string_view column, std::size_t row) const = 0;

    bool sortAscending_ = true;

private:
    std::weak_ptr<kit::TableView> tableView_;
    std::vector<kit::SortDescriptor> defaultSortDescriptors_;
    kit::NotificationCenter::ObserverId observer_ = 0;
};

// The records of AppInfoArrayController, by process id.
class AppInfoViewController : public RecordsViewController {
public:
    const AppInfoArrayController::AppInfoList& dataDict() const { return dataDict_; }
    AppInfoArrayController::ColumnOrder sortColumn() const { return sortColumn_; }
    // The text of a record in a column ("appTitle", "pid", ... "tapStatus";
    // any other column: empty).
    static std::string text(const AppInfo& record, std::string_view column);
    // The image of a record's "appTitle" cell: the workspace's icon for the
    // file at its bundle path (null without a workspace or a bundle path).
    static std::shared_ptr<const kit::Bitmap> icon(const AppInfo& record);

    // The title cells draw the icon, then the text.
    void viewDidLoad() override;

protected:
    const char* notificationName() const override { return AppInfoArrayController::didChangeNotification; }
    void readRecords(bool sorted) override;
    std::size_t recordCount() const override { return dataDict_.size(); }
    std::optional<std::int64_t> recordKey(std::size_t row) const override;
    bool setSortColumn(std::string_view name) override;
    void setUnsorted() override { sortColumn_ = AppInfoArrayController::ColumnOrder::unsorted; }
    std::string cellText(std::string_view column, std::size_t row) const override;

private:
    AppInfoArrayController::AppInfoList dataDict_;
    AppInfoArrayController::ColumnOrder sortColumn_ = AppInfoArrayController::ColumnOrder::unsorted;
};

// The records of AxWindowDataController, by window id.
class AxDataViewController : public RecordsViewController {
public:
    const AxWindowDataController::WindowDataList& dataDict() const { return dataDict_; }
    AxWindowDataController::ColumnOrder sortColumn() const { return sortColumn_; }
    static std::string text(const AxWindowData& record, std::string_view column);

protected:
    const char* notificationName() const override { return AxWindowDataController::didChangeNotification; }
    void readRecords(bool sorted) override;
    std::size_t recordCount() const override { return dataDict_.size(); }
    std::optional<std::int64_t> recordKey(std::size_t row) const override;
    bool setSortColumn(std::string_view name) override;
    void setUnsorted() override { sortColumn_ = AxWindowDataController::ColumnOrder::unsorted; }
    std::string cellText(std::string_view column, std::size_t row) const override;

private:
    AxWindowDataController::WindowDataList dataDict_;
    AxWindowDataController::ColumnOrder sortColumn_ = AxWindowDataController::ColumnOrder::unsorted;
};

}  // namespace tuckaway
