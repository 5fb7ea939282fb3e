#pragma once
// The Updates pane: the update facility's settings (automatic checks, beta
// updates, check interval, last check, Check Now) and the privacy choices
// (marketing e-mails, crash reports sent without asking, analytics), and the
// delegate of the program's updater (Updater::shared()): it answers the feed
// address and the feed parameters, which carry the MAC address, the running
// version and the beta choice only while the user allows analytics.
//
// The controls are found in the pane's view by identifier (see
// resources/PrefsUpdates.json); the settings' controls are bound to the user
// defaults there. The controller whose view loaded last is current().
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "ui/Box.h"
#include "ui/Button.h"
#include "ui/PopUpButton.h"
#include "ui/TextField.h"
#include "ui/MenuItem.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "prefs/Updater.h"

namespace tuckaway {

// The four privacy and update settings, all false.
void registerUpdatesDefaults();

// The text of "Last Checked:" for a date: "14 December 2026 at 16:02" (UTC),
// "Never" without one.
std::string lastCheckedText(const std::optional<kit::Date>& date);

class PrefsUpdatesViewController : public kit::ViewController, public UpdaterDelegate {
public:
    explicit PrefsUpdatesViewController(std::shared_ptr<kit::View> view);
    ~PrefsUpdatesViewController() override;

    static std::shared_ptr<PrefsUpdatesViewController> current();
    // Registers the controller class "PrefsUpdatesViewController" and the
    // privacy window's controller class with the interface resources.
    static void registerClasses();

    Updater& updater() const { return Updater::shared(); }
    kit::Size preferredContentSize() const { return preferredContentSize_; }

    void viewDidLoad() override;
    // Sets every text of the pane (localised).
    void viewWillAppear() override;

    // Check Now.
    void checkNow();
    // About Analytics and Privacy...: the privacy sheet on the pane's window.
    void showPrivacyWindow();
    // Applies the updater's settings of the bundle's information again.
    void resetUpdaterSettings();
    // Shows the date of the last check.
    void updateLastChecked();

    // UpdaterDelegate.
    std::optional<std::string> feedURLString(Updater& updater) override;
    std::vector<FeedParameter> feedParameters(Updater& updater, bool sendingSystemProfile) override;
    void didFindValidUpdate(Updater& updater, const FeedItem& item) override;

    // The menu item that start-up puts into the application's menu (titled
    // and given its action there).
    std::shared_ptr<kit::MenuItem> checkForUpdatesMenuItem = std::make_shared<kit::MenuItem>();

    std::shared_ptr<kit::Button> checkNowButton;
    std::shared_ptr<kit::Button> aboutPrivacyButton;
    std::shared_ptr<kit::TextField> lastUpdatedTextField;

private:
    kit::Size preferredContentSize_{};
    kit::UserDefaults::ObserverId lastCheckObserver_ = 0;
    std::uint64_t observerConfiguration_ = 0;
};

}  // namespace tuckaway
