#pragma once
// The one list of the running applications that the program tracks: one
// AppInfo record per process, in the order they were added. It finds or
// creates the record of a process, removes records, restarts the records'
// event taps after the rules changed, and makes sorted copies for the table
// of running applications. Every addition and removal posts
// "appInfoArrayDidChange" (object: the registry) on the default centre.
//
// Threads: every operation is for the main thread, except appInfoArray() and
// appInfo(forPid:), which event taps call on their own threads: the list is
// an immutable snapshot replaced as a whole at each change, so a reader
// always sees a complete list.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/AppInfo.h"

namespace tuckaway {

class AppInfoArrayController {
public:
    using AppInfoList = std::vector<std::shared_ptr<AppInfo>>;

    // Sort columns; the raw value of each case is its name.
    enum class ColumnOrder {
        unsorted,
        appTitle,
        pid,
        executableName,
        localizedName,
        nameAtPath,
        bundleIdString,
        bundlePath,
        tapStatus,
    };
    // The case whose name is exactly the text; absent otherwise.
    static std::optional<ColumnOrder> columnOrder(std::string_view rawValue);
    static std::string_view rawValue(ColumnOrder column);

    static constexpr const char* didChangeNotification = "appInfoArrayDidChange";

    // The single instance, made on first use.
    static AppInfoArrayController& shared();

    // The list as it stands (never null).
    std::shared_ptr<const AppInfoList> appInfoArray() const;
    // Replaces the list (the shell's start-up population; tests). Posts nothing.
    void setAppInfoArray(AppInfoList list);
    // Appends without the uniqueness test of establishAppInfo. Posts nothing.
    void appendAppInfo(std::shared_ptr<AppInfo> record);
    // The record of a process: the first whose pid is present and equal.
    std::shared_ptr<AppInfo> appInfo(pid_t forPid) const;

    // Removes the record at a position and posts; an index outside the list
    // is ignored.
    void removeAppInfo(std::int64_t index);

    // The record of the process, made and appended (and posted) when there
    // is none; null for our own process and when the record cannot be made.
    std::shared_ptr<AppInfo> establishAppInfo(pid_t forProcess);

    // Gives every record the rule now stored for it (none when none is
    // stored) and restarts its tap exactly when its effective event handling
    // is the event tap.
    void updateEventTaps();

    // A stably sorted copy of the list (equal keys keep list order in both
    // directions); the list itself for `unsorted`.
    AppInfoList sortedAppInfoArray(ColumnOrder column, bool ascending) const;

    // "no tap" without a tap or port, else "enabled" or "disabled".
    static std::string tapStatus(const AppInfo& record);

private:
    AppInfoArrayController();
    void post();

    mutable std::mutex mutex_;
    std::shared_ptr<const AppInfoList> list_;
};

}  // namespace tuckaway
