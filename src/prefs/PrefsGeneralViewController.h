#pragma once
// The General pane of the preference window: start at login, the menu-bar
// icon, cloning of the foreign Window menu, the confirmation before quitting
// other applications, the four notification switches and the confirmation
// before quitting this program.
//
// Six check boxes are bound to their keys in the interface resource
// ("PrefsGeneral"). Two are worked by code:
// - the login item is no setting but a system login item, asked for each
//   time the pane is shown and added or removed when the box is clicked;
// - switching the menu-bar icon off while the program runs without a Dock
//   icon ("launchAsAgentApp") asks first, in a sheet on the preference
//   window: "Cancel" ticks the box again and keeps the icon, "Continue"
//   stores false under "showStatusMenuItem". The box also follows the
//   setting when it changes elsewhere (the reset of all preferences, the
//   defaults command).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ui/InterfaceResource.h"
#include "ui/ViewController.h"

namespace kit {
class Alert;
class Box;
class Button;
}  // namespace kit

namespace tuckaway {

class PrefsGeneralViewController final : public kit::ViewController,
                                         public kit::InterfaceOwner,
                                         public kit::ActionTarget {
public:
    explicit PrefsGeneralViewController(std::shared_ptr<kit::View> view);
    ~PrefsGeneralViewController() override;

    const std::string HIDE_MENUBAR_ICON_ALERT;
    const std::string HIDE_MENUBAR_ICON_ALERT1;

    void viewDidLoad() override;
    // Sets the twelve texts, the login-item box from openAtLogin() and the
    // menu-bar icon box from "showStatusMenuItem".
    void viewWillAppear() override;

    void toggleMenubarIcon(kit::Button& sender);
    void confirmHideStatusMenuItem();
    void toggleLoginItem(kit::Button& sender);
    bool openAtLogin() const;

    std::shared_ptr<kit::Button> autoLaunchCheckbox() const { return autoLaunchCheckbox_.lock(); }
    std::shared_ptr<kit::Button> showStatusMenuItemCheckbox() const { return showStatusMenuItemCheckbox_.lock(); }

    // kit::InterfaceOwner, kit::ActionTarget: the outlets of the property
    // table and the actions "toggleLoginItem:" and "toggleMenubarIcon:".
    void setOutlet(const std::string& name, const kit::OutletObject& object) override;
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string&) override { return nullptr; }
    kit::ActionFunction actionNamed(std::string_view action) override;

private:
    std::weak_ptr<kit::Box> appSettingsBox_;
    std::weak_ptr<kit::Button> autoLaunchCheckbox_;
    std::weak_ptr<kit::Button> showStatusMenuItemCheckbox_;
    std::weak_ptr<kit::Button> cloneForeignWindowMenuCheckbox_;
    std::weak_ptr<kit::Button> confirmQuitOtherAppsCheckbox_;
    std::weak_ptr<kit::Box> notificationsBox_;
    std::weak_ptr<kit::Button> disableNotificationsCheckbox_;
    std::weak_ptr<kit::Button> disableAppReadyNotificationsCheckbox_;
    std::weak_ptr<kit::Button> disableOtherNotificationsCheckbox_;
    std::weak_ptr<kit::Button> disableMisconfigWarningsCheckbox_;
    std::weak_ptr<kit::Box> quitBehaviorBox_;
    std::weak_ptr<kit::Button> confirmQuitCheckbox_;

    std::shared_ptr<kit::Alert> sheet_;  // the question while it is open
    std::uint64_t observer_ = 0;
    std::uint64_t configuration_ = 0;
};

}  // namespace tuckaway
