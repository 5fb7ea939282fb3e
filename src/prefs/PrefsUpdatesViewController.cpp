/*
 * Runs the Updates pane and acts as the shared updater's delegate. viewDidLoad finds the controls
 * by identifier and makes this controller current(). It then registers defaults, wires the buttons
 * and a last-check observer, and installs itself as delegate before starting the updater. The
 * delegate methods read the feed address and version from the main bundle's information
 * dictionary. They take the other feed parameters from the user defaults and log the MAC address
 * masked everywhere except the secret category.
 */
#include "prefs/PrefsUpdatesViewController.h"

#include <ctime>

#include <fmt/format.h>

#include "kit/Bundle.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "prefs/PrivacyWindowController.h"
#include "ui/InterfaceResource.h"
#include "ui/Sheet.h"

namespace tuckaway {

namespace {

// A weak pointer never keeps a pane alive. Each viewDidLoad overwrites it, so the last controller
// loaded is current, and current() gives null once that one is destroyed.
std::weak_ptr<PrefsUpdatesViewController>& prefsUpdatesCurrent() {
    static std::weak_ptr<PrefsUpdatesViewController> current;
    return current;
}

// Depth-first search that checks a view before its subviews. The first match wins, so a duplicate
// identifier resolves to the earliest in that order.
std::shared_ptr<kit::View> prefsUpdatesFind(const std::shared_ptr<kit::View>& view, const std::string& identifier) {
    if (!view) return nullptr;
    if (view->identifier() == identifier) return view;
    for (const auto& sub : view->subviews())
        if (auto found = prefsUpdatesFind(sub, identifier)) return found;
    return nullptr;
}

template <class T>
std::shared_ptr<T> prefsUpdatesControl(const std::shared_ptr<kit::View>& root, const std::string& identifier) {
    // A view with the identifier but of another type gives null, just as if it were not found.
    return std::dynamic_pointer_cast<T>(prefsUpdatesFind(root, identifier));
}

// The MAC address, or "" when there is none (no interface gives six zero bytes).
std::string prefsUpdatesMacAddress() {
    std::string mac = macAddress();
    // An empty string has no character outside "0:" either, so it also yields "".
    if (mac.find_first_not_of("0:") == std::string::npos) return {};
    return mac;
}

std::string prefsUpdatesDescribe(const std::vector<FeedParameter>& parameters, bool revealMac) {
    std::string text = "[";
    for (const auto& p : parameters) {
        // A separator is added only after the opening bracket holds something. For example, with
        // revealMac false the result is "[mac=<private>, version=V, IncludeBetas=false]", where V
        // is the version.
        if (text.size() > 1) text += ", ";
        const bool secret = p.key == "mac" && !revealMac;
        text += p.key + "=" + (secret ? std::string("<private>") : p.value);
    }
    return text + "]";
}

}  // namespace

void registerUpdatesDefaults() {
    kit::UserDefaults::standard().registerDefaults(kit::Dictionary{
        {"includeBetaUpdates", false},
        {"allowMarketing", false},
        {"alwaysSendCrashReports", false},
        {"allowAnalytics", false},
    });
}

std::string lastCheckedText(const std::optional<kit::Date>& date) {
    if (!date) return kit::localized("Never", "Update Prefs - Never checked");
    // Seconds from 1970 to 2001.
    const std::time_t t = static_cast<std::time_t>(date->secondsSinceReferenceDate + 978307200.0);
    std::tm tm{};
    // A time gmtime_r cannot convert shows as "Never", like a missing date.
    if (!::gmtime_r(&t, &tm)) return kit::localized("Never", "Update Prefs - Never checked");
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    return fmt::format("{} {} {} at {:02}:{:02}", tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour,
                       tm.tm_min);
}

PrefsUpdatesViewController::PrefsUpdatesViewController(std::shared_ptr<kit::View> view)
    : kit::ViewController(std::move(view)) {}

PrefsUpdatesViewController::~PrefsUpdatesViewController() {
    auto& defaults = kit::UserDefaults::standard();
    // The observer is removed only while the defaults' configuration number matches the one
    // recorded at registration. A zero ID means viewDidLoad never added it.
    if (lastCheckObserver_ && observerConfiguration_ == defaults.configurationNumber())
        defaults.removeObserver(lastCheckObserver_);
}

std::shared_ptr<PrefsUpdatesViewController> PrefsUpdatesViewController::current() {
    return prefsUpdatesCurrent().lock();
}

void PrefsUpdatesViewController::registerClasses() {
    kit::registerViewControllerClass("PrefsUpdatesViewController", [](std::shared_ptr<kit::View> view) {
        return std::static_pointer_cast<kit::ViewController>(std::make_shared<PrefsUpdatesViewController>(std::move(view)));
    });
    kit::registerWindowControllerClass("PrivacyWindowController", [](std::shared_ptr<kit::Window> window) {
        return std::static_pointer_cast<kit::WindowController>(std::make_shared<PrivacyWindowController>(std::move(window)));
    });
}

void PrefsUpdatesViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    auto root = view();
    // The frame as loaded becomes the preferred size.
    preferredContentSize_ = root->frame().size;
    auto self = std::static_pointer_cast<PrefsUpdatesViewController>(shared_from_this());
    prefsUpdatesCurrent() = self;
    registerUpdatesDefaults();
    registerUpdaterDefaults();

    checkNowButton = prefsUpdatesControl<kit::Button>(root, "checkNowButton");
    aboutPrivacyButton = prefsUpdatesControl<kit::Button>(root, "aboutPrivacyButton");
    lastUpdatedTextField = prefsUpdatesControl<kit::TextField>(root, "lastUpdatedTextField");
    // The controller holds these buttons, so its actions capture it weakly; a strong capture would
    // keep it alive through its own controls.
    std::weak_ptr<PrefsUpdatesViewController> weak = self;
    if (checkNowButton)
        checkNowButton->setAction("checkForUpdates:", [weak](kit::Button&) {
            if (auto s = weak.lock()) s->checkNow();
        });
    if (aboutPrivacyButton)
        aboutPrivacyButton->setAction("showPrivacyWindowWithSender:", [weak](kit::Button&) {
            if (auto s = weak.lock()) s->showPrivacyWindow();
        });

    auto& defaults = kit::UserDefaults::standard();
    observerConfiguration_ = defaults.configurationNumber();
    lastCheckObserver_ = defaults.addObserver(kUpdaterLastCheckKey, this, [weak](const kit::DefaultsChange&) {
        if (auto s = weak.lock()) s->updateLastChecked();
    });

    // The delegate is set before start, so it is in place when the updater begins.
    Updater::shared().setDelegate(self);
    Updater::shared().start();
    // Called directly so the texts and the last-checked date also show on first load.
    viewWillAppear();
}

void PrefsUpdatesViewController::viewWillAppear() {
    auto root = view();
    struct Text {
        const char* identifier;
        const char* text;
        const char* comment;
    };
    static const Text kTexts[] = {
        {"softwareUpdatesBox", "Software Updates", "Updates Prefs - Software Updates box title"},
        {"autoCheckForUpdatesCheckbox", "Automatically Check for updates", "Update Prefs - Auto check for updates Checkbox"},
        {"includeBetaUpdatesCheckbox", "Include beta updates", "Update Prefs - Include beta updates Checkbox"},
        {"lastCheckedTextField", "Last Checked:", "Update Prefs - Last Checked: text"},
        {"checkNowButton", "Check Now", "Update Prefs - Check Now button text"},
        {"privacyBox", "Privacy", "Updates Prefs - Privacy box title"},
        {"allowMarketingCheckbox", "Allow Orvane Works to send newsletter and promotional emails",
         "Update Prefs - Allow marketing emails"},
        {"alwaysSendCrashReportsCheckbox", "Always send Tuckaway crash reports", "Update Prefs - Always send crash reports"},
        {"enableSystemProfilingCheckbox", "Share Tuckaway Analytics", "Update Prefs - Share analytics data"},
        {"privacyTextField", "Help Orvane Works improve Tuckaway by sending diagnostic and usage data.",
         "Update Prefs - Privacy text"},
        {"aboutPrivacyButton", "About Analytics and Privacy...", "Update Prefs - About Analytics button text"},
    };
    for (const auto& t : kTexts) {
        auto v = prefsUpdatesFind(root, t.identifier);
        const std::string text = kit::localized(t.text, t.comment);
        // Buttons and boxes get a title, text fields a string value. An identifier that is missing
        // or of another type is skipped.
        if (auto button = std::dynamic_pointer_cast<kit::Button>(v)) button->setTitle(text);
        else if (auto box = std::dynamic_pointer_cast<kit::Box>(v)) box->setTitle(text);
        else if (auto field = std::dynamic_pointer_cast<kit::TextField>(v)) field->setStringValue(text);
    }
    if (auto popup = prefsUpdatesControl<kit::PopUpButton>(root, "updateCheckIntervalPopup")) {
        static const char* const kIntervals[][2] = {{"Daily", "Update Prefs - Interval - Daily"},
                                                    {"Weekly", "Update Prefs - Interval - Weekly"},
                                                    {"Monthly", "Update Prefs - Interval - Monthly"}};
        // At most the first three items are titled, in the order Daily, Weekly, Monthly.
        for (std::size_t i = 0; i < 3 && i < popup->numberOfItems(); ++i)
            popup->itemAtIndex(i)->setTitle(kit::localized(kIntervals[i][0], kIntervals[i][1]));
    }
    updateLastChecked();
}

void PrefsUpdatesViewController::updateLastChecked() {
    if (lastUpdatedTextField) lastUpdatedTextField->setStringValue(lastCheckedText(updater().lastUpdateCheckDate()));
}

void PrefsUpdatesViewController::checkNow() {
    updater().checkForUpdates();
    updateLastChecked();
}

void PrefsUpdatesViewController::showPrivacyWindow() {
    auto root = view();
    auto window = root ? root->window() : nullptr;
    if (!window) return;
    auto privacy = PrivacyWindowController::shared();
    // The shared privacy controller is prepared before its window is taken, and the sheet's end
    // code is ignored.
    if (!privacy) return;
    privacy->prepareForShowing();
    auto sheet = privacy->window();
    if (!sheet) return;
    kit::beginSheet(window, sheet, [](long) {});
}

void PrefsUpdatesViewController::resetUpdaterSettings() {
    const kit::Bundle& bundle = kit::Bundle::main();
    const kit::Value* automatic = bundle.objectForInfoDictionaryKey(kUpdaterInfoAutomaticKey);
    const kit::Value* profiling = bundle.objectForInfoDictionaryKey(kUpdaterInfoProfilingKey);
    const kit::Value* interval = bundle.objectForInfoDictionaryKey(kUpdaterInfoIntervalKey);
    auto& u = updater();
    // A boolean counts only when present, a boolean and true; otherwise it is false. The interval
    // falls back to 86400 seconds when it is absent or not an integer. The cycle is reset after
    // all three are set.
    u.setAutomaticallyChecksForUpdates(automatic && automatic->asBool() && *automatic->asBool());
    u.setSendsSystemProfile(profiling && profiling->asBool() && *profiling->asBool());
    u.setUpdateCheckInterval(interval && interval->asInteger() ? static_cast<double>(*interval->asInteger()) : 86400.0);
    u.resetUpdateCycle();
}

std::optional<std::string> PrefsUpdatesViewController::feedURLString(Updater&) {
    const kit::Value* url = kit::Bundle::main().objectForInfoDictionaryKey(kUpdaterInfoFeedURLKey);
    // A non-string value is treated like a missing one: it is logged as an error and the built-in
    // address is used.
    if (url && url->asString()) return *url->asString();
    TKLOG_AT(LogCategory::updater, LogType::error, "feedURLString(for:)",
             std::string("The feed address (") + kUpdaterInfoFeedURLKey + ") is missing from Info.plist");
    return std::string(kUpdaterBuiltInFeedURL);
}

std::vector<FeedParameter> PrefsUpdatesViewController::feedParameters(Updater& u, bool) {
    static constexpr const char* kFunction = "feedParameters(for:sendingSystemProfile:)";
    TKLOG_AT(LogCategory::updater, LogType::info, kFunction,
             std::string("updater.sendsSystemProfile: ") + (u.sendsSystemProfile() ? "true" : "false"));
    const kit::Value* feed = kit::Bundle::main().objectForInfoDictionaryKey(kUpdaterInfoFeedURLKey);
    if (feed && feed->asString()) TKLOG_AT(LogCategory::updater, LogType::info, kFunction, "feedURL: " + *feed->asString());
    auto& defaults = kit::UserDefaults::standard();
    // sendingSystemProfile is not consulted. Only allowAnalytics decides, and when it is off no
    // parameters are sent.
    if (!defaults.boolForKey("allowAnalytics")) return {};
    std::vector<FeedParameter> parameters;
    // No mac entry is sent when there is no MAC address. Entries go out in the order mac, version,
    // IncludeBetas.
    if (const std::string mac = prefsUpdatesMacAddress(); !mac.empty()) parameters.push_back({"mac", mac, "mac", mac});
    const kit::Value* version = kit::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString");
    if (version && version->asString())
        parameters.push_back({"version", *version->asString(), "version", *version->asString()});
    const std::string betas = defaults.boolForKey("includeBetaUpdates") ? "true" : "false";
    parameters.push_back({"IncludeBetas", betas, "includeBetas", betas});
    // The MAC address only in the secret form.
    TKLOG_AT(LogCategory::updater, LogType::info, kFunction, "Feed parameters: " + prefsUpdatesDescribe(parameters, false));
    // The same list is logged twice, and only this second log shows the MAC address.
    TKLOG_AT(LogCategory::secret, LogType::info, kFunction, "Feed parameters: " + prefsUpdatesDescribe(parameters, true));
    return parameters;
}

void PrefsUpdatesViewController::didFindValidUpdate(Updater& u, const FeedItem&) {
    static constexpr const char* kFunction = "updater(_:didFindValidUpdate:)";
    TKLOG_AT(LogCategory::updater, LogType::info, kFunction, "updater didFindValidUpdate");
    // This facility never offers information-only updates.
    TKLOG_AT(LogCategory::updater, LogType::info, kFunction, "isInformationOnlyUpdate: false");
    std::vector<FeedParameter> parameters;
    // Asks whatever delegate the updater has, not necessarily this controller, and only logs the
    // result with the MAC address masked.
    if (auto d = u.delegate()) parameters = d->feedParameters(u, true);
    TKLOG_AT(LogCategory::updater, LogType::info, kFunction, "parameters: " + prefsUpdatesDescribe(parameters, false));
}

}  // namespace tuckaway
