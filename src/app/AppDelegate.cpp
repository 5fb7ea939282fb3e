#include "app/AppDelegate.h"

#include "prefs/ActionsPaneController.h"

#include <fmt/format.h>

#include "app/ApplicationMenuController.h"
#include "app/BundleTexts.h"
#include "app/FinderWindowPlacement.h"
#include "app/SettingsLifeCycle.h"
#include "app/StatusItemController.h"
#include "app/SupportWiring.h"
#include "app/ShellWindows.h"
#include "app/UserNotifications.h"
#include "collapsed/AxWindowDataController.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/EngineServices.h"
#include "collapsed/ImageView.h"
#include "collapsed/ScreenGridController.h"
#include "collapsed/ShellMenus.h"
#include "collapsed/WindowMenuController.h"
#include "engine/AppShortcuts.h"
#include "engine/EventHandler.h"
#include "engine/EventLoop.h"
#include "engine/FeedbackWindowHook.h"
#include "engine/GlobalEventMonitor.h"
#include "engine/KeyEventTap.h"
#include "engine/LocalEventMonitor.h"
#include "engine/MouseEventTap.h"
#include "engine/OverlayWindow.h"
#include "engine/SoundController.h"
#include "kit/Bundle.h"
#include "kit/Image.h"
#include "kit/NotificationCenter.h"
#include "kit/UserDefaults.h"
#include "support/DebugMenu.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"
#include "model/Environment.h"
#include "model/EventTap.h"
#include "model/EventTapDelegate.h"
#include "model/UsageEvents.h"
#include "prefs/PrefsUpdatesViewController.h"
#include "prefs/PrefsUpdatesViewController.h"
#include "model/EventTapError.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "model/ShortcutProcessor.h"
#include "model/UsageEvents.h"
#include "support/CrashReportDelegate.h"
#include "support/FeedbackMailer.h"
#include "platform/AXNames.h"
#include "prefs/AdvancedDefaults.h"
#include "prefs/AppRulesDefaults.h"
#include "prefs/GeneralDefaults.h"
#include "prefs/KeyboardDefaults.h"
#include "prefs/MinimizeDefaults.h"

namespace tuckaway {

namespace {

constexpr platform::EventMask kKeyDownMask = platform::eventMaskBit(platform::EventType::keyDown);

void registerMenuClasses() {
    kit::registerMenuClass("WindowMenuController",
                           [](const std::string& title) { return WindowMenuController::create(title); });
    kit::registerMenuClass("ApplicationMenuController",
                           [](const std::string& title) { return std::make_shared<ApplicationMenuController>(title); });
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::launch(std::shared_ptr<platform::Platform> platform) {
    setPlatform(platform);
    Logger::setSink(platform->logSink);
    // A new run: the log follows its settings (an earlier run's quit held them).
    Logger::followDebugLogsSetting();
    auto& app = kit::Application::shared();
    if (app.platform() != platform) {
        if (app.isStarted()) app.stop();
        app.start(platform);
    }
    BaseWindowController::shared();

    auto delegate = std::make_shared<AppDelegate>(Passkey{});
    setAppDelegate(delegate);
    // The framework asks it about reopening and quitting from now on.
    kit::SystemMenus::shared().setDelegate(delegate);
    // Our activation and deactivation, as the window system announces them.
    std::weak_ptr<AppDelegate> weak = delegate;
    auto& center = kit::NotificationCenter::defaultCenter();
    delegate->activationObservers_.push_back(center.addObserver(
        kit::kApplicationDidBecomeActiveNotification, nullptr, [weak](const kit::Notification&) {
            if (auto self = weak.lock()) self->applicationWillBecomeActive();
        }));
    delegate->activationObservers_.push_back(center.addObserver(
        kit::kApplicationDidResignActiveNotification, nullptr, [weak](const kit::Notification&) {
            if (auto self = weak.lock()) self->applicationDidResignActive();
        }));
    delegate->loadMainMenus();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    return delegate;
}

AppDelegate::AppDelegate(Passkey) : shellWindows_(ShellWindows::make()) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init()", "\u2713");
    installResourceBinder();
}

AppDelegate::~AppDelegate() { TKLOG_DEINIT(); }

void AppDelegate::applicationWillFinishLaunching() { setAppHasFinishedLaunching(false); }

void AppDelegate::loadMainMenus() {
    // What the main menus' file makes before launching finishes: the menus
    // with their outlets, and the status item's controller, awoken at once
    // (its item is in the menu bar before start-up begins).
    mainMenusLoaded_ = installMenus();
    if (!mainMenusLoaded_) return;
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    statusItemController_ = std::make_unique<StatusItemController>([weakSelf](bool show) {
        if (auto self = weakSelf.lock()) self->showStatusItem(show);
    });
    statusItemController_->awake();
}

void AppDelegate::applicationDidFinishLaunching() {
    static constexpr const char* kFunction = "applicationDidFinishLaunching(_:)";
    auto& p = platform();
    // Our own quit: before launching finished it ends at once.
    auto stopLaunching = [] { kit::Application::shared().terminate(); };
    if (!mainMenusLoaded_) {
        // Damaged resources: an orderly stop.
        stopLaunching();
        return;
    }
    // We present our notifications even while frontmost.
    presentUserNotificationsWhileFrontmost();
    // Settings: the stored ones upgraded before any area registers defaults.
    upgradeUserDefaults();
    registerCounterDefaults();
    installSupportWiring(shellWindows_);
    CrashReportDelegate::shared()->startCrashReporting();
    auto& app = kit::Application::shared();
    app.setWindowsMenu(windowMenu_);
    windowMenu_->setDelegate(windowMenu_);
    registerDebugDefaults();
    TKLOG_AT(LogCategory::application, LogType::info, kFunction,
             fmt::format("This Apps Process ID: {}", p.system->processIdentifier()));
    // The machine's identifier is personal: a secret line, private in a
    // beta build and never written by a release build.
    TKLOG_AT(LogCategory::secret, LogType::info, kFunction, "UUID: " + platformUUID().value_or(""));

    if (!p.accessibility->isProcessTrusted(true)) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "No accessibility API permission, exiting");
        stopLaunching();
        return;
    }
    // (Relaunch at login is not something our application object offers.)

    // The script object: the bundle's script class, made once.
    setScriptObject(p.scriptBridge ? p.scriptBridge->makeObject(platform::kScriptClassName) : nullptr);
    if (!scriptObject()) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "Failed to load TuckawayScripts.");
        stopLaunching();
        return;
    }

    // Every settings area's defaults, before any window, pane or monitor.
    registerGeneralDefaults();
    registerShortcutDefaults();
    observeKeyboardShortcuts();
    registerAppRulesDefaults();
    registerAdvancedDefaults();
    followDebugMenuSetting(debugMainMenuItem_);
    registerMinimizeDefaults();
    SoundController::shared().updatePlayers();
    settingsResetHooks().resetUpdaterSettings = [] {
        if (auto pane = PrefsUpdatesViewController::current()) pane->resetUpdaterSettings();
    };

    installUpdatesMenuItem();

    // The preference window with its panes, the feedback form, the privacy
    // page and the information sheet.
    try {
        shellWindows_->loadPreferences();
    } catch (const kit::InterfaceResourceError& error) {
        kit::reportInterfaceResourceError(error);
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "Failed to load PrefsWindowController.");
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, error.what());
        stopLaunching();
        return;
    }
    try {
        shellWindows_->loadFeedback();
    } catch (const kit::InterfaceResourceError& error) {
        kit::reportInterfaceResourceError(error);
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "Failed to load FeedbackWindowController.");
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, error.what());
        stopLaunching();
        return;
    }
    shellWindows_->loadSupportWindows();
    // The grids read the thumbnail settings (margins, spacing, rows, size):
    // they are laid out once those have their registered defaults.
    ScreenGridController::shared().reset();

    if (kit::UserDefaults::standard().boolForKey("launchAsAgentApp"))
        kit::SystemMenus::shared().setActivationPolicy(platform::ActivationPolicy::accessory);

    // The engine's services, and the mouse-tap receiver that every record's
    // tap is made with.
    EventHandler::installServices();
    setMouseEventTapDelegate(MouseEventTap::shared());

    lifeObserver_.registerWorkspaceObservers();
    localEventMonitor_ = LocalEventMonitor::make();
    localEventMonitor_->start();
    globalEventMonitor_ = GlobalEventMonitor::make();
    globalEventMonitor_->start();
    startDockTap();
    addRunningApplications();
    lifeObserver_.readDockPosition();
    setAppHasFinishedLaunching(true);
    postUserNotification("Tuckaway Started", kit::localized("Tuckaway is ready to use", "App Launched notification"), "");
    lifeObserver_.registerDoubleClickObserver();
    lifeObserver_.registerScreenObserver();
    lifeObserver_.registerEventHandlingObserver();
    countLaunch();
}

void AppDelegate::installUpdatesMenuItem() {
    // The Updates scene's menu item: a copy, titled, goes into our own
    // application menu at index 3; the status menu's item 3 takes the title.
    std::shared_ptr<PrefsUpdatesViewController> updates;
    try {
        const auto& prefs = shellWindows_->preferencesResource();
        if (!prefs->hasScene("UpdatesScene")) return;
        updates = std::dynamic_pointer_cast<PrefsUpdatesViewController>(
            prefs->instantiateScene("UpdatesScene", shellWindows_.get()).viewController);
    } catch (const kit::InterfaceResourceError& error) {
        // Not reported here: the preference window's panes are made next
        // from the same resource, and their failure is reported and stops
        // start-up.
        TKLOG(LogCategory::application, LogType::error, error.what());
        return;
    }
    if (!updates || !updates->checkForUpdatesMenuItem) return;
    updatesSceneController_ = updates;
    const std::string title = kit::localized("Check for Updates...", "Menu item text");
    checkForUpdatesMenuItem_ = updates->checkForUpdatesMenuItem;
    checkForUpdatesMenuItem_->setTitle(title);
    auto copy = checkForUpdatesMenuItem_->copy();
    copy->setAction("updateCheck:", [action = actionNamed("updateCheck:")](kit::MenuItem& sender) {
        if (action) action(kit::ActionSender{&sender, nullptr});
    });
    mainApplicationMenu_->insertItem(copy, std::min(3, int(mainApplicationMenu_->items().size())));
    if (auto feed = updates->feedURLString(updates->updater()))
        TKLOG(LogCategory::updater, LogType::info, "Feed URL: " + *feed);
    if (statusMenu_->items().size() > 3) statusMenu_->items()[3]->setTitle(title);
}

void AppDelegate::countLaunch() {
    auto& defaults = kit::UserDefaults::standard();
    const auto crashCount = defaults.integerForKey("crashCount");
    const auto launchCount = defaults.incrementIntegerForKey("launchCount");
    recordUsageEvent("App Launched", {{"Launch Count", std::to_string(launchCount)},
                                      {"Crash Count", std::to_string(crashCount)}});
}

void AppDelegate::registerDebugDefaults() {
    TKLOG(LogCategory::application, LogType::info, "Logging and Debug preferences");
    kit::UserDefaults::standard().registerDefaults(kit::Dictionary{
        {"enableDebugLogs", false},
        {"enableDebugMenu", false},
        {"colorizeOverlay", false},
        {"delayAfterOverlay", false},
    });
}

bool AppDelegate::installMenus() {
    static constexpr const char* kFunction = "installMenus()";
    registerMenuClasses();
    try {
        auto resource = kit::InterfaceResource::load("MainMenu");
        mainMenu_ = resource->instantiateMenu("MainMenu", this);
        resource->instantiateMenu("StatusMenu", this);
    } catch (const kit::InterfaceResourceError& error) {
        kit::reportInterfaceResourceError(error);
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, std::string("Failed to load the main menu: ") + error.what());
        return false;
    }
    if (!windowMenu_ || !mainApplicationMenu_ || !statusMenu_) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction,
                 "Failed to load the main menu: windowMenu, mainApplicationMenu or statusMenu is missing");
        return false;
    }
    if (!applicationMenu_)
        applicationMenu_ = std::make_shared<kit::Menu>(kit::localized("Application", "'Application' MainMenu title."));
    auto& app = kit::Application::shared();
    app.setMainMenu(mainMenu_);
    kit::SystemMenus::shared().setDelegate(shared_from_this());
    contextualMenu_ = std::make_shared<kit::Menu>();
    // Zoom acts on the active collapsed window's real window. The Window
    // menu drops every item but its fixed ones each time it opens, so the
    // item lives in the menu of the application that owns that window; the
    // Window menu stays its target and validates it.
    applicationMenu_->addItem(windowMenu_->makeZoomItem());
    setShellMenus({contextualMenu_, applicationMenu_});
    AppShortcuts::shared().setMenus({mainApplicationMenu_, applicationMenu_, windowMenu_});
    return true;
}

void AppDelegate::showStatusItem(bool show) {
    if (!show) {
        statusItem_.reset();
        return;
    }
    if (statusItem_) return;
    statusItem_ = kit::StatusItem::make(kit::StatusItem::squareLength);
    auto image = kit::Image::named("status_icon_template");
    if (image) image->setTemplate(true);
    statusItem_->setImage(image);
    statusItem_->setMenu(statusMenu_);
}

bool AppDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
    TKLOG_AT(LogCategory::application, LogType::info, "applicationShouldHandleReopen(_:hasVisibleWindows:)",
             "\u2713 Activated via Dock");
    auto& app = kit::Application::shared();
    app.activate(true);
    // The window made active last comes forward with the activation and
    // stays the active one; without one on this space, the window of ours in
    // front here takes over (none: nothing of ours is active).
    app.keepActiveWindowHere();
    if (auto active = app.activeWindow(); active && active->isOnActiveSpace()) {
        if (auto base = std::dynamic_pointer_cast<BaseWindow>(active)) base->makeActiveAndOrderFront();
    }
    return false;
}

void AppDelegate::setOutlet(const std::string& name, const kit::OutletObject& object) {
    auto menu = std::get_if<std::shared_ptr<kit::Menu>>(&object);
    auto item = std::get_if<std::shared_ptr<kit::MenuItem>>(&object);
    if (menu && name == "windowMenu") windowMenu_ = std::dynamic_pointer_cast<WindowMenuController>(*menu);
    else if (menu && name == "applicationMenu") applicationMenu_ = *menu;
    else if (menu && name == "mainApplicationMenu") mainApplicationMenu_ = *menu;
    else if (menu && name == "statusMenu") statusMenu_ = *menu;
    else if (item && name == "debugMainMenuItem") debugMainMenuItem_ = *item;
    else if (item && name == "checkForUpdatesMenuItem") checkForUpdatesMenuItem_ = *item;
}

std::shared_ptr<kit::ActionTarget> AppDelegate::targetNamed(const std::string& name) {
    if (name == "owner") return std::static_pointer_cast<kit::ActionTarget>(shared_from_this());
    return nullptr;
}

kit::ActionFunction AppDelegate::actionNamed(std::string_view action) {
    if (ShellWindows::handlesAction(action)) return shellWindows_->actionNamed(action);
    if (action == "hide:") return [](const kit::ActionSender&) { kit::Application::shared().hide(); };
    if (action == "hideOtherApplications:")
        return [](const kit::ActionSender&) { kit::Application::shared().hideOtherApplications(); };
    if (action == "unhideAllApplications:")
        return [](const kit::ActionSender&) { kit::Application::shared().unhideAllApplications(); };
    if (action == "updateCheck:") return [](const kit::ActionSender&) { updateCheck(); };
    if (action == "terminate:") return [](const kit::ActionSender&) { kit::Application::shared().terminate(); };
    return {};
}

void AppDelegate::registerShortcutDefaults() { registerKeyboardDefaults(); }

void AppDelegate::updateCheck() {
    kit::Application::shared().activate(true);
    recordUsageEvent("Update Check");
    if (PrefsUpdatesViewController::current()) Updater::shared().checkForUpdates();
}

void AppDelegate::startDockTap() {
    static constexpr const char* kFunction = "applicationDidFinishLaunching(_:)";
    dockProcessId_ = pid("com.apple.dock");
    if (*dockProcessId_ == -1) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "Could not obtain process id for Dock.app");
        return;
    }
    auto tap = EventTap::create(*dockProcessId_, kKeyDownMask, KeyEventTap::shared());
    try {
        tap->startTap();
    } catch (const EventTapError& error) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction,
                 "Failed to create Dock EventTap: " + std::string(error.description()));
    }
    // A started tap keeps itself alive; the delegate only remembers it.
    dockEventTap_ = tap;
}

void AppDelegate::addRunningApplications() {
    static constexpr const char* kFunction = "applicationDidFinishLaunching(_:)";
    auto& p = platform();
    auto& registry = AppInfoArrayController::shared();
    const pid_t us = p.system->processIdentifier();
    for (pid_t pid : regularApplicationPids()) {
        if (pid == us) {
            TKLOG_AT(LogCategory::application, LogType::info, kFunction,
                     "Attempt to add Tuckaway to appInfoArray (skipping)");
            continue;
        }
        if (isExcludedProcess(pid, kFunction)) continue;
        std::shared_ptr<AppInfo> record;
        try {
            record = AppInfo::create(pid);
        } catch (const std::exception& error) {
            TKLOG_AT(LogCategory::application, LogType::error, kFunction,
                     fmt::format("AppInfo creation failed for pid: {}, {}", pid, error.what()));
            continue;
        }
        registry.appendAppInfo(record);
        kit::NotificationCenter::defaultCenter().post(AppInfoArrayController::didChangeNotification, &registry);
    }
}

// --- Observers -------------------------------------------------------------------

std::shared_ptr<platform::AXObserver> AppDelegate::startWatcher(const platform::UIElement& application,
                                                               const std::string& /*owner*/) {
    std::shared_ptr<platform::AXObserver> made;
    if (auto pid = application.pid(); pid && application.accessibility()) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        auto created = application.accessibility()->createObserver(
            *pid, [weak](platform::AXObserver&, const platform::AXElement& element, const std::string& name) {
                if (auto self = weak.lock()) self->observerCallback(element, name);
            });
        if (created) made = *created;
    }
    observer_ = made;
    if (!made) {
        TKLOG_AT(LogCategory::observer, LogType::info, "startWatcher(_:owner:)",
                 "Observer is nil. Not added to observerArray.");
        return nullptr;
    }
    observerArray_.push_back(made);
    return made;
}

void AppDelegate::stopWatcher(const std::shared_ptr<platform::AXObserver>& observer) {
    if (!observer) return;
    observer->invalidate();
    std::erase(observerArray_, observer);
    if (observer_ == observer) observer_.reset();
}

void AppDelegate::observerCallback(const platform::AXElement& element, const std::string& notification) {
    static constexpr const char* kFunction = "startWatcher(_:owner:)";
    if (notification == platform::kAXWindowCreatedNotification) {
        auto p = platformPtr();
        if (!p) return;
        if (auto pid = platform::UIElement(p->accessibility, element).pid(); pid && handleFinderWindowCreated(*pid))
            return;
    }
    if (notification == platform::kAXTitleChangedNotification) {
        auto p = platformPtr();
        if (!p) return;
        auto cw = BaseWindowController::shared().collapsedWindowFor(element);
        if (!cw) return;
        auto title = platform::UIElement(p->accessibility, element).title();
        if (!title) return;
        cw->axData()->setAxTitle(*title);
        cw->setTitle(*title);
        if (cw->axData()->tkAction() == 1) {
            if (auto view = cw->childContentView()) view->setNeedsDisplay(true);
            if (auto view = std::dynamic_pointer_cast<ImageView>(cw->childContentView())) view->drawTitleText();
        }
        return;
    }
    if (notification == platform::kAXWindowDeminiaturizedNotification) {
        auto cw = BaseWindowController::shared().collapsedWindowFor(element);
        if (!cw) return;
        TKLOG_AT(LogCategory::observer, LogType::info, kFunction,
                 fmt::format("{}: {} (action {})", notification, cw->title(), cw->axData()->tkAction()));
        if (cw->closeWindow()) kickEventLoop();
        return;
    }
    if (notification == platform::kAXUIElementDestroyedNotification) {
        // A tucked window closed by its application: its collapsed window
        // goes as when the application ends (the close frees its cell and
        // drops its record).
        auto cw = BaseWindowController::shared().collapsedWindowFor(element);
        if (!cw || cw->isGone()) return;
        TKLOG_AT(LogCategory::observer, LogType::info, kFunction,
                 fmt::format("{}: {} (action {})", notification, cw->title(), cw->axData()->tkAction()));
        if (cw->closeWindow()) kickEventLoop();
    }
}

// --- Quitting ----------------------------------------------------------------------

namespace {
// Cleaned up at quit, in this order.
constexpr const char* kDebugSwitches[] = {"enableDebugLogs", "enableDebugMenu", "colorizeOverlay", "delayAfterOverlay"};
}  // namespace

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    static constexpr const char* kFunction = "applicationShouldTerminate(_:)";
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "\u2713");
    if (!appHasFinishedLaunching()) return TerminateReply::terminateNow;

    const auto title = kit::localized("Tuckaway has been Quit", "App Quit notification");
    auto& defaults = kit::UserDefaults::standard();
    if (defaults.boolForKey("confirmQuit")) {
        // The alert brings us forward to ask (an agent too, hidden or
        // behind another application): the person sees the question.
        auto alert = makeQuitAlert(
            kit::localized("Are you sure you want to Quit Tuckaway?", "Quit Warning - Main Text"),
            kit::localized("This alert can be enabled or disabled in Tuckaway Preferences.",
                           "Quit Warning - Informative Text"));
        if (alert->runModal() != kit::kAlertFirstButtonReturn) return TerminateReply::terminateCancel;
        if (alert->suppressionButtonState()) defaults.set("confirmQuit", false);
    }
    restoreAllCollapsedWindows();
    postUserNotification("Tuckaway Stopped", title, "");
    removeDebugDefaults();
    return TerminateReply::terminateNow;
}

std::shared_ptr<kit::Alert> AppDelegate::makeQuitAlert(const std::string& message, const std::string& information) {
    auto alert = kit::Alert::make();
    alert->setMessageText(message);
    alert->setInformativeText(information);
    alert->setAlertStyle(kit::AlertStyle::warning);
    alert->addButton(kit::localized("Quit", "Confirm Quit button"));
    alert->addButton(kit::localized("Cancel Quit", "Cancel Quit button"));
    for (std::size_t i = 0; i < alert->buttons().size(); ++i) alert->button(i).refusesFirstResponder = true;
    alert->setShowsSuppressionButton(true);
    alert->setSuppressionButtonState(false);
    return alert;
}

void AppDelegate::removeDebugDefaults() {
    if (isBetaBuild()) return;
    TKLOG(LogCategory::application, LogType::info, "Synchronizing");
    // The switches go for the next launch; what the rest of this run logs
    // (the end's lines, a mail that the end cuts short) is written as the
    // person had chosen.
    Logger::holdDebugLogsSetting();
    auto& defaults = kit::UserDefaults::standard();
    for (const char* key : kDebugSwitches) {
        defaults.set(key, false);
        defaults.removeObject(key);
    }
    defaults.synchronize();
    delayEventLoop(2.0f);
}

void AppDelegate::applicationWillTerminate() {
    TKLOG(LogCategory::application, LogType::info, "\u2713");
    if (auto p = platformPtr(); p && p->hotKeys) p->hotKeys->unregisterAllShortcuts();
    // A feedback mail the server took counts, its send still on its way or not.
    FeedbackMailer::completeTakenMails();
    // Changes still waiting for the run loop's next pass go to the file now.
    kit::UserDefaults::standard().synchronize();
    // An update's transfer under way stops (its partial file goes); nobody waits for it.
    Updater::shared().cancel();
    // Usage events and crash reports not sent yet wait on disk for the next
    // start; a send under way gets a short while.
    if (auto p = platformPtr(); p && p->analytics) p->analytics->finish();
    // The process ends next: nothing launching started may act any more.
    shutDown();
    terminated_ = true;
}

bool AppDelegate::terminate() { return kit::Application::shared().terminate(); }

void AppDelegate::applicationWillBecomeActive() {
    // The window made active last is the active one again (the Application
    // brought it forward with the keys, or made the window of ours in front
    // on this space take over): a collapsed window is made active again, so
    // that the application menu speaks for its application.
    std::shared_ptr<kit::Window> window = kit::Application::shared().activeWindow();
    if (window && !window->isOnActiveSpace()) window = nullptr;
    if (auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window)) {
        cw->makeActiveAndOrderFront();
        return;
    }
    titleApplicationMenuPlainly();
}

void AppDelegate::applicationDidResignActive() {
    TKLOG(LogCategory::application, LogType::info, "Deactivating main window");
    if (auto last = BaseWindowController::shared().lastActiveWindow()) last->deactivate();
}

bool AppDelegate::openFile(const std::string& /*path*/) {
    TKLOG(LogCategory::application, LogType::info, "\u2713");
    return true;
}

// --- The end ---------------------------------------------------------------------

void AppDelegate::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    for (auto id : activationObservers_) kit::NotificationCenter::defaultCenter().removeObserver(id);
    activationObservers_.clear();
    lifeObserver_.stop();
    setAppHasFinishedLaunching(false);
    if (localEventMonitor_) localEventMonitor_->stop();
    if (globalEventMonitor_) globalEventMonitor_->stop();
    if (auto tap = dockEventTap()) tap->stopTap();
    auto& registry = AppInfoArrayController::shared();
    for (const auto& record : *registry.appInfoArray())
        if (record && record->eventTap()) record->eventTap()->stopTap();
    if (auto p = platformPtr(); p && p->hotKeys) p->hotKeys->unregisterAllShortcuts();
    setUniversalQuitShortcut(std::nullopt);

    for (auto& cw : BaseWindowController::shared().allCollapsedWindows()) cw->closeWindow();
    for (auto& overlay : OverlayWindow::overlayWindowArray()) overlay->close();
    OverlayWindow::overlayWindowArray().clear();

    for (auto& observer : observerArray_) observer->invalidate();
    observerArray_.clear();
    observer_.reset();
    registry.setAppInfoArray({});

    setEngineServices(nullptr);
    setFeedbackWindowHook(nullptr);
    setShortcutProcessor(nullptr);
    setMouseEventTapDelegate(nullptr);
    setShellMenus({});
    stopObservingKeyboardShortcuts();
    AppShortcuts::shared().setMenus({});
    statusItemController_.reset();
    setScriptObject(nullptr);
    statusItem_.reset();
    if (kit::Application::shared().mainMenu() == mainMenu_) kit::Application::shared().setMainMenu(nullptr);
    if (appDelegate().get() == this) setAppDelegate(nullptr);
}

void AppDelegate::markActionsTableNeedsDisplay() {
    if (auto pane = ActionsPaneController::loaded()) pane->markTableNeedsDisplay();
}

}  // namespace tuckaway
