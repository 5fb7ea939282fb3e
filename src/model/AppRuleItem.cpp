/*
 * Builds per-application rules from stored dictionaries or bundle identifiers, resolving each one
 * to a bundle through the platform workspace, and writes them back as dictionaries. A new rule
 * starts with the system title-bar height and the program's own bundle; the dictionary initialiser
 * then replaces the bundle when the stored path or identifier resolves and copies the numeric and
 * boolean values. appRuleItemForProcess rereads "appRules" on each call and matches by bundle
 * path. The key-value methods expose the same values to bindings and write through the announcing
 * setters.
 */
#include "model/AppRuleItem.h"

#include <array>

#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"

namespace tuckaway {

namespace {

// The program's own bundle, which every rule starts with.
platform::AppBundle mainBundle() {
    auto& main = kit::Bundle::main();
    return platform::AppBundle{main.bundlePath().string(), main.infoDictionary()};
}

// Null when no platform is set up or it has no workspace; callers then treat every bundle as
// unresolvable.
std::shared_ptr<platform::Workspace> workspace() {
    auto p = platformPtr();
    return p ? p->workspace : nullptr;
}

// Identifier to path, then path to bundle; absent if either step fails.
std::optional<platform::AppBundle> installedBundle(std::string_view bundleId) {
    auto ws = workspace();
    if (!ws) return std::nullopt;
    auto path = ws->pathForApplication(bundleId);
    if (!path) return std::nullopt;
    return ws->bundleAtPath(*path);
}

}  // namespace

// The system title-bar height replaces the field's default of 27.
AppRuleItem::AppRuleItem(Passkey) : titlebarHeight_(systemTitleBarHeight()), appBundle_(mainBundle()) {}

// Only this overload logs the creation marker.
std::shared_ptr<AppRuleItem> AppRuleItem::create() {
    TKLOG_AT(LogCategory::memory, LogType::info, "init()", "\u2713");
    return std::make_shared<AppRuleItem>(Passkey{});
}

// "bundlePath" is tried first, and "bundleId" only when the path is missing or does not open; if
// neither resolves, the rule keeps the program's own bundle.
std::shared_ptr<AppRuleItem> AppRuleItem::create(const kit::Dictionary& d) {
    auto rule = std::make_shared<AppRuleItem>(Passkey{});
    bool haveBundle = false;
    if (auto* path = kit::stringIn(d, "bundlePath")) {
        if (auto ws = workspace()) {
            if (auto bundle = ws->bundleAtPath(*path)) {
                rule->appBundle_ = std::move(*bundle);
                haveBundle = true;
            }
        }
    }
    if (!haveBundle) {
        if (auto* id = kit::stringIn(d, "bundleId")) {
            if (auto bundle = installedBundle(*id)) rule->appBundle_ = std::move(*bundle);
        }
    }
    // A missing key or a value without an integer form reads as 0; the boolean helper likewise
    // reads as false.
    auto integer = [&](std::string_view key) -> std::int64_t {
        auto it = d.find(key);
        return it != d.end() && it->second.asInteger() ? *it->second.asInteger() : 0;
    };
    auto boolean = [&](std::string_view key) -> bool {
        auto it = d.find(key);
        return it != d.end() && it->second.asBool() ? *it->second.asBool() : false;
    };
    rule->eventHandling_ = integer("eventHandling");
    rule->windowLayering_ = integer("windowLayering");
    rule->disableGlobalShortcuts_ = boolean("disableGlobalShortcuts");
    rule->floatingWindowsAreStandard_ = boolean("floatingWindowsAreStandard");
    // A stored height of 0, or none, keeps the system height from the constructor instead of
    // storing 0.
    if (auto height = integer("titlebarHeight"); height != 0) rule->titlebarHeight_ = height;
    return rule;
}

// Follows the same lookup order as the dictionary initialiser, without building a rule.
bool AppRuleItem::resolvesBundle(const kit::Dictionary& d) {
    if (auto* path = kit::stringIn(d, "bundlePath")) {
        if (auto ws = workspace(); ws && ws->bundleAtPath(*path)) return true;
    }
    if (auto* id = kit::stringIn(d, "bundleId")) return installedBundle(*id).has_value();
    return false;
}

std::shared_ptr<AppRuleItem> AppRuleItem::create(std::string_view withBundleId) {
    // Resolves before logging, so nothing is logged on failure; on success create() also logs its
    // own marker.
    auto bundle = installedBundle(withBundleId);
    if (!bundle) return nullptr;
    TKLOG_AT(LogCategory::memory, LogType::info, "init(withBundleId:)", withBundleId);
    auto rule = create();
    rule->appBundle_ = std::move(*bundle);
    return rule;
}

// Saves only the path, never the identifier, so a rule first stored as an identifier string is
// written back as a dictionary keyed by "bundlePath".
kit::Dictionary AppRuleItem::toDictionary() const {
    return kit::Dictionary{
        {"bundlePath", appBundle_.path},
        {"eventHandling", eventHandling_},
        {"windowLayering", windowLayering_},
        {"disableGlobalShortcuts", disableGlobalShortcuts_},
        {"floatingWindowsAreStandard", floatingWindowsAreStandard_},
        {"titlebarHeight", titlebarHeight_},
    };
}

std::string AppRuleItem::title() const {
    if (auto name = appBundle_.stringValue("CFBundleName")) return *name;
    return "<Unknown>";
}

// Goes through create(), so it logs the creation marker; fields are assigned directly, so no key
// is announced.
std::shared_ptr<AppRuleItem> AppRuleItem::copy() const {
    auto rule = create();
    rule->appBundle_ = appBundle_;
    rule->eventHandling_ = eventHandling_;
    rule->windowLayering_ = windowLayering_;
    rule->disableGlobalShortcuts_ = disableGlobalShortcuts_;
    rule->floatingWindowsAreStandard_ = floatingWindowsAreStandard_;
    rule->titlebarHeight_ = titlebarHeight_;
    return rule;
}

// Three steps, each ending in null on failure: the running application, the stored array, then the
// process's bundle path.
std::shared_ptr<AppRuleItem> AppRuleItem::appRuleItemForProcess(pid_t pid) {
    auto ws = workspace();
    auto app = ws ? ws->runningApplication(pid) : nullptr;
    if (!app) {
        TKLOG(LogCategory::application, LogType::error, "NSRunningApplication returned nil");
        return nullptr;
    }
    auto stored = kit::UserDefaults::standard().object("appRules");
    if (!stored || !stored->asArray()) {
        TKLOG(LogCategory::application, LogType::info, "No appRuleItem(s) in UserDefaults");
        return nullptr;
    }
    auto processPath = app->bundlePath();
    if (!processPath) return nullptr;
    // Entries that are neither dictionaries nor strings are skipped, and each remaining entry
    // builds a full rule before its path is compared.
    for (auto& entry : *stored->asArray()) {
        std::shared_ptr<AppRuleItem> rule;
        if (auto* d = entry.asDictionary()) rule = create(*d);
        else if (auto* id = entry.asString()) rule = create(std::string_view(*id));
        if (!rule) continue;
        // An empty rule path compares as "<Unknown>", so it matches only a process whose bundle
        // path is that exact text.
        const std::string& path = rule->bundlePath().empty() ? std::string("<Unknown>") : rule->bundlePath();
        if (path == *processPath) return rule;
    }
    return nullptr;
}

kit::Dictionary AppRuleItem::defaultAppRuleDictionary(std::string_view forBundleId) {
    auto bundle = installedBundle(forBundleId);
    if (!bundle) return {};
    std::int64_t eventHandling = 0;
    // By the header's values, the three identifiers here get 1 (event tap), the one below gets 2
    // (global monitor), and any other gets 0 (default).
    if (forBundleId == "com.apple.iBooksX" || forBundleId == "com.culturedcode.ThingsMac" ||
        forBundleId == "com.apple.iChat")
        eventHandling = 1;
    else if (forBundleId == "com.apple.dt.Xcode")
        eventHandling = 2;
    return kit::Dictionary{
        {"bundlePath", bundle->path},
        {"eventHandling", eventHandling},
        {"windowLayering", std::int64_t(0)},
        {"disableGlobalShortcuts", false},
        {"floatingWindowsAreStandard", false},
        {"titlebarHeight", systemTitleBarHeight()},
    };
}

// Skips applications that are not installed; passing each dictionary through create(d) and
// toDictionary gives it the same form as a saved rule.
kit::Array AppRuleItem::defaultAppRules() {
    static constexpr std::array<const char*, 4> ids = {"com.apple.iBooksX", "com.culturedcode.ThingsMac",
                                                       "com.apple.iChat", "com.apple.dt.Xcode"};
    kit::Array out;
    for (auto* id : ids) {
        auto d = defaultAppRuleDictionary(id);
        if (d.empty()) continue;
        out.emplace_back(create(d)->toDictionary());
    }
    return out;
}

kit::Value AppRuleItem::valueForKey(std::string_view key) const {
    if (key == "eventHandling") return eventHandling_;
    if (key == "windowLayering") return windowLayering_;
    if (key == "disableGlobalShortcuts") return disableGlobalShortcuts_;
    if (key == "floatingWindowsAreStandard") return floatingWindowsAreStandard_;
    if (key == "titlebarHeight") return titlebarHeight_;
    if (key == "bundlePath") return bundlePath();
    if (key == "title") return title();
    // Unknown keys give a default-constructed Value.
    return kit::Value();
}

bool AppRuleItem::setValueForKey(std::string_view key, const kit::Value& value) {
    // The three integer keys need a number with an integer form; otherwise false is returned and
    // nothing changes.
    if (key == "eventHandling" || key == "windowLayering" || key == "titlebarHeight") {
        if (!value.isNumber()) return false;
        auto v = value.toInteger();
        if (!v) return false;
        if (key == "eventHandling") setEventHandling(*v);
        else if (key == "windowLayering") setWindowLayering(*v);
        else setTitlebarHeight(*v);
        return true;
    }
    if (key == "disableGlobalShortcuts" || key == "floatingWindowsAreStandard") {
        auto b = value.toBool();
        if (!b) return false;
        // The conditional is used only to pick which setter runs.
        key == "disableGlobalShortcuts" ? setDisableGlobalShortcuts(*b) : setFloatingWindowsAreStandard(*b);
        return true;
    }
    return false;
}

}  // namespace tuckaway
