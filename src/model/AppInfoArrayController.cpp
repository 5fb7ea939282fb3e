/*
 * Keeps the process-wide list of application records as an immutable snapshot behind a mutex.
 * Readers copy the shared pointer under the lock and then iterate without it. Every change copies
 * the current list, edits the copy and swaps a new snapshot in. establishAppInfo and removeAppInfo
 * build on appInfo, appendAppInfo and setAppInfoArray and then post the change notification, while
 * append and set post nothing themselves. updateEventTaps walks one snapshot to reapply stored
 * rules and restart taps, and sortedAppInfoArray extracts one key per record from one snapshot and
 * stable-sorts a copy.
 */
#include "model/AppInfoArrayController.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "kit/NotificationCenter.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/TextComparison.h"

namespace tuckaway {

namespace {

// Indexed by the underlying value of ColumnOrder, so this order must match the enum's case order
// exactly; for example index 2 is "pid" because ColumnOrder::pid is the third case.
constexpr std::array<std::string_view, 9> kColumnNames = {"unsorted",       "appTitle",       "pid",
                                                          "executableName", "localizedName",  "nameAtPath",
                                                          "bundleIdString", "bundlePath",     "tapStatus"};

}  // namespace

// Linear search whose found index is cast straight to the enum, which relies on the table order
// above; matching is exact and case-sensitive, so "PID" gives absent.
std::optional<AppInfoArrayController::ColumnOrder> AppInfoArrayController::columnOrder(std::string_view rawValue) {
    for (std::size_t i = 0; i < kColumnNames.size(); ++i)
        if (kColumnNames[i] == rawValue) return static_cast<ColumnOrder>(i);
    return std::nullopt;
}

// Indexes the table with the enum's value, so only the nine declared cases are defined.
std::string_view AppInfoArrayController::rawValue(ColumnOrder column) {
    return kColumnNames[static_cast<std::size_t>(column)];
}

// Starts with an empty list so appInfoArray() never returns null.
AppInfoArrayController::AppInfoArrayController() : list_(std::make_shared<const AppInfoList>()) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init()", "\u2713");
}

// Allocated on first call and never deleted, so the instance stays valid during static
// destruction; the function-local static makes the first-use creation thread-safe.
AppInfoArrayController& AppInfoArrayController::shared() {
    static auto* instance = new AppInfoArrayController();
    return *instance;
}

// Only the pointer copy happens under the lock; the caller's snapshot stays alive and readable
// without locking even if the list is replaced meanwhile.
std::shared_ptr<const AppInfoArrayController::AppInfoList> AppInfoArrayController::appInfoArray() const {
    std::lock_guard lock(mutex_);
    return list_;
}

// The new snapshot is built before locking, and the old one ends up in `next`, so releasing it
// (possibly the last reference) happens after the lock is dropped.
void AppInfoArrayController::setAppInfoArray(AppInfoList list) {
    auto next = std::make_shared<const AppInfoList>(std::move(list));
    std::lock_guard lock(mutex_);
    list_.swap(next);
}

// Reading the list and replacing it are two separately locked steps, which is why writers are kept
// to the main thread.
void AppInfoArrayController::appendAppInfo(std::shared_ptr<AppInfo> record) {
    auto list = *appInfoArray();
    list.push_back(std::move(record));
    setAppInfoArray(std::move(list));
}

// Scans one snapshot in list order, skipping null records and records without a pid, so among
// duplicates the earliest wins.
std::shared_ptr<AppInfo> AppInfoArrayController::appInfo(pid_t forPid) const {
    for (auto& record : *appInfoArray())
        if (record && record->pid() && *record->pid() == forPid) return record;
    return nullptr;
}

void AppInfoArrayController::post() {
    kit::NotificationCenter::defaultCenter().post(didChangeNotification, this);
}

// Works on a copy; an out-of-range index returns before anything is replaced or posted, for
// example index 3 on a three-record list does nothing.
void AppInfoArrayController::removeAppInfo(std::int64_t index) {
    auto list = *appInfoArray();
    if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return;
    list.erase(list.begin() + index);
    setAppInfoArray(std::move(list));
    post();
}

std::shared_ptr<AppInfo> AppInfoArrayController::establishAppInfo(pid_t forProcess) {
    static constexpr const char* function = "establishAppInfo(forProcess:)";
    // Our own process id is refused before any lookup, so the program never tracks itself.
    if (forProcess == platform().system->processIdentifier()) {
        TKLOG_AT(LogCategory::application, LogType::info, function,
                 "Attempt to add Tuckaway to appInfoArray (skipping)");
        return nullptr;
    }
    // An existing record is returned without posting, so repeated calls for one pid add only one
    // record.
    if (auto existing = appInfo(forProcess)) return existing;
    std::shared_ptr<AppInfo> record;
    // Creation failure arrives as an exception; it is logged with the pid, and nothing is appended
    // or posted.
    try {
        record = AppInfo::create(forProcess);
    } catch (const std::exception& e) {
        TKLOG_AT(LogCategory::application, LogType::error, function,
                 fmt::format("Could not establish an AppInfo for pid [{}]: {}", forProcess, e.what()));
        return nullptr;
    }
    // Appends before posting, so observers already find the new record in the list.
    appendAppInfo(record);
    post();
    return record;
}

void AppInfoArrayController::updateEventTaps() {
    // Iterates one snapshot, so records appended meanwhile are not visited.
    auto list = appInfoArray();
    for (auto& record : *list) {
        if (!record || !record->pid()) continue;
        // Every tap is stopped before the rule is replaced, so a record whose new rule no longer
        // uses the event tap ends up stopped.
        if (auto tap = record->eventTap()) tap->stopTap();
        // The rule may become null when none is stored for the process.
        record->setAppRuleItem(AppRuleItem::appRuleItemForProcess(*record->pid()));
        if (record->effectiveEventHandling() != AppRuleItem::eventHandlingEventTap) continue;
        if (auto tap = record->eventTap()) {
            // A failed restart is swallowed so that one record cannot keep the rest from being
            // updated.
            try {
                tap->startTap();
            } catch (const std::exception&) {
                // A tap that cannot be restarted stays off; the others go on.
            }
        }
    }
}

std::string AppInfoArrayController::tapStatus(const AppInfo& record) { return record.tapStatus(); }

AppInfoArrayController::AppInfoList AppInfoArrayController::sortedAppInfoArray(ColumnOrder column,
                                                                               bool ascending) const {
    auto list = appInfoArray();
    // Returns a copy of the current snapshot in insertion order.
    if (column == ColumnOrder::unsorted) return *list;

    // Each record's key, taken once. A record without a text key sorts as
    // below every text.
    struct Entry {
        std::shared_ptr<AppInfo> record;
        std::optional<std::string> text;
        std::int64_t number = 0;
    };
    // Passes the text and the lower flag to composedSortKey once per record; absent text stays
    // absent and therefore sorts first ascending.
    auto textKey = [](const std::optional<std::string>& s, bool lower) -> std::optional<std::string> {
        if (!s) return std::nullopt;
        return composedSortKey(*s, lower);
    };
    std::vector<Entry> entries;
    entries.reserve(list->size());
    for (auto& record : *list) {
        Entry e{record, std::nullopt, 0};
        switch (column) {
            // Name columns use the lowered key, while bundle identifier and bundle path keep their
            // case.
            case ColumnOrder::appTitle: e.text = textKey(record->appTitle(), true); break;
            // A record without a pid sorts as pid 0.
            case ColumnOrder::pid: e.number = record->pid().value_or(0); break;
            case ColumnOrder::executableName: e.text = textKey(record->executableName(), true); break;
            case ColumnOrder::localizedName: e.text = textKey(record->localizedName(), true); break;
            case ColumnOrder::nameAtPath: e.text = textKey(record->nameAtPath(), true); break;
            case ColumnOrder::bundleIdString: e.text = textKey(record->bundleIdString(), false); break;
            case ColumnOrder::bundlePath: e.text = textKey(record->bundlePathString(), false); break;
            // The tap status text is used as it is, without composedSortKey.
            case ColumnOrder::tapStatus: e.text = tapStatus(*record); break;
            case ColumnOrder::unsorted: break;
        }
        entries.push_back(std::move(e));
    }
    const bool numeric = column == ColumnOrder::pid;
    auto less = [numeric](const Entry& a, const Entry& b) {
        if (numeric) return a.number < b.number;
        return a.text < b.text;  // absent before any text; texts by UTF-8 bytes, i.e. scalar values
    };
    // Descending swaps the comparator's arguments instead of reversing the result, so equal keys
    // keep list order; for example pids [5, 3, 5] descending give the first 5, then the second 5,
    // then 3.
    if (ascending)
        std::stable_sort(entries.begin(), entries.end(), less);
    else
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return less(b, a); });
    AppInfoList out;
    out.reserve(entries.size());
    for (auto& e : entries) out.push_back(std::move(e.record));
    return out;
}

}  // namespace tuckaway
