/*
 * Finds the Keyboard pane's views by identifier. viewDidLoad walks the view tree once and fills
 * three vectors that run parallel to the rows() table and to the box table. viewWillAppear then
 * sets titles and labels through those same indexes, and recorderForKey turns a settings key into
 * its row index and returns the recorder stored there.
 */
#include "prefs/PrefsKeyboardViewController.h"

#include "kit/Bundle.h"

namespace tuckaway {

namespace {

struct PrefsKeyboardBox {
    const char* outlet;
    const char* text;
    const char* comment;
};

const PrefsKeyboardBox kPrefsKeyboardBoxes[] = {
    {"tuckawayMenuBox", "Tuckaway Menu", "Keyboard Prefs - Tuckaway Menu box title"},
    {"applicationMenuBox", "Application Menu", "Keyboard Prefs - Application Menu box title"},
    {"windowMenuBox", "Window Menu", "Keyboard Prefs - Window Menu box title"},
};

}  // namespace

// Pre-order depth-first search: the root is compared first, then each subtree in subview order,
// and the first match wins. A null root or no match gives null.
std::shared_ptr<kit::View> prefsViewWithIdentifier(const std::shared_ptr<kit::View>& root, std::string_view identifier) {
    if (!root) return nullptr;
    if (root->identifier() == identifier) return root;
    for (const auto& sub : root->subviews())
        if (auto found = prefsViewWithIdentifier(sub, identifier)) return found;
    return nullptr;
}

const std::vector<PrefsKeyboardViewController::Row>& PrefsKeyboardViewController::rows() {
    // Built on the first call. The row order fixes the indexes of recorders_ and labels_.
    static const std::vector<Row> table = {
        {"shortcutTkPrefs", "tkPrefs", "Preferences", "Keyboard Prefs - Preferences"},
        {"shortcutTkHide", "tkHide", "Hide Tuckaway", "Keyboard Prefs - Hide Tuckaway"},
        {"shortcutTkHideOthers", "tkHideOthers", "Hide Others", "Keyboard Prefs - Hide Others"},
        {"shortcutTkQuit", "tkQuit", "Quit Tuckaway", "Keyboard Prefs - Quit Tuckaway"},
        {"shortcutApplicationNew", "applicationNew", "New", "Keyboard Prefs - New"},
        {"shortcutApplicationHide", "applicationHide", "Hide Application", "Keyboard Prefs - Hide Application"},
        {"shortcutApplicationQuit", "applicationQuit", "Quit Application", "Keyboard Prefs - Quit Application"},
        {"shortcutWinClose", "windowClose", "Close Window", "Keyboard Prefs - Close Window"},
        {"shortcutWinCycleWindows", "windowCycleWindows", "Cycle Through Windows",
         "Keyboard Prefs - Cycle through Windows"},
        {"shortcutWinRestore", "windowRestore", "Restore", "Keyboard Prefs - Restore"},
        {"shortcutWinRestoreAll", "windowRestoreAll", "Restore All", "Keyboard Prefs - Restore All"},
    };
    return table;
}

void PrefsKeyboardViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    // Cleared first so that a second load does not append a further set and shift the indexes.
    recorders_.clear();
    labels_.clear();
    boxes_.clear();
    for (const auto& row : rows()) {
        const std::string prefix = row.outletPrefix;
        // A missing or mistyped view is pushed as null rather than skipped, which keeps index i
        // matched to rows()[i]. For example, the prefix tkQuit looks up tkQuitShortcutView and
        // tkQuitTextField.
        recorders_.push_back(prefsOutlet<kit::ShortcutRecorder>(view(), prefix + "ShortcutView"));
        labels_.push_back(prefsOutlet<kit::TextField>(view(), prefix + "TextField"));
    }
    for (const auto& box : kPrefsKeyboardBoxes) boxes_.push_back(prefsOutlet<kit::Box>(view(), box.outlet));
    viewWillAppear();
}

void PrefsKeyboardViewController::viewWillAppear() {
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i]) boxes_[i]->setTitle(kit::localized(kPrefsKeyboardBoxes[i].text, kPrefsKeyboardBoxes[i].comment));
    for (std::size_t i = 0; i < labels_.size(); ++i)
        if (labels_[i]) labels_[i]->setStringValue(kit::localized(rows()[i].text, rows()[i].comment));
}

std::shared_ptr<kit::ShortcutRecorder> PrefsKeyboardViewController::recorderForKey(const std::string& key) const {
    // Bounded by both sizes, so before viewDidLoad, or for an unknown key, the result is null.
    for (std::size_t i = 0; i < rows().size() && i < recorders_.size(); ++i)
        if (key == rows()[i].key) return recorders_[i];
    return nullptr;
}

}  // namespace tuckaway
