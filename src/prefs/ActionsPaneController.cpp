/*
 * Runs the Actions preferences pane: a table of the stored action rules, an add sheet with action
 * and target pop-ups, confirmation alerts for removing and resetting rules, a shortcut recorder
 * bound to the selected rule, and two sound pop-ups for the selected rules' minimize and restore
 * sounds. The array controller's content is bound to the "values.actionRules" default, and every
 * change to that content runs followRuleList. followRuleList gives up the shortcuts of rules that
 * left the list, hands the rules now in the list to ActionRuleItem::setLiveRules, re-registers
 * their shortcuts and refreshes the sound players. viewDidLoad must run after the outlets are set,
 * because it loads the sheet, sets the texts, seeds the live rules, fills the pop-ups and then
 * installs the observers. Sheets and alerts appear only over a visible preferences window. Their
 * completions capture the pane weakly and do nothing once it is gone.
 */
#include "prefs/ActionsPaneController.h"

#include <algorithm>
#include <utility>

#include "engine/EventHandler.h"
#include "engine/SoundController.h"
#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "prefs/MinimizeDefaults.h"
#include "prefs/PrefsPaneServices.h"
#include "ui/Alert.h"
#include "ui/Binding.h"
#include "ui/Box.h"
#include "ui/MenuItem.h"
#include "ui/Sheet.h"
#include "ui/Slider.h"
#include "ui/TabView.h"
#include "ui/TextField.h"
#include "ui/UserDefaultsController.h"

namespace tuckaway {

namespace {

// Holds the pane that most recently loaded its view, weakly, so it does not extend the pane's
// lifetime. viewDidLoad sets it and loaded() reads it.
std::weak_ptr<ActionsPaneController>& actionsPaneLoaded() {
    static std::weak_ptr<ActionsPaneController> pane;
    return pane;
}

// The texts of the pane and its sheet: outlet, English text, comment.
struct ActionsPaneText {
    // In the column and pop-up tables below, this field holds a column identifier or a decimal
    // item tag instead of an outlet name.
    const char* outlet;
    const char* text;
    const char* comment;
};

// setTexts looks each entry up by outlet name. An entry whose outlet was never set is skipped, so
// the interface need not have every view listed here.
constexpr ActionsPaneText kActionsPaneTexts[] = {
    {"actionsTableLabel", "Actions", "Actions Prefs - Main Table label"},
    {"resetButton", "Reset Actions...", "Actions Prefs - Reset button text"},
    {"actionTriggersBox", "Action Triggers", "Actions Prefs - Action Triggers box title"},
    {"enableShortcutCheckbox", "Global Shortcut", "Actions Prefs - label for Global Shortcut checkbox"},
    {"doubleClickTitlebarCheckbox", "Title Bar double-click",
     "Actions Prefs - label for Title Bar double-click checkbox"},
    {"commandCheckbox", "\u2318 Command", "Actions Prefs - label for Command checkbox"},
    {"optionCheckbox", "\u2325 Option", "Actions Prefs - label for Option checkbox"},
    {"controlCheckbox", "\u2303 Control", "Actions Prefs - label for Control checkbox"},
    {"shiftCheckbox", "\u21e7 Shift", "Actions Prefs - label for Shift checkbox"},
    {"actionSoundsBox", "Action Sounds", "Actions Prefs - Action Sounds box title"},
    {"minimizeSoundCheckbox", "Minimize", "Actions Prefs - label for Minimize (sound) checkbox"},
    {"restoreSoundCheckbox", "Restore", "Actions Prefs - label for Restore (sound checkbox"},
    {"actionOptionsBox", "Action Options", "Actions Prefs - Action Options box title"},
    {"hideAnimationsCheckbox", "Hide window animations", "Actions Prefs - label for Hide window animations checkbox"},
    {"showProgressCheckbox", "Show progress indicator", "Actions Prefs - label for Show progress indicator checkbox"},
    {"actionSheetText",
     "Add a new action to be executed when double-clicking a window's title bar while pressing modifier key "
     "combinations.",
     "New Action - Add New action text"},
    {"actionSheetContinueButton", "Continue", "Text for Continue button"},
    {"actionSheetCancelButton", "Cancel", "Text for Cancel button"},
    {"actionPopupLabel", "Double-click action:", "New Action - Label for Action popup"},
    {"targetPopupLabel", "Target windows:", "New Action - Label for Target popup"},
};

// Column identifiers (the rule keys they show) with their header texts.
constexpr ActionsPaneText kActionsPaneColumns[] = {
    {"actionEnabled", "Enable", "Column title - Enable"},
    {"actionTitle", "Action", "Column title - Action"},
    {"targetTitle", "Target", "Column title - Target"},
    {"keyShortcutText", "Shortcut", "Column title - Shortcut"},
    {"minimizeSoundText", "Sound Minimize", "Column title - Sound Minimize"},
    {"restoreSoundText", "Sound Restore", "Column title - Sound Restore"},
};

// Pop-up items by tag: the add sheet's actions and targets.
constexpr ActionsPaneText kActionsPaneActionItems[] = {
    {"2", "Make Transparent", "Action - Make Transparent"},
    {"3", "Minimize to Dock", "Action - Minimize to Dock"},
    {"1", "Reduce to Thumbnail", "Action - Reduce to Thumbnail"},
    {"0", "Reduce to Title Bar", "Action - Reduce to Title Bar"},
};
// The tags here and in the action table are parsed with std::stoi in setTexts. The pair of tags
// selected in the sheet makes the rule's raw value in actionsPaneTargetedAction.
constexpr ActionsPaneText kActionsPaneTargetItems[] = {
    {"0", "One Window", "Target - One Window"},
    {"1", "All Windows in One Application", "Target - All Windows in One App"},
    {"2", "All Windows in All Applications", "Target - All Windows in All Apps"},
};

// Sets the text through the first matching kind of view, trying a button, then a text field, then
// a box. A view of any other class is left unchanged.
void actionsPaneSetText(kit::View* view, const std::string& text) {
    if (auto* button = dynamic_cast<kit::Button*>(view)) button->setTitle(text);
    else if (auto* field = dynamic_cast<kit::TextField*>(view)) field->setStringValue(text);
    else if (auto* box = dynamic_cast<kit::Box*>(view)) box->setTitle(text);
}

// Cancel is the first button and Continue the second, so callers go ahead only on
// kAlertSecondButtonReturn. Every button refuses first responder.
std::shared_ptr<kit::Alert> actionsPaneConfirmation(const std::string& message) {
    auto alert = kit::Alert::make();
    alert->setMessageText(message);
    alert->setInformativeText("");
    alert->setAlertStyle(kit::AlertStyle::warning);
    alert->addButton(kit::localized("Cancel", "Cancel button title"));
    alert->addButton(kit::localized("Continue", "Continue button title"));
    for (std::size_t i = 0; i < alert->buttons().size(); ++i) alert->button(i).refusesFirstResponder = true;
    return alert;
}

// The targeted action of the add sheet's two tags; a pair that names none
// counts as reduce to title bar for one window.
ActionRuleItem::TargetedAction actionsPaneTargetedAction(int actionTag, int targetTag) {
    // Packs the tags as actionTag * 256 + targetTag, widened to 64 bits before multiplying. For
    // example, action tag 3 with target tag 1 gives 768 + 1 = 769. When targetedActionFromRawValue
    // knows no such value, the pair falls back to reduceToTitlebarOne.
    return ActionRuleItem::targetedActionFromRawValue(std::int64_t(actionTag) * 256 + targetTag)
        .value_or(ActionRuleItem::TargetedAction::reduceToTitlebarOne);
}

// any_cast on a pointer yields null instead of throwing, so an item with no represented object, or
// one of another type, gives "absent".
std::optional<PathInfo> actionsPanePathInfo(const kit::MenuItem& item) {
    if (const auto* info = std::any_cast<PathInfo>(&item.representedObject())) return *info;
    return std::nullopt;
}

// Whether exactly one row is selected (from the controller's
// "selectionIndexes"); one way.
class ActionsPaneSingleSelection : public kit::ValueTransformer {
public:
    // True only for an array of exactly one index. No selection, two or more rows, or a value that
    // is not an array all give false.
    std::any transformedValue(const std::any& value) const override {
        const kit::Value indexes = kit::valueFromAny(value);
        return kit::Value(indexes.asArray() && indexes.asArray()->size() == 1);
    }
    bool allowsReverseTransformation() const override { return false; }
};

// Tags given to every item of the minimize and restore pop-ups. saveItemsToDefaults writes the
// minimize sound for tag 0 and the restore sound for any other tag.
constexpr int kActionsPaneMinimizeTag = 0;
constexpr int kActionsPaneRestoreTag = 1;

}  // namespace

// The factory lets the interface resource create the pane by its class name.
void ActionsPaneController::registerClass() {
    kit::registerOwningViewControllerClass("ActionsPaneController", [] {
        return std::static_pointer_cast<kit::ViewController>(std::make_shared<ActionsPaneController>());
    });
}

std::shared_ptr<ActionsPaneController> ActionsPaneController::loaded() { return actionsPaneLoaded().lock(); }

// The array controller exists from construction, so bindingObject can hand it to the interface
// before viewDidLoad runs.
ActionsPaneController::ActionsPaneController() : arrayController_(kit::ArrayController::create()) {
    // The list is the stored rules; registering the transformer first lets
    // the content be read even before the settings areas are registered.
    if (!kit::ValueTransformer::valueTransformer("ActionRuleTransformer")) registerMinimizeDefaults();
    // The rules are read from the "actionRules" default through the transformer. Later content
    // changes (addObject, setContent, commitContent) are written back to that default.
    arrayController_->bindContent(kit::UserDefaultsController::shared(), "values.actionRules", "ActionRuleTransformer");
}

ActionsPaneController::~ActionsPaneController() = default;

// Outlets are held weakly. The result is null when the outlet was never set, its view is gone, or
// the view is not a table view.
std::shared_ptr<kit::TableView> ActionsPaneController::actionsTableView() const {
    return std::dynamic_pointer_cast<kit::TableView>(outlets_.count("actionsTableView")
                                                         ? outlets_.at("actionsTableView").lock()
                                                         : nullptr);
}

// Null until viewDidLoad has instantiated the sheet scene, and stays null when the scene is
// missing or failed to load.
std::shared_ptr<kit::Window> ActionsPaneController::actionSheet() const {
    return actionSheetController_ ? actionSheetController_->window() : nullptr;
}

// Null when the outlet is unset, its view has been released, or the view is not a control.
std::shared_ptr<kit::Control> ActionsPaneController::control(const std::string& outlet) const {
    auto found = outlets_.find(outlet);
    return found == outlets_.end() ? nullptr : std::dynamic_pointer_cast<kit::Control>(found->second.lock());
}

std::shared_ptr<kit::PopUpButton> ActionsPaneController::popup(const std::string& outlet) const {
    return std::dynamic_pointer_cast<kit::PopUpButton>(control(outlet));
}

void ActionsPaneController::markTableNeedsDisplay() {
    if (auto table = actionsTableView()) table->setNeedsDisplay(true);
}

// Only view outlets are kept. Any other alternative of the outlet object is ignored.
void ActionsPaneController::setOutlet(const std::string& name, const kit::OutletObject& object) {
    if (auto view = std::get_if<std::shared_ptr<kit::View>>(&object)) outlets_[name] = *view;
}

// Only the name "owner" resolves, to this pane. Every other name gives null.
std::shared_ptr<kit::ActionTarget> ActionsPaneController::targetNamed(const std::string& name) {
    if (name != "owner") return nullptr;
    return std::static_pointer_cast<ActionsPaneController>(shared_from_this());
}

std::shared_ptr<kit::KeyValueCoding> ActionsPaneController::bindingObject(const std::string& name) {
    return name == "arrayController" ? arrayController_ : nullptr;
}

// Each action captures the pane weakly, so a control that outlives the pane calls nothing and does
// not keep the pane alive. An unknown action name gives an empty function.
kit::ActionFunction ActionsPaneController::actionNamed(std::string_view action) {
    std::weak_ptr<ActionsPaneController> weak =
        std::static_pointer_cast<ActionsPaneController>(shared_from_this());
    auto run = [weak](void (*f)(ActionsPaneController&, const kit::ActionSender&)) -> kit::ActionFunction {
        return [weak, f](const kit::ActionSender& sender) {
            if (auto self = weak.lock()) f(*self, sender);
        };
    };
    using S = const kit::ActionSender&;
    // The Continue button is set before the sheet shows, so it already matches the pop-ups'
    // current selection.
    if (action == "addAction:")
        return run([](ActionsPaneController& p, S) {
            p.evaluateContinueButton();
            p.displayAddActionSheet();
        });
    if (action == "popupMenuChange:") return run([](ActionsPaneController& p, S) { p.evaluateContinueButton(); });
    if (action == "continueActionSheet:") return run([](ActionsPaneController& p, S) { p.endActionSheet(1); });
    if (action == "cancelActionSheet:") return run([](ActionsPaneController& p, S) { p.endActionSheet(0); });
    if (action == "removeAction:") return run([](ActionsPaneController& p, S) { p.removeActionAlert(); });
    if (action == "resetActionsToDefaults:") return run([](ActionsPaneController& p, S) { p.resetActionsAlert(); });
    if (action == "changeVolume:") return run([](ActionsPaneController& p, S) { p.changeVolume(); });
    // Only a pop-up button can preview a sound. Any other sender is ignored.
    if (action == "previewSound:")
        return run([](ActionsPaneController& p, S sender) {
            if (auto* popup = dynamic_cast<kit::PopUpButton*>(sender.view)) p.soundChosen(*popup);
        });
    return {};
}

// --- Life cycle ------------------------------------------------------------------------------

void ActionsPaneController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    // Recorded before any later step, including reset completions, can reach the pane through
    // loaded().
    actionsPaneLoaded() = std::static_pointer_cast<ActionsPaneController>(shared_from_this());

    // The add sheet: a scene of the pane's own resource, owned by the pane.
    try {
        // load can throw InterfaceResourceError. The pane then carries on without an add sheet,
        // and displayAddActionSheet logs instead of showing one.
        auto resource = kit::InterfaceResource::load("PrefsActions");
        if (resource->hasScene("ActionSheet"))
            actionSheetController_ = resource->instantiateController<kit::WindowController>("ActionSheet", this);
        if (actionSheetController_) actionSheetController_->loadWindowIfNeeded();
    } catch (const kit::InterfaceResourceError& error) {
        kit::reportInterfaceResourceError(error);
        TKLOG(LogCategory::application, LogType::error, error.what());
    }

    // The recorder is active only while the selected rule has both switches on.
    if (auto recorder = control("shortcutView")) {
        // The recorder shows and edits the keyShortcut of the selected rule.
        kit::Binding::bind(*recorder, "value", arrayController_, "selection.keyShortcut");
        kit::Binding::bind(*recorder, "enabled", arrayController_, "selection.shortcutEnabled");
        kit::Binding::bind(*recorder, "enabled2", arrayController_, "selection.actionEnabled");
        // A global shortcut belongs to one rule: with several rules selected
        // there is nothing to record.
        kit::Binding::bind(*recorder, "enabled3", arrayController_, "selectionIndexes",
                           {.valueTransformer = std::make_shared<ActionsPaneSingleSelection>()});
    }
    // Word wrapping lets the long sheet explanation run over several lines instead of being
    // clipped to one.
    if (auto text = std::dynamic_pointer_cast<kit::TextField>(control("actionSheetText")))
        text->setLineBreakMode(kit::LineBreakMode::wordWrapping);
    // Runs after the sheet scene has been loaded with this pane as its owner.
    setTexts();
    // Seeds liveRules_ from the current content. followRuleList later compares against this list
    // to find the rules that left.
    for (const auto& o : arrayController_->content())
        if (auto rule = std::dynamic_pointer_cast<ActionRuleItem>(o)) liveRules_.push_back(rule);
    ActionRuleItem::setLiveRules(liveRules_);
    // Registers or releases each rule's shortcut as its own switch says.
    reapplyRuleShortcuts();
    // The pop-ups are filled before the selection is shown, because showSelectedSounds looks the
    // rules' sounds up among their items.
    populateSoundPopups();
    showSelectedSounds();

    std::weak_ptr<ActionsPaneController> weak = std::static_pointer_cast<ActionsPaneController>(shared_from_this());
    // The list's rules are the application's live rules: whatever changes the
    // list (add, remove, the reset, the stored list replaced) hands the
    // shortcuts and sound players over to the rules now in it.
    tokens_.push_back(arrayController_->observe("content", [weak] {
        if (auto self = weak.lock()) self->followRuleList();
    }));
    // The pop-ups show the selected rule's sounds, and follow the settings
    // that decide which sounds they offer.
    for (const char* path : {"selection.minimizeSoundInfo", "selection.restoreSoundInfo"})
        tokens_.push_back(arrayController_->observe(path, [weak] {
            if (auto self = weak.lock()) self->showSelectedSounds();
        }));
    auto values = kit::UserDefaultsController::shared();
    // Turning either sound-folder setting on or off refills both pop-ups and keeps the shown sound
    // where it is still listed.
    for (const char* path : {"values.includeSystemSounds", "values.includeUserSounds"})
        tokens_.push_back(values->observe(path, [weak] {
            if (auto self = weak.lock()) self->repopulateSoundPopups();
        }));
}

void ActionsPaneController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    takeKeysAfterAppearing(actionsTableView());
}

void ActionsPaneController::setTexts() {
    for (const auto& t : kActionsPaneTexts) {
        auto found = outlets_.find(t.outlet);
        if (found == outlets_.end()) continue;
        if (auto view = found->second.lock()) actionsPaneSetText(view.get(), kit::localized(t.text, t.comment));
    }
    // The columns are copied, retitled and put back in their original order, because the new
    // titles are set on the copies, not in the table.
    if (auto table = actionsTableView()) {
        // Columns are found by identifier; a missing one is passed over.
        auto columns = table->columns();
        for (auto& column : columns)
            for (const auto& c : kActionsPaneColumns)
                if (column.identifier == c.outlet) column.title = kit::localized(c.text, c.comment);
        table->removeAllColumns();
        for (auto& column : columns) table->addColumn(std::move(column));
    }
    // One generic helper serves both item tables. A tag with no item in the pop-up (index -1) is
    // passed over.
    auto titleItems = [](kit::PopUpButton* popup, const auto& items) {
        if (!popup) return;
        for (const auto& item : items) {
            const int index = popup->indexOfItemWithTag(std::stoi(item.outlet));
            if (auto menuItem = index >= 0 ? popup->itemAtIndex(std::size_t(index)) : nullptr)
                menuItem->setTitle(kit::localized(item.text, item.comment));
        }
        popup->setNeedsDisplay(true);
    };
    titleItems(popup("actionPopup").get(), kActionsPaneActionItems);
    titleItems(popup("targetPopup").get(), kActionsPaneTargetItems);
}

// --- The add sheet ------------------------------------------------------------------------------

void ActionsPaneController::evaluateContinueButton() {
    // Continue is enabled only while no existing rule already has the chosen targeted action, so
    // each action and target pair can be added once. For example, with a Minimize to Dock (tag 3),
    // One Window (tag 0) rule present, choosing that pair disables Continue. A pop-up with nothing
    // selected counts as tag 0.
    auto action = popup("actionPopup"), target = popup("targetPopup");
    auto button = control("actionSheetContinueButton");
    if (!action || !target || !button) return;
    auto actionItem = action->selectedItem(), targetItem = target->selectedItem();
    const auto targeted = actionsPaneTargetedAction(actionItem ? actionItem->tag() : 0, targetItem ? targetItem->tag() : 0);
    button->setEnabled(ActionRuleItem::actionRuleItem(targeted) == nullptr);
}

// Null when the pane has no view, the view is in no window, or the window is closed or not
// visible. Callers then log and show no sheet or alert.
std::shared_ptr<kit::Window> ActionsPaneController::prefsWindow() const {
    auto v = view();
    auto window = v ? v->window() : nullptr;
    if (!window || window->isClosed() || !window->isVisible()) return nullptr;
    return window;
}

void ActionsPaneController::displayAddActionSheet() {
    auto window = prefsWindow();
    auto sheet = actionSheet();
    if (!window || !sheet) {
        TKLOG(LogCategory::application, LogType::error, "No Prefs Window");
        return;
    }
    std::weak_ptr<ActionsPaneController> weak = std::static_pointer_cast<ActionsPaneController>(shared_from_this());
    // The code is the one passed to endActionSheet: 1 from Continue, 0 from Cancel. Only 1 adds a
    // rule.
    kit::beginSheet(window, sheet, [weak](long code) {
        auto self = weak.lock();
        if (!self || code != 1) return;
        // The tags are read again when the sheet ends, so the new rule matches what the pop-ups
        // showed when Continue was pressed.
        auto action = self->popup("actionPopup"), target = self->popup("targetPopup");
        auto actionItem = action ? action->selectedItem() : nullptr;
        auto targetItem = target ? target->selectedItem() : nullptr;
        const auto targeted =
            actionsPaneTargetedAction(actionItem ? actionItem->tag() : 0, targetItem ? targetItem->tag() : 0);
        auto rule = ActionRuleItem::create(ActionRuleItem::defaultActionRule(targeted));
        self->arrayController_->addObject(rule);  // stores the list
        self->arrayController_->setSelectedObjects({rule});
        // The new rule's own shortcut switch takes effect at once: its
        // shortcut is registered when it has one and is switched on.
        rule->setShortcutEnabled(rule->shortcutEnabled());
        // selectionIndex may be absent, for example when no row is selected, and then nothing is
        // scrolled.
        if (auto table = self->actionsTableView(); table && self->arrayController_->selectionIndex())
            table->scrollRowToVisible(*self->arrayController_->selectionIndex());
    });
}

// Ending the sheet runs the completion given to beginSheet in displayAddActionSheet, with this
// code.
void ActionsPaneController::endActionSheet(long code) { kit::endSheet(actionSheet(), code); }

// --- Removal and reset --------------------------------------------------------------------------

void ActionsPaneController::unregisterShortcuts(const kit::ObjectList& rules) {
    auto p = platformPtr();
    auto monitor = p ? p->hotKeys : nullptr;
    if (!monitor) {
        TKLOG(LogCategory::application, LogType::error, "The shortcut monitor is not available");
        return;
    }
    for (const auto& o : rules) {
        auto rule = std::dynamic_pointer_cast<ActionRuleItem>(o);
        if (!rule) continue;
        auto shortcut = rule->keyShortcut();
        if (shortcut && monitor->isShortcutRegistered(*shortcut)) {
            TKLOG(LogCategory::application, LogType::info, "UN-Registering " + shortcut->description());
            monitor->unregisterShortcut(*shortcut);
        }
    }
}

void ActionsPaneController::unregisterSelectedActionShortcuts() {
    unregisterShortcuts(arrayController_->selectedObjects());
}

void ActionsPaneController::unregisterAllActionShortcuts() { unregisterShortcuts(arrayController_->content()); }

void ActionsPaneController::removeActionAlert() {
    auto window = prefsWindow();
    if (!window) {
        TKLOG(LogCategory::application, LogType::error, "No Prefs Window");
        return;
    }
    // The rules selected now are the ones removed, whatever the selection
    // is when the alert is answered.
    const kit::ObjectList selected = arrayController_->selectedObjects();
    // With nothing selected no alert is shown.
    if (selected.empty()) return;
    auto alert = actionsPaneConfirmation(kit::localized(
        "Are you sure you want to delete the selected double-click title bar action?", "Confirm delete action"));
    std::weak_ptr<ActionsPaneController> weak = std::static_pointer_cast<ActionsPaneController>(shared_from_this());
    // alert_ keeps the alert alive while its sheet is up. Each completion releases it before
    // looking at the response.
    alert_ = alert;
    alert->beginSheetModal(window, [weak, selected](long response) {
        auto self = weak.lock();
        if (!self) return;
        self->alert_.reset();
        if (response != kit::kAlertSecondButtonReturn) return;
        // The list may have changed while the alert was up: only the chosen
        // rules still in it go. Their shortcuts go with them as the list is
        // followed (followRuleList).
        kit::ObjectList kept;
        for (const auto& o : self->arrayController_->content())
            if (std::find(selected.begin(), selected.end(), o) == selected.end()) kept.push_back(o);
        self->arrayController_->setContent(std::move(kept));  // one store
    });
}

void ActionsPaneController::resetActionsAlert() {
    auto window = prefsWindow();
    if (!window) {
        TKLOG(LogCategory::application, LogType::error, "No Prefs Window");
        return;
    }
    auto alert = actionsPaneConfirmation(
        kit::localized("Are you sure you want to reset to the default Actions?", "Confirm reset Actions list"));
    std::weak_ptr<ActionsPaneController> weak = std::static_pointer_cast<ActionsPaneController>(shared_from_this());
    alert_ = alert;
    alert->beginSheetModal(window, [weak](long response) {
        auto self = weak.lock();
        if (!self) return;
        self->alert_.reset();
        if (response != kit::kAlertSecondButtonReturn) return;
        // Every collapsed window of every application comes back.
        if (auto handler = EventHandler::shared()) {
            auto records = AppInfoArrayController::shared().appInfoArray();
            for (const auto& record : *records)
                if (auto pid = record ? record->pid() : std::nullopt)
                    handler->restoreApp(*pid, std::int64_t(ActionRuleItem::Action::anyAction), 16);
        }
        // The shortcuts of the current rules are released before the stored list is removed, while
        // the content still names those rules.
        self->unregisterAllActionShortcuts();
        auto& defaults = kit::UserDefaults::standard();
        // Removing the key makes reads of "actionRules" fall back to whatever
        // registerMinimizeDefaults registers in the registration domain.
        defaults.removeObject("actionRules");
        defaults.synchronize();
        registerMinimizeDefaults();
        // Acts on the most recently loaded pane, which recorded itself in viewDidLoad.
        if (auto pane = loaded()) pane->reapplyRuleShortcuts();
        SoundController::shared().updatePlayers();
        // Selection and sorting are cleared in both the table and the controller, so the reset
        // list shows in stored order with no row selected.
        if (auto table = self->actionsTableView()) {
            table->deselectAll();
            table->setSortDescriptors({});
        }
        self->arrayController_->clearSelection();
        self->arrayController_->setSortDescriptors({});
        self->arrayController_->rearrangeObjects();
    });
}

// Setting each switch to its own value makes the rule register or release its shortcut as that
// value says, even when nothing changed.
void ActionsPaneController::reapplyRuleShortcuts() {
    for (const auto& o : arrayController_->content())
        if (auto rule = std::dynamic_pointer_cast<ActionRuleItem>(o)) rule->setShortcutEnabled(rule->shortcutEnabled());
}

// Runs on every content change, in this order: release the shortcuts of departed rules, rebuild
// liveRules_, publish the live rules, re-register shortcuts, then update the players. For example,
// when rule A with Command-Option-M is removed and rule C holds the same keys, A's registration
// goes first and reapply then registers it for C.
void ActionsPaneController::followRuleList() {
    const kit::ObjectList& content = arrayController_->content();
    // Rules that left the list give up their shortcuts first, so that a rule
    // now in the list with the same shortcut keeps it.
    kit::ObjectList departed;
    // Expired weak entries yield null and are skipped.
    for (const auto& weak : liveRules_)
        if (auto rule = weak.lock(); rule && std::find(content.begin(), content.end(), rule) == content.end())
            departed.push_back(rule);
    unregisterShortcuts(departed);
    liveRules_.clear();
    for (const auto& o : content)
        if (auto rule = std::dynamic_pointer_cast<ActionRuleItem>(o)) liveRules_.push_back(rule);
    ActionRuleItem::setLiveRules(liveRules_);
    reapplyRuleShortcuts();
    SoundController::shared().updatePlayers();
}

// --- Sounds ----------------------------------------------------------------------------------

void ActionsPaneController::populateSoundPopups() {
    auto& sounds = SoundController::shared();
    const auto& folders = sounds.soundPathDictionary();
    auto& defaults = kit::UserDefaults::standard();
    const std::string none = kit::localized("None", "Sound popups item 0 text (None)");

    // Each pop-up gets a "None" item at index 0 holding PathInfo{none, "", 0}, then the
    // application's sounds, then the system and user groups when their settings are on. Every item
    // carries the pop-up's tag.
    auto fill = [&](kit::PopUpButton& popup, int tag) {
        popup.removeAllItems();
        auto noneItem = popup.addItem(none, tag);
        noneItem->setRepresentedObject(PathInfo{none, "", 0});
        auto addDomain = [&](SoundController::DomainKey key) {
            auto folder = folders.find(key);
            // A domain missing from the folder dictionary is still passed to soundFiles, with the
            // literal string below as its path.
            const std::string path = folder == folders.end() ? std::string("Key not found") : folder->second;
            for (const auto& relative : soundFiles(path)) {
                // Each item stores a PathInfo built from the file and the domain key as an
                // integer. The item's title is that PathInfo's name.
                auto info = PathInfo::forSoundFile(relative, std::int64_t(key));
                auto item = popup.addItem(info.name, tag);
                item->setRepresentedObject(info);
            }
        };
        addDomain(SoundController::DomainKey::application);
        // Each further group behind a separator; a group without sounds adds
        // nothing (no separator left hanging at the end or doubled).
        auto addGroup = [&](SoundController::DomainKey key) {
            const std::size_t before = popup.numberOfItems();
            popup.addSeparator();
            addDomain(key);
            // For example, with 5 items the separator makes 6. When the domain adds nothing, the
            // count is still before + 1, and the separator at index 5 is removed.
            if (popup.numberOfItems() == before + 1) popup.removeItemAtIndex(before);
        };
        if (defaults.boolForKey("includeSystemSounds")) addGroup(SoundController::DomainKey::system);
        if (defaults.boolForKey("includeUserSounds")) addGroup(SoundController::DomainKey::user);
    };
    // removeAllItems below drops the placeholder items too, so their weak references are forgotten
    // here.
    missingSoundItems_.clear();
    if (auto p = popup("soundMinimizePopup")) fill(*p, kActionsPaneMinimizeTag);
    if (auto p = popup("soundRestorePopup")) fill(*p, kActionsPaneRestoreTag);
}

// Notes each pop-up's selected sound, refills both pop-ups, then selects the same sound again.
// Reselecting also stores that sound into the selected rules through saveItemsToDefaults.
void ActionsPaneController::repopulateSoundPopups() {
    std::vector<std::pair<std::shared_ptr<kit::PopUpButton>, std::optional<PathInfo>>> noted;
    for (const char* name : {"soundMinimizePopup", "soundRestorePopup"}) {
        auto p = popup(name);
        if (!p) continue;
        auto item = p->selectedItem();
        noted.emplace_back(p, item ? actionsPanePathInfo(*item) : std::nullopt);
    }
    populateSoundPopups();
    for (auto& [p, info] : noted) {
        bool found = false;
        // When nothing was noted (info absent), the loop does not run and the pop-up falls through
        // to showSelectedSounds.
        for (std::size_t i = 0; info && i < p->numberOfItems(); ++i) {
            auto item = p->itemAtIndex(i);
            if (!item || item->isSeparatorItem()) continue;
            if (actionsPanePathInfo(*item) != info) continue;
            p->selectItemAtIndex(int(i));
            saveItemsToDefaults(*item);
            found = true;
            break;
        }
        // Nothing was shown (no rule, or several with different sounds), or
        // the sound is no longer listed (its folder was left out): show again
        // what the selected rules hold.
        if (!found) showSelectedSounds(p == popup("soundMinimizePopup"), p == popup("soundRestorePopup"));
    }
}

// For each chosen pop-up, removes old placeholder items, finds the first selected rule's sound
// (adding a placeholder when it is not listed), then compares the other rules' sounds. For
// example, two rules whose sounds are both at index 3 select item 3, but sounds at 3 and 4 select
// nothing.
void ActionsPaneController::showSelectedSounds(bool minimizePopup, bool restorePopup) {
    std::vector<std::shared_ptr<ActionRuleItem>> rules;
    for (const auto& o : arrayController_->selectedObjects())
        if (auto rule = std::dynamic_pointer_cast<ActionRuleItem>(o)) rules.push_back(rule);
    // The item of a sound in a pop-up: every "None" entry is the first item.
    auto indexOf = [](const kit::PopUpButton& p, const kit::Dictionary& info) {
        auto wanted = PathInfo::fromSoundInfo(info);
        if (!wanted) return -1;
        for (std::size_t i = 0; i < p.numberOfItems(); ++i) {
            auto item = p.itemAtIndex(i);
            if (!item || item->isSeparatorItem()) continue;
            auto have = actionsPanePathInfo(*item);
            if (!have) continue;
            const bool bothNone =
                SoundController::isNoSoundName(have->name) && SoundController::isNoSoundName(wanted->name);
            // Any no-sound entry matches a no-sound item whatever its other fields, so a stored
            // "None" always finds the first item.
            if (*have == *wanted || bothNone) return int(i);
        }
        return -1;
    };
    // A sound the pop-up does not list (its folder is left out, or its file
    // is gone) still shows its name: an item of its own at the end, behind a
    // separator, there only while a rule holding it is shown.
    auto dropMissingItems = [&](kit::PopUpButton& p) {
        // Placeholder items are found by identity, so only items this pane added are removed.
        for (auto& weak : missingSoundItems_) {
            auto item = weak.lock();
            if (!item) continue;
            const auto& items = p.items();
            if (auto it = std::find(items.begin(), items.end(), item); it != items.end())
                p.removeItemAtIndex(std::size_t(it - items.begin()));
        }
        // The entries just removed from the pop-up are now expired and are dropped from the list.
        std::erase_if(missingSoundItems_, [](const auto& weak) { return weak.expired(); });
    };
    auto addMissingItem = [&](kit::PopUpButton& p, const kit::Dictionary& soundInfo, int tag) {
        auto wanted = PathInfo::fromSoundInfo(soundInfo);
        // A sound with no name gets no item, and the pop-up shows nothing selected.
        if (!wanted || wanted->name.empty()) return -1;
        p.addSeparator();
        // The separator is recorded as well, so dropMissingItems removes it together with the
        // item.
        missingSoundItems_.push_back(p.items().back());
        auto item = p.addItem(wanted->name, tag);
        item->setRepresentedObject(*wanted);
        missingSoundItems_.push_back(item);
        return int(p.numberOfItems()) - 1;
    };
    // Several selected rules with different sounds show no item (the mixed
    // state); the same sound shows it.
    auto show = [&](const char* name, const kit::Dictionary& (ActionRuleItem::*sound)() const, int tag) {
        auto p = popup(name);
        if (!p) return;
        dropMissingItems(*p);
        int index = -1;
        for (std::size_t r = 0; r < rules.size(); ++r) {
            // The pointer to member picks the minimize or the restore sound of the rule.
            int found = indexOf(*p, ((*rules[r]).*sound)());
            if (r == 0 && found < 0) found = addMissingItem(*p, ((*rules[r]).*sound)(), tag);
            if (r == 0) index = found;
            else if (found != index) index = -1;
            if (index < 0) break;
        }
        // Index -1 selects nothing. That covers no rule selected, differing sounds, and a sound
        // that could not be shown.
        p->selectItemAtIndex(index);
    };
    if (minimizePopup) show("soundMinimizePopup", &ActionRuleItem::minimizeSoundInfo, kActionsPaneMinimizeTag);
    if (restorePopup) show("soundRestorePopup", &ActionRuleItem::restoreSoundInfo, kActionsPaneRestoreTag);
}

void ActionsPaneController::soundChosen(kit::PopUpButton& popup) {
    auto item = popup.selectedItem();
    if (!item) return;
    auto info = actionsPanePathInfo(*item);
    // "None" plays nothing; choosing it stores the no-sound entry, and the
    // rule's player goes.
    if (info && popup.indexOfSelectedItem() == 0) {
        saveItemsToDefaults(*item);
        SoundController::shared().updatePlayers();
    } else {
        previewSound(*item);
    }
}

// Plays the sound, remembers it for volume changes, stores it into the selected rules and
// refreshes the players. Items without a PathInfo do nothing.
void ActionsPaneController::previewSound(const kit::MenuItem& item) {
    auto info = actionsPanePathInfo(item);
    if (!info) return;
    auto& sounds = SoundController::shared();
    sounds.testSound(*info);
    lastSoundPath_ = info;
    saveItemsToDefaults(item);
    sounds.updatePlayers();
}

void ActionsPaneController::saveItemsToDefaults(const kit::MenuItem& item) {
    // The selected objects themselves, so that a sorted list stores the sound
    // in the rule the person sees selected; with several selected, each takes
    // it, as each takes a ticked check box.
    auto selected = arrayController_->selectedObjects();
    if (selected.empty()) {
        TKLOG(LogCategory::application, LogType::error, "No selected objects OR Index out of bounds");
        return;
    }
    auto info = actionsPanePathInfo(item);
    if (!info) return;
    bool changed = false;
    for (const auto& o : selected) {
        auto rule = std::dynamic_pointer_cast<ActionRuleItem>(o);
        if (!rule) continue;
        // Tag 0 sets the minimize sound. Any other tag sets the restore sound.
        if (item.tag() == kActionsPaneMinimizeTag) rule->setMinimizeSoundInfo(info->toSoundInfo());
        else rule->setRestoreSoundInfo(info->toSoundInfo());
        changed = true;
    }
    // The content is committed only when at least one selected object was a rule.
    if (changed) arrayController_->commitContent();
}

void ActionsPaneController::changeVolume() {
    // Until a sound has been previewed, a fixed built-in sound is used, so every volume change
    // plays something.
    if (!lastSoundPath_) lastSoundPath_ = PathInfo{"TK Roll Up", "wav", 0};
    auto& sounds = SoundController::shared();
    sounds.testSound(*lastSoundPath_);
    sounds.updatePlayers();
}

}  // namespace tuckaway
