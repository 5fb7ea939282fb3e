#pragma once
// The application's side of the system's user interface (platform::SystemUI):
// - the main menu's titles shown in the menu bar while we are active and
//   regular (published when the main menu is set, after each event and each
//   menu action, and on publishMainMenu());
// - the menus the system opens: a menu of the main menu or a status item's
//   menu is opened the way Menu::willOpen does it (delegate, validation), its
//   visible items answered; a chosen item is validated again and performed
//   (Menu::performActionForItem) after the menu has closed;
// - the contextual menus views pop up (Application::recordPopUpMenu), shown
//   at the pointer and tracked by the system like the others;
// - status items (StatusItem), drawn at the right of the menu bar;
// - the activation policy (regular: Dock icon and main menu; accessory:
//   neither);
// - the reopen that a click on our Dock icon sends, handed to the
//   application delegate's applicationShouldHandleReopen;
// - the system's request that we quit, handed to Application::terminate;
// - the end of menu tracking that the system decides (the application
//   switcher shows, another application comes forward): every menu of ours
//   closes (Application::closeOpenMenus);
// - the menus that popped up over one of our windows (a contextual menu, a
//   pop-up list) close when what they popped up over goes, or their screen
//   (closeMenusOverWhatWent, ui/MenuAnchor.h); a change of the screens or of
//   the space asks them, and validates every open menu again.
//
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Image.h"
#include "platform/Platform.h"
#include "platform/SystemUI.h"
#include "platform/Workspace.h"
#include "ui/Menu.h"

namespace kit {

// What the application framework asks of the application's delegate.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // The user clicked our Dock icon. Answer false when the delegate has
    // handled it (the framework then does nothing more).
    virtual bool applicationShouldHandleReopen(bool /*hasVisibleWindows*/) { return true; }
    // Asked before we quit (Application::terminate): cancel keeps us running.
    enum class TerminateReply { terminateCancel = 0, terminateNow = 1 };
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::terminateNow; }
    // We are about to end.
    virtual void applicationWillTerminate() {}
};

// An item in the system status bar: an image (a template image is tinted
// for the menu bar's appearance) and a menu opened by a click. Removed from
// the menu bar when the last reference goes (or by remove()).
class StatusItem {
public:
    // The platform's square length.
    static constexpr double squareLength = platform::kSquareStatusItemLength;
    // A new item at the left of the existing ones (it shows once an
    // Application with a system UI is started; identifier() is 0 until then).
    static std::shared_ptr<StatusItem> make(double length);
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    int identifier() const { return id_; }
    double length() const { return length_; }
    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> image);
    std::shared_ptr<Menu> menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string tip);
    // Takes the item out of the menu bar now.
    void remove();

private:
    explicit StatusItem(double length) : length_(length) {}
    platform::StatusItemInfo info() const;
    friend class SystemMenus;
    bool registered_ = false;
    int id_ = 0;
    double length_;
    std::optional<Image> image_;
    std::shared_ptr<Menu> menu_;
    std::string toolTip_;
};

class SystemMenus {
public:
    static SystemMenus& shared();

    // Called by Application::start and stop: the platform's system UI, and
    // its screens and workspace for the changes of the screens and the space.
    void connect(const std::shared_ptr<platform::Platform>& platform);
    void disconnect();
    const std::shared_ptr<platform::SystemUI>& systemUI() const { return systemUI_; }

    // Publishes the main menu's titles (the visible items with submenus) when
    // they changed.
    void publishMainMenu();

    // Shows the items of a contextual menu the application popped up (under
    // its number) at the point (global bottom-left coordinates); a choice and
    // the close go back to Application. Nothing without a system UI.
    void popUpMenu(int number, const std::vector<std::shared_ptr<MenuItem>>& items, Point location);
    // Takes that menu off the screen when the system still shows it.
    void cancelPopUpMenu(int number);
    // Takes every menu of the main menu or a status item that the system
    // opened off the screen, telling their delegates that they closed.
    void cancelOpenMenus();

    // An open menu shows its items as they are. When an item of an open
    // menu changes (added, removed, retitled, enabled or disabled, hidden,
    // its state), when one of our windows comes on screen, leaves it or
    // closes, and when another application launches, ends, hides or shows
    // again, every open menu is validated again
    // (Menu::update) on the next pass of the main run loop and what changed
    // shows at once (platform::SystemUI::updateMenu); an item validated as
    // disabled can no longer be chosen.
    void setNeedsRefresh();
    // The same, after the open menus' delegates have heard that our active
    // window changed (MenuDelegate::menuActiveWindowDidChange): the Window
    // menu never offers the windows of a strip that has gone.
    void activeWindowDidChange();
    // The same now.
    void refreshOpenMenus();
    // For Menu and MenuItem: the items of `menu` changed.
    void menuDidChange(const Menu& menu);
    // For Application: the pop-up it shows under `number` now has these
    // visible items (shown when they differ from what the system shows).
    void updatePopUpMenu(int number, const std::vector<std::shared_ptr<MenuItem>>& items);

    // Closes without a choice every open menu whose anchor has gone (the
    // contextual menu Application shows, the pop-up lists): the window it
    // popped up over closed or left the screen, its view left that window,
    // or its screen was detached (MenuAnchor::hasGone). Every way such a
    // thing goes comes here: Application when one of our windows leaves the
    // screen or closes, View when a view leaves its superview, and the
    // changes of the screens and of the space. Cheap while none is open.
    void closeMenusOverWhatWent();

    // The menu that a reference names now (null when none).
    std::shared_ptr<Menu> menuFor(const platform::MenuRef& ref) const;
    // The status items, left to right (newest first).
    const std::vector<StatusItem*>& statusItems() const { return statusItems_; }

    // The delegate, kept weakly.
    void setDelegate(const std::shared_ptr<ApplicationDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

    // regular without a system UI.
    platform::ActivationPolicy activationPolicy() const;
    bool setActivationPolicy(platform::ActivationPolicy policy);

    // For StatusItem.
    void addStatusItem(StatusItem& item);
    void updateStatusItem(StatusItem& item);
    void removeStatusItem(StatusItem& item);

private:
    SystemMenus() = default;
    std::vector<platform::MenuItemInfo> open(const platform::MenuRef& ref);
    void choose(const platform::MenuRef& ref, int index);
    void closed(const platform::MenuRef& ref);
    void reopen(bool hasVisibleWindows);

    std::shared_ptr<platform::SystemUI> systemUI_;
    // Told of the screens' and the space's changes while connected.
    std::shared_ptr<platform::Screens> screens_;
    platform::ObserverId screensObserver_ = 0;
    std::shared_ptr<platform::Workspace> workspace_;
    platform::ObserverId spaceObserver_ = 0;
    std::optional<std::vector<std::string>> published_;
    std::vector<StatusItem*> statusItems_;  // newest first, as shown
    struct Open {
        std::shared_ptr<Menu> menu;
        std::vector<std::shared_ptr<MenuItem>> items;
        std::vector<platform::MenuItemInfo> infos;  // as the system shows them
        bool shown = true;  // until the system tells that it closed
    };
    bool isShown(const Menu& menu) const;
    std::vector<std::pair<platform::MenuRef, Open>> open_;
    // The pop-up's number and items as the system shows them.
    int popUpNumber_ = 0;
    std::vector<platform::MenuItemInfo> popUpInfos_;
    bool refreshDue_ = false;   // a refresh waits for the run loop
    bool rebuildDue_ = false;   // the active window changed since the last refresh
    bool refreshing_ = false;   // validation under way: its changes are the refresh's own
    std::weak_ptr<ApplicationDelegate> delegate_;
};

}  // namespace kit
