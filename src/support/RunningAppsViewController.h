#pragma once
// The running-applications window's content: a table of every application
// the workspace reports as running, with their count, the name of the active
// application and the names of the applications last launched and last
// ended. It follows the workspace's list live: every insertion or removal
// queues one reload on the main queue.
//
// The rows are held by an array controller whose sort descriptors are bound
// to the table's, so a click on a column header sorts them; the controller
// keeps the selected applications selected across re-sorting and reloads (a
// row object stands for one process for as long as it runs). Each row is the
// live running application (RunningApplicationObject): its cells show the
// application's state as it is now, and a change the workspace reports
// (hidden, active, launched) redraws the table at once. With "Rearrange
// automatically" ticked, such a change also sorts the rows again. Row keys,
// which are also the column identifiers: "localizedName",
// "processIdentifier", "bundleIdentifier", "active", "hidden",
// "finishedLaunching", "activationPolicy". The totals are observable keys of properties()
// ("totalApps", "activeAppName", "lastInserted", "lastRemoved"), which the
// labels of the window are bound to.
//
// Outlets of the scene: "tableView", "autoRearrangeCheckbox", and the labels
// "totalAppsLabel", "activeAppLabel", "lastInsertedLabel",
// "lastRemovedLabel". Actions: "reloadUnsortedData:", "updateAutoRearrange:".
//
// Main thread only; a list change reported on another thread is handed to the
// main thread before anything is touched.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/KeyValueCoding.h"
#include "platform/Identifiers.h"
#include "platform/Workspace.h"
#include "support/RunningApplicationObject.h"
#include "support/SupportWindows.h"
#include "ui/ArrayController.h"
#include "ui/TableView.h"

namespace tuckaway {

class RunningAppsViewController : public SupportViewController, public kit::TableDataSource {
public:
    RunningAppsViewController();
    ~RunningAppsViewController() override;

    // A change as the workspace's list observation reports it: the kind
    // (1 setting, 2 insertion, 3 removal, 4 replacement; absent when the
    // report has none), the new value of a setting, the inserted and the
    // removed applications.
    struct ObservedChange {
        std::optional<std::uint64_t> kind;
        kit::Value newValue;
        std::vector<platform::RunningApplicationPtr> inserted;
        std::vector<platform::RunningApplicationPtr> removed;
    };
    // The context of our own observation of the workspace.
    static const void* observationContext();
    // What the observation does (the key path may be absent, the change may
    // be missing): a change without our context, or without a change, is
    // ignored.
    void observeValue(const std::string* keyPath, const ObservedChange* change, const void* context);

    void viewDidLoad() override;
    void viewWillAppear() override;

    // The actions.
    void reloadUnsortedData();
    void updateAutoRearrange();

    void scheduleReload();
    void reloadRunningApps();
    void updateTotals();

    const std::vector<platform::RunningApplicationPtr>& dataDict() const { return dataDict_; }
    std::int64_t totalApps() const;
    std::string activeAppName() const;
    std::string lastInserted() const;
    std::string lastRemoved() const;
    const std::shared_ptr<kit::DictionaryObject>& properties() const { return properties_; }
    const std::shared_ptr<kit::ArrayController>& arrayController() const { return arrayController_; }
    std::shared_ptr<kit::TableView> tableView() const { return tableView_.lock(); }
    bool automaticallyRearrangesObjects() const { return arrayController_->automaticallyRearrangesObjects(); }

    // The text a cell shows for a row value of the column (the formatters of
    // the boolean and policy columns; other values as they are).
    static kit::Value displayValue(std::string_view column, const kit::Value& value);

    std::size_t numberOfRows(const kit::TableView& table) const override;
    kit::Value objectValue(const kit::TableView& table, const kit::TableColumn& column,
                           std::size_t row) const override;

private:
    void setText(const char* key, const std::string& text);
    kit::ObjectList rowsFor(const std::vector<platform::RunningApplicationPtr>& apps);
    // Redraws the table whenever a row announces a change of a shown key.
    void watchRows();

    std::vector<platform::RunningApplicationPtr> dataDict_;
    std::shared_ptr<kit::DictionaryObject> properties_;
    std::shared_ptr<kit::ArrayController> arrayController_;
    std::weak_ptr<kit::TableView> tableView_;
    std::vector<kit::SortDescriptor> defaultSortDescriptors_;
    std::map<const platform::RunningApplication*, std::shared_ptr<RunningApplicationObject>> rows_;
    std::vector<kit::ObservationToken> rowTokens_;
    kit::ObservationToken arrangedToken_;
    platform::ObserverId observer_{};
    bool observing_ = false;
};

}  // namespace tuckaway
