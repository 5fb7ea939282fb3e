#pragma once
// The Applications pane of the preference window: the per-application rules
// ("appRules"), one row per application with its icon, name and path, sorted
// by name. "+" adds applications chosen in an open panel, "−" removes the
// selected rule, "Reset Applications..." asks and goes back to the default
// rules; the controls on the right edit the selected rule. Every change is
// stored at once and handed to the running applications (their records take
// their rule again and restart their event taps); adding or removing the
// rule of a running application also brings its collapsed windows back,
// hidden ones included.
//
// The controller finds its controls by identifier (the names of the outlets:
// "appTableView", "eventHandlingPopup", "titlebarHeightTextField", ...) and
// connects their actions and bindings itself.
//
// Main thread only.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/KeyValueCoding.h"
#include "kit/NotificationCenter.h"
#include "model/AppRuleItem.h"
#include "ui/ArrayController.h"
#include "ui/Button.h"
#include "ui/PopUpButton.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

namespace kit {
class Alert;
class GraphicsContext;
}

namespace tuckaway {

class AppInfo;

class PrefsAppsViewController : public kit::ViewController {
public:
    using kit::ViewController::ViewController;
    ~PrefsAppsViewController() override;

    // The pane's controller once its view has loaded (the full reset of the
    // settings reloads its list through it); null before.
    static std::shared_ptr<PrefsAppsViewController> current();

    void viewDidLoad() override;
    // Sets the texts (again at every showing).
    void viewWillAppear() override;

    // The list from the stored rules (entries that are not dictionaries are
    // left out, and disappear from the store at the next save).
    void loadAppRules();
    // Stores the list and gives every running application its rule again.
    void saveItemsToDefaults();
    // Runs the open panel and adds the chosen applications.
    void insertTableItems();
    // Adds the rule of the application bundle at a path (what the open panel's
    // answer does); false when it is no bundle or already listed.
    bool addApplication(const std::string& path);
    // Removes the selected rules.
    void removeTableItems();
    // Asks (a sheet on the preference window) and goes back to the defaults.
    void resetApplicationsAlert();
    // The rule of a running application was set or cleared: brings its
    // collapsed windows back (hidden ones are shown first).
    void updateAppInfoSettings(const std::shared_ptr<AppInfo>& appInfo, bool remove);

    // The title-bar height check of a field: true for 10...100 in a field
    // tagged 1000. Colours the field (red for an invalid text in that field).
    static bool checkTitlebarHeight(kit::TextField& field);
    static constexpr int kTitlebarHeightTag = 1000;

    // What a row shows: the path without its ".app" ("<Unknown>" when empty).
    static std::string displayPath(const std::string& bundlePath);
    // Draws one row's cell: icon, name above, path below.
    static void drawAppCell(kit::GraphicsContext& g, const AppRuleItem& rule, const kit::Rect& frame, bool selected);

    std::shared_ptr<kit::ArrayController> arrayController() const { return rules_; }
    std::shared_ptr<kit::TableView> tableView() const { return table_; }

private:
    class Rows;
    void bindControls();
    void syncTableSelection();
    std::shared_ptr<AppRuleItem> ruleAtRow(std::size_t row) const;

    std::shared_ptr<kit::ArrayController> rules_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<kit::TableView> table_;
    std::shared_ptr<kit::TextField> heading_, subText_, eventHandlingLabel_, titlebarHeightLabel_, heightField_,
        shortcutsSubText_, layeringLabel_, floatingText_;
    std::shared_ptr<kit::Button> addButton_, removeButton_, resetButton_, shortcutsCheckbox_, floatingCheckbox_;
    std::shared_ptr<kit::PopUpButton> eventHandlingPopup_, layeringPopup_;
    kit::ObservationToken arrangedObservation_;
    kit::ObservationToken selectionObservation_;
    std::optional<kit::NotificationCenter::ObserverId> textObserver_;
    std::shared_ptr<kit::Alert> resetAlert_;
};

// Registers the pane controllers' classes with the interface resources
// ("PrefsKeyboardViewController", "PrefsAppsViewController").
void registerPrefsPaneClasses();

}  // namespace tuckaway
