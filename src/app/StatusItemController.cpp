/*
 * Keeps the status item and the agent mode in step with their two settings. awake() registers the
 * agent default, records the defaults configuration and adds one observer per key. Each observer
 * turns the change's new and old values into bools and hands them to changed(). For the show key,
 * changed() passes the new value straight to the callback; for the agent key, it calls
 * applyAgentMode() only when the mode really switches. The destructor removes the observers only
 * while the defaults configuration is still the one they were added under.
 */
#include "app/StatusItemController.h"

#include "app/SettingsLifeCycle.h"
#include "collapsed/BaseWindow.h"
#include "collapsed/PrefsWindow.h"
#include "kit/Dispatch.h"
#include "kit/UserDefaults.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "ui/Application.h"
#include "ui/SystemMenus.h"

namespace tuckaway {

namespace {

// Only the addresses of the two context ints are used, one per observed key, so the two
// observations are told apart when they are added.
constexpr const char* kStatusItemAgentKey = "launchAsAgentApp";
constexpr const char* kStatusItemShowKey = "showStatusMenuItem";
int statusItemAgentContext;
int statusItemShowContext;

// The preference window, when one is open.
std::shared_ptr<PrefsWindow> statusItemPrefsWindow() {
    // Takes the first PrefsWindow in the application's window list, visible or not; callers that
    // need a visible one check isVisible() themselves.
    for (const auto& window : kit::Application::shared().windows())
        if (auto prefs = std::dynamic_pointer_cast<PrefsWindow>(window)) return prefs;
    return nullptr;
}

// A bool setting's value as a change reports it (absent: unset, reads false).
std::optional<bool> statusItemBool(const std::optional<kit::Value>& value) {
    if (!value) return std::nullopt;
    if (auto b = value->asBool()) return *b;
    // An integer counts as true when nonzero, so 2 gives true and 0 gives false; a value that is
    // neither bool nor integer reads as absent.
    if (auto i = value->asInteger()) return *i != 0;
    return std::nullopt;
}

}  // namespace

StatusItemController::StatusItemController(std::function<void(bool)> showStatusItem)
    : showStatusItem_(std::move(showStatusItem)) {}

StatusItemController::~StatusItemController() {
    auto& defaults = kit::UserDefaults::standard();
    // After a change of configuration the ids are left alone; an object never awakened has an
    // empty list, so nothing is removed.
    if (configuration_ == defaults.configurationNumber())
        for (auto id : observers_) defaults.removeObserver(id);
}

void StatusItemController::awake() {
    TKLOG_AT(LogCategory::application, LogType::info, "awakeFromNib()", "\u2713");
    // A second call returns here, so the observers are added once and the initial show happens
    // once.
    if (isInitialized_) return;
    auto& defaults = kit::UserDefaults::standard();
    defaults.registerDefaults(kit::Dictionary{{kStatusItemAgentKey, false}});
    // Recorded so that the destructor removes the observers only from this same configuration.
    configuration_ = defaults.configurationNumber();
    observers_.push_back(defaults.addObserver(kStatusItemAgentKey, &statusItemAgentContext,
                                              [this](const kit::DefaultsChange& change) {
                                                  auto value = statusItemBool(change.newValue);
                                                  // A change that removes the value, or stores one
                                                  // that is not boolean, is ignored; an absent old
                                                  // value is passed on as absent.
                                                  if (!value) return;
                                                  changed(statusItemBool(change.oldValue), *value, true);
                                              }));
    observers_.push_back(defaults.addObserver(kStatusItemShowKey, &statusItemShowContext,
                                              [this](const kit::DefaultsChange& change) {
                                                  auto value = statusItemBool(change.newValue);
                                                  if (!value) return;
                                                  changed(statusItemBool(change.oldValue), *value, false);
                                              }));
    // Set before the first call of the callback; changed() drops every change that arrives while
    // this is still false.
    isInitialized_ = true;
    // The item's first state comes from the stored show value; with no callback, nothing is shown.
    if (showStatusItem_) showStatusItem_(defaults.boolForKey(kStatusItemShowKey));
}

void StatusItemController::changed(const std::optional<bool>& oldValue, bool newValue, bool agentMode) {
    if (!isInitialized_) return;
    if (!agentMode) {
        // Showing an item that shows, or removing one that is gone, does nothing.
        if (showStatusItem_) showStatusItem_(newValue);
        return;
    }
    // Only a real switch: writing the mode we are in (or registering the
    // default false over an unset value) must not restore windows or
    // activate us.
    if (oldValue.value_or(false) == newValue) return;
    applyAgentMode(newValue);
}

void StatusItemController::applyAgentMode(bool on) {
    TKLOG_AT(LogCategory::application, LogType::info, "applyAgentMode(_:)", on ? "on" : "off");
    auto& menus = kit::SystemMenus::shared();
    if (on) {
        // Windows come back first, then the preference window leaves, and only after that does the
        // application become an accessory.
        restoreAllCollapsedWindows();
        if (auto prefs = statusItemPrefsWindow()) prefs->orderOut();
        menus.setActivationPolicy(platform::ActivationPolicy::accessory);
        return;
    }
    menus.setActivationPolicy(platform::ActivationPolicy::regular);
    // The Dock launch is skipped when there is no platform or no workspace; the rest of switching
    // off still runs.
    if (auto p = platformPtr(); p && p->workspace)
        p->workspace->launchApplicationWithBundleIdentifier("com.apple.dock", platform::kLaunchDefault);
    // Activation waits for a later turn of the main queue, after the policy change above. The
    // preference window is looked up again when the block runs, and it comes forward only if it is
    // still visible.
    kit::dispatch::mainAsync([] {
        kit::Application::shared().activate(true);
        if (auto prefs = statusItemPrefsWindow(); prefs && prefs->isVisible()) prefs->makeActiveAndOrderFront();
    });
}

}  // namespace tuckaway
