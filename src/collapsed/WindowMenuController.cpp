/*
 * Builds and drives the Window menu and the collapsed windows' contextual menu. When the menu
 * opens or the active window changes, populateWindowMenu strips both menus down to their permanent
 * items. For a collapsed window it then reads its application's windows through accessibility,
 * sorts them by title and adds an item for each window that qualifies to the contextual menu, and
 * to the Window menu with "cloneWindowMenu" on. It also starts an observer that marks the system
 * menus for refresh when a listed window is destroyed. validateMenuItem enables the standard
 * commands by the buttons the command window's record offers, and the actions restore, close,
 * cycle or zoom through the command window and the engine services.
 */
#include "collapsed/WindowMenuController.h"

#include <fmt/format.h>

#include <algorithm>

#include "collapsed/AxWindowDataController.h"
#include "collapsed/BaseWindow.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/EngineServices.h"
#include "collapsed/HoverWindow.h"
#include "collapsed/ShellMenus.h"
#include "kit/Bundle.h"
#include "kit/Image.h"
#include "kit/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Sheet.h"
#include "ui/SystemMenus.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "model/TextComparison.h"
#include "model/UIElementUtils.h"
#include "platform/AXNames.h"

namespace tuckaway {

using platform::UIElement;

namespace {

// These action names are matched by string in actionNamed, removeUnusedWindowMenuItems and
// validateMenuItem, so renaming one changes how all of them treat its items.
constexpr const char* kRestoreWindowAction = "restoreWindow:";
constexpr const char* kCloseAction = "actionDoCloseWindow:";
constexpr const char* kCycleAction = "actionDoCycleThroughWindows:";
constexpr const char* kRestoreAction = "actionDoRestore:";
constexpr const char* kRestoreAppAction = "actionDoRestoreApp:";
constexpr const char* kZoomAction = "actionDoZoomWindow:";

std::vector<std::shared_ptr<kit::Window>> orderedWindows() { return kit::Application::shared().orderedWindows(); }

std::shared_ptr<kit::Window> commandWindow() { return BaseWindowController::shared().commandWindow(); }

// The collapsed window the commands act on: the active window, when it is
// a collapsed window.
std::shared_ptr<CollapsedWindow> activeCollapsedWindow() {
    return std::dynamic_pointer_cast<CollapsedWindow>(commandWindow());
}

// The targeted action (target `target`) of a collapsed window's action; 0
// when that is not one of the twelve.
ActionRuleItem::TargetedAction targetedAction(std::int64_t tkAction, std::int64_t target) {
    // The raw value packs the action into the high byte and the target into the low byte: tkAction
    // 2 with target 1 gives 2 * 256 + 1 = 513. An action out of range and a raw value with no case
    // both fall back to reduceToTitlebarOne.
    if (tkAction >= 0 && tkAction < 5)
        if (auto t = ActionRuleItem::targetedActionFromRawValue(tkAction * 256 + target)) return *t;
    return ActionRuleItem::TargetedAction::reduceToTitlebarOne;
}

// Whether a person can see the window: ordered in on the current space,
// and for a collapsed window its application not hidden (its collapsed
// windows are ordered out when we hear that it hid, which may come later).
bool isSeen(const kit::Window& w) {
    if (w.isClosed() || !w.isOnActiveSpace()) return false;
    const auto* cw = dynamic_cast<const CollapsedWindow*>(&w);
    auto p = platformPtr();
    // Without a platform workspace the hidden test cannot be made, so the window counts as seen;
    // it also counts as seen when no running application matches the pid.
    if (!cw || !p || !p->workspace) return true;
    auto application = p->workspace->runningApplication(cw->axData()->axPID());
    return !application || !application->isHidden();
}

// A window that the close command may close: shown, with a close button
// of its own, not hanging as a sheet and with no sheet hanging from it.
bool closesByCommand(const kit::Window& w) {
    return w.isVisible() && !w.isPresentedAsSheet() && (w.styleMask() & kit::windowStyleClosable) &&
           !kit::sheetParent(w) && !kit::attachedSheet(w);
}

// What Close Window closes: the window the commands act on (the one made
// active last, wherever it stands: a floating collapsed window in front of
// it takes nothing) when it can close, nothing when it cannot (a window
// without a close button, one with a sheet on it), and only while a person
// can see it: never a collapsed window of a hidden application or one left
// on another space, nor the real window behind it.
std::shared_ptr<kit::Window> closeWindowTarget() {
    auto window = commandWindow();
    if (!window || !isSeen(*window)) return nullptr;
    // A collapsed window is returned without the closesByCommand test; validateMenuItem requires
    // instead that its record has a close element.
    if (std::dynamic_pointer_cast<CollapsedWindow>(window)) return window;
    return closesByCommand(*window) ? window : nullptr;
}

// *known turns true only once the frontmost application could be read. While it is false, the
// false result means "unknown", not "another application is in front", and makeWindowMenuItem
// leaves a current minimized item unmarked then.
bool isOurAppFrontmost(bool* known) {
    auto p = platformPtr();
    *known = false;
    if (!p || !p->workspace || !p->system) return false;
    auto front = p->workspace->frontmostApplication();
    if (!front) return false;
    *known = true;
    return front->processIdentifier() == p->system->processIdentifier();
}

// Whether the window an item of a real window names is still there: the
// element of a window that closed, or whose application quit, is invalid
// (an open menu is validated again when that may have happened, and shows
// the item disabled). Another failure of the read leaves the item as it was.
bool namesAWindowStill(const kit::MenuItem& item) {
    // any_cast on a pointer gives null when the item holds no UIElement, so such an item counts as
    // naming no window and is disabled.
    const auto* element = std::any_cast<UIElement>(&item.representedObject());
    return element && element->role().error() != platform::AXError::invalidUIElement;
}

std::string describeElements(const std::vector<UIElement>& elements) {
    std::string text = "[";
    // The separator goes only before the second and later elements: two elements give "[a, b]".
    for (std::size_t i = 0; i < elements.size(); ++i) text += (i ? ", " : "") + elements[i].description();
    return text + "]";
}

}  // namespace

std::shared_ptr<WindowMenuController> WindowMenuController::create(std::string title) {
    // create gives the controller a shared_ptr owner, which makeItem and actionNamed need for
    // shared_from_this.
    return std::make_shared<WindowMenuController>(Passkey{}, std::move(title));
}

WindowMenuController::WindowMenuController(Passkey, std::string title) : kit::Menu(std::move(title)) {}

std::shared_ptr<kit::MenuItem> WindowMenuController::makeItem(std::string title, std::string actionName,
                                                              void (WindowMenuController::*action)(kit::MenuItem&),
                                                              int tag) {
    // The closure captures the controller weakly; once the controller is gone, invoking the item
    // does nothing.
    std::weak_ptr<WindowMenuController> weak = std::static_pointer_cast<WindowMenuController>(shared_from_this());
    auto item = std::make_shared<kit::MenuItem>(std::move(title), std::move(actionName), [weak, action](kit::MenuItem& s) {
        if (auto self = weak.lock()) ((*self).*action)(s);
    });
    item->setTarget(std::static_pointer_cast<WindowMenuController>(shared_from_this()));
    item->setTag(tag);
    return item;
}

kit::ActionFunction WindowMenuController::actionNamed(std::string_view action) {
    // Maps the selector-style names to member functions, so an item made elsewhere with one of
    // these action names can reach the controller; an unknown name yields an empty function.
    static const std::pair<const char*, void (WindowMenuController::*)(kit::MenuItem&)> table[] = {
        {kRestoreWindowAction, &WindowMenuController::restoreWindow},
        {kCloseAction, &WindowMenuController::actionDoCloseWindow},
        {kCycleAction, &WindowMenuController::actionDoCycleThroughWindows},
        {kRestoreAction, &WindowMenuController::actionDoRestore},
        {kRestoreAppAction, &WindowMenuController::actionDoRestoreApp},
        {kZoomAction, &WindowMenuController::actionDoZoomWindow},
    };
    std::weak_ptr<WindowMenuController> weak = std::static_pointer_cast<WindowMenuController>(shared_from_this());
    for (auto& [name, method] : table)
        if (action == name)
            return [weak, method](const kit::ActionSender& sender) {
                auto self = weak.lock();
                // A sender without a menu item is ignored, because every handler takes the item.
                if (self && sender.item) ((*self).*method)(*sender.item);
            };
    return {};
}

std::shared_ptr<WindowMenuController> WindowMenuController::createWithStandardItems() {
    // removeUnusedWindowMenuItems keeps items with these four action names and separators; the
    // Zoom item from makeZoomItem uses an action that is not on that list.
    auto menu = create(kit::localized("Window", "Window menu title"));
    menu->addItem(menu->makeItem(kit::localized("Close Window", "Window menu item"), kCloseAction,
                                 &WindowMenuController::actionDoCloseWindow, kCloseWindowTag));
    menu->addItem(menu->makeItem(kit::localized("Cycle Through Windows", "Window menu item"), kCycleAction,
                                 &WindowMenuController::actionDoCycleThroughWindows, kCycleThroughWindowsTag));
    menu->addItem(kit::MenuItem::separatorItem());
    menu->addItem(menu->makeItem(kit::localized("Restore Window", "Window menu item"), kRestoreAction,
                                 &WindowMenuController::actionDoRestore, kRestoreTag));
    menu->addItem(menu->makeItem(kit::localized("Restore Application", "Window menu item"), kRestoreAppAction,
                                 &WindowMenuController::actionDoRestoreApp, kRestoreAppTag));
    return menu;
}

std::shared_ptr<kit::MenuItem> WindowMenuController::makeZoomItem() {
    return makeItem(kit::localized("Zoom Window", "Window menu item"), kZoomAction,
                    &WindowMenuController::actionDoZoomWindow, kZoomWindowTag);
}

// --- Opening ----------------------------------------------------------------------

void WindowMenuController::menuWillOpen(kit::Menu&) {
    TKLOG(LogCategory::application, LogType::info, "\u2713");
    auto event = kit::Application::shared().currentEvent();
    // A hover label stands for no window, so an event from one clears the menu, while any other
    // event window is the one described.
    if (event && event->window()) {
        auto window = event->window();
        if (std::dynamic_pointer_cast<HoverWindow>(window)) populateWindowMenu(nullptr);
        else populateWindowMenu(window);
        return;
    }
    TKLOG(LogCategory::application, LogType::info, "Event window is nil - Getting mainWindow()");
    // Without an event window the command window is described, and with none either the menu is
    // cleared.
    auto last = commandWindow();
    if (!last) {
        TKLOG(LogCategory::application, LogType::info, "No window or Not Main, clearing Window menu");
        populateWindowMenu(nullptr);
        return;
    }
    populateWindowMenu(last);
}

// Rebuilds against the command window on each change of the active window, so the contextual menu
// fits the new window before its next use.
void WindowMenuController::menuActiveWindowDidChange(kit::Menu&) { populateWindowMenu(commandWindow()); }

void WindowMenuController::removeUnusedWindowMenuItems() {
    auto menu = kit::Application::shared().windowsMenu();
    if (!menu || menu->numberOfItems() < 1) return;
    // Walks from the last item down, so removing an item does not shift the indexes still to be
    // visited.
    for (int index = menu->numberOfItems() - 1; index >= 0; --index) {
        auto item = menu->itemAtIndex(index);
        const std::string& action = item->actionName();
        TKLOG(LogCategory::application, LogType::info,
              fmt::format("Processing menu item: {} - {}", item->title(), action.empty() ? "nil" : action));
        // Separators and the four standard commands stay; every other item goes, including window
        // items cloned before.
        if (item->isSeparatorItem() || action == kCloseAction || action == kCycleAction || action == kRestoreAction ||
            action == kRestoreAppAction)
            continue;
        menu->removeItemAtIndex(index);
    }
}

void WindowMenuController::populateWindowMenu(const std::shared_ptr<kit::Window>& window) {
    TKLOG(LogCategory::application, LogType::info, "with " + (window ? window->title() : std::string("nil")));
    // The windows listed before are listed no more.
    watchListedWindows({}, {});
    removeUnusedWindowMenuItems();
    auto windowsMenu = kit::Application::shared().windowsMenu();
    // Then trims whatever still lies past the permanent count: with 5 permanent items and 8
    // present, the items at indexes 7, 6 and 5 are removed from the end.
    if (windowsMenu)
        while (windowsMenu->numberOfItems() > permanentWindowMenuItems_)
            windowsMenu->removeItemAtIndex(windowsMenu->numberOfItems() - 1);
    // The contextual menu is emptied entirely because it holds only window items.
    auto contextual = shellMenus().contextualMenu;
    if (contextual)
        while (contextual->numberOfItems() > 0) contextual->removeItemAtIndex(contextual->numberOfItems() - 1);

    auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window);
    // For a window that is not collapsed (null included), both menus are left without window
    // items.
    if (!cw) {
        TKLOG(LogCategory::application, LogType::info, "Window is not a collapsed window. Exiting.");
        return;
    }
    const pid_t pid = cw->axData()->axPID();
    auto record = AppInfoArrayController::shared().appInfo(pid);
    if (!record) return;

    std::shared_ptr<CollapsedWindow> currentCollapsed;
    // Takes the first visible collapsed window of this application in orderedWindows order; a
    // missing pid or one below 1 leaves it null, and then no minimized item is marked current.
    if (auto recordPid = record->pid(); recordPid && *recordPid >= 1) {
        for (auto& w : orderedWindows()) {
            auto other = std::dynamic_pointer_cast<CollapsedWindow>(w);
            if (other && other->isVisible() && other->axData()->axPID() == *recordPid) {
                currentCollapsed = other;
                break;
            }
        }
    }

    const UIElement& application = record->axApplication();
    if (application.isNull()) {
        TKLOG(LogCategory::application, LogType::info, "axApplication is nil or no windows");
        return;
    }
    // Read once before the loop: while our application is not in front, the focused window decides
    // which non-minimized item is current.
    const auto focused = focusedWindowAttribute(application);
    bool frontmostKnown = false;
    const bool ourAppIsFrontmost = isOurAppFrontmost(&frontmostKnown);

    // A failed read is logged and the listing is skipped, but the separator step at the end still
    // runs; an absent or empty list returns at once.
    auto windowsResult = application.elementsAttribute(platform::kAXWindowsAttribute);
    if (windowsResult.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error,
              "Error: axWindows - " + platform::axErrorName(windowsResult.error()));
    } else if (!windowsResult || windowsResult->empty()) {
        TKLOG(LogCategory::application, LogType::info, "axApplication is nil or no windows");
        return;
    } else {
        // Sorted by title without regard to case; a window whose title
        // cannot be read is ordered neither before nor after another. An
        // insertion sort keeps it stable and safe with that ordering.
        std::vector<std::pair<std::optional<std::string>, UIElement>> keyed;
        for (auto& element : *windowsResult) {
            std::optional<std::string> key;
            auto title = element.title();
            // A title that fails or is absent leaves the key empty, and that entry then takes part
            // in no comparison.
            if (!title.failed() && title) key = composedSortKey(*title, true);
            keyed.emplace_back(std::move(key), element);
        }
        // An unkeyed entry is never before anything, and nothing is before it, so insertion stops
        // there: keys b, none, a stay in that order, since a cannot move past the unkeyed entry.
        auto before = [](const auto& a, const auto& b) { return a.first && b.first && *a.first < *b.first; };
        // An entry moves left only while it is strictly before its neighbour, so equal keys keep
        // the order in which they were read.
        for (std::size_t i = 1; i < keyed.size(); ++i)
            for (std::size_t j = i; j > 0 && before(keyed[j], keyed[j - 1]); --j) std::swap(keyed[j], keyed[j - 1]);
        std::vector<UIElement> sorted;
        for (auto& [key, element] : keyed) sorted.push_back(element);
        TKLOG(LogCategory::accessibility, LogType::info, "sortedArray: " + describeElements(sorted));

        const bool clone = kit::UserDefaults::standard().boolForKey("cloneWindowMenu");
        std::vector<UIElement> listed;
        for (auto& element : sorted) {
            // One batched read of the four attributes that decide whether and how the window is
            // listed; when the read fails, only that window is skipped.
            auto values = element.attributes({platform::kAXMinimizedAttribute, platform::kAXMinimizeButtonAttribute,
                                              platform::kAXSubroleAttribute, platform::kAXTitleAttribute});
            if (values.failed()) {
                TKLOG(LogCategory::accessibility, LogType::error,
                      "Error: Could not get attribute: " + platform::axErrorName(values.error()));
                continue;
            }
            const platform::AXAttributeMap empty;
            // A read that succeeds with no values is treated as an empty map, which then fails the
            // qualifying test.
            const platform::AXAttributeMap& map = values ? *values : empty;
            auto find = [&](const char* name) -> const platform::AXValue* {
                auto it = map.find(name);
                return it == map.end() ? nullptr : &it->second;
            };
            const platform::AXValue* minimized = find(platform::kAXMinimizedAttribute);
            const platform::AXValue* button = find(platform::kAXMinimizeButtonAttribute);
            const platform::AXValue* subrole = find(platform::kAXSubroleAttribute);
            const platform::AXValue* title = find(platform::kAXTitleAttribute);
            const std::string* subroleText = subrole ? subrole->asString() : nullptr;
            // Listed only with a minimize button, a minimized value that is a bool, a title that
            // is not an empty string (a title that is not a string passes and is shown as
            // "Unknown"), and a standard-window or dialog subrole.
            const bool qualifies = button && minimized && title && !(title->asString() && title->asString()->empty()) &&
                                   subroleText &&
                                   (*subroleText == platform::kAXStandardWindowSubrole ||
                                    *subroleText == platform::kAXDialogSubrole) &&
                                   minimized->asBool();
            if (!qualifies) {
                TKLOG(LogCategory::accessibility, LogType::error, "Invalid attributes from element");
                continue;
            }
            const std::string itemTitle = title->asString() ? *title->asString() : std::string("Unknown");
            const bool isMinimized = *minimized->asBool();
            bool current;
            // For a minimized window, or while our application is in front, the current window is
            // the one behind the collapsed window found above; otherwise it is the application's
            // focused window.
            if (isMinimized || ourAppIsFrontmost) {
                current = currentCollapsed && currentCollapsed->axData()->uiWindowElement() &&
                          *currentCollapsed->axData()->uiWindowElement() == element;
            } else {
                current = focused && *focused == element;
            }
            auto item = makeWindowMenuItem(element, itemTitle, isMinimized, current, ourAppIsFrontmost, frontmostKnown);
            // The Window menu gets the item itself only with "cloneWindowMenu" on, while the
            // contextual menu always gets a copy.
            if (clone && windowsMenu) windowsMenu->addItem(item);
            if (contextual) contextual->addItem(item->copy());
            // Only the windows that were listed are watched for destruction.
            listed.push_back(element);
        }
        watchListedWindows(application, listed);
    }

    // Puts a separator between the permanent items and the window items, only when window items
    // were added to the Window menu.
    if (windowsMenu && windowsMenu->numberOfItems() > permanentWindowMenuItems_)
        windowsMenu->insertItem(kit::MenuItem::separatorItem(), permanentWindowMenuItems_);
}

void WindowMenuController::watchListedWindows(const UIElement& application, const std::vector<UIElement>& listed) {
    // Any earlier observer is invalidated first, so at most one watches at a time; a call with an
    // empty list only stops the watching.
    if (auto old = std::exchange(listedWindowsWatcher_, nullptr)) old->invalidate();
    if (listed.empty() || !application.accessibility()) return;
    auto pid = application.pid();
    if (!pid) return;
    // A listed window that closes leaves its item naming nothing: the open
    // menus show it disabled once validated again.
    auto watcher = application.accessibility()->createObserver(
        *pid, [](platform::AXObserver&, const platform::AXElement&, const std::string&) {
            // Every destruction only marks the system menus for refresh; validation through
            // namesAWindowStill then finds the element invalid and disables its item.
            kit::SystemMenus::shared().setNeedsRefresh();
        });
    if (!watcher || !*watcher) {
        // No observer and no error: the accessibility layer made none.
        const auto error = watcher.failed() ? watcher.error() : platform::AXError::invalidUIElementObserver;
        TKLOG(LogCategory::accessibility, LogType::error, "Cannot watch the listed windows: " + platform::axErrorName(error));
        return;
    }
    listedWindowsWatcher_ = *watcher;
    // Each window is registered on its own; one that fails is logged and the rest are still
    // watched.
    for (const auto& element : listed) {
        const auto error = listedWindowsWatcher_->addNotification(element.ref(), platform::kAXUIElementDestroyedNotification);
        if (error != platform::AXError::success)
            TKLOG(LogCategory::accessibility, LogType::error,
                  fmt::format("Cannot watch [{}]: {}", element.description(), platform::axErrorName(error)));
    }
}

std::shared_ptr<kit::MenuItem> WindowMenuController::makeWindowMenuItem(const UIElement& element,
                                                                        const std::string& title, bool minimized,
                                                                        bool current, bool ourAppIsFrontmost,
                                                                        bool frontmostKnown) {
    // Every window item acts through restoreWindow, with its element as the represented object;
    // its state and tag decide what restoreWindow does.
    auto item = makeItem(title, kRestoreWindowAction, &WindowMenuController::restoreWindow, 0);
    // The empty key equivalent gives window items no shortcut.
    item->setKeyEquivalent("");
    item->setRepresentedObject(element);
    // Cases: not minimized gives on if current, else off, with tag 0. Minimized and current gives
    // on if we are in front, else mixed, with tag 1; when the front is unknown it gives off with
    // tag 0. Minimized and not current gives mixed, with tag 1 when one of our records holds the
    // element, else tag 0 and the diamond image.
    if (!minimized) {
        item->setState(current ? kit::ControlState::on : kit::ControlState::off);
        return item;
    }
    if (current) {
        if (!frontmostKnown) return item;  // state off, tag 0
        item->setState(ourAppIsFrontmost ? kit::ControlState::on : kit::ControlState::mixed);
        item->setTag(1);
        return item;
    }
    item->setState(kit::ControlState::mixed);
    bool registered = false;
    for (auto& record : AxWindowDataController::shared().windowDataArray()) {
        auto& e = record->uiWindowElement();
        if (e && *e == element) {
            registered = true;
            break;
        }
    }
    // Tag 1 makes restoreWindow go through the collapsed window; tag 0 makes it raise the real
    // window instead.
    if (registered) {
        item->setTag(1);
    } else {
        item->setMixedStateImage(kit::Image::named("diamond_menu_icon"));
    }
    return item;
}

// --- Validation ---------------------------------------------------------------------

bool WindowMenuController::validateMenuItem(kit::MenuItem& item) {
    // Window items are enabled by whether their element still exists, whatever the command window
    // is.
    if (item.actionName() == kRestoreWindowAction) return namesAWindowStill(item);
    auto last = commandWindow();
    if (!last) {
        TKLOG(LogCategory::application, LogType::error, "Invalid window");
        return false;
    }
    // For a collapsed command window each command needs the matching button element in its record;
    // Close also needs closeWindowTarget to pick it, so a collapsed window of a hidden application
    // or on another space cannot be closed.
    if (auto cw = std::dynamic_pointer_cast<CollapsedWindow>(last)) {
        auto& record = *cw->axData();
        switch (item.tag()) {
            case kRestoreTag:
            case kRestoreAppTag: return record.axMinimizeElement().has_value();
            case kZoomWindowTag: return record.axZoomElement().has_value();
            case kCloseWindowTag: return record.axCloseElement().has_value() && closeWindowTarget() == last;
            case kCycleThroughWindowsTag: return true;
            default: return false;
        }
    }
    // For any other window only Close can be enabled, and only when closeWindowTarget picks that
    // same window.
    return item.tag() == kCloseWindowTag && closeWindowTarget() == last;
}

// --- Actions -----------------------------------------------------------------------------

void WindowMenuController::restoreWindow(kit::MenuItem& sender) {
    const auto* element = std::any_cast<UIElement>(&sender.representedObject());
    if (!element) return;
    const auto state = sender.state();
    // Off state or tag 0 means the real window itself is raised and its application activated; a
    // mixed item with tag 0 (a minimized window none of our records holds) takes this path too.
    if (state == kit::ControlState::off || sender.tag() == 0) {
        auto error = element->performAction(platform::kAXRaiseAction);
        if (error != platform::AXError::success) {
            TKLOG(LogCategory::accessibility, LogType::error, "Error: " + platform::axErrorName(error));
            return;
        }
        auto pid = element->pid();
        if (!pid) {
            TKLOG(LogCategory::accessibility, LogType::error, "Error: " + platform::axErrorName(pid.error()));
            return;
        }
        activateWithOptions(*pid, platform::kActivateIgnoringOtherApps);
        return;
    }
    std::shared_ptr<CollapsedWindow> found;
    // Otherwise the item stands for the collapsed window that holds this element; when none is
    // found, nothing happens.
    for (auto& w : orderedWindows()) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(w);
        if (!cw) continue;
        auto& e = cw->axData()->uiWindowElement();
        if (e && *e == *element) {
            found = cw;
            break;
        }
    }
    if (!found) return;
    // The action is read before activation, because the run-loop pass during activation may close
    // the window.
    const auto targeted = targetedAction(found->axData()->tkAction(), 0);
    found->makeActiveAndOrderFront();
    // The pass of the run loop may have closed it (its real window came back
    // or was closed meanwhile): nothing is left to restore.
    if (!found->isStillTucked()) {
        TKLOG(LogCategory::application, LogType::info, "Collapsed window gone before its restore: " + found->title());
        return;
    }
    // With a rule for the action at target 0 the engine restores; without one the real window is
    // raised and the collapsed one is closed directly.
    if (auto rule = ActionRuleItem::actionRuleItem(targeted)) {
        engineServices()->doRestore(found, rule);
    } else {
        found->axRaiseWindow();
        found->closeWindow();
    }
}

void WindowMenuController::actionDoCloseWindow(kit::MenuItem&) {
    TKLOG(LogCategory::application, LogType::info, "\u2713");
    auto target = closeWindowTarget();
    if (!target) return;
    // Collapsed windows, and windows that are not BaseWindows, close through their own
    // performClose.
    if (auto cw = std::dynamic_pointer_cast<CollapsedWindow>(target)) {
        cw->performClose();
        return;
    }
    // Only a BaseWindow reaches the qualified kit::Window::performClose below, which skips any
    // performClose that BaseWindow overrides.
    if (!std::dynamic_pointer_cast<BaseWindow>(target)) {
        target->performClose();
        return;
    }
    // As it goes, the window of ours in front on this space takes over
    // (About, the form, a collapsed window: the Application's succession);
    // with none, nothing of ours is active.
    target->kit::Window::performClose();
}

// Gives out the same choice that validateMenuItem and actionDoCloseWindow use.
std::shared_ptr<kit::Window> WindowMenuController::windowToClose() { return closeWindowTarget(); }

std::shared_ptr<CollapsedWindow> WindowMenuController::nextCollapsedWindow() const {
    // The cycle's order is the order the windows were made, newest first:
    // after tucking one window after another the newest is active and in
    // front, and each press goes one further back, as the stack turns.
    auto active = activeCollapsedWindow();
    std::vector<std::shared_ptr<CollapsedWindow>> shown;
    for (auto& w : kit::Application::shared().windows())
        if (auto cw = std::dynamic_pointer_cast<CollapsedWindow>(w); cw && isSeen(*cw)) shown.push_back(cw);
    // Cycling needs at least two seen collapsed windows, with the active one among them.
    if (shown.size() < 2 || !active) return nullptr;
    auto at = std::find(shown.begin(), shown.end(), active);
    if (at == shown.end()) return nullptr;
    // Steps to the previous window in windows() order, wrapping from the first to the last: with
    // A, B, C shown, C active gives B, and A active gives C.
    return at == shown.begin() ? shown.back() : *std::prev(at);
}

std::shared_ptr<CollapsedWindow> WindowMenuController::lastCollapsedWindow() const {
    std::shared_ptr<CollapsedWindow> last;
    for (auto& w : orderedWindows()) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(w);
        // Overwrites on every match, so the result is the last seen collapsed window in
        // orderedWindows order.
        if (cw && isSeen(*cw)) last = cw;
    }
    return last;
}

void WindowMenuController::actionDoCycleThroughWindows(kit::MenuItem&) {
    TKLOG(LogCategory::application, LogType::info, "\u2713");
    auto active = activeCollapsedWindow();
    if (!active) return;
    TKLOG(LogCategory::application, LogType::info, "mainWindow() is: " + active->title());
    auto next = nextCollapsedWindow();
    auto last = lastCollapsedWindow();
    // Nothing happens unless there is both a window to cycle to and a last window.
    if (!next || !last) return;
    TKLOG(LogCategory::application, LogType::info, "nextWindow (will set to frontmost): " + next->title());
    TKLOG(LogCategory::application, LogType::info,
          fmt::format("lastWindow (will order {} below): {} - {}", active->title(), last->title(), last->windowNumber()));
    next->makeActiveAndOrderFront();
    // The one that was active goes behind the others (a floating one stays
    // in front of the normal windows: only the order within its level
    // changes), as they stand after the pass of the run loop.
    if (active->isClosed()) return;
    // Read again, because activating the next window may have reordered or closed windows.
    last = lastCollapsedWindow();
    // Skipped when the active window is already the last one.
    if (last && last != active) active->orderWindow(kit::WindowOrdering::below, last->windowNumber());
}

void WindowMenuController::actionDoRestore(kit::MenuItem&) {
    auto active = activeCollapsedWindow();
    if (!active) return;
    const pid_t pid = active->axData()->axPID();
    // The restore runs only when a rule exists for the action at target 0, but the application is
    // activated either way.
    if (auto rule = ActionRuleItem::actionRuleItem(targetedAction(active->axData()->tkAction(), 0)))
        engineServices()->doRestore(active, rule);
    activateWithOptions(pid, platform::kActivateIgnoringOtherApps);
}

void WindowMenuController::actionDoRestoreApp(kit::MenuItem&) {
    auto active = activeCollapsedWindow();
    if (!active) return;
    const pid_t pid = active->axData()->axPID();
    // Target 1 picks the application-wide form of the window's action; with no rule nothing
    // happens, not even the sound.
    auto rule = ActionRuleItem::actionRuleItem(targetedAction(active->axData()->tkAction(), 1));
    if (!rule) return;
    auto engine = engineServices();
    engine->playActionSound(SoundTag::restore, *rule);
    engine->showOverlay(*rule, platform::kNullWindow, 1);
    // The application's collapsed windows are shown before the restore, and the engine restores
    // only while the application still has a record.
    BaseWindowController::shared().showCollapsedWindows(pid);
    std::shared_ptr<CollapsedWindow> restored;
    if (AppInfoArrayController::shared().appInfo(pid))
        restored = engine->restoreApp(pid, 4, platform::kWindowNumberListAllSpaces);
    // The overlays are hidden whether or not anything was restored; activation follows only a
    // restore that returned a window.
    engine->hideAllOverlays(rule->hideAnimations());
    if (restored) activateWithOptions(pid, platform::kActivateIgnoringOtherApps);
}

void WindowMenuController::actionDoZoomWindow(kit::MenuItem&) {
    if (auto active = activeCollapsedWindow()) active->performZoom();
}

}  // namespace tuckaway
