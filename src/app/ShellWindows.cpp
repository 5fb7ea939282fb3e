/*
 * Builds and shows the program's shell windows: the preference window with its tabbed panes, plus
 * the about, feedback, information, privacy and diagnostic windows. registerClasses, run by make,
 * registers the window and controller classes that interface resources name, and wires the
 * preference pane services and the rules-reload hook. ShellWindows is the owner passed to each
 * resource it instantiates. Menu actions reach it through kShellActions, the "prefsTabView" outlet
 * lands in setOutlet, and the "owner" target resolves to itself. Controllers are cached in
 * windows_ by key, with the preference one kept in prefs_, and are rebuilt once their window has
 * closed; a resource error is reported and logged, and the failed slot is removed.
 */
#include "app/ShellWindows.h"

#include <algorithm>
#include <vector>

#include "app/LoginItem.h"
#include "app/SettingsLifeCycle.h"
#include "app/UserNotifications.h"

#include "collapsed/BaseWindow.h"
#include "collapsed/PrefsWindow.h"
#include "collapsed/ShellMenus.h"
#include "kit/Bundle.h"
#include "model/Logger.h"
#include "prefs/PrefsAppsViewController.h"
#include "prefs/PrefsPaneServices.h"
#include "prefs/PrefsUpdatesViewController.h"
#include "prefs/PrivacyWindowController.h"
#include "ui/Application.h"
#include "ui/Binding.h"
#include "ui/Button.h"
#include "ui/UserDefaultsController.h"

namespace tuckaway {

namespace {

using kit::InterfaceResourceError;

// Pairs an action selector's text with a captureless lambda. This lets the table below be
// constexpr and be searched linearly by text.
struct ShellAction {
    std::string_view action;
    void (*run)(ShellWindows&);
};

// Every diagnostic action passes its scene name to showDiagnostic. The same name also serves as
// that window's key in windows_.
constexpr ShellAction kShellActions[] = {
    {"showPreferences:", [](ShellWindows& s) { s.showPreferences(); }},
    {"about:", [](ShellWindows& s) { s.showAbout(); }},
    {"showFeedback:", [](ShellWindows& s) { s.showFeedback(); }},
    {"showInfo:", [](ShellWindows& s) { s.showInfo(); }},
    {"showPrivacy:", [](ShellWindows& s) { s.showPrivacy(); }},
    {"showRunningApplications:", [](ShellWindows& s) { s.showDiagnostic("RunningApps"); }},
    {"showWindowList:", [](ShellWindows& s) { s.showDiagnostic("WindowList"); }},
    {"showAppInfo:", [](ShellWindows& s) { s.showDiagnostic("AppInfo"); }},
    {"showAxData:", [](ShellWindows& s) { s.showDiagnostic("AxData"); }},
    {"showDebugPreferences:", [](ShellWindows& s) { s.showDiagnostic("DebugPrefs"); }},
};

// Registers a factory under `name` that wraps the window handed over by the resource in a new T,
// upcast to the base controller type.
template <class T>
void registerShellController(const std::string& name) {
    kit::registerWindowControllerClass(name, [](std::shared_ptr<kit::Window> window) {
        return std::static_pointer_cast<kit::WindowController>(std::make_shared<T>(std::move(window)));
    });
}

// The content rect and style mask come from the resource. The dictionary argument is ignored.
template <class T>
void registerShellWindow(const std::string& name) {
    kit::registerWindowClass(name, [](const kit::Rect& content, unsigned style, const kit::Dictionary&) {
        return std::static_pointer_cast<kit::Window>(std::make_shared<T>(content, style));
    });
}

}  // namespace

void centreWindowOnScreen(kit::Window& window) { window.centreOnScreen(); }

void installResourceBinder() {
    // Every binding declaration met while loading an interface resource is handed to this
    // function.
    kit::InterfaceResource::setBinder([](const kit::BindingDeclaration& declaration, kit::InterfaceOwner* owner) {
        // "defaults" is the user-defaults controller; any other name is an
        // object of the owner (a pane's array controller).
        std::shared_ptr<kit::KeyValueCoding> object;
        if (declaration.object == "defaults") object = kit::UserDefaultsController::shared();
        else if (owner) object = owner->bindingObject(declaration.object);
        // An object that cannot be resolved, or a binding on something that is not a view, aborts
        // the load with an unresolved error.
        if (!object)
            throw InterfaceResourceError(InterfaceResourceError::Kind::unresolved, "",
                                         "a binding to \"" + declaration.object + "\" cannot be connected");
        if (!declaration.view)
            throw InterfaceResourceError(InterfaceResourceError::Kind::unresolved, "",
                                         "only views can be bound (\"" + declaration.keyPath + "\")");
        std::vector<std::string> problems;
        // Problems with the options do not abort the load. Each one is logged, and the binding is
        // made with whatever options were parsed.
        auto options = kit::BindingOptions::fromDictionary(declaration.options, &problems);
        for (const auto& problem : problems)
            TKLOG_AT(LogCategory::application, LogType::error, "installResourceBinder()",
                     "Binding " + declaration.keyPath + ": " + problem);
        kit::Binding::bind(*declaration.view, declaration.binding, object, declaration.keyPath, std::move(options));
    });
}

// --- Preference window --------------------------------------------------------------

void PrefsWindowController::windowDidLoad() {
    kit::WindowController::windowDidLoad();
    auto w = window();
    if (!w) return;
    // The saved frame keeps the size; then the window is titled and closable
    // only (neither resized nor minimised), and always opens centred.
    w->setFrameUsingName(PrefsWindow::kFrameAutosaveName);
    w->setStyleMask(kit::windowStyleTitled | kit::windowStyleClosable);
    centreWindowOnScreen(*w);
}

void PrefsWindowController::showWindow() {
    loadWindowIfNeeded();
    // Only a BaseWindow is brought forward. A window of any other class is loaded but not shown.
    if (auto base = std::dynamic_pointer_cast<BaseWindow>(window())) base->makeActiveAndOrderFront();
}

PrefsViewController::PrefsViewController(std::shared_ptr<kit::TabView> tabView)
    : kit::ViewController(std::move(tabView)) {}

std::shared_ptr<kit::TabView> PrefsViewController::tabView() const {
    return std::dynamic_pointer_cast<kit::TabView>(view());
}

void PrefsViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    auto tabs = tabView();
    if (!tabs) return;
    // Each tab label is looked up by its stored text in the "TabView icon labels" table.
    for (std::size_t i = 0; i < tabs->items().size(); ++i)
        tabs->setItemLabel(i, kit::localized(tabs->items()[i].label, "TabView icon labels"));
    tabs->setToolbarLayout(toolbarDefaultItemIdentifiers());
    // The selection callback holds the controller weakly, so the tab view does not keep it alive.
    // Once the controller is gone, the callback does nothing.
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    tabs->didSelect = [weak](kit::TabView& tabView, const kit::TabViewItem& item) {
        if (auto self = std::static_pointer_cast<PrefsViewController>(weak.lock()))
            self->tabViewDidSelect(tabView, item);
    };
    // Runs the selection handling once for the tab already selected. The window title and that
    // pane's viewWillAppear then happen without any click.
    if (const auto* selected = tabs->selectedItem()) tabViewDidSelect(*tabs, *selected);
}

std::vector<std::string> PrefsViewController::toolbarAllowedItemIdentifiers() const {
    // Flexible spaces before, between and after the tabs spread them evenly. For tabs A and B the
    // list is space, A, space, B, space.
    std::vector<std::string> spread{kit::kToolbarFlexibleSpaceItemIdentifier};
    if (auto tabs = tabView())
        for (const auto& item : tabs->items()) {
            spread.push_back(item.identifier);
            spread.push_back(kit::kToolbarFlexibleSpaceItemIdentifier);
        }
    return spread;
}

std::vector<std::string> PrefsViewController::toolbarDefaultItemIdentifiers() const {
    return toolbarAllowedItemIdentifiers();
}

void PrefsViewController::tabViewDidSelect(kit::TabView& tabView, const kit::TabViewItem& item) {
    if (auto w = tabView.window()) w->setTitle(item.label);
    selectedPaneWillAppear();
}

void PrefsViewController::selectedPaneWillAppear() {
    auto tabs = tabView();
    if (!tabs) return;
    const int index = tabs->indexOfItemWithIdentifier(tabs->selectedItem() ? tabs->selectedItem()->identifier : "");
    // Nothing is called for an index outside panes_ or for a tab whose slot is empty, which is a
    // tab with no matching scene in loadPreferences.
    if (index >= 0 && std::size_t(index) < panes_.size() && panes_[std::size_t(index)])
        panes_[std::size_t(index)]->viewWillAppear();
}

void CentredWindowController::windowDidLoad() {
    kit::WindowController::windowDidLoad();
    if (auto w = window()) centreWindowOnScreen(*w);
}

InfoWindow::InfoWindow(kit::Rect contentRect, unsigned styleMask) : kit::Window(contentRect, styleMask) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(contentRect:styleMask:backing:defer:)", "\u2713");
    // The window is its own delegate, so its windowShouldClose below decides what closing does.
    setDelegateToSelf();
    setExcludedFromWindowsMenu(true);
}

PrivacyWindow::PrivacyWindow(kit::Rect contentRect, unsigned styleMask) : kit::Window(contentRect, styleMask) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(contentRect:styleMask:backing:defer:)", "\u2713");
    setDelegateToSelf();
    setExcludedFromWindowsMenu(true);
}

std::optional<bool> InfoWindow::windowShouldClose(kit::Window&) {
    orderOut();
    // The window is only ordered out and the close is refused. The same window and controller are
    // therefore shown again next time.
    return false;
}

std::optional<bool> PrivacyWindow::windowShouldClose(kit::Window&) {
    orderOut();
    return false;
}

namespace {
// Presses the Close button of the information sheet or the privacy page
// (the window's default button).
bool pressCloseButton(kit::Window& window) {
    // The default button is found by its Return key equivalent. Without one, the cancel operation
    // is not handled and answers false.
    auto close = window.buttonWithKeyEquivalent(kit::Button::kReturnKeyEquivalent);
    if (!close) return false;
    close->performClick();
    return true;
}
}  // namespace

bool InfoWindow::cancelOperation() { return pressCloseButton(*this); }

bool PrivacyWindow::cancelOperation() { return pressCloseButton(*this); }

// --- The shells ----------------------------------------------------------------------------

void ShellWindows::registerClasses() {
    kit::registerWindowClass("PrefsWindow", [](const kit::Rect& content, unsigned style, const kit::Dictionary&) {
        return std::static_pointer_cast<kit::Window>(std::make_shared<PrefsWindow>(content, style));
    });
    registerShellWindow<InfoWindow>("InfoWindow");
    registerShellWindow<PrivacyWindow>("PrivacyWindow");
    registerShellController<PrefsWindowController>("PrefsWindowController");
    registerFeedbackClasses();  // the feedback form (src/support/FeedbackForm.h)
    registerShellController<DebugPrefsWindowController>("DebugPrefsWindowController");
    registerSupportWindowClasses();
    registerPrefsPaneControllers();
    auto& panes = prefsPaneServices();
    // The panes reach the login item, the full reset and the confirmation alert only through these
    // services.
    panes.openAtLogin = [] { return openAtLogin(); };
    panes.setOpenAtLogin = [](bool on) { setOpenAtLogin(on); };
    panes.resetAllPreferences = [] { resetAllPreferences(); };
    panes.makeConfirmationAlert = makeConfirmationAlert;
    // Reloads the Applications pane only while one is current. resetUpdaterSettings is not set
    // here.
    settingsResetHooks().reloadAppRules = [] {
        if (auto pane = PrefsAppsViewController::current()) pane->loadAppRules();
    };
}

std::shared_ptr<ShellWindows> ShellWindows::make() {
    // Classes are registered before the shell exists, so any resource it loads can instantiate
    // them.
    registerClasses();
    return std::make_shared<ShellWindows>();
}

const std::shared_ptr<kit::InterfaceResource>& ShellWindows::preferencesResource() {
    // Loaded on first use and kept for later calls.
    if (!prefsResource_) prefsResource_ = kit::InterfaceResource::load("Prefs");
    return prefsResource_;
}

void ShellWindows::loadPreferences() {
    // Runs once. A load that throws leaves prefs_ empty, so the next showPreferences tries the
    // whole load again.
    if (prefs_) return;
    auto resource = preferencesResource();
    // Cleared first, so the check below sees only an outlet set through setOutlet during this
    // instantiation.
    prefsTabView_.reset();
    auto controller = resource->instantiateController<PrefsWindowController>("PrefsStoryboard", this);
    if (!prefsTabView_)
        throw InterfaceResourceError(InterfaceResourceError::Kind::unresolved, "Prefs", "scene \"PrefsStoryboard\"",
                                     "the preference window has no tab view \"prefsTabView\"")
            .inFile(resource->description().file);
    // The panes: a tab whose identifier names a scene shows that scene's view.
    std::vector<std::shared_ptr<kit::ViewController>> byTab(prefsTabView_->items().size());
    // byTab keeps each pane at its tab's index, with an empty slot for a tab without a scene, for
    // PrefsViewController. panes_ keeps every pane alive in load order.
    for (std::size_t i = 0; i < prefsTabView_->items().size(); ++i) {
        const std::string identifier = prefsTabView_->items()[i].identifier;
        if (!resource->hasScene(identifier)) continue;
        auto pane = resource->instantiateController<kit::ViewController>(identifier, this);
        pane->loadViewIfNeeded();
        prefsTabView_->setItemView(i, pane->view());
        byTab[i] = pane;
        panes_.push_back(std::move(pane));
    }
    // prefs_ is set only once the tab view and every pane have loaded, so an earlier throw leaves
    // loadPreferences to run again.
    prefs_ = std::move(controller);
    prefsView_ = std::make_shared<PrefsViewController>(prefsTabView_);
    prefsView_->setPanes(std::move(byTab));
    prefs_->loadWindowIfNeeded();
    prefsView_->loadViewIfNeeded();
    if (auto w = prefs_->window()) w->setContentViewController(prefsView_);
}

void ShellWindows::loadFeedback() {
    auto& slot = windows_["Feedback"];
    // An open feedback controller is kept. A missing or closed one is built again.
    if (slot && slot->window() && !slot->window()->isClosed()) return;
    try {
        slot = kit::InterfaceResource::load("Feedback")->instantiateController<FeedbackWindowController>(
            "FeedbackStoryboard", this);
    } catch (...) {
        // Removes the empty slot that operator[] created, then passes the error on to the caller.
        windows_.erase("Feedback");
        throw;
    }
}

void ShellWindows::loadSupportWindows() {
    // The shared privacy controller is recorded under "Privacy" whenever it exists.
    if (auto privacy = PrivacyWindowController::shared()) windows_["Privacy"] = privacy;
    try {
        auto& slot = windows_["Info"];
        if (!slot)
            slot = kit::InterfaceResource::load("InfoWindow")->instantiateController<InfoWindowController>("InfoWindow", this);
    } catch (const InterfaceResourceError& error) {
        windows_.erase("Info");
        kit::reportInterfaceResourceError(error);
        TKLOG_AT(LogCategory::application, LogType::error, "loadSupportWindows()", error.what());
    }
}

std::shared_ptr<kit::WindowController> ShellWindows::controller(const std::string& key) const {
    // The preference controller lives outside windows_ and answers to the key "Prefs".
    if (key == "Prefs") return prefs_;
    auto found = windows_.find(key);
    return found == windows_.end() ? nullptr : found->second;
}

void ShellWindows::showPreferences() {
    try {
        loadPreferences();
    } catch (const InterfaceResourceError& error) {
        kit::reportInterfaceResourceError(error);
        TKLOG_AT(LogCategory::application, LogType::error, "showPreferences(_:)", error.what());
        return;
    }
    // The application is activated first, so the window comes in front of other applications'
    // windows.
    kit::Application::shared().activate(true);
    prefs_->showWindow();
    titleApplicationMenuPlainly();
}

template <class T>
void ShellWindows::show(const std::string& key, const std::string& resourceName, const std::string& scene) {
    // operator[] creates an empty slot. Each failure path erases it, so no null entry stays
    // behind.
    auto& slot = windows_[key];
    try {
        // A window closed by its close button is made again.
        if (!slot || !slot->window() || slot->window()->isClosed()) {
            auto resource = kit::InterfaceResource::load(resourceName);
            slot = resource->instantiateController<T>(scene, this);
        }
    } catch (const InterfaceResourceError& error) {
        windows_.erase(key);
        kit::reportInterfaceResourceError(error);
        // A scene of another class than the shell's is an inconsistent resource.
        const std::string message = error.kind() == InterfaceResourceError::Kind::wrongClass
                                        ? std::string("Storyboard inconsistency: ") + error.what()
                                        : std::string(error.what());
        TKLOG_AT(LogCategory::application, LogType::error, "show(_:)", message);
        return;
    }
    kit::Application::shared().activate(true);
    slot->showWindow();
}

void ShellWindows::showAbout() { show<AboutWindowController>("About", "AboutWindow", "AboutWindow"); }
void ShellWindows::showFeedback() {
    show<FeedbackWindowController>("Feedback", "Feedback", "FeedbackStoryboard");
    // The menu is retitled only when the feedback window actually shows. A failed show returns
    // early and leaves the window invisible.
    if (auto feedback = controller("Feedback"); feedback && feedback->window() && feedback->window()->isVisible())
        titleApplicationMenuPlainly();
}
void ShellWindows::showInfo() {
    // A sheet on the feedback window while that shows; else a window of its own.
    auto feedback = controller("Feedback");
    auto parent = feedback && feedback->window() && feedback->window()->isVisible() ? feedback->window() : nullptr;
    if (!parent) {
        show<InfoWindowController>("Info", "InfoWindow", "InfoWindow");
        return;
    }
    showInfoSheet(parent);
}
void ShellWindows::showInfoSheet(const std::shared_ptr<kit::Window>& parent) {
    auto& slot = windows_["Info"];
    try {
        if (!slot || !slot->window() || slot->window()->isClosed())
            slot = kit::InterfaceResource::load("InfoWindow")->instantiateController<InfoWindowController>("InfoWindow", this);
    } catch (const InterfaceResourceError& error) {
        windows_.erase("Info");
        kit::reportInterfaceResourceError(error);
        TKLOG_AT(LogCategory::application, LogType::error, "showInfo(_:)", error.what());
        return;
    }
    // The cast holds because this slot is only ever filled with an InfoWindowController, by
    // showInfo, showInfoSheet and loadSupportWindows.
    std::static_pointer_cast<InfoWindowController>(slot)->beginSheet(parent);
}
void ShellWindows::showPrivacy() {
    // The program's one privacy window, as a window of its own.
    auto privacy = PrivacyWindowController::shared();
    if (!privacy) return;
    windows_["Privacy"] = privacy;
    privacy->prepareForShowing();
    // Centred only when not already visible, so a window the user has moved stays where it is
    // while shown.
    if (auto w = privacy->window(); w && !w->isVisible()) centreWindowOnScreen(*w);
    kit::Application::shared().activate(true);
    privacy->showWindow();
}
void ShellWindows::showDiagnostic(const std::string& scene) {
    // Each diagnostic window has its own controller class; all are centred shells.
    show<kit::WindowController>(scene, "Diagnostics", scene);
}

bool ShellWindows::handlesAction(std::string_view action) {
    // A linear search of the action table by exact text.
    return std::any_of(std::begin(kShellActions), std::end(kShellActions),
                       [&](const ShellAction& a) { return a.action == action; });
}

kit::ActionFunction ShellWindows::actionNamed(std::string_view action) {
    for (const auto& a : kShellActions)
        if (a.action == action) {
            // The action holds the shell weakly and does nothing once the shell is gone.
            // shared_from_this requires the shell to be owned by a shared_ptr, as make() provides.
            std::weak_ptr<ShellWindows> weak = shared_from_this();
            auto run = a.run;
            return [weak, run](const kit::ActionSender&) {
                if (auto self = weak.lock()) run(*self);
            };
        }
    // An unknown action gives an empty function.
    return {};
}

void ShellWindows::setOutlet(const std::string& name, const kit::OutletObject& object) {
    if (name != "prefsTabView") return;
    // Only the "prefsTabView" outlet is taken. A view that is not a tab view leaves it null, and
    // loadPreferences then throws.
    if (auto view = std::get_if<std::shared_ptr<kit::View>>(&object))
        prefsTabView_ = std::dynamic_pointer_cast<kit::TabView>(*view);
}

std::shared_ptr<kit::ActionTarget> ShellWindows::targetNamed(const std::string& name) {
    // Any other target name resolves to nothing.
    if (name == "owner") return std::static_pointer_cast<kit::ActionTarget>(shared_from_this());
    return nullptr;
}

}  // namespace tuckaway
