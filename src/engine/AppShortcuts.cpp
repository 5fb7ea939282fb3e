/*
 * Ties the shortcut keys stored in the user defaults to items of our three menus, and keeps the
 * universal Quit in step with them. defaultShortcuts() gives each key a menu kind and a tag.
 * menuAndTag() resolves that kind against the weakly held menus from setMenus(), and
 * applyShortcut() or clearShortcut() then change the item found. The item tagged kUniversalQuitTag
 * also drives the application delegate's stored shortcut and its system-wide registration. Its
 * callback either quits the frontmost application or, when we are frontmost, replays the key into
 * our main menu.
 */
#include "engine/AppShortcuts.h"

#include <fmt/format.h>

#include <cctype>

#include "engine/EventHandler.h"
#include "kit/UserDefaults.h"
#include "model/AppRuleItem.h"
#include "model/ApplicationDelegate.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "platform/WindowServer.h"
#include "ui/Application.h"
#include "ui/SystemMenus.h"

namespace tuckaway {

namespace {

// Hands a shortcut's key press to our main menu's key equivalents, as the
// key itself would have reached them. The key's text in lower case is what
// applyShortcut(_:toMenuItem:) gives a menu item as its key equivalent.
void performMenuKeyEquivalent(const platform::Shortcut& shortcut) {
    auto menu = kit::Application::shared().mainMenu();
    if (!menu) return;
    // A synthetic key-down event is built from the shortcut's key code and modifier flags, and
    // both of its character fields get the lower-cased key text.
    platform::AppEvent e;
    e.type = platform::EventType::keyDown;
    e.keyCode = shortcut.keyCode();
    e.modifierFlags = shortcut.modifierFlags();
    std::string key = shortcut.keyCodeString();
    for (auto& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    e.characters = e.charactersIgnoringModifiers = key;
    menu->performKeyEquivalent(kit::Event(e));
    kit::SystemMenus::shared().publishMainMenu();
}

using platform::EventFlags::command;
using platform::EventFlags::control;
using platform::EventFlags::option;
namespace key = platform::KeyCode;

// Renders a defaults dictionary for a log line. Integers and strings are printed as they are and
// any other value as "?"; e.g. keyCode 12 with a modifierFlags that is neither gives "{keyCode =
// 12, modifierFlags = ?}", in the dictionary's own iteration order.
std::string describe(const kit::Dictionary& d) {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : d) {
        text += first ? "" : ", ";
        first = false;
        text += key + " = ";
        if (auto* i = value.asInteger())
            text += std::to_string(*i);
        else if (auto* s = value.asString())
            text += *s;
        else
            text += "?";
    }
    return text + "}";
}

}  // namespace

AppShortcuts& AppShortcuts::shared() {
    // Allocated on the first call and never deleted, so every reference handed out stays valid for
    // the rest of the process.
    static auto* instance = new AppShortcuts;
    return *instance;
}

AppShortcuts::AppShortcuts() { TKLOG_AT(LogCategory::memory, LogType::info, "init()", "\u2713"); }

const std::map<std::string, AppShortcuts::DefaultShortcut, std::less<>>& AppShortcuts::defaultShortcuts() {
    // The transparent comparator std::less<> lets menuAndTag() look up a string_view key without
    // building a std::string. Both Quit keys use q, but only the entry tagged kUniversalQuitTag
    // becomes the universal Quit.
    static const std::map<std::string, DefaultShortcut, std::less<>> table = {
        {"shortcutTkPrefs", {key::comma, command, MenuKind::mainApplicationMenu, 1201}},
        {"shortcutTkHide", {key::h, command | control, MenuKind::mainApplicationMenu, 1202}},
        {"shortcutTkHideOthers", {key::h, command | option, MenuKind::mainApplicationMenu, 1203}},
        {"shortcutTkQuit", {key::q, command | option, MenuKind::mainApplicationMenu, 1204}},
        {"shortcutApplicationNew", {key::n, command, MenuKind::applicationMenu, 1301}},
        {"shortcutApplicationHide", {key::h, command, MenuKind::applicationMenu, 1302}},
        {"shortcutApplicationQuit", {key::q, command, MenuKind::applicationMenu, kUniversalQuitTag}},
        {"shortcutWinClose", {key::w, command, MenuKind::windowMenu, 1401}},
        {"shortcutWinCycleWindows", {key::grave, command, MenuKind::windowMenu, 1402}},
        {"shortcutWinRestore", {key::r, command, MenuKind::windowMenu, 1404}},
        {"shortcutWinRestoreAll", {key::r, command | option, MenuKind::windowMenu, 1405}},
    };
    return table;
}

std::pair<std::shared_ptr<kit::Menu>, int> AppShortcuts::menuAndTag(std::string_view forUserDefaultsKey) const {
    // Each weak pointer is locked once, so the menu that is returned cannot be released while the
    // caller is using it.
    auto mainApplicationMenu = menus_.mainApplicationMenu.lock();
    auto applicationMenu = menus_.applicationMenu.lock();
    auto windowMenu = menus_.windowMenu.lock();
    const auto& table = defaultShortcuts();
    auto entry = table.find(forUserDefaultsKey);
    // All three menus must be alive, even though only one is returned.
    if (entry == table.end() || !mainApplicationMenu || !applicationMenu || !windowMenu) return {nullptr, -1};
    switch (entry->second.menu) {
    case MenuKind::mainApplicationMenu: return {mainApplicationMenu, entry->second.tag};
    case MenuKind::applicationMenu: return {applicationMenu, entry->second.tag};
    case MenuKind::windowMenu: return {windowMenu, entry->second.tag};
    }
    return {nullptr, -1};
}

std::shared_ptr<kit::MenuItem> AppShortcuts::menuItem(std::string_view forUserDefaultsKey) const {
    auto [menu, tag] = menuAndTag(forUserDefaultsKey);
    // Every tag in the table is positive, so a tag below 1 can only be menuAndTag()'s failure
    // value.
    if (!menu || tag < 1) return nullptr;
    return menu->itemWithTag(tag);
}

void AppShortcuts::clearShortcut(kit::MenuItem& ofMenuItem) {
    ofMenuItem.setKeyEquivalent("");
    ofMenuItem.setKeyEquivalentModifierMask(0);
    if (ofMenuItem.tag() != kUniversalQuitTag) return;
    // Unregistering has to come before the delegate forgets the shortcut, because
    // enableUniversalQuitShortcut() finds the shortcut to unregister in the delegate. In the other
    // order it would stay registered.
    enableUniversalQuitShortcut(false);
    if (auto delegate = appDelegate()) delegate->setUniversalQuitShortcut(std::nullopt);
}

std::optional<platform::Shortcut> AppShortcuts::shortcut(std::string_view forUserDefaultsKey) const {
    static constexpr const char* kFunction = "shortcut(forUserDefaultsKey:)";
    const std::string key(forUserDefaultsKey);
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "createShortcut for key (" + key + ")");
    auto dictionary = kit::UserDefaults::standard().dictionaryForKey(key);
    if (!dictionary) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "No dictionary for key:" + key);
        return std::nullopt;
    }
    auto keyCode = kit::integerIn(*dictionary, "keyCode");
    auto flags = kit::integerIn(*dictionary, "modifierFlags");
    // The key code must fit the 16 bits of the Shortcut, so 70000 is rejected while 65535 passes.
    // The flags only have to be non-negative before they are widened. An empty dictionary, which
    // has neither entry, also ends here with a log line.
    if (!keyCode || !flags || *keyCode < 0 || *flags < 0 || *keyCode > 0xFFFF) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction,
                 "Missing dictionary item: keyCode or modifierFlags. " + describe(*dictionary));
        return std::nullopt;
    }
    return platform::Shortcut(std::uint16_t(*keyCode), std::uint64_t(*flags));
}

void AppShortcuts::applyShortcut(const platform::Shortcut& shortcut, kit::MenuItem& toMenuItem) {
    std::string key = shortcut.keyCodeString();
    // The key text is lower-cased, e.g. "W" becomes "w". This is the same form that
    // performMenuKeyEquivalent() gives its event.
    for (auto& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    toMenuItem.setKeyEquivalent(key);
    toMenuItem.setKeyEquivalentModifierMask(shortcut.modifierFlags());
    if (toMenuItem.tag() == kUniversalQuitTag) makeUniversalQuitShortcut(shortcut);
}

void AppShortcuts::makeUniversalQuitShortcut(const platform::Shortcut& shortcut) {
    auto delegate = appDelegate();
    if (!delegate) return;
    // The old shortcut is unregistered while the delegate still holds it, because
    // enableUniversalQuitShortcut() reads the shortcut from there. Storing the new one first would
    // leave the old one registered.
    if (delegate->universalQuitShortcut()) enableUniversalQuitShortcut(false);
    delegate->setUniversalQuitShortcut(shortcut);
    enableUniversalQuitShortcut(true);
}

void AppShortcuts::enableUniversalQuitShortcut(bool enable) {
    static constexpr const char* kFunction = "enableUniversalQuitShortcut(enable:)";
    auto p = platformPtr();
    auto monitor = p ? p->hotKeys : nullptr;
    if (!monitor) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "No shared monitor of the shortcut facility");
        return;
    }
    auto delegate = appDelegate();
    auto quit = delegate ? delegate->universalQuitShortcut() : std::nullopt;
    if (!quit) return;
    // Unregistering first means that enabling twice leaves a single registration, and disabling a
    // shortcut that is not registered does nothing.
    if (monitor->isShortcutRegistered(*quit)) {
        TKLOG_AT(LogCategory::application, LogType::info, kFunction, "UN-Registering " + quit->description());
        monitor->unregisterShortcut(*quit);
    }
    if (!enable) return;
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "Registering " + quit->description());
    // The lambda captures its own copy of the shortcut, so the callback passes on the shortcut it
    // was registered with.
    monitor->registerShortcut(*quit, [pressed = *quit] { AppShortcuts::shared().shortcutCallback(pressed); });
}

void AppShortcuts::shortcutCallback(std::optional<platform::Shortcut> pressed) {
    static constexpr const char* kFunction = "shortcutCallback()";
    TKLOG_AT(LogCategory::application, LogType::error, kFunction, "shortcutCallback terminating app");
    auto p = platformPtr();
    if (!p || !p->workspace) return;
    auto front = p->workspace->frontmostApplication();
    if (!front) return;
    const pid_t pid = front->processIdentifier();
    // When our own process is frontmost, nothing is quit and the key is handed to our main menu
    // instead.
    if (p->system && pid == p->system->processIdentifier()) {
        // The facility took the key from us too: it goes on to our menus.
        if (!pressed)
            if (auto delegate = appDelegate()) pressed = delegate->universalQuitShortcut();
        if (pressed) performMenuKeyEquivalent(*pressed);
        return;
    }
    if (front->bundleIdentifier().value_or("") == "com.apple.finder") return;
    // An application whose rule disables global shortcuts is left running, and the log line names
    // its pid.
    if (auto rule = AppRuleItem::appRuleItemForProcess(pid); rule && rule->disableGlobalShortcuts()) {
        TKLOG_AT(LogCategory::eventtap, LogType::error, kFunction, fmt::format("Shortcuts are disabled for {}", pid));
        return;
    }
    // Collapsed windows are restored before the application is asked to terminate.
    EventHandler::shared()->restoreEverywhere(pid);
    front->terminate();
}

}  // namespace tuckaway
