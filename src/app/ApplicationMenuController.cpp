#include "app/ApplicationMenuController.h"

#include "app/AppleScriptController.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/ShellMenus.h"
#include "engine/EventHandler.h"
#include "engine/EventLoop.h"
#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"
#include "model/ProcessUtils.h"
#include "ui/Alert.h"
#include "ui/Application.h"

namespace tuckaway {

namespace {

// restoreApp's action filter for every action, and its option for the
// collapsed windows on every space.
constexpr std::int64_t kAppMenuAnyAction = 4;
constexpr std::uint32_t kAppMenuAllSpaces = 16;

// A localised format with one "%@" filled in.
std::string appMenuFormat(std::string format, const std::string& argument) {
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

// The record of the application that owns a collapsed window, or null.
std::shared_ptr<AppInfo> appMenuOwner(const CollapsedWindow& window) {
    auto record = AppInfoArrayController::shared().appInfo(window.axData()->axPID());
    if (!record || !record->pid()) return nullptr;
    return record;
}

}  // namespace

ApplicationMenuController::ApplicationMenuController(std::string title)
    : kit::Menu(std::move(title)),
      NEW_MENU_ITEM_TEXT(
          kit::localized("New", "Menu item text that prepends 'Window' creating 'New Window' or 'New Whatever'.")),
      HIDE_MENU_ITEM_TEXT(kit::localized("Hide", "Menu item text that prepends AppName creating 'Hide AppName'.")),
      QUIT_MENU_ITEM_TEXT(kit::localized("Quit", "Menu item text that prepends AppName creating 'Quit AppName'.")),
      HIDE_APPLICATION_MENU_ITEM(kit::localized("Hide Application", "'Hide Application' menu item text.")),
      QUIT_APPLICATION_MENU_ITEM(kit::localized("Quit Application", "'Quit Application' menu item text.")) {}

kit::ActionFunction ApplicationMenuController::actionNamed(std::string_view action) {
    static const std::pair<const char*, void (ApplicationMenuController::*)()> table[] = {
        {"actionDoNewWindow:", &ApplicationMenuController::actionDoNewWindow},
        {"actionDoHideApp:", &ApplicationMenuController::actionDoHideApp},
        {"actionDoQuitApp:", &ApplicationMenuController::actionDoQuitApp},
    };
    std::weak_ptr<ApplicationMenuController> weak =
        std::static_pointer_cast<ApplicationMenuController>(shared_from_this());
    for (auto& [name, method] : table)
        if (action == name)
            return [weak, method](const kit::ActionSender&) {
                if (auto self = weak.lock()) ((*self).*method)();
            };
    return {};
}

void ApplicationMenuController::setItemTitle(int tag, const std::string& title) {
    // The delegate's Application menu, which is this one once the shell has
    // set it up; without it only the titles stay as they are.
    auto& menu = shellMenus().applicationMenu;
    if (!menu) return;
    if (auto item = menu->itemWithTag(tag)) item->setTitle(title);
}

bool ApplicationMenuController::validateMenuItem(kit::MenuItem& item) {
    // The menu speaks for the application of the active collapsed window:
    // the window of ours made active last (a floating collapsed window in
    // front of it speaks for nothing).
    auto window = BaseWindowController::shared().commandWindow();
    if (!window || !window->isVisible()) return false;
    const int tag = item.tag();
    auto collapsed = std::dynamic_pointer_cast<CollapsedWindow>(window);
    if (collapsed && collapsed->isMain()) {
        auto record = appMenuOwner(*collapsed);
        if (!record) return false;
        switch (tag) {
        case kQuitTag:
            setItemTitle(kQuitTag, QUIT_MENU_ITEM_TEXT + " " + record->appTitle());
            return record->appTitle() != "Finder";
        case kHideTag: setItemTitle(kHideTag, HIDE_MENU_ITEM_TEXT + " " + record->appTitle()); return true;
        case kNewTag: setItemTitle(kNewTag, NEW_MENU_ITEM_TEXT); return true;
        default: return false;
        }
    }
    setItemTitle(kNewTag, NEW_MENU_ITEM_TEXT);
    setItemTitle(kHideTag, HIDE_APPLICATION_MENU_ITEM);
    setItemTitle(kQuitTag, QUIT_APPLICATION_MENU_ITEM);
    return false;
}

std::shared_ptr<CollapsedWindow> ApplicationMenuController::keyCollapsedWindow() {
    auto collapsed = std::dynamic_pointer_cast<CollapsedWindow>(BaseWindowController::shared().commandWindow());
    if (collapsed && collapsed->isVisible() && collapsed->isKey()) return collapsed;
    return nullptr;
}

void ApplicationMenuController::actionDoNewWindow() {
    auto window = keyCollapsedWindow();
    if (!window) return;
    AppleScriptController::shared().forwardShortcut(window->axData()->axPID(), "shortcutApplicationNew");
}

void ApplicationMenuController::actionDoHideApp() {
    auto window = keyCollapsedWindow();
    if (!window) return;
    if (auto application = runningApplication(window->axData()->axPID())) application->hide();
}

void ApplicationMenuController::actionDoQuitApp() {
    auto window = keyCollapsedWindow();
    if (!window) return;
    auto record = appMenuOwner(*window);
    if (!record) return;
    const pid_t pid = *record->pid();
    const std::string appTitle = record->appTitle();

    auto& defaults = kit::UserDefaults::standard();
    if (defaults.boolForKey("showQuitAppAlert")) {
        auto alert = kit::Alert::make();
        alert->setMessageText(appMenuFormat(kit::localized("Are you sure you want to Quit the application '%@'?",
                                                           "Quit App Warning - Main Text"),
                                            appTitle));
        alert->addButton(appMenuFormat(kit::localized("Quit %@", "Quit App Warning - Button Text"), appTitle));
        alert->addButton(kit::localized("Cancel", "Cancel Quit button"));
        for (std::size_t i = 0; i < alert->buttons().size(); ++i) alert->button(i).refusesFirstResponder = true;
        alert->setShowsSuppressionButton(true);
        alert->setSuppressionButtonState(false);
        if (alert->runModal() != kit::kAlertFirstButtonReturn) return;
        if (alert->suppressionButtonState()) defaults.set("showQuitAppAlert", false);
        delayEventLoop(1.0F);
    }

    // Every tucked window of the application comes back before it quits,
    // also those ordered out while it was hidden.
    BaseWindowController::shared().showCollapsedWindows(pid);
    if (AppInfoArrayController::shared().appInfo(pid))
        EventHandler::shared()->restoreApp(pid, kAppMenuAnyAction, kAppMenuAllSpaces);
    delayEventLoop(1.0F);

    // The process that owns the window quits, not whichever process happens
    // to share its bundle identifier.
    if (auto application = runningApplication(pid)) application->terminate();
}

}  // namespace tuckaway
