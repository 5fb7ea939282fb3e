/*
 * Runs the Applications preference pane: a sorted table of per-application rules read from and
 * written back to the "appRules" default, with side controls that edit whichever rule is selected.
 * viewDidLoad finds the controls by identifier, builds the array controller and the table's data
 * source, loads and sorts the rules, and then observes the controller. From then on, any change of
 * the arranged list saves the rules and refreshes the table, and the selection is copied between
 * table and controller in both directions. Adding or removing a rule also updates the matching
 * running application's record and brings its collapsed windows back. The reset sheet replaces the
 * stored list with the registered default rules; every closure holds the controller weakly.
 */
#include "prefs/PrefsAppsViewController.h"

#include <algorithm>

#include "collapsed/BaseWindowController.h"
#include "collapsed/EngineServices.h"
#include "kit/Bundle.h"
#include "kit/GraphicsContext.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/IntFromString.h"
#include "model/Logger.h"
#include "prefs/PrefsKeyboardViewController.h"
#include "prefs/PrefsPaneServices.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/Binding.h"
#include "ui/InterfaceResource.h"
#include "ui/OpenPanel.h"

namespace tuckaway {

namespace {

// A function-local static holding only a weak reference, so current() turns null again once the
// pane's controller is destroyed; it is filled at the very end of viewDidLoad.
std::weak_ptr<PrefsAppsViewController>& prefsAppsCurrent() {
    static std::weak_ptr<PrefsAppsViewController> current;
    return current;
}

// Both values are passed unchanged to restoreApp in updateAppInfoSettings and used nowhere else.
constexpr std::int64_t kPrefsAppsAnyAction = 4;
constexpr std::uint32_t kPrefsAppsAllSpaces = 16;

// A text to localize together with the comment used for the lookup, so the tables below can be
// walked by index.
struct PrefsAppsText {
    const char* text;
    const char* comment;
};

std::string prefsAppsLocalized(const PrefsAppsText& t) { return kit::localized(t.text, t.comment); }

// Index i titles the event-handling pop-up's item i; the empty entry at index 3 is skipped by
// viewWillAppear, so that item keeps whatever title the interface gave it.
const PrefsAppsText kPrefsAppsEventItems[] = {
    {"Default Handler", "Ignore Applications - Event handling - Default Handler menu item"},
    {"System Event Tap", "Ignore Applications - Event handling - System Event Tap menu item"},
    {"Global Event Monitor", "Ignore Applications - Event handling - Global Event Monitor menu item"},
    {"", ""},
    {"Disable Double-click Actions", "Ignore Applications - Event handling - Disable Double-click Actions menu item"},
};
// Titles the layer pop-up's items 0 to 2, in order.
const PrefsAppsText kPrefsAppsLayerItems[] = {
    {"Default layer", "Ignore Applications - Window layer - Default layer menu item"},
    {"Normal Window layer", "Ignore Applications - Window layer - Normal layer menu item"},
    {"Floating Window layer", "Ignore Applications - Window layer - Floating layer menu item"},
};

// A missing outlet is passed over silently, so a control absent from the interface costs nothing.
void prefsAppsSetText(const std::shared_ptr<kit::TextField>& field, const PrefsAppsText& t) {
    if (field) field->setStringValue(prefsAppsLocalized(t));
}

// Null when the application has no platform, which makes the icon drawing and addApplication give
// up quietly.
std::shared_ptr<platform::Workspace> prefsAppsWorkspace() {
    const auto& platform = kit::Application::shared().platform();
    return platform ? platform->workspace : nullptr;
}

}  // namespace

// The table's rows: the arranged rules.
class PrefsAppsViewController::Rows : public kit::TableDataSource {
public:
    // Shares the pane's array controller, so the row count and the rows always follow its arranged
    // (sorted) list.
    explicit Rows(std::shared_ptr<kit::ArrayController> rules) : rules_(std::move(rules)) {}
    std::size_t numberOfRows(const kit::TableView&) const override { return rules_->arrangedObjects().size(); }
    // Every column gets the rule's title; a row out of range or an object that is no AppRuleItem
    // yields an empty value.
    kit::Value objectValue(const kit::TableView&, const kit::TableColumn&, std::size_t row) const override {
        const auto& arranged = rules_->arrangedObjects();
        if (row >= arranged.size()) return {};
        auto rule = std::dynamic_pointer_cast<AppRuleItem>(arranged[row]);
        return rule ? kit::Value(rule->title()) : kit::Value();
    }

private:
    std::shared_ptr<kit::ArrayController> rules_;
};

std::shared_ptr<PrefsAppsViewController> PrefsAppsViewController::current() { return prefsAppsCurrent().lock(); }

// Removes the text-change observer added in bindControls; nothing is removed when viewDidLoad
// never ran.
PrefsAppsViewController::~PrefsAppsViewController() {
    if (textObserver_) kit::NotificationCenter::defaultCenter().removeObserver(*textObserver_);
}

// Cuts from the last dot only when that dot lies after the last slash and is not the name's first
// character: "/Applications/Mail.app" gives "/Applications/Mail", "/Users/a/.hidden" and
// "/Tools.d/run" stay whole, and an empty path gives "<Unknown>".
std::string PrefsAppsViewController::displayPath(const std::string& bundlePath) {
    if (bundlePath.empty()) return "<Unknown>";
    auto slash = bundlePath.find_last_of('/');
    auto dot = bundlePath.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return bundlePath.substr(0, dot);
    return bundlePath;
}

// Worked example for a cell 36 high and 300 wide with its bottom at 0: the icon fills 32 by 36 at
// the left; the name is 20 high and sits 2 below the top, starting 38 from the left and 260 wide;
// the path starts at 16 and gets min(24, 16) = 16, reaching the bottom edge.
void PrefsAppsViewController::drawAppCell(kit::GraphicsContext& g, const AppRuleItem& rule, const kit::Rect& f,
                                          bool selected) {
    // The layout, measured from the cell's top edge: the icon in the square
    // at the left; the name in the upper two thirds, the path below it.
    const double h = f.height(), w = f.width(), top = f.maxY();
    // With no workspace or no icon for the path, the square stays empty and the text is still
    // drawn.
    if (auto workspace = prefsAppsWorkspace())
        if (auto icon = workspace->iconForFile(rule.bundlePath()))
            g.drawBitmap(*icon, {f.minX() + 2, f.minY(), h - 4, h});
    // A selected row draws both lines in white so they stay readable on the selection highlight.
    const kit::Color color = selected ? kit::Color::white() : kit::Color::label();
    const kit::Color secondary = selected ? kit::Color::white() : kit::Color::secondaryLabel();
    kit::ControlStyle::drawLine(g, rule.title(), {f.minX() + h + 2, top - 2 - (2 * h / 3 - 4), w - h - 4, 2 * h / 3 - 4},
                                kit::Font::systemFont(13), color);
    const double pathTop = top - (2 * h / 3 - 4);
    const double pathHeight = std::min(2 * h / 3, pathTop - f.minY());
    kit::ControlStyle::drawLine(g, displayPath(rule.bundlePath()), {f.minX() + h + 2, pathTop - pathHeight, w - h - 4, pathHeight},
                                kit::Font::systemFont(9), secondary);
}

// Any field not tagged kTitlebarHeightTag is reset to the normal background and counts as invalid,
// so only the height field can pass.
bool PrefsAppsViewController::checkTitlebarHeight(kit::TextField& field) {
    if (field.tag() != kTitlebarHeightTag) {
        field.setBackgroundColor(kit::Color::controlBackground());
        return false;
    }
    // Base-10 parse, limits inclusive: "10" and "100" pass, "9", "101" or text that does not parse
    // turn the background a translucent red and return false.
    auto n = intFromString(field.stringValue(), 10);
    if (n && *n >= 10 && *n <= 100) {
        field.setBackgroundColor(kit::Color::controlBackground());
        return true;
    }
    field.setBackgroundColor(kit::Color(1.0, 0, 0, 0.2));
    return false;
}

// The order matters: the array controller must exist before the data source, the bindings and the
// observers use it, and the observers are attached only after the rules are loaded and sorted.
void PrefsAppsViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    auto v = view();
    table_ = prefsOutlet<kit::TableView>(v, "appTableView");
    heading_ = prefsOutlet<kit::TextField>(v, "ignoreApplicationsText");
    subText_ = prefsOutlet<kit::TextField>(v, "ignoreApplicationsSubText");
    eventHandlingLabel_ = prefsOutlet<kit::TextField>(v, "eventHandlingLabel");
    titlebarHeightLabel_ = prefsOutlet<kit::TextField>(v, "titlebarHeightLabel");
    heightField_ = prefsOutlet<kit::TextField>(v, "titlebarHeightTextField");
    shortcutsSubText_ = prefsOutlet<kit::TextField>(v, "disableGlobalShortcutsSubText");
    layeringLabel_ = prefsOutlet<kit::TextField>(v, "windowLayeringLabel");
    floatingText_ = prefsOutlet<kit::TextField>(v, "floatingWindowsAreStandardText");
    addButton_ = prefsOutlet<kit::Button>(v, "addButton");
    removeButton_ = prefsOutlet<kit::Button>(v, "removeButton");
    resetButton_ = prefsOutlet<kit::Button>(v, "resetButton");
    shortcutsCheckbox_ = prefsOutlet<kit::Button>(v, "disableGlobalShortcutsCheckbox");
    floatingCheckbox_ = prefsOutlet<kit::Button>(v, "floatingWindowsAreStandardCheckbox");
    eventHandlingPopup_ = prefsOutlet<kit::PopUpButton>(v, "eventHandlingPopup");
    layeringPopup_ = prefsOutlet<kit::PopUpButton>(v, "windowLayeringPopup");

    // The explanation under the check box takes two lines.
    if (shortcutsSubText_) shortcutsSubText_->setLineBreakMode(kit::LineBreakMode::wordWrapping);
    rules_ = kit::ArrayController::create();
    rules_->selectsInsertedObjects = true;
    rows_ = std::make_shared<Rows>(rules_);
    // The closures stored in the table and the array controller capture this weak pointer; a
    // strong one would keep the controller alive through its own table. shared_from_this needs the
    // controller to be owned by a shared_ptr, as registerPrefsPaneClasses makes it.
    std::weak_ptr<PrefsAppsViewController> weak =
        std::static_pointer_cast<PrefsAppsViewController>(shared_from_this());
    if (table_) {
        table_->setAllowsMultipleSelection(false);
        table_->setDataSource(rows_);
        table_->customCellDrawer = [weak](kit::GraphicsContext& g, const kit::TableColumn&, std::size_t row,
                                          const kit::Rect& frame, bool selected) {
            if (auto self = weak.lock())
                if (auto rule = self->ruleAtRow(row)) drawAppCell(g, *rule, frame, selected);
        };
        // Copies a user's click into the array controller; with multiple selection off this is at
        // most one row.
        table_->selectionDidChange = [weak](kit::TableView& table) {
            auto self = weak.lock();
            if (!self) return;
            std::vector<std::size_t> rows(table.selectedRowIndexes().begin(), table.selectedRowIndexes().end());
            self->rules_->setSelectionIndexes(rows);
        };
    }
    loadAppRules();
    rules_->setSortDescriptors({kit::SortDescriptor{"title", true}});
    // Any change of the arranged list (a load, an addition, a removal, a re-sort) stores the whole
    // list at once and redraws the table.
    arrangedObservation_ = rules_->observe("arrangedObjects", [weak] {
        if (auto self = weak.lock()) {
            self->saveItemsToDefaults();
            self->syncTableSelection();
        }
    });
    selectionObservation_ = rules_->observe("selectionIndexes", [weak] {
        if (auto self = weak.lock()) self->syncTableSelection();
    });
    bindControls();
    // Called here as well, so the texts are set once before the pane is shown for the first time.
    viewWillAppear();
    syncTableSelection();
    // Published only now, when the list and all bindings are ready for a reload through current().
    prefsAppsCurrent() = std::static_pointer_cast<PrefsAppsViewController>(shared_from_this());
}

// Each editing control shows the selected rule's value, is enabled only while the controller
// reports canRemove, and stores the list when it fires its action.
void PrefsAppsViewController::bindControls() {
    std::weak_ptr<PrefsAppsViewController> weak = std::static_pointer_cast<PrefsAppsViewController>(shared_from_this());
    auto save = [weak](kit::Control&) {
        if (auto self = weak.lock()) self->saveItemsToDefaults();
    };
    kit::BindingOptions enabledOnSelection;
    // Captures by reference; it is only called within this method, while rules_ and save are still
    // in scope.
    auto bindEdit = [&](const std::shared_ptr<kit::Control>& control, std::string_view binding, const std::string& key) {
        if (!control) return;
        kit::Binding::bind(*control, binding, rules_, "selection." + key);
        kit::Binding::bind(*control, "enabled", rules_, "canRemove");
        control->setAction("saveItemsToDefaults:", save);
    };
    bindEdit(eventHandlingPopup_, "selectedTag", "eventHandling");
    bindEdit(layeringPopup_, "selectedTag", "windowLayering");
    bindEdit(shortcutsCheckbox_, "value", "disableGlobalShortcuts");
    bindEdit(floatingCheckbox_, "value", "floatingWindowsAreStandard");
    bindEdit(heightField_, "value", "titlebarHeight");
    if (removeButton_) kit::Binding::bind(*removeButton_, "enabled", rules_, "canRemove");
    // The height field is tagged here, before any editing can end, so checkTitlebarHeight treats
    // it as the height field; an invalid text keeps the field in editing.
    if (heightField_) {
        heightField_->setIntegerFormatter(10, 100);
        heightField_->shouldEndEditing = [](kit::TextField& field) { return checkTitlebarHeight(field); };
        heightField_->setTag(kTitlebarHeightTag);
    }
    if (addButton_)
        addButton_->setAction("insertTableItems:", [weak](kit::Control&) {
            if (auto self = weak.lock()) self->insertTableItems();
        });
    if (removeButton_)
        removeButton_->setAction("removeTableItems:", [weak](kit::Control&) {
            if (auto self = weak.lock()) self->removeTableItems();
        });
    if (resetButton_)
        resetButton_->setAction("resetApplicationsToDefaults:", [weak](kit::Control&) {
            if (auto self = weak.lock()) self->resetApplicationsAlert();
        });
    // The field's colour follows the typing.
    textObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
        kit::kControlTextDidChangeNotification, nullptr, [weak](const kit::Notification& n) {
            auto self = weak.lock();
            if (!self || !self->heightField_ || n.object != self->heightField_.get()) return;
            checkTitlebarHeight(*self->heightField_);
        });
}

void PrefsAppsViewController::viewWillAppear() {
    prefsAppsSetText(heading_, {"Application-specific Tuckaway settings", "Ignore Applications Prefs Panel Text"});
    prefsAppsSetText(subText_, {"Add or Select an item in the list to control features exclusively in that application.",
                                "Ignore Applications Prefs Panel Text"});
    if (resetButton_) resetButton_->setTitle(kit::localized("Reset Applications...", "Ignore - Reset button text"));
    prefsAppsSetText(eventHandlingLabel_,
                     {"Title bar double-click handling", "Ignore Applications - Event Handling label"});
    prefsAppsSetText(titlebarHeightLabel_, {"Title bar height", "Ignore Applications - title bar height label"});
    if (heightField_) {
        heightField_->setToolTip(kit::localized("Press return, enter or tab to save text changes.",
                                                "Ignore Applications - title bar height tooltip"));
        heightField_->setBackgroundColor(kit::Color::controlBackground());
    }
    if (shortcutsCheckbox_)
        shortcutsCheckbox_->setTitle(
            kit::localized("Disable Global Shortcuts", "Ignore Applications - Disable Global Shortcuts Checkbox"));
    prefsAppsSetText(shortcutsSubText_,
                     {"When checked, Global shortcut keys will be ignored in the selected application.",
                      "Ignore Applications - Disable shortcuts subtext"});
    prefsAppsSetText(layeringLabel_, {"Collapsed Window layer", "Ignore Applications - Window Layer label"});
    prefsAppsSetText(floatingText_, {"Uses floating window style for document windows",
                                     "Ignore Applications - Floating windows are standard text"});
    // Items are matched by position; an index with no item is skipped.
    if (eventHandlingPopup_)
        for (std::size_t i = 0; i < std::size(kPrefsAppsEventItems); ++i)
            if (*kPrefsAppsEventItems[i].text)
                if (auto item = eventHandlingPopup_->itemAtIndex(int(i)))
                    item->setTitle(prefsAppsLocalized(kPrefsAppsEventItems[i]));
    if (layeringPopup_)
        for (std::size_t i = 0; i < std::size(kPrefsAppsLayerItems); ++i)
            if (auto item = layeringPopup_->itemAtIndex(int(i))) item->setTitle(prefsAppsLocalized(kPrefsAppsLayerItems[i]));
    takeKeysAfterAppearing(table_);
}

// The row counts in the arranged (sorted) list, not the stored order; out of range gives null.
std::shared_ptr<AppRuleItem> PrefsAppsViewController::ruleAtRow(std::size_t row) const {
    const auto& arranged = rules_->arrangedObjects();
    return row < arranged.size() ? std::dynamic_pointer_cast<AppRuleItem>(arranged[row]) : nullptr;
}

// Reloads every time. The table's selection hook is detached while the rows are selected in code,
// so this change is not copied back into the controller, which would fire the selection observer
// and call this method again.
void PrefsAppsViewController::syncTableSelection() {
    if (!table_) return;
    table_->reloadData();
    const auto& indexes = rules_->selectionIndexes();
    std::set<std::size_t> rows(indexes.begin(), indexes.end());
    if (rows != table_->selectedRowIndexes()) {
        auto hook = std::move(table_->selectionDidChange);
        table_->selectRowIndexes(rows);
        table_->selectionDidChange = std::move(hook);
    }
    table_->setNeedsDisplay(true);
}

// Replaces the whole content; a missing "appRules" key yields an empty list.
void PrefsAppsViewController::loadAppRules() {
    kit::ObjectList list;
    if (auto stored = kit::UserDefaults::standard().arrayForKey("appRules"))
        for (const auto& entry : *stored)
            if (const auto* dictionary = entry.asDictionary()) list.push_back(AppRuleItem::create(*dictionary));
    rules_->setContent(std::move(list));
}

// Writes the controller's full content in stored order, not the sorted view, and then has the
// running applications restart their taps.
void PrefsAppsViewController::saveItemsToDefaults() {
    kit::Array out;
    for (const auto& object : rules_->content())
        if (auto rule = std::dynamic_pointer_cast<AppRuleItem>(object)) out.emplace_back(rule->toDictionary());
    kit::UserDefaults::standard().set("appRules", kit::Value(std::move(out)));
    AppInfoArrayController::shared().updateEventTaps();
}

// Two rules count as the same by AppRuleItem's equality after the bundle is set, so a second pick
// of a listed application adds nothing. The new rule is selected because selectsInsertedObjects is
// set.
bool PrefsAppsViewController::addApplication(const std::string& path) {
    auto workspace = prefsAppsWorkspace();
    auto bundle = workspace ? workspace->bundleAtPath(path) : std::nullopt;
    if (!bundle) return false;
    auto rule = AppRuleItem::create();
    rule->setAppBundle(*bundle);
    for (const auto& object : rules_->content())
        if (auto listed = std::dynamic_pointer_cast<AppRuleItem>(object); listed && *listed == *rule) return false;
    rules_->addObject(rule);
    auto records = AppInfoArrayController::shared().appInfoArray();
    if (!records) return true;
    // The record must carry the very same path string as the panel returned; only the first
    // matching record takes the rule. True is returned even when no record matches.
    for (const auto& record : *records)
        if (record && record->bundlePathString() == path) {
            record->setAppRuleItem(rule);
            updateAppInfoSettings(record, false);
            break;
        }
    return true;
}

void PrefsAppsViewController::insertTableItems() {
    // What is being typed into the selected rule is taken (or refused) first.
    if (!rules_->commitEditing()) return;
    kit::OpenPanel panel;
    panel.allowedFileTypes = {"app"};
    if (panel.runModal() != kit::kModalResponseOK || !panel.path()) return;
    addApplication(*panel.path());
    // Sorts the new row into place; the arranged-list observer then stores the list.
    rules_->rearrangeObjects();
}

void PrefsAppsViewController::removeTableItems() {
    if (!rules_->commitEditing()) return;
    // A copy of the arranged indexes; the rules are collected before anything is removed, because
    // removal shifts the rows.
    auto indexes = rules_->selectionIndexes();
    std::vector<std::shared_ptr<AppRuleItem>> removed;
    for (auto i : indexes)
        if (auto rule = ruleAtRow(i)) removed.push_back(rule);
    // Every running record whose rule equals a removed one loses it and brings its windows back.
    if (auto records = AppInfoArrayController::shared().appInfoArray())
        for (const auto& rule : removed)
            for (const auto& record : *records) {
                auto recordRule = record ? record->appRuleItem() : nullptr;
                if (!recordRule || !(*recordRule == *rule)) continue;
                record->setAppRuleItem(nullptr);
                updateAppInfoSettings(record, true);
            }
    rules_->removeObjectsAtArrangedObjectIndexes(indexes);
}

// Always logs; an application without a pid goes no further.
void PrefsAppsViewController::updateAppInfoSettings(const std::shared_ptr<AppInfo>& appInfo, bool) {
    static constexpr const char* kFunction = "updateAppInfoSettings(appInfo:remove:)";
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "Updating AppInfo for: " + appInfo->appTitle());
    auto pid = appInfo->pid();
    if (!pid) return;
    // Windows of a hidden application first come back on screen, so that
    // the restore below finds them all.
    BaseWindowController::shared().showCollapsedWindows(*pid);
    // The restore runs only when some record still carries that pid after the windows were shown.
    auto records = AppInfoArrayController::shared().appInfoArray();
    if (!records) return;
    bool known = std::any_of(records->begin(), records->end(),
                             [&](const std::shared_ptr<AppInfo>& r) { return r && r->pid() == pid; });
    if (known) engineServices()->restoreApp(*pid, kPrefsAppsAnyAction, kPrefsAppsAllSpaces);
}

void PrefsAppsViewController::resetApplicationsAlert() {
    // Without a window the sheet has nothing to attach to, so only an error is logged.
    auto window = view() ? view()->window() : nullptr;
    if (!window) {
        TKLOG_AT(LogCategory::application, LogType::error, "resetApplicationsAlert()", "No Prefs Window");
        return;
    }
    // A height that cannot be taken keeps the field (red, editing) and asks
    // nothing. Else what is typed stays as it is while the question asks:
    // answered Cancel, the field still has the focus, its text and its
    // selection; it is committed only once the list is about to be reset.
    if (heightField_ && !heightField_->editingMayEnd()) return;
    auto alert = kit::Alert::make();
    alert->setMessageText(
        kit::localized("Are you sure you want to reset to the default settings?", "Confirm reset list"));
    alert->setInformativeText("");
    alert->setAlertStyle(kit::AlertStyle::warning);
    alert->addButton(kit::localized("Cancel", "Cancel button title"));
    alert->addButton(kit::localized("Continue", "Continue button title"));
    std::weak_ptr<PrefsAppsViewController> weak = std::static_pointer_cast<PrefsAppsViewController>(shared_from_this());
    // The sheet lives while it waits for its answer.
    resetAlert_ = alert;
    // Any response other than 1001 leaves the list as it is.
    alert->beginSheetModal(window, [weak](long response) {
        if (response != 1001) return;
        // A commit that fails stops the reset. Once the controller is gone, the stored rules are
        // still reset but no list is reloaded.
        if (auto self = weak.lock(); self && !self->rules_->commitEditing()) return;
        auto& defaults = kit::UserDefaults::standard();
        // The stored list is removed and the defaults registered again, so the reload below reads
        // the default rules.
        defaults.removeObject("appRules");
        defaults.synchronize();
        kit::UserDefaults::standard().registerDefaults({{"appRules", AppRuleItem::defaultAppRules()}});
        auto self = weak.lock();
        if (!self) return;
        self->loadAppRules();
        AppInfoArrayController::shared().updateEventTaps();
        // Nothing stays selected after the reset, so the editing controls bound to canRemove are
        // off.
        self->rules_->clearSelection();
    });
}

// The controllers are made with make_shared, which shared_from_this in PrefsAppsViewController's
// viewDidLoad needs.
void registerPrefsPaneClasses() {
    kit::registerViewControllerClass("PrefsKeyboardViewController", [](std::shared_ptr<kit::View> view) {
        return std::static_pointer_cast<kit::ViewController>(std::make_shared<PrefsKeyboardViewController>(std::move(view)));
    });
    kit::registerViewControllerClass("PrefsAppsViewController", [](std::shared_ptr<kit::View> view) {
        return std::static_pointer_cast<kit::ViewController>(std::make_shared<PrefsAppsViewController>(std::move(view)));
    });
}

}  // namespace tuckaway
