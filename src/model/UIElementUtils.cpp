/*
 * Reads and writes other applications' accessibility attributes and queries the window list,
 * logging each failure and returning an empty result. isPointInTitleBar chains several checks: the
 * focused standard window, a comparison with the delegate's recorded element, a geometry test, and
 * isRoleValid on the element under the click. Window numbers come from a WindowListSnapshot when a
 * snapshot for the same process is current, and otherwise from live, filtered reads of the window
 * list.
 */
#include "model/UIElementUtils.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppRuleItem.h"
#include "model/AppUtilities.h"
#include "model/ApplicationDelegate.h"
#include "model/CGWindowList.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "model/TextComparison.h"

namespace tuckaway {

using platform::AXError;
using platform::axErrorName;
using platform::UIElement;

namespace {

// The platform's accessibility service, or null when platformPtr yields no platform.
std::shared_ptr<platform::Accessibility> accessibility() {
    auto p = platformPtr();
    return p ? p->accessibility : nullptr;
}

// Built once, on first use. Both frame readers ask for these two attributes in a single call.
const std::vector<std::string>& positionAndSize() {
    static const std::vector<std::string> names = {platform::kAXPositionAttribute, platform::kAXSizeAttribute};
    return names;
}

// A frame needs both attributes, typed as a point and a size. A missing or mistyped one gives
// absent rather than a partial rectangle.
std::optional<kit::Rect> frameFrom(const platform::AXAttributeMap& values) {
    auto position = values.find(platform::kAXPositionAttribute);
    auto size = values.find(platform::kAXSizeAttribute);
    if (position == values.end() || size == values.end()) return std::nullopt;
    auto* p = position->second.asPoint();
    auto* s = size->second.asSize();
    if (!p || !s) return std::nullopt;
    return kit::Rect(*p, *s);
}

}  // namespace

// ---------------------------------------------------------------- simple readers and writers

std::optional<UIElement> uiFocusedWindowElement(const UIElement& forApp) {
    // Three failures are logged apart: the read failed, the attribute is missing, or the window is
    // not standard. Each one gives absent.
    auto window = forApp.elementAttribute(platform::kAXFocusedWindowAttribute);
    if (window.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error, "Error: " + axErrorName(window.error()));
        return std::nullopt;
    }
    if (!window) {
        TKLOG(LogCategory::accessibility, LogType::error, ".focusedWindow attribute is nil");
        return std::nullopt;
    }
    // isStandardWindow needs the application element too, because the floating-window rule is
    // looked up by the application's pid.
    if (!isStandardWindow(*window, forApp)) {
        TKLOG(LogCategory::accessibility, LogType::error, ".focusedWindow is not a standard window");
        return std::nullopt;
    }
    return *window;
}

std::optional<UIElement> focusedWindowAttribute(const UIElement& forApp) {
    auto window = forApp.elementAttribute(platform::kAXFocusedWindowAttribute);
    if (window.failed()) {
        TKLOG(LogCategory::accessibility, LogType::info, "Error: " + axErrorName(window.error()));
        return std::nullopt;
    }
    if (!window) {
        TKLOG(LogCategory::accessibility, LogType::info, ".focusedWindow is nil");
        return std::nullopt;
    }
    return *window;
}

// Unlike isMinimized, this logs a missing attribute on its own line and logs read failures as
// errors. Both functions answer false when the state cannot be read.
bool isUIElementDocked(const UIElement& element) {
    auto minimized = element.boolAttribute(platform::kAXMinimizedAttribute);
    if (minimized.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error, "Error: " + axErrorName(minimized.error()));
        return false;
    }
    if (!minimized) {
        TKLOG(LogCategory::accessibility, LogType::info, "No .minimized attribute");
        return false;
    }
    TKLOG(LogCategory::accessibility, LogType::info, fmt::format(".minimized: {}", *minimized));
    return *minimized;
}

// valueOr(false) reads a missing attribute as not minimized.
bool isMinimized(const UIElement& uiElement) {
    auto minimized = uiElement.boolAttribute(platform::kAXMinimizedAttribute);
    if (minimized.failed()) {
        TKLOG(LogCategory::application, LogType::info, "Failed to GET .minimized attribute");
        return false;
    }
    return minimized.valueOr(false);
}

// The action's error is logged, not returned, so callers cannot tell whether the press took
// effect.
void pressElement(const UIElement& uiElement) {
    auto e = uiElement.performAction(platform::kAXPressAction);
    if (e != AXError::success) TKLOG(LogCategory::accessibility, LogType::error, "Error: " + axErrorName(e));
}

// An empty title is returned as a value. Only a failed read or a missing attribute gives absent.
std::optional<std::string> titleAttr(const UIElement& forUIElement) {
    auto title = forUIElement.title();
    if (title.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error, "Error: " + axErrorName(title.error()));
        return std::nullopt;
    }
    if (!title) {
        TKLOG(LogCategory::accessibility, LogType::info, "No .title attribute");
        return std::nullopt;
    }
    TKLOG(LogCategory::accessibility, LogType::info, ".title: " + *title);
    return *title;
}

// The point is set as given, in top-left coordinates, with no adjustment to any screen.
bool moveElement(const UIElement& uiElement, double x, double y) {
    auto e = uiElement.setAttribute(platform::kAXPositionAttribute, platform::AXValue(kit::Point{x, y}));
    if (e == AXError::success) return true;
    TKLOG(LogCategory::accessibility, LogType::error, "setAttribute " + axErrorName(e));
    return false;
}

bool sizeElement(const UIElement& uiElement, double width, double height) {
    auto e = uiElement.setAttribute(platform::kAXSizeAttribute, platform::AXValue(kit::Size{width, height}));
    if (e == AXError::success) return true;
    TKLOG(LogCategory::accessibility, LogType::error, "Could not set size attribute " + axErrorName(e));
    return false;
}

// A failed read, an absent result, and a missing or mistyped attribute all give the zero
// rectangle.
kit::Rect topLeftFrameOfUIElement(const UIElement& uiWindowElement) {
    auto values = uiWindowElement.attributes(positionAndSize());
    if (values.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error, "Unable to get multiple attributes");
        return {};
    }
    if (!values) return {};
    return frameFrom(*values).value_or(kit::Rect{});
}

// ---------------------------------------------------------------- decisions

bool isStandardWindow(const UIElement& element, const UIElement& application) {
    // Role is checked before subrole, and a missing role or subrole rejects the element. Standard
    // and dialog subroles pass outright. A floating window passes only when the application's
    // record has a rule with floatingWindowsAreStandard true. Any other subrole is rejected.
    auto role = element.role();
    if (!role || *role != platform::kAXWindowRole) return false;
    auto subrole = element.subrole();
    if (!subrole) return false;
    TKLOG(LogCategory::accessibility, LogType::info, fmt::format("role: {} subrole: {}", *role, *subrole));
    if (*subrole == platform::kAXStandardWindowSubrole || *subrole == platform::kAXDialogSubrole) return true;
    if (*subrole == platform::kAXFloatingWindowSubrole) {
        // The pid comes from the application element, not the window, and is used to find the
        // record in the shared controller.
        auto pid = application.pid();
        if (!pid) return false;
        auto record = AppInfoArrayController::shared().appInfo(*pid);
        auto rule = record ? record->appRuleItem() : nullptr;
        return rule && rule->floatingWindowsAreStandard();
    }
    return false;
}

bool isRoleValid(const UIElement& element) {
    // A role outside these eight rejects the click. A window passes at once. Any other allowed
    // role, such as an image, must have a top-level element whose role is window.
    static constexpr std::array<std::string_view, 8> allowed = {
        platform::kAXWindowRole,     platform::kAXToolbarRole,  platform::kAXScrollAreaRole,
        platform::kAXGroupRole,      platform::kAXSplitGroupRole, platform::kAXTabGroupRole,
        platform::kAXImageRole,      platform::kAXStaticTextRole};
    auto role = element.role();
    if (!role) {
        TKLOG(LogCategory::accessibility, LogType::error, "Clicked element has no Role");
        return false;
    }
    TKLOG(LogCategory::accessibility, LogType::info, "clickedElement Role: " + *role);
    if (std::find(allowed.begin(), allowed.end(), *role) == allowed.end()) {
        TKLOG(LogCategory::accessibility, LogType::info, "Disallowed role: " + *role);
        return false;
    }
    if (*role == platform::kAXWindowRole) return true;
    auto top = element.elementAttribute(platform::kAXTopLevelUIElementAttribute);
    if (!top) {
        TKLOG(LogCategory::accessibility, LogType::error, "No topLevelUIElement");
        return false;
    }
    auto topRole = top->role();
    if (!topRole) {
        TKLOG(LogCategory::accessibility, LogType::error, "topLevelUIElement element has no Role");
        return false;
    }
    TKLOG(LogCategory::accessibility, LogType::error, "topLevelUIElement Role: " + *topRole);
    if (*topRole == platform::kAXWindowRole) return true;
    TKLOG(LogCategory::accessibility, LogType::error, "topLevelUIElement Role is not .window");
    return false;
}

bool isPointInTitleBar(kit::Point point, pid_t processId, const AppRuleItem* appRule) {
    auto application = UIElement::application(accessibility(), processId);
    if (!application) {
        TKLOG(LogCategory::accessibility, LogType::error, fmt::format("Could not create Application for [{}]", processId));
        return false;
    }
    auto window = uiFocusedWindowElement(*application);
    if (!window) {
        TKLOG(LogCategory::accessibility, LogType::info, fmt::format("No focused window element for [{}]", processId));
        return false;
    }
    auto delegate = appDelegate();
    auto last = delegate ? delegate->lastElement() : std::nullopt;
    if (!last || !(*last == *window)) {
        TKLOG(LogCategory::accessibility, LogType::info,
              fmt::format("Window Element is not the lastElement [{}]", processId));
        return false;
    }
    auto values = window->attributes(positionAndSize());
    if (values.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error,
              fmt::format("Could not getMultipleAttributes for [{}]", processId));
        return false;
    }
    if (!values) return false;
    auto frame = frameFrom(*values);
    if (!frame) return false;

    // The bar is a strip across the top of the frame. For an 800×600 window at (100, 50), a system
    // height of 22 and a rule height of 30 give (100, 50, 800, 30); with no rule the height is 22.
    const std::int64_t systemHeight = systemTitleBarHeight();
    const std::int64_t height = appRule ? std::max(appRule->titlebarHeight(), systemHeight) : systemHeight;
    const kit::Rect titleBar(frame->origin, kit::Size{frame->size.width, double(height)});

    auto first = firstScreen();
    if (!first) return false;  // no screen to place the click on
    // The click arrives in bottom-left coordinates. Flipping it against the first screen's frame
    // puts it in the window frame's top-left space before the rectangle test.
    const kit::Point q{point.x, kit::flipY(point.y, first->frame)};
    if (!kit::mouseInRect(q, titleBar, false)) {
        TKLOG(LogCategory::accessibility, LogType::info, "Not a title-bar click.");
        return false;
    }

    // The hit test flips against the screen holding (0, 0), or the first screen when there is
    // none, and passes float coordinates.
    auto hitScreen = screen(kit::Point{0, 0}).value_or(*first);
    auto clicked = application->elementAtPosition(static_cast<float>(point.x),
                                                  static_cast<float>(kit::flipY(point.y, hitScreen.frame)));
    if (!clicked) {
        TKLOG(LogCategory::accessibility, LogType::error, "No clicked element");
        return false;
    }
    // Beyond the point itself, the element under it must be a window or an allowed part of one.
    if (!isRoleValid(*clicked)) {
        TKLOG(LogCategory::accessibility, LogType::error, "Invalid Role");
        return false;
    }
    return true;
}

// Walks from the focused element to a list with the process-switcher subrole, then to its first
// selected child, then to a button with a non-empty title. It then matches that title against the
// records. Any missing or mistyped value gives nullptr.
std::shared_ptr<AppInfo> targetAppFromProcessSwitcher(pid_t forProcess) {
    TKLOG(LogCategory::application, LogType::info, "Determining target of Quit shortcut");
    auto application = UIElement::application(accessibility(), forProcess);
    if (!application) {
        TKLOG(LogCategory::accessibility, LogType::error, fmt::format("Could not create Application for {}", forProcess));
        return nullptr;
    }
    auto focused = application->elementAttribute(platform::kAXFocusedUIElementAttribute);
    if (focused.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error, "focusedElement - " + axErrorName(focused.error()));
        return nullptr;
    }
    if (!focused) {
        TKLOG(LogCategory::accessibility, LogType::error,
              "Could not obtain focusedElement for app [" + application->description() + "]");
        return nullptr;
    }
    // One multi-attribute read. All three attributes must be present, and role and subrole must be
    // strings.
    auto listValues = focused->attributes(
        {platform::kAXRoleAttribute, platform::kAXSubroleAttribute, platform::kAXSelectedChildrenAttribute});
    if (listValues.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error,
              "Could not getMultipleAttributes for [" + focused->description() + "]");
        return nullptr;
    }
    if (!listValues) return nullptr;
    auto role = listValues->find(platform::kAXRoleAttribute);
    auto subrole = listValues->find(platform::kAXSubroleAttribute);
    auto children = listValues->find(platform::kAXSelectedChildrenAttribute);
    if (role == listValues->end() || subrole == listValues->end() || children == listValues->end()) return nullptr;
    auto* roleText = role->second.asString();
    auto* subroleText = subrole->second.asString();
    if (!roleText || *roleText != platform::kAXListRole || !subroleText ||
        *subroleText != platform::kAXProcessSwitcherListSubrole)
        return nullptr;
    auto selected = children->second.elements();
    if (selected.empty()) return nullptr;
    auto child = focused->wrap(selected.front());

    auto childValues = child.attributes({platform::kAXRoleAttribute, platform::kAXTitleAttribute});
    if (childValues.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error,
              "Could not getMultipleAttributes for [" + child.description() + "]");
        return nullptr;
    }
    if (!childValues) return nullptr;
    auto childRole = childValues->find(platform::kAXRoleAttribute);
    auto childTitle = childValues->find(platform::kAXTitleAttribute);
    if (childRole == childValues->end() || childTitle == childValues->end()) return nullptr;
    auto* buttonRole = childRole->second.asString();
    auto* title = childTitle->second.asString();
    if (!buttonRole || *buttonRole != platform::kAXButtonRole || !title || title->empty()) return nullptr;

    TKLOG(LogCategory::accessibility, LogType::info, "Obtaining AppInfo for: " + *title);
    // An exact name (ignoring case and diacritics) wins over a record whose
    // name merely contains the title, so that the selected application, and
    // no other, is the one answered.
    auto list = AppInfoArrayController::shared().appInfoArray();
    // Both sides go through foldedForSearch, so the title "Resume" equals a record named "Résumé".
    // Records without a name are skipped. The first exact match returns at once; the first
    // containing match is kept and returned only when the loop finds no exact one.
    const auto wanted = foldedForSearch(*title);
    std::shared_ptr<AppInfo> firstContaining;
    for (auto& record : *list) {
        if (!record || !record->nameAtPath()) continue;
        const auto name = foldedForSearch(*record->nameAtPath());
        if (name == wanted) return record;
        if (!firstContaining && name.find(wanted) != std::string::npos) firstContaining = record;
    }
    return firstContaining;
}

// ---------------------------------------------------------------- window numbers

namespace {

// The snapshot and windowIdMatchingData both read the list with these options, so they see the
// same windows.
constexpr std::uint32_t kMatchingOptions = platform::kWindowListOptionAll | platform::kWindowListExcludeDesktopElements;
// A plain pointer with no locking. Each snapshot keeps the one it replaced in previous_, forming a
// stack.
const WindowListSnapshot* gSnapshot = nullptr;

// A NaN coordinate would break the ordering of the tuple-keyed maps. Such bounds are skipped when
// the maps are built, and they match nothing on lookup.
bool finiteBounds(const kit::Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

}  // namespace

// Fills both maps in one pass. The predicate is the same as the live search's, plus a non-null
// number. Titled windows go into byTitle_ and fully opaque ones into opaqueByBounds_, so one
// window can be in both. emplace leaves an existing key alone, so the earlier window keeps that
// key.
WindowListSnapshot::WindowListSnapshot(pid_t pid) : pid_(pid), previous_(gSnapshot) {
    // First in list order wins, as in the live search.
    for (auto& w : filteredWindowList(kMatchingOptions, platform::kNullWindow, [pid](const platform::WindowInfo& w) {
             return w.layer <= 0 && w.ownerPid == pid && w.number != platform::kNullWindow;
         })) {
        // Bounds that are not numbers never match (and must stay out of the ordered maps).
        if (!finiteBounds(w.bounds)) continue;
        const Bounds b{w.bounds.minX(), w.bounds.minY(), w.bounds.width(), w.bounds.height()};
        if (w.name) byTitle_.emplace(std::pair{*w.name, b}, w.number);
        if (w.alpha == 1) opaqueByBounds_.emplace(b, w.number);
    }
    // The snapshot is registered only after its maps are filled. Nested snapshots must end in
    // reverse order of creation, which scoped locals give.
    gSnapshot = this;
}

// Restores the outer snapshot. Ending snapshots out of order would leave gSnapshot pointing at one
// that is gone.
WindowListSnapshot::~WindowListSnapshot() { gSnapshot = previous_; }

const WindowListSnapshot* WindowListSnapshot::current() { return gSnapshot; }

// The title map is tried first, then opaque bounds, as in the live search; an empty title skips
// the title map. Bounds compare exactly, so (10, 20, 300, 200) does not match (10, 20.5, 300,
// 200).
platform::WindowNumber WindowListSnapshot::match(const kit::Rect& bounds, const std::string& title) const {
    if (!finiteBounds(bounds)) return platform::kNullWindow;
    const Bounds b{bounds.minX(), bounds.minY(), bounds.width(), bounds.height()};
    if (!title.empty())
        if (auto it = byTitle_.find(std::pair{title, b}); it != byTitle_.end()) return it->second;
    if (auto it = opaqueByBounds_.find(b); it != opaqueByBounds_.end()) return it->second;
    return platform::kNullWindow;
}

// The current snapshot is used only when it was made for this pid. A miss falls through to the
// live list, which is read once per predicate, up to twice per call.
platform::WindowNumber windowIdMatchingData(pid_t pid, const kit::Rect& bounds, const std::string& title) {
    TKLOG(LogCategory::application, LogType::info,
          fmt::format("Looking for: ({}, {}, {})", pid, title, kit::toString(bounds)));
    if (auto* snapshot = WindowListSnapshot::current(); snapshot && snapshot->pid() == pid)
        if (auto found = snapshot->match(bounds, title); found != platform::kNullWindow) return found;
    const std::uint32_t options = kMatchingOptions;
    auto firstWithBounds = [&](const WindowPredicate& predicate) -> platform::WindowNumber {
        // Bounds must be exactly equal. The first window in list order that meets both the
        // predicate and the bounds wins.
        for (auto& entry : filteredWindowList(options, platform::kNullWindow, predicate))
            if (entry.bounds == bounds && entry.number != platform::kNullWindow) return entry.number;
        return platform::kNullWindow;
    };
    if (!title.empty()) {
        auto byName = firstWithBounds([&](const platform::WindowInfo& w) {
            return w.layer <= 0 && w.ownerPid == pid && w.name && *w.name == title;
        });
        if (byName != platform::kNullWindow) return byName;
    }
    // The fallback requires alpha exactly 1, so a translucent window whose title did not match is
    // never found by its bounds alone.
    return firstWithBounds(
        [&](const platform::WindowInfo& w) { return w.layer <= 0 && w.ownerPid == pid && w.alpha == 1; });
}

// Matches by title only and ignores bounds, so an empty title can match a window whose name is
// empty. The whole entry of the first match is logged.
platform::WindowNumber finderWindowIdMatchingData(pid_t pid, const std::string& title) {
    auto entries = filteredWindowList(
        platform::kWindowListOptionAll | platform::kWindowListExcludeDesktopElements, platform::kNullWindow,
        [&](const platform::WindowInfo& w) { return w.layer <= 0 && w.ownerPid == pid && w.name && *w.name == title; });
    if (entries.empty()) return platform::kNullWindow;
    TKLOG(LogCategory::application, LogType::error, "dict: " + kit::Value(entries.front().dictionary()).description());
    return entries.front().number;
}

}  // namespace tuckaway
