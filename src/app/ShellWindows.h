#pragma once
// The thin window shells of the application and the object that opens them
// from the menus.
//
// - The preference window: PrefsWindowController, made once at start-up
//   from the resource "Prefs" (scene "PrefsStoryboard"), its window a
//   PrefsWindow whose content holds the tab view "prefsTabView". Each tab
//   item whose identifier names a scene of the same resource shows that
//   scene's view (a pane); PrefsViewController localises the tab labels and
//   makes the window's title follow the selected pane.
// - The About window (resource "AboutWindow"), made on first use and kept;
//   the feedback window (resource "Feedback"); the information sheet
//   ("InfoWindow", a sheet on the feedback window while that shows) and the
//   privacy page ("PrivacyWindow"); the diagnostic
//   windows of the Debug menu (resource "Diagnostics"). Each opens centred
//   on the screen that holds it.
// - The resource binder: bindings that resources declare to "defaults"
//   ("values.KEY") bind the view to the user-defaults controller.
//
// Main thread only.

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/SupportWindows.h"
#include "ui/InterfaceResource.h"
#include "ui/TabView.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/WindowController.h"
#include "support/FeedbackForm.h"
#include "ui/WindowDelegate.h"

namespace tuckaway {

// Moves the window so that it is centred on the visible frame of the screen
// that holds it (screen 0 when it is on none).
void centreWindowOnScreen(kit::Window& window);

// Sets the resource binder: "defaults" bindings of views go to the
// user-defaults controller; anything else is an unresolved-binding error.
void installResourceBinder();

// The preference window's controller: the frame saved under "Preferences"
// keeps the size, the window is titled and closable only and opens centred.
class PrefsWindowController : public kit::WindowController {
public:
    using kit::WindowController::WindowController;
    void windowDidLoad() override;
    // A BaseWindow: made the active one of ours and ordered front.
    void showWindow() override;
};

// The content of the preference window: its tab view of panes.
class PrefsViewController : public kit::ViewController {
public:
    explicit PrefsViewController(std::shared_ptr<kit::TabView> tabView);
    std::shared_ptr<kit::TabView> tabView() const;
    // Localises every tab label (comment "TabView icon labels") and lets the
    // window's title follow the selected pane.
    void viewDidLoad() override;
    // The toolbar's items: a flexible space, then each pane followed by a
    // flexible space, so the pane icons spread evenly across the toolbar
    // (both lists are the same).
    std::vector<std::string> toolbarAllowedItemIdentifiers() const;
    std::vector<std::string> toolbarDefaultItemIdentifiers() const;
    // The selected pane changed: the window's title becomes its label, and
    // the pane's controller is told that it will appear.
    void tabViewDidSelect(kit::TabView& tabView, const kit::TabViewItem& item);
    // The panes' controllers by tab index (null for a tab without one).
    void setPanes(std::vector<std::shared_ptr<kit::ViewController>> panes) { panes_ = std::move(panes); }
    // viewWillAppear() of the selected pane's controller.
    void selectedPaneWillAppear();
    // The preference window comes on screen: its selected pane will appear.
    void viewWillAppear() override { selectedPaneWillAppear(); }

private:
    std::vector<std::shared_ptr<kit::ViewController>> panes_;
};

// A window controller whose window opens centred.
class CentredWindowController : public kit::WindowController {
public:
    using kit::WindowController::WindowController;
    void windowDidLoad() override;
};

class DebugPrefsWindowController : public CentredWindowController {
    using CentredWindowController::CentredWindowController;
};

// The information sheet's and the privacy page's windows: each is its own
// delegate, is left out of the Windows menu and may become key. Hung as
// sheets they have no title bar (kit::beginSheet); shown as windows of their
// own, their close button only orders them out, so that they and what they
// loaded (the privacy page is fetched once) are there for the next showing.
class InfoWindow : public kit::Window, public kit::WindowDelegate {
public:
    InfoWindow(kit::Rect contentRect, unsigned styleMask);
    bool canBecomeKeyWindow() const override { return true; }
    std::optional<bool> windowShouldClose(kit::Window&) override;
    // Escape closes it as its Close button does.
    bool cancelOperation() override;
};
class PrivacyWindow : public kit::Window, public kit::WindowDelegate {
public:
    PrivacyWindow(kit::Rect contentRect, unsigned styleMask);
    bool canBecomeKeyWindow() const override { return true; }
    std::optional<bool> windowShouldClose(kit::Window&) override;
    // Escape closes it as its Close button does.
    bool cancelOperation() override;
};

class ShellWindows : public kit::InterfaceOwner,
                     public kit::ActionTarget,
                     public std::enable_shared_from_this<ShellWindows> {
public:
    // Registers the window and controller classes of the shells.
    static void registerClasses();
    static std::shared_ptr<ShellWindows> make();

    // Makes the preference window and its panes (once); throws
    // InterfaceResourceError when the resource is missing or damaged.
    void loadPreferences();
    // The resource "Prefs" (with the panes it includes), loaded once; throws
    // InterfaceResourceError when it is missing or damaged.
    const std::shared_ptr<kit::InterfaceResource>& preferencesResource();
    // Makes the feedback form's controller (scene "FeedbackStoryboard" of
    // "Feedback"); throws InterfaceResourceError when the resource is missing
    // or damaged or the scene is no feedback window controller.
    void loadFeedback();
    // Makes the privacy page's and the information sheet's controllers
    // (not shown); a resource error is logged and leaves them to be made
    // when first asked for.
    void loadSupportWindows();
    const std::shared_ptr<PrefsWindowController>& prefsWindowController() const { return prefs_; }
    const std::shared_ptr<PrefsViewController>& prefsViewController() const { return prefsView_; }

    // Each activates our application and brings the window forward (made on
    // first use, and again after it was closed). Resource errors are logged;
    // nothing opens then. The preference window and the feedback form also
    // title the Application menu "Application".
    void showPreferences();
    void showAbout();
    void showFeedback();
    void showInfo();
    // The information sheet on `parent` (the one information window).
    void showInfoSheet(const std::shared_ptr<kit::Window>& parent);
    void showPrivacy();
    // A diagnostic window by its scene in "Diagnostics" ("RunningApps",
    // "WindowList", "AppInfo", "AxData", "DebugPrefs").
    void showDiagnostic(const std::string& scene);
    std::shared_ptr<kit::WindowController> controller(const std::string& key) const;

    // The menu actions: "showPreferences:", "about:", "showFeedback:",
    // "showInfo:", "showPrivacy:", "showRunningApplications:",
    // "showWindowList:", "showAppInfo:", "showAxData:", "showDebugPreferences:".
    kit::ActionFunction actionNamed(std::string_view action) override;
    static bool handlesAction(std::string_view action);

    void setOutlet(const std::string& name, const kit::OutletObject& object) override;
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string& name) override;

private:
    // Makes (when needed) and shows the scene's controller, which must be a T.
    template <class T>
    void show(const std::string& key, const std::string& resource, const std::string& scene);
    std::shared_ptr<kit::InterfaceResource> prefsResource_;
    std::shared_ptr<PrefsWindowController> prefs_;
    std::shared_ptr<PrefsViewController> prefsView_;
    std::shared_ptr<kit::TabView> prefsTabView_;
    std::vector<std::shared_ptr<kit::ViewController>> panes_;
    std::map<std::string, std::shared_ptr<kit::WindowController>> windows_;
};

}  // namespace tuckaway
