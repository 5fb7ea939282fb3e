/*
 * Controller of the advanced preferences pane. Outlets arrive by name through setOutlet and are
 * kept as weak pointers, except the reset button, which is held strongly. actionNamed turns action
 * names into closures that lock a weak pointer to the controller before calling a method.
 * viewWillAppear sets the localized titles, and sets the dock-icon checkbox from the stored
 * setting. Turning the dock icon off and resetting all settings both go through a confirmation
 * sheet made by prefsPaneServices; sheet_ allows one sheet at a time and is cleared when the sheet
 * is answered.
 */
#include "prefs/PrefsAdvancedViewController.h"

#include <utility>

#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppRuleItem.h"
#include "model/Logger.h"
#include "prefs/PrefsPaneServices.h"
#include "ui/Alert.h"
#include "ui/Box.h"
#include "ui/Button.h"
#include "ui/PopUpButton.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace tuckaway {

namespace {

// The setting that the dock-icon checkbox shows and that toggleAgentStatus and the confirmation
// sheet write.
constexpr const char* kAdvancedPaneAgentKey = "launchAsAgentApp";

// A view is cast to T, so a view of another kind empties the slot; an object that is not a view
// leaves the slot unchanged.
template <class T>
void advancedPaneConnect(std::weak_ptr<T>& slot, const kit::OutletObject& object) {
    if (auto view = std::get_if<std::shared_ptr<kit::View>>(&object)) slot = std::dynamic_pointer_cast<T>(*view);
}

// Retitles one item of a pop-up if both exist, then marks the pop-up for redraw even when the item
// is missing.
void advancedPaneItemTitle(const std::weak_ptr<kit::PopUpButton>& popUp, std::size_t index, const char* text,
                           const char* comment) {
    auto button = popUp.lock();
    if (!button) return;
    if (auto item = button->itemAtIndex(index)) item->setTitle(kit::localized(text, comment));
    button->setNeedsDisplay(true);
}

}  // namespace

// The four alert strings are localized once, when the controller is made.
PrefsAdvancedViewController::PrefsAdvancedViewController(std::shared_ptr<kit::View> view)
    : kit::ViewController(std::move(view)),
      HIDE_DOCK_ICON_ALERT(kit::localized("Are you sure you want to hide the Tuckaway dock icon?", "Hide dock icon alert")),
      HIDE_DOCK_ICON_ALERT1(kit::localized(
          "Hiding the dock icon is not recommended because it also removes the Tuckaway menu bar.",
          "Hide dock icon text 1")),
      HIDE_DOCK_ICON_ALERT2(kit::localized(
          "When hiding the dock icon it is recommended to show the Tuckaway icon in the menu bar.",
          "Hide dock icon text 2")),
      HIDE_DOCK_ICON_ALERT3(kit::localized("Tuckaway shortcuts such as \u2318Q to Quit and \u2318, to access "
                                           "preferences, will continue to function from any collapsed window.",
                                           "Hide dock icon text 3")) {}

void PrefsAdvancedViewController::setOutlet(const std::string& name, const kit::OutletObject& object) {
    // Name-to-slot tables: each outlet name appears in at most one entry, and an unknown name
    // connects nothing.
    const std::pair<const char*, std::weak_ptr<kit::Box>*> boxes[] = {
        {"dockOptionsBox", &dockOptionsBox_},
        {"eventHandlingBox", &eventHandlingBox_},
        {"windowLayeringBox", &windowLayeringBox_},
        {"masterSoundControlsBox", &masterSoundControlsBox_},
    };
    const std::pair<const char*, std::weak_ptr<kit::Button>*> buttons[] = {
        {"launchAsAgentAppCheckbox", &launchAsAgentAppCheckbox_},
        {"captureFloatingWindowsCheckbox", &captureFloatingWindowsCheckbox_},
        {"playSoundsCheckbox", &playSoundsCheckbox_},
        {"includeUserSoundsCheckbox", &includeUserSoundsCheckbox_},
        {"includeSystemSoundsCheckbox", &includeSystemSoundsCheckbox_},
        {"enableDebugMenuCheckbox", &enableDebugMenuCheckbox_},
    };
    const std::pair<const char*, std::weak_ptr<kit::PopUpButton>*> popUps[] = {
        {"eventHandlingPopup", &eventHandlingPopup_},
        {"windowLayeringPopup", &windowLayeringPopup_},
    };
    const std::pair<const char*, std::weak_ptr<kit::TextField>*> labels[] = {
        {"eventHandlingLabel", &eventHandlingLabel_},
        {"windowLayeringLabel", &windowLayeringLabel_},
    };
    for (const auto& [outlet, slot] : boxes)
        if (name == outlet) advancedPaneConnect(*slot, object);
    for (const auto& [outlet, slot] : buttons)
        if (name == outlet) advancedPaneConnect(*slot, object);
    for (const auto& [outlet, slot] : popUps)
        if (name == outlet) advancedPaneConnect(*slot, object);
    for (const auto& [outlet, slot] : labels)
        if (name == outlet) advancedPaneConnect(*slot, object);
    // Unlike the other outlets, the reset button is kept by a strong pointer taken from the locked
    // weak one.
    if (name == "resetAllPreferencesButton") {
        std::weak_ptr<kit::Button> button;
        advancedPaneConnect(button, object);
        resetAllPreferencesButton_ = button.lock();
    }
}

kit::ActionFunction PrefsAdvancedViewController::actionNamed(std::string_view action) {
    // The closures hold only a weak pointer, so they cannot keep the controller alive, and an
    // action arriving after it is gone does nothing.
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<PrefsAdvancedViewController>(weak.lock()); };
    if (action == "toggleAgentStatus:")
        return [self](const kit::ActionSender& sender) {
            // Only a Button sender can toggle; any other sender is ignored.
            auto* button = dynamic_cast<kit::Button*>(sender.view);
            if (auto me = self(); me && button) me->toggleAgentStatus(*button);
        };
    if (action == "resetAllPreferences:")
        return [self](const kit::ActionSender&) {
            if (auto me = self()) me->resetAllPreferences();
        };
    if (action == "updateAllEventTaps:")
        return [self](const kit::ActionSender&) {
            if (auto me = self()) me->updateAllEventTaps();
        };
    if (action == "updateAppRuleItems:")
        return [self](const kit::ActionSender&) {
            if (auto me = self()) me->updateAppRuleItems();
        };
    // The debug-menu box does all it does through its binding.
    if (action == "changeDebugOptions:") return [](const kit::ActionSender&) {};
    // An unknown action gives an empty function.
    return {};
}

void PrefsAdvancedViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    if (auto box = enableDebugMenuCheckbox_.lock()) box->setHidden(true);
}

void PrefsAdvancedViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    // Each helper skips an outlet that is not connected.
    auto boxTitle = [](const std::weak_ptr<kit::Box>& slot, const char* text, const char* comment) {
        if (auto box = slot.lock()) box->setTitle(kit::localized(text, comment));
    };
    auto buttonTitle = [](const std::weak_ptr<kit::Button>& slot, const char* text, const char* comment) {
        if (auto button = slot.lock()) button->setTitle(kit::localized(text, comment));
    };
    auto label = [](const std::weak_ptr<kit::TextField>& slot, const char* text, const char* comment) {
        if (auto field = slot.lock()) field->setStringValue(kit::localized(text, comment));
    };
    boxTitle(dockOptionsBox_, "Dock Icon", "Advanced Prefs - Dock Icon box title");
    buttonTitle(launchAsAgentAppCheckbox_, "Hide Tuckaway dock icon (Removes Tuckaway menu bar)",
                "Advanced Prefs - Background App Checkbox");
    boxTitle(eventHandlingBox_, "Event Handling", "Advanced Prefs - Event Handling box title");
    label(eventHandlingLabel_, "Default title bar double-click handling",
          "Advanced Prefs - Double-click handling label text");
    // Items are titled by index, so the pop-up's item order must match these strings.
    advancedPaneItemTitle(eventHandlingPopup_, 0, "System Event Tap",
                          "Advanced Prefs - System Event Tap popup item text");
    advancedPaneItemTitle(eventHandlingPopup_, 1, "Global Event Monitor",
                          "Advanced Prefs - Global Event Monitor popup item text");
    boxTitle(windowLayeringBox_, "Window Layering", "Advanced Prefs - Window Layering box title");
    label(windowLayeringLabel_, "Default Collapsed Window layer", "Advanced Prefs - Default window layer label");
    advancedPaneItemTitle(windowLayeringPopup_, 0, "Normal Window layer",
                          "Advanced Prefs - Normal Window layer popup item text");
    advancedPaneItemTitle(windowLayeringPopup_, 1, "Floating Window layer",
                          "Advanced Prefs - Floating Window layer popup item text");
    buttonTitle(captureFloatingWindowsCheckbox_, "Capture floating windows when hiding animations",
                "Advanced Prefs - label for Capture floating windows checkbox");
    boxTitle(masterSoundControlsBox_, "Master Sound Controls", "Advanced Prefs - Sound Controls box title");
    buttonTitle(playSoundsCheckbox_, "Play Sound Effects", "Advanced Prefs - label for Play Sound Effects checkbox");
    buttonTitle(includeUserSoundsCheckbox_, "Include User sounds",
                "Advanced Prefs - label for Include User sounds checkbox");
    buttonTitle(includeSystemSoundsCheckbox_, "Include System sounds",
                "Advanced Prefs - label for Include System sounds checkbox");
    if (resetAllPreferencesButton_)
        resetAllPreferencesButton_->setTitle(
            kit::localized("Reset ALL Preferences to Default Settings...", "Advanced Prefs - Reset ALL button"));
    // Runs each time the pane appears and again after a confirmed reset, so the box follows the
    // stored setting.
    if (auto box = launchAsAgentAppCheckbox())
        box->setState(kit::UserDefaults::standard().boolForKey(kAdvancedPaneAgentKey) ? kit::ControlState::on
                                                                                      : kit::ControlState::off);
}

// Example: with "showStatusMenuItem" off, the text is ALERT1, a blank line, ALERT2, a blank line
// and ALERT3; with it on, the middle paragraph is left out.
std::string PrefsAdvancedViewController::agentModeInformativeText() const {
    std::string text = HIDE_DOCK_ICON_ALERT1 + "\n\n";
    if (!kit::UserDefaults::standard().boolForKey("showStatusMenuItem")) text += HIDE_DOCK_ICON_ALERT2 + "\n\n";
    return text + HIDE_DOCK_ICON_ALERT3;
}

void PrefsAdvancedViewController::toggleAgentStatus(kit::Button& sender) {
    if (sender.state() == kit::ControlState::on) {
        // The setting changes only once the question is answered.
        confirmSwitchToBackgroundAlert(agentModeInformativeText());
        return;
    }
    // Unticking turns the setting off at once, with no question.
    kit::UserDefaults::standard().set(kAdvancedPaneAgentKey, false);
}

void PrefsAdvancedViewController::confirmSwitchToBackgroundAlert(const std::string& text) {
    auto window = preferenceWindow();
    const auto& make = prefsPaneServices().makeConfirmationAlert;
    // Without the preference window or an alert maker, nothing is asked and the checkbox stays
    // ticked while the setting stays off.
    if (!window || !make) {
        TKLOG_AT(LogCategory::application, LogType::error, "confirmSwitchToBackgroundAlert(text:)", "No Prefs Window");
        return;
    }
    if (sheet_) return;  // one question at a time
    sheet_ = make(HIDE_DOCK_ICON_ALERT, text);
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    // The closure holds a weak pointer, so an answer given after the controller is gone still
    // stores the choice but touches no control.
    sheet_->beginSheetModal(window, [weak](long response) {
        auto self = std::static_pointer_cast<PrefsAdvancedViewController>(weak.lock());
        // sheet_ is cleared first, on every answer, so the next question can be asked.
        if (self) self->sheet_.reset();
        // The second button stores the setting as on; the ticked box already matches it.
        if (response == kit::kAlertSecondButtonReturn) {
            kit::UserDefaults::standard().set(kAdvancedPaneAgentKey, true);
            return;
        }
        // Only the first button unticks the box; any other response leaves it as it is.
        if (response != kit::kAlertFirstButtonReturn) return;
        if (auto box = self ? self->launchAsAgentAppCheckbox() : nullptr) box->setState(kit::ControlState::off);
    });
}

// The action only shows the confirmation; nothing is reset until the sheet is answered.
void PrefsAdvancedViewController::resetAllPreferences() { resetAllPrefsAlert(); }

void PrefsAdvancedViewController::resetAllPrefsAlert() {
    auto window = preferenceWindow();
    const auto& make = prefsPaneServices().makeConfirmationAlert;
    if (!window || !make) {
        TKLOG_AT(LogCategory::application, LogType::error, "resetAllPrefsAlert()", "No Prefs Window");
        return;
    }
    if (sheet_) return;  // one question at a time
    sheet_ = make(kit::localized("Are you sure you want to reset ALL preferences to their default settings?",
                                 "Confirm reset ALL prefs"),
                  "");
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    sheet_->beginSheetModal(window, [weak](long response) {
        auto self = std::static_pointer_cast<PrefsAdvancedViewController>(weak.lock());
        if (self) self->sheet_.reset();
        // Only the second button resets; every other answer just closes the sheet.
        if (response != kit::kAlertSecondButtonReturn) return;
        // Every collapsed window comes back before the settings are wiped.
        if (const auto& reset = prefsPaneServices().resetAllPreferences) reset();
        // Rerunning viewWillAppear makes the checkbox show the dock-icon setting as the reset left
        // it.
        if (self) self->viewWillAppear();
    });
}

void PrefsAdvancedViewController::updateAllEventTaps() { AppInfoArrayController::shared().updateEventTaps(); }

// Refreshes the rule of each running application's record, looked up by its process id.
void PrefsAdvancedViewController::updateAppRuleItems() {
    auto records = AppInfoArrayController::shared().appInfoArray();
    // A missing list changes nothing.
    if (!records) return;
    for (const auto& record : *records) {
        // Null records and records without a process id are skipped, since the rule lookup needs a
        // process.
        if (!record || !record->pid()) continue;
        // A record whose rule cannot be found keeps the one it has.
        if (auto rule = AppRuleItem::appRuleItemForProcess(*record->pid())) record->setAppRuleItem(std::move(rule));
    }
}

}  // namespace tuckaway
