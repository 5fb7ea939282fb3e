/*
 * Runs the General preference pane. setOutlet keeps the views the interface resource hands over as
 * weak references, and actionNamed turns the two code-worked actions into closures that call
 * toggleLoginItem or toggleMenubarIcon. viewDidLoad subscribes to the menu-bar setting so its box
 * follows changes made elsewhere, and viewWillAppear sets the texts and both worked boxes each
 * time the pane shows. Turning the icon off while launchAsAgentApp is set goes through
 * confirmHideStatusMenuItem, which keeps the open alert in sheet_ until the answer arrives.
 */
#include "prefs/PrefsGeneralViewController.h"

#include <utility>

#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"
#include "prefs/PrefsPaneServices.h"
#include "ui/Alert.h"
#include "ui/Box.h"
#include "ui/Button.h"
#include "ui/Window.h"

namespace tuckaway {

namespace {

// The one key used by the observer, the refresh in viewWillAppear and every write of the menu-bar
// setting.
constexpr const char* kGeneralPaneStatusItemKey = "showStatusMenuItem";
// Only its address is used, as the registration's context pointer; its value is never read.
int generalPaneStatusItemContext;

// A view of the wrong type casts to null and clears the slot, while an outlet object that holds no
// view leaves the slot as it was.
template <class T>
void generalPaneConnect(std::weak_ptr<T>& slot, const kit::OutletObject& object) {
    if (auto view = std::get_if<std::shared_ptr<kit::View>>(&object)) slot = std::dynamic_pointer_cast<T>(*view);
}

kit::ControlState generalPaneState(bool on) { return on ? kit::ControlState::on : kit::ControlState::off; }

}  // namespace

PrefsGeneralViewController::PrefsGeneralViewController(std::shared_ptr<kit::View> view)
    : kit::ViewController(std::move(view)),
      HIDE_MENUBAR_ICON_ALERT(kit::localized("Are you sure you want to hide the Tuckaway menu bar icon?",
                                             "Hide menu bar icon alert")),
      HIDE_MENUBAR_ICON_ALERT1(
          kit::localized("When hiding the menu bar icon it is recommended to show the Tuckaway dock icon.",
                         "Hide menu bar icon text 1")) {}

// Removes the observer only if viewDidLoad registered one (observer_ nonzero) and the defaults
// still report the configuration number captured then.
PrefsGeneralViewController::~PrefsGeneralViewController() {
    auto& defaults = kit::UserDefaults::standard();
    if (observer_ && configuration_ == defaults.configurationNumber()) defaults.removeObserver(observer_);
}

void PrefsGeneralViewController::setOutlet(const std::string& name, const kit::OutletObject& object) {
    // Maps each outlet name to its member; each name appears once, and names in neither table are
    // ignored.
    const std::pair<const char*, std::weak_ptr<kit::Box>*> boxes[] = {
        {"appSettingsBox", &appSettingsBox_},
        {"notificationsBox", &notificationsBox_},
        {"quitBehaviorBox", &quitBehaviorBox_},
    };
    const std::pair<const char*, std::weak_ptr<kit::Button>*> buttons[] = {
        {"autoLaunchCheckbox", &autoLaunchCheckbox_},
        {"showStatusMenuItemCheckbox", &showStatusMenuItemCheckbox_},
        {"cloneForeignWindowMenuCheckbox", &cloneForeignWindowMenuCheckbox_},
        {"confirmQuitOtherAppsCheckbox", &confirmQuitOtherAppsCheckbox_},
        {"disableNotificationsCheckbox", &disableNotificationsCheckbox_},
        {"disableAppReadyNotificationsCheckbox", &disableAppReadyNotificationsCheckbox_},
        {"disableOtherNotificationsCheckbox", &disableOtherNotificationsCheckbox_},
        {"disableMisconfigWarningsCheckbox", &disableMisconfigWarningsCheckbox_},
        {"confirmQuitCheckbox", &confirmQuitCheckbox_},
    };
    for (const auto& [outlet, slot] : boxes)
        if (name == outlet) generalPaneConnect(*slot, object);
    for (const auto& [outlet, slot] : buttons)
        if (name == outlet) generalPaneConnect(*slot, object);
}

kit::ActionFunction PrefsGeneralViewController::actionNamed(std::string_view action) {
    // Any action other than these two yields an empty function, meaning this target does not
    // handle it.
    void (PrefsGeneralViewController::*method)(kit::Button&) = nullptr;
    if (action == "toggleLoginItem:") method = &PrefsGeneralViewController::toggleLoginItem;
    else if (action == "toggleMenubarIcon:") method = &PrefsGeneralViewController::toggleMenubarIcon;
    else return {};
    // Only a weak reference is captured, so a bound control never keeps the controller alive; once
    // the controller is gone the action does nothing.
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    return [weak, method](const kit::ActionSender& sender) {
        // The static cast holds because the weak pointer came from this object; a sender that is
        // not a button is ignored.
        auto self = std::static_pointer_cast<PrefsGeneralViewController>(weak.lock());
        auto* button = dynamic_cast<kit::Button*>(sender.view);
        if (self && button) ((*self).*method)(*button);
    };
}

void PrefsGeneralViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    // The menu-bar icon's box is worked by code, not bound: it follows the
    // setting wherever that changes.
    auto& defaults = kit::UserDefaults::standard();
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    configuration_ = defaults.configurationNumber();
    // The callback ignores the change record and rereads the stored value, so the box shows the
    // current setting whoever wrote it.
    observer_ = defaults.addObserver(kGeneralPaneStatusItemKey, &generalPaneStatusItemContext,
                                     [weak](const kit::DefaultsChange&) {
                                         auto self = std::static_pointer_cast<PrefsGeneralViewController>(weak.lock());
                                         if (!self) return;
                                         if (auto box = self->showStatusMenuItemCheckbox())
                                             box->setState(generalPaneState(
                                                 kit::UserDefaults::standard().boolForKey(kGeneralPaneStatusItemKey)));
                                     });
}

void PrefsGeneralViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    // Exactly one of box or button is set per entry, along with the English title and the
    // translator comment.
    struct Text {
        std::weak_ptr<kit::Box>* box;
        std::weak_ptr<kit::Button>* button;
        const char* text;
        const char* comment;
    };
    const Text texts[] = {
        {&appSettingsBox_, nullptr, "Application Settings", "General Prefs - App Settings box title"},
        {nullptr, &autoLaunchCheckbox_, "Start Tuckaway at login", "General Prefs - Start Tuckaway at login checkbox"},
        {nullptr, &showStatusMenuItemCheckbox_, "Show Tuckaway icon in menu bar",
         "General Prefs - Show Status Menu item checkbox"},
        {nullptr, &cloneForeignWindowMenuCheckbox_, "Clone foreign application Window Menu",
         "General Prefs - Clone Window Menu checkbox"},
        {nullptr, &confirmQuitOtherAppsCheckbox_, "Confirm before Quitting other applications",
         "General Prefs - Confirm Quit others checkbox"},
        {&notificationsBox_, nullptr, "Notifications", "General Prefs - Notifications box title"},
        {nullptr, &disableNotificationsCheckbox_, "Disable Tuckaway Launched & Quit Notifications",
         "General Prefs - Disable TK Launched & Quit Notifications checkbox"},
        {nullptr, &disableAppReadyNotificationsCheckbox_, "Disable Application-ready Notifications",
         "General Prefs - Disable App-ready Notifications checkbox"},
        {nullptr, &disableOtherNotificationsCheckbox_, "Disable Other Notifications",
         "General Prefs - Disable Other Notifications checkbox"},
        {nullptr, &disableMisconfigWarningsCheckbox_, "Disable System Preferences configuration warnings",
         "General Prefs - label for Disable System warnings checkbox"},
        {&quitBehaviorBox_, nullptr, "Quit behavior", "General Prefs - Quit behavior box title"},
        {nullptr, &confirmQuitCheckbox_, "Confirm Quit", "General Prefs - Confirm Quit Tuckaway checkbox"},
    };
    for (const auto& t : texts) {
        if (t.box)
            if (auto box = t.box->lock()) box->setTitle(kit::localized(t.text, t.comment));
        if (t.button)
            if (auto button = t.button->lock()) button->setTitle(kit::localized(t.text, t.comment));
    }
    // The login box is asked of the service on every showing, and the menu-bar box is read from
    // the setting.
    if (auto box = autoLaunchCheckbox()) box->setState(generalPaneState(openAtLogin()));
    if (auto box = showStatusMenuItemCheckbox())
        box->setState(generalPaneState(kit::UserDefaults::standard().boolForKey(kGeneralPaneStatusItemKey)));
}

// With no service installed the answer is false, so the box shows unticked.
bool PrefsGeneralViewController::openAtLogin() const {
    const auto& ask = prefsPaneServices().openAtLogin;
    return ask ? ask() : false;
}

// Passes the box's new state, where on means add. Without a setter, the click changes only the
// box.
void PrefsGeneralViewController::toggleLoginItem(kit::Button& sender) {
    // The box shows the login item's real state the next time the pane shows;
    // nothing is stored in the settings.
    if (const auto& set = prefsPaneServices().setOpenAtLogin) set(sender.state() == kit::ControlState::on);
}

// Unticking while launchAsAgentApp is set leaves the setting true and the box unticked until the
// sheet is answered.
void PrefsGeneralViewController::toggleMenubarIcon(kit::Button& sender) {
    auto& defaults = kit::UserDefaults::standard();
    if (sender.state() == kit::ControlState::on) {
        defaults.set(kGeneralPaneStatusItemKey, true);
    } else if (defaults.boolForKey("launchAsAgentApp")) {
        // Without a Dock icon the menu-bar icon is the way in: ask first.
        confirmHideStatusMenuItem();
    } else {
        defaults.set(kGeneralPaneStatusItemKey, false);
    }
}

void PrefsGeneralViewController::confirmHideStatusMenuItem() {
    auto window = preferenceWindow();
    const auto& make = prefsPaneServices().makeConfirmationAlert;
    // With no window or no alert factory there is nowhere to ask, so the attempt is logged and the
    // setting is left true.
    if (!window || !make) {
        TKLOG_AT(LogCategory::application, LogType::info, "confirmHideStatusMenuItem()", "No Prefs Window");
        return;
    }
    if (sheet_) return;  // one question at a time
    sheet_ = make(HIDE_MENUBAR_ICON_ALERT, HIDE_MENUBAR_ICON_ALERT1);
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    sheet_->beginSheetModal(window, [weak](long response) {
        auto self = std::static_pointer_cast<PrefsGeneralViewController>(weak.lock());
        if (self) self->sheet_.reset();
        // Only "Continue" hides the icon; "Cancel", or a sheet that ended
        // without an answer, keeps the one way in to an agent.
        if (response == kit::kAlertSecondButtonReturn) {
            // This write does not depend on self, so it happens even if the controller is already
            // gone.
            kit::UserDefaults::standard().set(kGeneralPaneStatusItemKey, false);
            return;
        }
        // Any other response ticks the box again to match the unchanged setting; with no
        // controller left there is no box to fix.
        if (auto box = self ? self->showStatusMenuItemCheckbox() : nullptr) box->setState(kit::ControlState::on);
    });
}

}  // namespace tuckaway
