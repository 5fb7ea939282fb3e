/*
 * Drives the running-applications window: the workspace's application list becomes one
 * RunningApplicationObject row per application, held by an array controller whose arranged objects
 * feed the table, while a dictionary object holds the totals and last-change names the labels are
 * bound to. Workspace changes reach observeValue on the main thread, which logs them, updates the
 * last-inserted and last-removed names and schedules a reload. The reload re-reads the whole list,
 * reuses existing row objects, re-observes every row's columns and refreshes the totals. Changes
 * are followed only after viewDidLoad registers the workspace observer.
 */
#include "support/RunningAppsViewController.h"

#include "kit/Dispatch.h"
#include "kit/Thread.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "support/DiagnosticFormatters.h"
#include "ui/Binding.h"
#include "ui/Button.h"
#include "ui/TextField.h"

namespace tuckaway {

namespace {

constexpr const char* kRunningAppsObserveFunction = "observeValue(forKeyPath:of:change:context:)";
// Only its address is used, to tell this controller's observation apart; the value is never read.
const char kRunningAppsContext = 0;

std::string runningAppsName(const platform::RunningApplicationPtr& app) {
    return app ? app->localizedName().value_or("") : std::string();
}

}  // namespace

RunningAppsViewController::RunningAppsViewController()
    : properties_(kit::DictionaryObject::create()), arrayController_(kit::ArrayController::create()) {
    // Read here so totalApps holds a count before any label binds to it; without a workspace the
    // table starts empty.
    if (hasPlatform() && platform().workspace) dataDict_ = platform().workspace->runningApplications();
    properties_->setValueForKey("totalApps", static_cast<std::int64_t>(dataDict_.size()));
    for (const char* key : {"activeAppName", "lastInserted", "lastRemoved"}) properties_->setValueForKey(key, "");
    addAction("reloadUnsortedData:", [this](const kit::ActionSender&) { reloadUnsortedData(); });
    addAction("updateAutoRearrange:", [this](const kit::ActionSender&) { updateAutoRearrange(); });
}

RunningAppsViewController::~RunningAppsViewController() {
    // Removed only if viewDidLoad registered it.
    if (observing_)
        if (auto p = platformPtr(); p && p->workspace) p->workspace->removeRunningApplicationsObserver(observer_);
}

const void* RunningAppsViewController::observationContext() { return &kRunningAppsContext; }

std::int64_t RunningAppsViewController::totalApps() const {
    return properties_->valueForKey("totalApps").toInteger().value_or(0);
}
std::string RunningAppsViewController::activeAppName() const {
    auto v = properties_->valueForKey("activeAppName");
    return v.asString() ? *v.asString() : std::string();
}
std::string RunningAppsViewController::lastInserted() const {
    auto v = properties_->valueForKey("lastInserted");
    return v.asString() ? *v.asString() : std::string();
}
std::string RunningAppsViewController::lastRemoved() const {
    auto v = properties_->valueForKey("lastRemoved");
    return v.asString() ? *v.asString() : std::string();
}

void RunningAppsViewController::setText(const char* key, const std::string& text) {
    properties_->setValueForKey(key, text);
}

void RunningAppsViewController::viewDidLoad() {
    SupportViewController::viewDidLoad();
    auto table = outlet<kit::TableView>("tableView");
    // Set before watchRows, which reads it through tableView().
    tableView_ = table;
    arrayController_->setContent(rowsFor(dataDict_));
    if (table) {
        arrangedToken_ = showArrangedRows(table, arrayController_, defaultSortDescriptors_);
        table->reloadData();
    }
    watchRows();
    // The labels show the observable totals.
    const std::pair<const char*, const char*> labels[] = {{"totalAppsLabel", "totalApps"},
                                                          {"activeAppLabel", "activeAppName"},
                                                          {"lastInsertedLabel", "lastInserted"},
                                                          {"lastRemovedLabel", "lastRemoved"}};
    for (const auto& [name, key] : labels)
        if (auto label = outlet<kit::TextField>(name)) kit::Binding::bind(*label, "value", properties_, key);

    if (hasPlatform() && platform().workspace) {
        std::weak_ptr<kit::ViewController> weak = weak_from_this();
        // The callback holds only a weak pointer, so changes after the controller is gone are
        // dropped; it packs each change into the form observeValue takes.
        observer_ = platform().workspace->addRunningApplicationsObserver(
            [weak](const platform::RunningApplicationsChange& change) {
                ObservedChange observed;
                observed.kind = static_cast<std::uint64_t>(change.kind);
                if (change.kind == platform::RunningApplicationsChange::Kind::insertion)
                    observed.inserted = change.applications;
                else
                    observed.removed = change.applications;
                auto deliver = [weak, observed] {
                    if (auto self = std::static_pointer_cast<RunningAppsViewController>(weak.lock())) {
                        const std::string keyPath = "runningApplications";
                        self->observeValue(&keyPath, &observed, observationContext());
                    }
                };
                // The labels and the table are the main thread's.
                if (kit::isMainThread()) deliver();
                else kit::dispatch::mainAsync(deliver);
            });
        observing_ = true;
    }
    updateTotals();
}

void RunningAppsViewController::viewWillAppear() { updateTotals(); }

void RunningAppsViewController::observeValue(const std::string* keyPath, const ObservedChange* change,
                                             const void* context) {
    // Calls with another context, without a change, or without a kind are ignored.
    if (!change || context != observationContext()) return;
    if (!change->kind) return;
    auto log = [](const std::string& message) {
        TKLOG_AT(LogCategory::debug, LogType::info, kRunningAppsObserveFunction, message);
    };
    switch (*change->kind) {
    case 1: {
        // Kind 1 carries a boolean in newValue instead of applications; a non-boolean value is
        // ignored.
        const bool* on = change->newValue.asBool();
        if (!on) return;
        log((keyPath ? *keyPath : std::string("keypath")) + " has been set to " + (*on ? "true" : "false"));
        scheduleReload();
        return;
    }
    case 2:
        // With several inserted applications the last name wins, and lastRemoved is cleared; a
        // removal leaves lastInserted as it was.
        for (const auto& app : change->inserted) {
            const std::string name = runningAppsName(app);
            log("RunningApps INSERT: " + name);
            setText("lastInserted", name);
            setText("lastRemoved", "");
        }
        scheduleReload();
        return;
    case 3:
        for (const auto& app : change->removed) {
            const std::string name = runningAppsName(app);
            log("RunningApps REMOVE: " + name);
            setText("lastRemoved", name);
        }
        scheduleReload();
        return;
    default:
        log("observeValue DEFAULT should never occur");
        return;
    }
}

void RunningAppsViewController::reloadUnsortedData() {
    if (auto table = tableView()) table->setSortDescriptors(defaultSortDescriptors_);
    // The table's descriptors reach the array controller through the binding
    // only when a person changes them.
    arrayController_->setSortDescriptors(defaultSortDescriptors_);
    scheduleReload();
}

void RunningAppsViewController::updateAutoRearrange() {
    auto box = outlet<kit::Button>("autoRearrangeCheckbox");
    // A missing checkbox counts as off.
    arrayController_->setAutomaticallyRearrangesObjects(box && box->state() == kit::ControlState::on);
}

void RunningAppsViewController::scheduleReload() {
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // The reload always runs in a later main-queue turn, even from the main thread, so it follows
    // the current observer call; a controller destroyed meanwhile is skipped.
    kit::dispatch::mainAsync([weak] {
        if (auto self = std::static_pointer_cast<RunningAppsViewController>(weak.lock())) self->reloadRunningApps();
    });
}

void RunningAppsViewController::reloadRunningApps() {
    // The list is read again rather than patched from the change, so the table matches the
    // workspace's current list; without a workspace it empties.
    dataDict_ = hasPlatform() && platform().workspace ? platform().workspace->runningApplications()
                                                      : std::vector<platform::RunningApplicationPtr>{};
    arrayController_->setContent(rowsFor(dataDict_));
    watchRows();
    if (auto table = tableView()) table->reloadData();
    updateTotals();
}

void RunningAppsViewController::updateTotals() {
    // totalApps counts the arranged rows, not the raw list; activeAppName keeps its last value
    // when no application is active.
    properties_->setValueForKey("totalApps", static_cast<std::int64_t>(arrayController_->arrangedObjects().size()));
    auto active = hasPlatform() ? activeApplication() : nullptr;
    if (!active) return;
    setText("activeAppName", runningAppsName(active));
}

kit::ObjectList RunningAppsViewController::rowsFor(const std::vector<platform::RunningApplicationPtr>& apps) {
    // One row object per process for as long as it runs, so that the array
    // controller keeps a selected application selected across reloads.
    std::map<const platform::RunningApplication*, std::shared_ptr<RunningApplicationObject>> kept;
    kit::ObjectList rows;
    auto workspace = hasPlatform() ? platform().workspace : nullptr;
    for (const auto& app : apps) {
        if (!app) continue;
        // Rows are found by the application's pointer; an application missing from the new list
        // loses its row when rows_ is replaced, and a null entry gets none.
        auto found = rows_.find(app.get());
        auto row = found != rows_.end() ? found->second : std::make_shared<RunningApplicationObject>(app, workspace);
        kept[app.get()] = row;
        rows.push_back(row);
    }
    rows_ = std::move(kept);
    return rows;
}

void RunningAppsViewController::watchRows() {
    // Old tokens are dropped before the current rows are observed, so rows that left the list are
    // no longer watched. Each row is observed on every column identifier, any change reloads the
    // whole table, and the table is held weakly.
    rowTokens_.clear();
    auto table = tableView();
    if (!table) return;
    std::weak_ptr<kit::TableView> weakTable = table;
    for (const auto& [app, row] : rows_)
        for (const auto& column : table->columns())
            rowTokens_.push_back(row->observe(column.identifier, [weakTable] {
                if (auto t = weakTable.lock()) t->reloadData();
            }));
}

kit::Value RunningAppsViewController::displayValue(std::string_view column, const kit::Value& value) {
    std::optional<std::string> text;
    if (column == "active") text = BoolBoldFormatter::stringForObjectValue(value);
    else if (column == "hidden" || column == "finishedLaunching") text = BoolFormatter::stringForObjectValue(value);
    else if (column == "activationPolicy") text = PolicyFormatter::stringForObjectValue(value);
    else return value;
    // Columns with a formatter show its text, or an empty value when it returns none; other
    // columns pass the raw value through.
    return text ? kit::Value(*text) : kit::Value();
}

std::size_t RunningAppsViewController::numberOfRows(const kit::TableView&) const {
    return arrayController_->arrangedObjects().size();
}

kit::Value RunningAppsViewController::objectValue(const kit::TableView&, const kit::TableColumn& column,
                                                  std::size_t row) const {
    const auto& rows = arrayController_->arrangedObjects();
    // A row past the arranged list, or a null row, shows an empty value.
    if (row >= rows.size() || !rows[row]) return {};
    return displayValue(column.identifier, rows[row]->valueForKey(column.identifier));
}

}  // namespace tuckaway
