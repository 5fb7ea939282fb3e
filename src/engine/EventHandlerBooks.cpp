// Books windows through the application's Window menu: the window titles
// follow the menu's last separator; pressing a title's item focuses that
// window, whose minimise button is then pressed with the pointer on it.

#include <fmt/format.h>

#include "collapsed/AxWindowDataController.h"
#include "collapsed/CollapsedWindow.h"
#include "engine/ActionNames.h"
#include "engine/EventHandler.h"
#include "engine/EventLoop.h"
#include "engine/OverlayWindow.h"
#include "kit/Bundle.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppUtilities.h"
#include "model/AxWindowData.h"
#include "model/CGWindowList.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "model/UIElementUtils.h"
#include "platform/AXNames.h"

namespace tuckaway {

using platform::UIElement;

namespace {

// Every message from these helpers goes to the accessibility category under the calling method's
// name, at the level the caller chooses.
void logBooks(LogType type, const char* function, const std::string& message) {
    TKLOG_AT(LogCategory::accessibility, type, function, message);
}

// Posts a mouse-moved event at a global top-left point, as the pointer would.
void movePointer(kit::Point topLeft) {
    // Without a platform or an input source nothing is posted, and the pointer stays where it is.
    auto p = platformPtr();
    if (!p || !p->input) return;
    p->input->post(p->input->makeMouseEvent(platform::EventType::mouseMoved, topLeft, platform::MouseButton::left));
}

}  // namespace

// A failed attribute read anywhere in the walk ends it with nullopt. An absent or empty value is
// only logged and skipped. The answer holds the items of every menu under the bar items that
// remain after the filter below.
std::optional<std::vector<UIElement>> EventHandler::uiWindowMenuItems(AppInfo& appInfo) {
    static constexpr const char* kFunction = "uiWindowMenuItems(appInfo:)";
    const std::string windowTitle = kit::localized("Window", "'Window' text must match menu bar");
    const std::string minimizeTitle = kit::localized("Minimize", "'Minimize' text must match menu bar");

    if (appInfo.axApplication().isNull()) {
        logBooks(LogType::error, kFunction, "Unable to get Books Window menu");
        return std::nullopt;
    }
    auto menuBar = appInfo.axApplication().elementAttribute(platform::kAXMenuBarAttribute);
    if (menuBar.failed()) return std::nullopt;
    if (!menuBar) {
        logBooks(LogType::error, kFunction, "Unable to get Books Window menu");
        return std::nullopt;
    }
    auto barItems = menuBar->elementsAttribute(platform::kAXChildrenAttribute);
    if (barItems.failed()) return std::nullopt;
    if (!barItems || barItems->empty()) {
        logBooks(LogType::info, kFunction, "no menubar children");
        return std::nullopt;
    }

    std::vector<UIElement> kept = *barItems;
    // Walked from the end so that erasing index i leaves the indices still to visit, all below i,
    // where they were.
    for (std::size_t i = kept.size(); i-- > 0;) {
        auto title = kept[i].title();
        if (title.failed()) return std::nullopt;
        // Bar items with no title or an empty title are kept, like the one titled Window. Only
        // titled items that do not match are erased.
        if (!title || title->empty()) {
            logBooks(LogType::info, kFunction, "MenuBar item has empty title");
            continue;
        }
        if (*title == windowTitle) continue;
        logBooks(LogType::info, kFunction, "Removing MenuBar item with title: " + *title);
        kept.erase(kept.begin() + std::ptrdiff_t(i));
    }

    std::vector<UIElement> result;
    for (const auto& barItem : kept) {
        auto menus = barItem.elementsAttribute(platform::kAXChildrenAttribute);
        if (menus.failed()) return std::nullopt;
        if (!menus || menus->empty()) {
            logBooks(LogType::info, kFunction, "no menuBarItem children");
            continue;
        }
        for (const auto& menu : *menus) {
            auto items = menu.elementsAttribute(platform::kAXChildrenAttribute);
            if (items.failed()) return std::nullopt;
            if (!items || items->empty()) {
                logBooks(LogType::info, kFunction, "no menu children");
                continue;
            }
            // Items with an empty title are kept, since uiWindowMenuWindows treats them as the
            // boundary. Only items whose title is absent are dropped.
            for (const auto& item : *items) {
                auto title = item.title();
                if (title.failed()) return std::nullopt;
                if (!title) {
                    logBooks(LogType::info, kFunction, "no title");
                    continue;
                }
                logBooks(LogType::info, kFunction, "title: " + *title);
                result.push_back(item);
                // If several items carry the Minimize title, the last one visited is the one
                // remembered.
                if (*title == minimizeTitle) appInfo.setAxMinimizeMenuElement(item);
            }
        }
    }
    return result;
}

// Walks from the bottom and stops at the first empty title. Items whose title fails or is absent
// are skipped, not taken as the boundary. For example, [Minimize, Zoom, "", Book A, Book B] gives
// [Book B, Book A]. With no empty title, every titled item comes back, reversed.
std::vector<UIElement> EventHandler::uiWindowMenuWindows(const std::vector<UIElement>& windowMenuArray) {
    static constexpr const char* kFunction = "uiWindowMenuWindows(windowMenuArray:)";
    std::vector<UIElement> result;
    for (auto it = windowMenuArray.rbegin(); it != windowMenuArray.rend(); ++it) {
        auto title = it->title();
        if (title.failed()) continue;
        if (!title) {
            logBooks(LogType::info, kFunction, "no title");
            continue;
        }
        if (title->empty()) break;
        logBooks(LogType::info, kFunction, "Keeping menu item: " + *title);
        result.push_back(*it);
    }
    return result;
}

// Each item whose title equals `name` is tried in turn. A failed press, or no focused window after
// it, moves on to the next item with that title, so with duplicate titles the first one that
// yields a focused window wins.
std::optional<UIElement> EventHandler::uiWindowFromWindowElements(AppInfo& appInfo, const std::string& name,
                                                                  const std::vector<UIElement>& items) {
    static constexpr const char* kFunction = "uiWindowFromWindowElements(appInfo:name:windowMenuElements:)";
    for (const auto& item : items) {
        auto title = item.title();
        if (title.failed()) {
            logBooks(LogType::error, kFunction, "ERROR");
            continue;
        }
        if (!title) {
            logBooks(LogType::info, kFunction, "no title");
            continue;
        }
        logBooks(LogType::error, kFunction, "MENU TITLE: " + *title);
        if (*title != name) continue;
        logBooks(LogType::error, kFunction, "MATCHED: " + *title);
        if (item.performAction(platform::kAXPressAction) != platform::AXError::success) {
            logBooks(LogType::error, kFunction, "ERROR");
            continue;
        }
        // The wait re-enters the run loop and gives the application time to focus the pressed
        // window before the focused window is read.
        tuckaway::delayEventLoop(0.2f);
        if (!appInfo.axApplication().isNull()) {
            auto focused = appInfo.axApplication().elementAttribute(platform::kAXFocusedWindowAttribute);
            if (focused) return *focused;
        }
        logBooks(LogType::info, kFunction, "axApplication is nil or no windows");
        logBooks(LogType::error, kFunction, "ERROR");
    }
    return std::nullopt;
}

// The pointer location is read before anything moves, so it can be put back afterwards whether or
// not the press happens.
bool EventHandler::uiMinimizeBooksWindow(const UIElement& uiWindow, const std::function<bool()>& stillWanted) {
    static constexpr const char* kFunction = "uiMinimizeBooksWindow(uiWindow:)";
    auto p = platformPtr();
    const kit::Point mouse = p && p->input ? p->input->pointerLocation() : kit::Point{};

    auto button = uiWindow.elementAttribute(platform::kAXMinimizeButtonAttribute);
    if (button.failed()) {
        logBooks(LogType::error, kFunction, "minimizeButton is nil for book window");
        return false;
    }
    if (!button) {
        logBooks(LogType::error, kFunction, "No minimize button for book window");
        return false;
    }
    auto frame = button->rectAttribute(platform::kAXFrameAttribute);
    if (frame.failed()) {
        logBooks(LogType::error, kFunction, "minimizeButton is nil for book window");
        return false;
    }
    if (!frame) {
        logBooks(LogType::error, kFunction, "No frame attribute for book window");
        return false;
    }

    // The button's frame is read in top-left global coordinates; a frame at (10, 5) sized 14×14
    // puts the pointer at (17, 12).
    movePointer({frame->midX(), frame->midY()});
    // During this wait the caller's collapsed window can close, so stillWanted is asked only after
    // it.
    tuckaway::delayEventLoop(0.25f);
    // The tuck may have been called off during the wait.
    const bool press = !stillWanted || stillWanted();
    if (press) {
        pressElement(*button);
        // Progress advances once for each window actually pressed.
        OverlayWindow::advanceProgress();
    }

    // Back where it was: the remembered bottom-left point in top-left
    // coordinates of the screen that holds (0, 0).
    if (firstScreen()) movePointer({mouse.x, primaryScreenMaxY() - mouse.y});
    // False whenever the press was skipped, even if the window is minimised by other means.
    return press && isMinimized(uiWindow);
}

// winid and minimizing are unused. The application is opened and given 0.3 s, and then the Window
// menu is read once for every window.
std::shared_ptr<CollapsedWindow> EventHandler::tuckBooksApp(const std::shared_ptr<AppInfo>& appInfo,
                                                            std::uint32_t /*winid*/,
                                                            const std::shared_ptr<ActionRuleItem>& actionRule,
                                                            bool /*minimizing*/) {
    static constexpr const char* kFunction = "tuckBooksApp(appInfo:winid:actionRule:minimizing:)";
    if (!appInfo || !actionRule) return nullptr;
    if (appInfo->bundleURL()) openApplication(*appInfo->bundleURL(), true);
    tuckaway::delayEventLoop(0.3f);

    auto items = uiWindowMenuItems(*appInfo);
    if (!items) return nullptr;
    const auto windowItems = uiWindowMenuWindows(*items);
    if (!appInfo->pid()) return nullptr;
    const pid_t pid = *appInfo->pid();
    // Only on-screen windows of this process at layer 0 are walked, in the window list's order.
    const auto entries =
        filteredWindowList(platform::kWindowListOptionOnScreenOnly | platform::kWindowListExcludeDesktopElements,
                           platform::kNullWindow,
                           [pid](const platform::WindowInfo& w) { return w.layer == 0 && w.ownerPid == pid; });

    const auto action = static_cast<std::int64_t>(actionRule->action());
    std::string topTitle;
    std::shared_ptr<CollapsedWindow> result;
    for (const auto& entry : entries) {
        const std::string name = entry.name.value_or("");
        // The top title is the first non-empty name in that order. If the first entry has no name,
        // the next named entry sets it.
        if (topTitle.empty()) {
            topTitle = name;
            logBooks(LogType::info, kFunction, "Top window title: " + name);
        }
        logBooks(LogType::info, kFunction, fmt::format("kCGWindowName: {} - kCGWindowNumber: {}", name, entry.number));
        // Windows whose name matches no menu item are passed over. Each match presses the item, so
        // focus moves from window to window as the list is walked.
        auto window = uiWindowFromWindowElements(*appInfo, name, windowItems);
        if (!window) continue;
        if (action == static_cast<std::int64_t>(ActionRuleItem::Action::minimizeToDock)) {
            // The Dock action makes no collapsed window, so for it the answer stays null.
            uiMinimizeBooksWindow(*window);
            continue;
        }
        // The collapsed window exists before the press, so the minimise can be called off when it
        // closes during the pointer wait.
        auto cw = AxWindowDataController::shared().establishWindow(*window, entry.number, action);
        if (!cw) continue;
        // Captures cw by reference; it is used only within this iteration.
        auto open = [&cw] { return !cw->isClosing() && !cw->isClosed(); };
        const bool minimised = uiMinimizeBooksWindow(*window, open);
        if (!open()) {
            // Closed during the wait (its real window came back, say): the
            // Books window stays, or comes back, on screen.
            logBooks(LogType::info, kFunction, "Collapsed window closed while minimizing: " + cw->title());
            // A window minimised after its collapsed window had already closed is raised again, so
            // it does not stay in the Dock with nothing standing for it.
            if (minimised) window->performAction(platform::kAXRaiseAction);
            continue;
        }
        if (!minimised) {
            logBooks(LogType::error, kFunction, "Failed to minimize window: " + cw->title());
            // Closed so that no collapsed window is left standing for a real window still on
            // screen.
            cw->closeWindow();
            continue;
        }
        cw->orderFront();
        cw->applyWindowLayering();
        // One run-loop pass lets the collapsed window show before the next entry's menu press.
        runLoopPass();
        // If several windows share the top title, the last one tucked is the answer.
        if (cw->axData()->axTitle() == topTitle) result = cw;
    }
    return result;
}

}  // namespace tuckaway
