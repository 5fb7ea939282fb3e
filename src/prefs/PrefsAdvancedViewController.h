#pragma once
// The Advanced pane of the preference window: running without a Dock icon
// (agent mode), the default title-bar double-click handling, the default
// layer of collapsed windows, capturing floating windows for the overlay
// image, the master sound switches, and the reset of all preferences.
//
// The pop-ups and most check boxes are bound to their keys in the interface
// resource ("PrefsAdvanced"). Worked by code:
// - ticking the agent-mode box asks first, in a sheet on the preference
//   window ("Continue" stores true under "launchAsAgentApp", "Cancel"
//   unticks the box); unticking stores false at once;
// - "Reset ALL Preferences to Default Settings..." asks first; confirmed,
//   every collapsed window comes back, every shortcut is unregistered, the
//   settings are wiped and every area's defaults registered again, and the
//   pane shows the new state;
// - a change of the default event handling restarts the running
//   applications' taps ("updateAllEventTaps:"), a change of the default
//   window layer gives every record its stored rule ("updateAppRuleItems:").
// The debug-menu box is never shown.
//
// Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "ui/InterfaceResource.h"
#include "ui/ViewController.h"

namespace kit {
class Alert;
class Box;
class Button;
class PopUpButton;
class TextField;
}  // namespace kit

namespace tuckaway {

class PrefsAdvancedViewController final : public kit::ViewController,
                                          public kit::InterfaceOwner,
                                          public kit::ActionTarget {
public:
    explicit PrefsAdvancedViewController(std::shared_ptr<kit::View> view);

    const std::string HIDE_DOCK_ICON_ALERT;
    const std::string HIDE_DOCK_ICON_ALERT1;
    const std::string HIDE_DOCK_ICON_ALERT2;
    const std::string HIDE_DOCK_ICON_ALERT3;

    // Hides the debug-menu box.
    void viewDidLoad() override;
    // Sets the texts and the agent-mode box from "launchAsAgentApp".
    void viewWillAppear() override;

    void toggleAgentStatus(kit::Button& sender);
    // The informative text of the agent-mode question: paragraph 1, then 2
    // only while the menu-bar icon is off, then 3, an empty line between.
    std::string agentModeInformativeText() const;
    void confirmSwitchToBackgroundAlert(const std::string& text);
    void resetAllPreferences();
    void resetAllPrefsAlert();
    void updateAllEventTaps();
    void updateAppRuleItems();

    std::shared_ptr<kit::Button> launchAsAgentAppCheckbox() const { return launchAsAgentAppCheckbox_.lock(); }

    // kit::InterfaceOwner, kit::ActionTarget: the outlets of the property
    // table; the actions "toggleAgentStatus:", "resetAllPreferences:",
    // "updateAllEventTaps:", "updateAppRuleItems:", "changeDebugOptions:".
    void setOutlet(const std::string& name, const kit::OutletObject& object) override;
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string&) override { return nullptr; }
    kit::ActionFunction actionNamed(std::string_view action) override;

private:
    std::weak_ptr<kit::Box> dockOptionsBox_;
    std::weak_ptr<kit::Button> launchAsAgentAppCheckbox_;
    std::weak_ptr<kit::Box> eventHandlingBox_;
    std::weak_ptr<kit::PopUpButton> eventHandlingPopup_;
    std::weak_ptr<kit::TextField> eventHandlingLabel_;
    std::weak_ptr<kit::Box> windowLayeringBox_;
    std::weak_ptr<kit::PopUpButton> windowLayeringPopup_;
    std::weak_ptr<kit::TextField> windowLayeringLabel_;
    std::weak_ptr<kit::Button> captureFloatingWindowsCheckbox_;
    std::weak_ptr<kit::Box> masterSoundControlsBox_;
    std::weak_ptr<kit::Button> playSoundsCheckbox_;
    std::weak_ptr<kit::Button> includeUserSoundsCheckbox_;
    std::weak_ptr<kit::Button> includeSystemSoundsCheckbox_;
    std::shared_ptr<kit::Button> resetAllPreferencesButton_;
    std::weak_ptr<kit::Button> enableDebugMenuCheckbox_;
    std::shared_ptr<kit::Alert> sheet_;  // the question while it is open
};

}  // namespace tuckaway
