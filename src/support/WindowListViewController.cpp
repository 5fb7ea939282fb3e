/*
 * Controls the window-list table. Check-box states become a WindowListFilter, the filtered list is
 * fetched on a later pass of the main queue, and rowsFor turns it into row objects. The array
 * controller arranges those rows, and the table reads them through numberOfRows and objectValue.
 * rows_ maps window numbers to the row objects last handed out, so a listed window keeps its
 * object across refreshes. namedRows_ limits the name log to once per row object until the
 * arranged-rows callback clears it.
 */
#include "support/WindowListViewController.h"

#include <fmt/format.h>

#include "kit/Dispatch.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "support/DiagnosticFormatters.h"
#include "ui/Binding.h"
#include "ui/Button.h"

namespace tuckaway {

// The option bits combine list scope with desktop exclusion, and the format string and predicate
// describe the same test. When neither restriction is asked for, format keeps its default
// "TRUEPREDICATE". For example, excluding own windows and limiting to layer zero with pid 123
// gives "(kCGWindowLayer <= 0 && kCGWindowOwnerPID != 123)".
WindowListFilter WindowListFilter::make(bool onscreenOnly, bool excludeDesktop, bool excludeOwnWindows,
                                        bool layerZeroOrLess, pid_t ownPid) {
    WindowListFilter filter;
    filter.option = (onscreenOnly ? platform::kWindowListOptionOnScreenOnly : platform::kWindowListOptionAll) |
                    (excludeDesktop ? platform::kWindowListExcludeDesktopElements : 0u);
    if (excludeOwnWindows && layerZeroOrLess) {
        filter.format = fmt::format("(kCGWindowLayer <= 0 && kCGWindowOwnerPID != {})", ownPid);
        filter.predicate = [ownPid](const platform::WindowInfo& w) { return w.layer <= 0 && w.ownerPid != ownPid; };
    } else if (excludeOwnWindows) {
        filter.format = fmt::format("(kCGWindowOwnerPID != {})", ownPid);
        filter.predicate = [ownPid](const platform::WindowInfo& w) { return w.ownerPid != ownPid; };
    } else if (layerZeroOrLess) {
        filter.format = "(kCGWindowLayer <= 0)";
        filter.predicate = [](const platform::WindowInfo& w) { return w.layer <= 0; };
    } else {
        filter.predicate = [](const platform::WindowInfo&) { return true; };
    }
    return filter;
}

namespace {

// Every window of the list, as dictionaries.
kit::Array windowListEveryWindow(const WindowPredicate& always) {
    kit::Array list;
    if (!hasPlatform() || !platform().windowServer) return list;
    // The result is empty without a platform or window server; otherwise each window the predicate
    // passes becomes one dictionary entry.
    for (const auto& info : filteredWindowList(platform::kWindowListOptionAll, platform::kNullWindow, always)) {
        kit::Value entry(info.dictionary());
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

// Takes the all-windows snapshot with the always-true filter and registers the check boxes'
// action; the table's content is first set from viewDidLoad.
WindowListViewController::WindowListViewController() : arrayController_(kit::ArrayController::create()) {
    filter_ = WindowListFilter::make(false, false, false, false, 0);
    dataDict_ = windowListEveryWindow(filter_.predicate);
    addAction("loadFilteredData:", [this](const kit::ActionSender&) { loadFilteredData(); });
}

void WindowListViewController::viewDidLoad() {
    SupportViewController::viewDidLoad();
    auto table = outlet<kit::TableView>("tableView");
    tableView_ = table;
    if (table) {
        // The callback empties namedRows_, so each row's name is logged again after the arranged
        // rows change.
        arrangedToken_ = showArrangedRows(table, arrayController_, defaultSortDescriptors_, [this] { namedRows_.clear(); });
    }
    loadFilteredData();
}

bool WindowListViewController::isOn(const char* checkbox) const {
    auto box = outlet<kit::Button>(checkbox);
    return box && box->state() == kit::ControlState::on;
}

void WindowListViewController::loadFilteredData() {
    // Stays 0 when there is no workspace or current application, and the own-window test then
    // compares owners against 0.
    pid_t own = 0;
    if (hasPlatform() && platform().workspace)
        if (auto me = platform().workspace->currentApplication()) own = me->processIdentifier();
    filter_ = WindowListFilter::make(isOn("onscreenOnly"), isOn("excludeDesktop"), isOn("excludeTuckaway"),
                                     isOn("layerZeroOrLess"), own);
    // Resets both the table's and the controller's sort to the defaults, so the header indicators
    // and the arrangement agree.
    if (isOn("clearSort")) {
        if (auto table = tableView()) table->setSortDescriptors(defaultSortDescriptors_);
        arrayController_->setSortDescriptors(defaultSortDescriptors_);
    }
    // The list is read when the task runs, not now.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // The task gets its own copy of the filter, so later check-box changes do not alter a pending
    // read. The weak pointer lets a controller destroyed in the meantime be skipped.
    WindowListFilter filter = filter_;
    kit::dispatch::mainAsync([weak, filter] {
        auto self = std::static_pointer_cast<WindowListViewController>(weak.lock());
        if (!self || !hasPlatform() || !platform().windowServer) return;
        self->arrayController_->setContent(
            self->rowsFor(filteredWindowList(filter.option, platform::kNullWindow, filter.predicate)));
    });
}

// Rows are reused by window number. An unchanged dictionary keeps its object untouched, and a
// changed one is updated key by key, with vanished keys first set to an empty value, so the same
// object carries the change. New windows get fresh objects, and windows absent from this list drop
// out of rows_.
kit::ObjectList WindowListViewController::rowsFor(const std::vector<platform::WindowInfo>& windows) {
    std::map<std::int64_t, std::shared_ptr<kit::DictionaryObject>> kept;
    kit::ObjectList rows;
    for (const auto& info : windows) {
        kit::Dictionary values = info.dictionary();
        // For example, origin (10, 20) and size 300 by 200 give "10, 20, 300 × 200".
        values["boundsText"] = fmt::format("{}, {}, {} \u00d7 {}", info.bounds.origin.x, info.bounds.origin.y,
                                           info.bounds.size.width, info.bounds.size.height);
        const auto number = static_cast<std::int64_t>(info.number);
        auto found = rows_.find(number);
        std::shared_ptr<kit::DictionaryObject> row;
        if (found != rows_.end() && found->second->dictionary() == values) {
            row = found->second;
        } else if (found != rows_.end()) {
            row = found->second;
            std::vector<std::string> gone;
            for (const auto& entry : row->dictionary())
                if (!values.count(entry.first)) gone.push_back(entry.first);
            for (const auto& key : gone) row->setValueForKey(key, kit::Value());
            for (const auto& [key, value] : values) row->setValueForKey(key, value);
        } else {
            row = kit::DictionaryObject::create(std::move(values));
        }
        kept[number] = row;
        rows.push_back(row);
    }
    rows_ = std::move(kept);
    return rows;
}

std::size_t WindowListViewController::numberOfRows(const kit::TableView&) const {
    return arrayController_->arrangedObjects().size();
}

kit::Value WindowListViewController::objectValue(const kit::TableView&, const kit::TableColumn& column,
                                                 std::size_t row) const {
    const auto& rows = arrayController_->arrangedObjects();
    if (row >= rows.size() || !rows[row]) return {};
    kit::Value value = rows[row]->valueForKey(column.identifier);
    // insert().second is true only the first time a row object is seen, so each name is logged
    // once until namedRows_ is cleared.
    if (column.identifier == "kCGWindowName" && namedRows_.insert(rows[row].get()).second) {
        const std::string* name = value.asString();
        TKLOG_AT(LogCategory::debug, LogType::info, "tableView(_:viewFor:row:)",
                 "Object kCGWindowName: " + (name ? *name : std::string("NO NAME")));
    }
    // Booleans are shown as BoolFormatter's text, or an empty string when it gives none; every
    // other value passes through unchanged.
    if (const bool* b = value.asBool()) return BoolFormatter::stringForObjectValue(*b).value_or("");
    return value;
}

}  // namespace tuckaway
