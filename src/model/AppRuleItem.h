#pragma once
// A per-application rule: how title-bar double-clicks in one application are
// caught, at which level its collapsed windows stand, whether the global
// shortcuts apply to it, whether its floating windows count as standard
// windows, and how high its title bars are. The rules are stored in the user
// default "appRules" as an array whose entries are rule dictionaries or plain
// bundle-identifier strings; a rule is identified by its bundle's path.
//
// A rule is a plain value looked up afresh at each use; only an application
// record keeps the rule it was made with until the rules change. Main thread,
// except appRuleItemForProcess(pid:), which any thread may call.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kit/KeyValueCoding.h"
#include "kit/Value.h"
#include "platform/Workspace.h"

namespace tuckaway {

class AppRuleItem : public kit::KeyValueCoding {
    struct Passkey {};

public:
    // Values of eventHandling.
    enum EventHandling : std::int64_t {
        eventHandlingDefault = 0,  // "eventHandlingDefault" decides
        eventHandlingEventTap = 1,
        eventHandlingGlobalMonitor = 2,
        eventHandlingOff = 4,  // double-click actions off
    };
    // Values of windowLayering.
    enum WindowLayering : std::int64_t {
        windowLayeringDefault = 0,  // "windowLayeringDefault" decides
        windowLayeringNormal = 1,
        windowLayeringFloating = 2,
    };

    // A rule with every value at its default, for the program's own bundle.
    // Logs the creation marker.
    static std::shared_ptr<AppRuleItem> create();
    // A rule read from one rule dictionary; never fails, logs nothing.
    static std::shared_ptr<AppRuleItem> create(const kit::Dictionary& withDictionary);
    // Whether a stored rule dictionary names an application bundle that can
    // be found (by "bundlePath", else by "bundleId"); the dictionary
    // initialiser gives any other dictionary this program's own bundle.
    static bool resolvesBundle(const kit::Dictionary& dictionary);
    // A rule for the installed application with that bundle identifier; null
    // when none is installed or its bundle cannot be opened.
    static std::shared_ptr<AppRuleItem> create(std::string_view withBundleId);

    explicit AppRuleItem(Passkey);

    // "bundlePath", "eventHandling", "windowLayering", "disableGlobalShortcuts",
    // "floatingWindowsAreStandard", "titlebarHeight".
    kit::Dictionary toDictionary() const;

    // Each setter announces its key to key-value observers.
    std::int64_t eventHandling() const { return eventHandling_; }
    void setEventHandling(std::int64_t value) {
        eventHandling_ = value;
        didChangeValueForKey("eventHandling");
    }
    std::int64_t windowLayering() const { return windowLayering_; }
    void setWindowLayering(std::int64_t value) {
        windowLayering_ = value;
        didChangeValueForKey("windowLayering");
    }
    bool disableGlobalShortcuts() const { return disableGlobalShortcuts_; }
    void setDisableGlobalShortcuts(bool value) {
        disableGlobalShortcuts_ = value;
        didChangeValueForKey("disableGlobalShortcuts");
    }
    bool floatingWindowsAreStandard() const { return floatingWindowsAreStandard_; }
    void setFloatingWindowsAreStandard(bool value) {
        floatingWindowsAreStandard_ = value;
        didChangeValueForKey("floatingWindowsAreStandard");
    }
    std::int64_t titlebarHeight() const { return titlebarHeight_; }
    void setTitlebarHeight(std::int64_t value) {
        titlebarHeight_ = value;
        didChangeValueForKey("titlebarHeight");
    }

    // Key-value access for bindings: the five values above (booleans as
    // numbers; writing takes the integer or boolean of a number) and, read
    // only, "bundlePath" and "title". Unknown keys read as Null and are not
    // written (false).
    kit::Value valueForKey(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const kit::Value& value) override;

    // The application the rule is for ("bundlePath" and "title" are announced).
    const platform::AppBundle& appBundle() const { return appBundle_; }
    void setAppBundle(platform::AppBundle bundle) {
        appBundle_ = std::move(bundle);
        didChangeValueForKey("bundlePath");
        didChangeValueForKey("title");
    }
    const std::string& bundlePath() const { return appBundle_.path; }
    // The bundle's "CFBundleName" when it is text, else "<Unknown>".
    std::string title() const;

    // A new rule (made as create() makes one) with the same bundle and values.
    std::shared_ptr<AppRuleItem> copy() const;

    // Equal when the bundle paths are equal; nothing else counts.
    friend bool operator==(const AppRuleItem& a, const AppRuleItem& b) { return a.bundlePath() == b.bundlePath(); }
    std::size_t hash() const { return std::hash<std::string>{}(bundlePath()); }

    // The first rule of "appRules" whose bundle path equals the process's
    // bundle path exactly; null for an unknown pid, a process without a
    // bundle, no stored array or no match.
    static std::shared_ptr<AppRuleItem> appRuleItemForProcess(pid_t pid);
    // The default rule dictionary of an installed application; empty when
    // none is installed with that identifier.
    static kit::Dictionary defaultAppRuleDictionary(std::string_view forBundleId);
    // The default rules of the built-in applications that are installed.
    static kit::Array defaultAppRules();

private:
    std::int64_t eventHandling_ = 0;
    std::int64_t windowLayering_ = 0;
    bool disableGlobalShortcuts_ = false;
    bool floatingWindowsAreStandard_ = false;
    std::int64_t titlebarHeight_ = 27;
    platform::AppBundle appBundle_;
};

}  // namespace tuckaway

template <>
struct std::hash<tuckaway::AppRuleItem> {
    std::size_t operator()(const tuckaway::AppRuleItem& rule) const noexcept { return rule.hash(); }
};
