#pragma once
// The Keyboard pane of the preference window: one shortcut recorder per menu
// shortcut, each bound (in the interface resource) to its stored shortcut
// through "ShortcutRecorderTransformer". A recorded or cleared shortcut is
// stored at once; the menu items follow through the shortcut observations of
// KeyboardDefaults.h, which live as long as the program, so the menus are
// right whether or not the pane was ever shown.
//
// The controller finds its boxes, labels and recorders by identifier (the
// outlet names: "tkQuitShortcutView", "windowMenuBox", ...), gives the
// recorders the recorder style and sets the localised texts.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "ui/Box.h"
#include "ui/ShortcutRecorder.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

namespace tuckaway {

class PrefsKeyboardViewController : public kit::ViewController {
public:
    using kit::ViewController::ViewController;

    void viewDidLoad() override;
    // Sets the box titles and label texts (again at every showing).
    void viewWillAppear() override;

    // The recorder of a shortcut key ("shortcutTkQuit"), null when the view
    // has none.
    std::shared_ptr<kit::ShortcutRecorder> recorderForKey(const std::string& key) const;

    struct Row {
        const char* key;
        const char* outletPrefix;  // "tkQuit": tkQuitTextField, tkQuitShortcutView
        const char* text;
        const char* comment;
    };
    // The eleven keys in the order of the pane.
    static const std::vector<Row>& rows();

private:
    std::vector<std::shared_ptr<kit::ShortcutRecorder>> recorders_;
    std::vector<std::shared_ptr<kit::TextField>> labels_;
    std::vector<std::shared_ptr<kit::Box>> boxes_;
};

// Finds a view by identifier in a view tree (depth first), null when none.
std::shared_ptr<kit::View> prefsViewWithIdentifier(const std::shared_ptr<kit::View>& root, std::string_view identifier);

template <class T>
std::shared_ptr<T> prefsOutlet(const std::shared_ptr<kit::View>& root, std::string_view identifier) {
    return std::dynamic_pointer_cast<T>(prefsViewWithIdentifier(root, identifier));
}

}  // namespace tuckaway
