#pragma once
// Free functions over other applications' accessibility elements and the
// window list: the focused window and whether it is a standard window, single
// attributes of a window, pressing an element, a window's frame, the title-bar
// test that every double-click takes, the application selected in the
// system's application switcher, and a window's number from its process,
// bounds and title.
//
// None of them throws: every failure becomes false, absent, 0 or the zero
// rectangle, with a log line. They keep no state.
//
// Threads: the main thread, except isPointInTitleBar(point:processId:appRule:),
// which may run on a tap's thread (it reads the application delegate's
// lastElement as a whole value, and the screens).

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "kit/Geometry.h"
#include "platform/Identifiers.h"
#include "platform/UIElement.h"

namespace tuckaway {

class AppInfo;
class AppRuleItem;

// The application's focused window when it is a standard window, else absent.
std::optional<platform::UIElement> uiFocusedWindowElement(const platform::UIElement& forApp);
// The application's focused window, standard or not.
std::optional<platform::UIElement> focusedWindowAttribute(const platform::UIElement& forApp);

// A window of role AXWindow with subrole AXStandardWindow or AXDialog; a
// floating window only for an application whose record's rule counts its
// floating windows as standard.
bool isStandardWindow(const platform::UIElement& element, const platform::UIElement& application);
// Whether an element under a click may start a tuck: a window, or one of the
// allowed roles inside a window.
bool isRoleValid(const platform::UIElement& element);

bool isUIElementDocked(const platform::UIElement& element);
bool isMinimized(const platform::UIElement& uiElement);
void pressElement(const platform::UIElement& uiElement);
std::optional<std::string> titleAttr(const platform::UIElement& forUIElement);
// Top-left coordinates.
bool moveElement(const platform::UIElement& uiElement, double x, double y);
bool sizeElement(const platform::UIElement& uiElement, double width, double height);
// The element's frame from its position and size, top-left coordinates; the
// zero rectangle when they cannot be read.
kit::Rect topLeftFrameOfUIElement(const platform::UIElement& uiWindowElement);

// Whether a click at `point` (bottom-left coordinates) fell in the title bar
// of the process's focused standard window, that window being the one
// recorded at the mouse-down (the delegate's lastElement). The title bar is
// the system's height, or the rule's when that is larger.
bool isPointInTitleBar(kit::Point point, pid_t processId, const AppRuleItem* appRule);

// The record of the application selected in the application switcher shown
// by the process (the Dock): a record whose name equals the selected title,
// ignoring case and diacritics, else the first whose name contains it.
std::shared_ptr<AppInfo> targetAppFromProcessSwitcher(pid_t forProcess);

// The number of the process's window at layer 0 or below with exactly those
// bounds (top-left coordinates): first among the windows with that title
// (when a title is given), then among the fully opaque ones; 0 when none.
platform::WindowNumber windowIdMatchingData(pid_t pid, const kit::Rect& bounds, const std::string& title);

// While one is alive (main thread), windowIdMatchingData for its process
// answers from one reading of the window list, taken when it was made,
// instead of reading the whole list again for every window: what a tuck of
// every window of one application needs to stay linear in their number. A
// window it does not find is looked up in the live list as before.
class WindowListSnapshot {
public:
    explicit WindowListSnapshot(pid_t pid);
    ~WindowListSnapshot();
    WindowListSnapshot(const WindowListSnapshot&) = delete;
    WindowListSnapshot& operator=(const WindowListSnapshot&) = delete;

    // The answer of windowIdMatchingData from the snapshot; 0 when the
    // snapshot has none.
    platform::WindowNumber match(const kit::Rect& bounds, const std::string& title) const;
    pid_t pid() const { return pid_; }
    static const WindowListSnapshot* current();

private:
    using Bounds = std::tuple<double, double, double, double>;
    pid_t pid_;
    std::map<std::pair<std::string, Bounds>, platform::WindowNumber> byTitle_;
    std::map<Bounds, platform::WindowNumber> opaqueByBounds_;
    const WindowListSnapshot* previous_;
};
// The first window of the process at layer 0 or below with exactly that
// title, whatever its bounds; 0 when none.
platform::WindowNumber finderWindowIdMatchingData(pid_t pid, const std::string& title);

}  // namespace tuckaway
