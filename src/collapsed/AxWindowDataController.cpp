/*
 * Keeps the registry of tucked windows as a vector of records plus a map from each record's window
 * element to that record, so lookups do not scan the list. establishWindow() checks the map,
 * builds the record and its collapsed window, stores the window number in the record, adds the
 * record to both structures and posts the change. Removal takes the record out of both. Sorting
 * copies the list, pairs each record with a key taken from one column and stable-sorts those
 * pairs.
 */
#include "collapsed/AxWindowDataController.h"

#include <algorithm>
#include <array>
#include <string>
#include <variant>

#include "collapsed/CollapsedWindow.h"
#include "kit/NotificationCenter.h"
#include "model/AxWindowData.h"
#include "model/Logger.h"
#include "model/TextComparison.h"

namespace tuckaway {

namespace {

// The names follow the order of ColumnOrder's cases, so a case's integer value is its index here:
// axTitle is 3 and maps to "axTitle". A new case needs its name at the same place and a larger
// count.
constexpr std::array<std::string_view, 15> kColumnNames = {
    "unsorted",  "collapsedWindowNumber", "axWindowID", "axTitle",   "axOwner",
    "axPID",     "axFrameRectOrigin",     "axFrameRectSize", "axDocPath", "tkAction",
    "cellIndex", "spaceIdentifier",       "axMinSize",  "axMaxSize", "maxHeight",
};

using SortKey = std::variant<std::int64_t, double, std::string>;

// All keys of one sort come from the same case, so comparisons stay within one variant
// alternative. Text columns go through composedSortKey, with true for the title only. Origin and
// size compare by x and width alone, so two frames with equal x keep registration order whatever
// their y.
SortKey keyOf(const AxWindowData& r, AxWindowDataController::ColumnOrder column) {
    using C = AxWindowDataController::ColumnOrder;
    switch (column) {
        case C::unsorted: return std::int64_t(0);
        case C::collapsedWindowNumber: return r.collapsedWindowNumber();
        case C::axWindowID: return r.axWindowID();
        case C::axTitle: return composedSortKey(r.axTitle(), true);
        case C::axOwner: return composedSortKey(r.axOwner(), false);
        case C::axPID: return std::int64_t(r.axPID());
        case C::axFrameRectOrigin: return r.axFrameRect().origin.x;
        case C::axFrameRectSize: return r.axFrameRect().size.width;
        case C::axDocPath: return composedSortKey(r.axDocPath(), false);
        case C::tkAction: return r.tkAction();
        case C::cellIndex: return r.cellIndex();
        case C::spaceIdentifier: return composedSortKey(r.spaceIdentifier(), false);
        case C::axMinSize: return r.axMinSize().width;
        case C::axMaxSize: return r.axMaxSize().width;
        case C::maxHeight: return r.maxHeight();
    }
    // Reached only for a value outside the cases, which gives every record the same key.
    return std::int64_t(0);
}

}  // namespace

std::optional<AxWindowDataController::ColumnOrder> AxWindowDataController::columnOrder(std::string_view rawValue) {
    for (std::size_t i = 0; i < kColumnNames.size(); ++i)
        if (kColumnNames[i] == rawValue) return ColumnOrder(i);
    return std::nullopt;
}

std::string_view AxWindowDataController::rawValue(ColumnOrder column) {
    auto i = std::size_t(column);
    // A value past the last name gives an empty view instead of reading past the array.
    return i < kColumnNames.size() ? kColumnNames[i] : std::string_view{};
}

AxWindowDataController& AxWindowDataController::shared() {
    // Made on the first call and never destroyed.
    static auto* instance = new AxWindowDataController;
    return *instance;
}

AxWindowDataController::AxWindowDataController() { TKLOG_INIT(); }

std::shared_ptr<CollapsedWindow> AxWindowDataController::establishWindow(
    const platform::UIElement& forAxWindowElement, platform::WindowNumber winid, std::int64_t action) {
    static constexpr const char* kFunction = "establishWindow(forAxWindowElement:winid:action:)";
    // The element's reference is the key; registering the same element again returns null without
    // making a record or posting.
    if (byElement_.contains(forAxWindowElement.ref())) {
        TKLOG_AT(LogCategory::application, LogType::info, kFunction, "AXData exists. Element is already minimized");
        return nullptr;
    }

    std::shared_ptr<AxWindowData> record;
    // Any std::exception from building the record is logged; nothing has been registered yet, so
    // the list and the map stay unchanged.
    try {
        record = AxWindowData::create(forAxWindowElement, winid, action);
    } catch (const std::exception&) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "AxWindowData creation failed.");
        return nullptr;
    }

    auto window = CollapsedWindow::create(record);
    // The record gets its window number before it joins the list, so observers of the change
    // notification find it filled in.
    record->setCollapsedWindowNumber(std::int64_t(window->windowNumber()));
    windowDataArray_.push_back(record);
    // The map holds a raw pointer, which stays valid only while the vector's shared pointer keeps
    // the record alive.
    byElement_[forAxWindowElement.ref()] = record.get();
    kit::NotificationCenter::defaultCenter().post(didChangeNotification, this);
    return window;
}

void AxWindowDataController::removeAXWindowDataArrayItem(const platform::UIElement& element) {
    static constexpr const char* kFunction = "removeAXWindowDataArrayItem(element:)";
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "\u2713");
    auto indexed = byElement_.find(element.ref());
    if (indexed == byElement_.end()) return;
    // The map entry is erased even when no record in the list carries its pointer; in that case
    // nothing is posted.
    auto it = std::find_if(windowDataArray_.begin(), windowDataArray_.end(),
                           [&](const auto& record) { return record.get() == indexed->second; });
    byElement_.erase(indexed);
    if (it == windowDataArray_.end()) return;
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "Removing item for: " + (*it)->axTitle());
    windowDataArray_.erase(it);
    kit::NotificationCenter::defaultCenter().post(didChangeNotification, this);
}

bool AxWindowDataController::holds(const AxWindowData& record) const {
    const auto& element = record.uiWindowElement();
    if (!element) return false;
    auto indexed = byElement_.find(element->ref());
    // Comparing the pointer as well as the key tells this record apart from a different record
    // registered later for the same element.
    return indexed != byElement_.end() && indexed->second == &record;
}

AxWindowDataController::WindowDataList AxWindowDataController::sortedWindowDataArray(ColumnOrder column,
                                                                                     bool ascending) const {
    // For unsorted, the list comes back in registration order whatever ascending says.
    if (column == ColumnOrder::unsorted) return windowDataArray_;
    std::vector<std::pair<SortKey, std::shared_ptr<AxWindowData>>> keyed;
    keyed.reserve(windowDataArray_.size());
    for (auto& record : windowDataArray_) keyed.emplace_back(keyOf(*record, column), record);
    // Descending swaps the arguments instead of reversing the result, so equal keys keep
    // registration order: records A, B and C with keys 5, 3 and 5 sort descending to A, C, B.
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : b.first < a.first;
    });
    WindowDataList out;
    out.reserve(keyed.size());
    for (auto& [key, record] : keyed) out.push_back(record);
    return out;
}

}  // namespace tuckaway
