#pragma once
// Functions over running processes and applications: lookups in the
// workspace's running-applications list, activation, launching and
// termination, the system's title-bar height and the machine's hardware
// identifiers. They keep no state; every answer is read from the platform at
// the call.
//
// Threads: main thread, except the queries runningApplication(forPid:),
// systemTitleBarHeight() and describeOptional(), which any thread may call.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Workspace.h"

namespace tuckaway {

// "nil" for an absent text, else the text in double quotes, for log lines.
std::string describeOptional(const std::optional<std::string>& text);

// The first running application with that pid, in the workspace's order.
platform::RunningApplicationPtr runningApplication(pid_t forPid);

// Whether the running application with that pid is one of the excluded
// applications; when it is, an info line "Excluded App: <id>. Never add to
// appInfoArray" is written under the caller's function name.
bool isExcludedProcess(pid_t pid, const char* function);

// The frontmost application's pid; while this program is active, the pid of
// the real window behind the visible key collapsed window (see
// setFrontCollapsedWindowPidProvider), or absent.
std::optional<pid_t> frontmostApplicationPid();

// While this program is active, what stands for the frontmost application is
// the real window behind our own key collapsed window. The collapsed windows
// live above this folder, so they hand in the lookup: it answers the process
// of the real window of the first visible key collapsed window in
// front-to-back order, or absent. Main thread; empty clears it.
using FrontCollapsedWindowPidProvider = std::function<std::optional<pid_t>()>;
void setFrontCollapsedWindowPidProvider(FrontCollapsedWindowPidProvider provider);

// The owner of the first on-screen window at layer 0 that is not ours; -1
// when there is none.
pid_t firstProcessWithWindows();

bool isOwnApplicationActive();
platform::RunningApplicationPtr activeApplication();
// Hidden applications, our own left out, in list order.
std::vector<pid_t> hiddenApplicationPids();
// Applications with the regular activation policy, our own left out.
std::vector<pid_t> regularApplicationPids();
// The first running application with exactly that bundle identifier; -1 when none.
pid_t pid(std::string_view forBundleIdentifier);

bool activateWithOptions(pid_t pid, std::uint32_t options);
bool activateIgnoringOtherApps(pid_t pid);

// Launches (or brings forward) the application bundle at a path.
void openApplication(const std::string& at, bool activate);
// The completion of openApplication on systems from 10.15 on.
void openAppCompleted(bool success, const platform::RunningApplicationPtr& forApp);

// Asks the first running application with that bundle identifier to quit;
// without one: beep, "Error: Unable to terminate application" on standard
// output, false.
bool terminateApplication(std::string_view bundleIdentifier);

// The primary Ethernet interface's MAC address as "xx:xx:xx:xx:xx:xx" (six
// zero bytes when none matched); "" when the registry query failed.
std::string macAddress();
std::optional<std::string> platformUUID();

// 27 points on systems from 10.16 on (major above 10, or 10 with minor above
// 15), else 22; read at each call.
std::int64_t systemTitleBarHeight();

}  // namespace tuckaway
