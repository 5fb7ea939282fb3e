#pragma once
// The Actions pane of the preference window: the list of action rules (the
// stored "actionRules" through the "ActionRuleTransformer", held by an array
// controller that the pane's resource binds its table and check boxes to),
// the sheet that adds a rule, removal and reset of the rules, the sound
// pop-ups of the selected rule and the volume slider's preview.
//
// The resource "PrefsActions" holds the pane (scene "ActionsPane", class
// "ActionsPaneController") and the add sheet (scene "ActionSheet"); the
// pane is the owner of both: their outlets, actions ("addAction:",
// "removeAction:", "resetActionsToDefaults:", "popupMenuChange:",
// "continueActionSheet:", "cancelActionSheet:", "changeVolume:",
// "previewSound:") and bindings to "arrayController" come to it.
//
// Every change of the list or of a rule in it is stored at once as the whole
// array of rule dictionaries, with one write.
//
// The list's rule objects are the application's live rules: their global
// shortcuts are registered with the very objects the pane edits, so a
// shortcut acts on the rule as it is now. When the list itself changes
// (a rule added or removed, "Reset Actions...", the reset of all
// preferences, the stored list written elsewhere) the shortcuts and the
// sound players follow the rules now in it.
//
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/PathInfo.h"
#include "model/ActionRuleItem.h"
#include "ui/Alert.h"
#include "ui/ArrayController.h"
#include "ui/Button.h"
#include "ui/InterfaceResource.h"
#include "ui/PopUpButton.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "ui/WindowController.h"

namespace tuckaway {

class ActionsPaneController : public kit::ViewController, public kit::InterfaceOwner, public kit::ActionTarget {
public:
    // Registers the class "ActionsPaneController" with the interface resources.
    static void registerClass();
    // The pane once its view has loaded (null before, and after it is gone).
    static std::shared_ptr<ActionsPaneController> loaded();

    ActionsPaneController();
    ~ActionsPaneController() override;

    // Sets the texts, binds the shortcut recorder to the selection, registers
    // the rules' shortcuts, fills the sound pop-ups and follows the sound
    // settings that change them.
    void viewDidLoad() override;
    // A moment after the pane appears its rule list takes the keyboard.
    void viewWillAppear() override;

    void setOutlet(const std::string& name, const kit::OutletObject& object) override;
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string& name) override;
    std::shared_ptr<kit::KeyValueCoding> bindingObject(const std::string& name) override;
    kit::ActionFunction actionNamed(std::string_view action) override;

    const std::shared_ptr<kit::ArrayController>& arrayController() const { return arrayController_; }
    std::shared_ptr<kit::TableView> actionsTableView() const;
    std::shared_ptr<kit::Window> actionSheet() const;
    std::shared_ptr<kit::PopUpButton> popup(const std::string& outlet) const;
    std::shared_ptr<kit::Control> control(const std::string& outlet) const;
    void markTableNeedsDisplay();

    // The add sheet: Continue is enabled exactly when no stored rule (enabled
    // or not) has the targeted action of the two pop-ups' tags.
    void evaluateContinueButton();
    void displayAddActionSheet();
    void endActionSheet(long code);
    // Confirms and removes the rules selected when the alert is shown.
    void removeActionAlert();
    void unregisterSelectedActionShortcuts();
    void unregisterAllActionShortcuts();
    // Confirms, restores every collapsed window and stores the default rules.
    void resetActionsAlert();
    // Every rule assigns its own shortcut switch again (registers or
    // unregisters its shortcut).
    void reapplyRuleShortcuts();

    // The sound pop-ups: "None", the application's sounds, then the system's
    // and the user's when "includeSystemSounds" / "includeUserSounds" are on.
    void populateSoundPopups();
    // Rebuilds both and keeps what each had selected (storing it again).
    void repopulateSoundPopups();
    // A sound item chosen: preview it, remember it, store it in the rule.
    void previewSound(const kit::MenuItem& item);
    // Stores the item's sound in the selected rules (tag 0 minimise, else
    // restore) and the whole list with it.
    void saveItemsToDefaults(const kit::MenuItem& item);
    // Plays the last previewed sound ("TK Roll Up" before any) at the volume.
    void changeVolume();
    const std::optional<PathInfo>& lastSoundPath() const { return lastSoundPath_; }

private:
    std::shared_ptr<kit::Window> prefsWindow() const;
    void setTexts();
    // The selected rules' sounds in the pop-ups: no item where they differ.
    void showSelectedSounds(bool minimizePopup = true, bool restorePopup = true);
    void soundChosen(kit::PopUpButton& popup);
    void unregisterShortcuts(const kit::ObjectList& rules);
    // The list changed: the rules that left unregister their shortcuts, the
    // rules in it register theirs, and the sound players are made again.
    void followRuleList();

    std::shared_ptr<kit::ArrayController> arrayController_;
    std::map<std::string, std::weak_ptr<kit::View>> outlets_;
    std::shared_ptr<kit::WindowController> actionSheetController_;  // strong: the pane owns its sheet
    std::shared_ptr<kit::Alert> alert_;  // the confirmation on show, kept until answered
    std::optional<PathInfo> lastSoundPath_;
    std::vector<std::weak_ptr<ActionRuleItem>> liveRules_;  // the list as last followed
    std::vector<kit::ObservationToken> tokens_;
    // The items that show a selected rule's sound the pop-ups do not list.
    std::vector<std::weak_ptr<kit::MenuItem>> missingSoundItems_;
};

}  // namespace tuckaway
