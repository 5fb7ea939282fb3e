/*
 * Handles a newly created Finder window when finderForceView is on. It finds the focused window
 * through accessibility, skips windows that already have a collapsed window, applies the Finder
 * view options through the script controller, and then places the window. Placement runs only when
 * a non-zero reference frame exists: the front other Finder window, else the recorded frame of a
 * visible collapsed Finder window converted to top-left coordinates. It stacks the window at an
 * offset from that frame, centres it on the screen holding it, or moves it to a fixed position.
 * When adjustSize is on, it resizes the window a quarter second later.
 */
#include "app/FinderWindowPlacement.h"

#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/AppleScriptController.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppUtilities.h"
#include "model/AxWindowData.h"
#include "model/CGWindowList.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/RangedSettings.h"
#include "model/UIElementUtils.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"

namespace tuckaway {

namespace {

constexpr const char* kFinderPlacementFunction = "startWatcher(_:owner:)";

// The record's title comes first, then the running application's localised name; with neither, the
// empty text fails the Finder check.
std::string finderPlacementAppName(const platform::Platform& p, pid_t pid) {
    if (auto record = AppInfoArrayController::shared().appInfo(pid)) return record->appTitle();
    if (p.workspace)
        if (auto running = p.workspace->runningApplication(pid)) return running->localizedName().value_or("");
    return "";
}

bool finderPlacementIsZero(const kit::Rect& r) {
    return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0;
}

// The frame the new window stacks on, top-left coordinates: the front other
// Finder window on screen, else the recorded frame of the front visible
// collapsed Finder window.
std::optional<kit::Rect> finderPlacementReference(pid_t pid, platform::WindowNumber number) {
    // Layer 0 keeps ordinary windows, and excluding the new window's number keeps it from stacking
    // on itself.
    auto entries = filteredWindowList(
        platform::kWindowListOptionOnScreenOnly | platform::kWindowListExcludeDesktopElements, platform::kNullWindow,
        [pid, number](const platform::WindowInfo& info) {
            return info.layer == 0 && info.number != number && info.ownerPid == pid;
        });
    if (!entries.empty()) return entries.front().bounds;
    // A pid below 1 skips the collapsed-window fallback and gives no reference.
    if (pid < 1) return std::nullopt;
    auto cw = BaseWindowController::shared().frontVisibleCollapsedWindow(pid);
    if (!cw || !cw->axData()) return std::nullopt;
    auto first = firstScreen();
    if (!first) return std::nullopt;
    kit::Rect frame = cw->axData()->axFrameRect();  // bottom-left
    // Flips y against the first screen's top: with maxY 900, a frame at y 100 and height 300 gets
    // top-left y 900 - 400 = 500.
    frame.origin.y = first->frame.maxY() - (frame.origin.y + frame.size.height);
    return frame;
}

}  // namespace

// Returns false only when the window is not treated as Finder's (no accessibility, another
// application, or finderForceView off). Past those checks it returns true even when no window or
// pid is found.
bool handleFinderWindowCreated(pid_t pid) {
    auto p = platformPtr();
    if (!p || !p->accessibility) return false;
    if (finderPlacementAppName(*p, pid) != "Finder") return false;
    if (!kit::UserDefaults::standard().boolForKey("finderForceView")) return false;

    auto application = platform::UIElement::application(p->accessibility, pid);
    if (!application) return true;
    auto window = focusedWindowAttribute(*application);
    if (!window) return true;
    auto title = titleAttr(*window);
    // A window that already has a collapsed window is left untouched.
    if (BaseWindowController::shared().collapsedWindowFor(window->ref())) return true;
    auto windowPid = window->pid();
    if (!windowPid) return true;
    // The number is matched from the pid and the title; a missing title is matched as the empty
    // text.
    auto number = finderWindowIdMatchingData(*windowPid, title.value_or(""));
    AppleScriptController::shared().applyFinderWindowViewOptions(std::int64_t(number));
    auto reference = finderPlacementReference(*windowPid, number);
    // With no reference, or an all-zero one, the window keeps both its position and its size.
    if (reference && !finderPlacementIsZero(*reference)) placeNewFinderWindow(*window, *reference);
    return true;
}

void placeNewFinderWindow(const platform::UIElement& window, kit::Rect referenceFrame) {
    auto& defaults = kit::UserDefaults::standard();
    // The placement branches below are exclusive in this order: stacking wins over centring,
    // centring needs both adjustPosition and center, and a fixed position needs adjustPosition
    // alone.
    const bool stack = defaults.boolForKey("finderStackWindows");
    const bool adjustPosition = defaults.boolForKey("finderAdjustWindowPosition");
    const bool center = defaults.boolForKey("finderWindowCenter");
    const bool adjustSize = defaults.boolForKey("finderAdjustWindowSize");
    const auto width = rangedInteger("finderWindowWidth");
    const auto height = rangedInteger("finderWindowHeight");
    const auto positionX = rangedInteger("finderWindowPositionX");
    const auto positionY = rangedInteger("finderWindowPositionY");
    const auto offsetH = rangedInteger("finderWindowOffsetHoriz");
    const auto offsetV = rangedInteger("finderWindowOffsetVert");

    if (stack) {
        // Offsets are added to the truncated reference origin: reference x 120.7 with offset 20
        // moves the window to x 140.
        moveElement(window, double(std::trunc(referenceFrame.origin.x) + double(offsetH)),
                    double(std::trunc(referenceFrame.origin.y) + double(offsetV)));
    } else if (adjustPosition && center) {
        // The window's frame is in top-left coordinates, the screens in
        // bottom-left ones: find the screen that holds the window's top-left
        // corner (a point just inside the window) and centre the window on
        // that screen, in top-left coordinates again.
        kit::Rect frame = topLeftFrameOfUIElement(window);
        // With adjustSize on, the configured size is centred, because the later resize gives the
        // window that size.
        double w = adjustSize ? double(width) : std::trunc(frame.size.width);
        double h = adjustSize ? double(height) : std::trunc(frame.size.height);
        const double primaryTop = primaryScreenMaxY();
        auto holder = screen(kit::Point{frame.origin.x, primaryTop - frame.origin.y - 1});
        if (holder) {
            const kit::Rect& s = holder->frame;
            // Example: primary top 1080, a screen at x 0, y 0, 1920 by 1080, and a window 800 by
            // 600 give x (1920 - 800) / 2 = 560, screenTop 0 and y (1080 - 600) / 2 = 240.
            const double screenTop = primaryTop - s.maxY();
            moveElement(window, std::trunc(s.minX() + (s.width() - w) * 0.5),
                        std::trunc(screenTop + (s.height() - h) * 0.5));
        } else {
            // The window is not moved here, but a resize requested below still runs.
            TKLOG_AT(LogCategory::application, LogType::info, kFinderPlacementFunction,
                     fmt::format("No screen holds the new Finder window at {}, {}", frame.origin.x, frame.origin.y));
        }
    } else if (adjustPosition) {
        moveElement(window, double(positionX), double(positionY));
    }

    if (adjustSize) {
        // The size follows the move, never precedes it.
        kit::RunLoop::main().performAfterDelay(&kFinderPlacementFunction, 0.25, [window, width, height] {
            sizeElement(window, double(width), double(height));
        });
    }
}

}  // namespace tuckaway
