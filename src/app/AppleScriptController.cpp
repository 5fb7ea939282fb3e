/*
 * Implements the shared controller that talks to the script object. forwardShortcut activates a
 * process and waits on the event loop. It then checks that the process is still frontmost before
 * asking the script object to press a stored key with its modifiers. The one-argument Finder
 * overload reads five ranged settings, turns them into the script object's numbers and passes them
 * to the six-number overload, which sends them and logs the result. The two helpers supply the
 * frontmost pid and read non-negative integers from a settings dictionary.
 */
#include "app/AppleScriptController.h"

#include <fmt/format.h>

#include "engine/EventLoop.h"
#include "kit/UserDefaults.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "model/RangedSettings.h"
#include "platform/Event.h"
#include "platform/Platform.h"

namespace tuckaway {

namespace {

constexpr std::uint32_t kAppleScriptActivateIgnoringOtherApps = 2;

// The process that would take a key press now: the active application as
// the window system reports it (ours included).
std::optional<pid_t> appleScriptFrontmostPid() {
    // No platform, no workspace or no frontmost application gives nullopt, which never equals a
    // real pid, so forwardShortcut then forwards nothing.
    auto p = platformPtr();
    if (!p || !p->workspace) return std::nullopt;
    auto front = p->workspace->frontmostApplication();
    if (!front) return std::nullopt;
    return front->processIdentifier();
}

// A missing key, a value that is not an integer, or a negative integer all give nullopt: keyCode
// 12 gives 12, keyCode -1 gives nothing.
std::optional<std::uint64_t> appleScriptUnsigned(const kit::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end()) return std::nullopt;
    const auto* number = it->second.asInteger();
    if (!number || *number < 0) return std::nullopt;
    return std::uint64_t(*number);
}

}  // namespace

AppleScriptController& AppleScriptController::shared() {
    // Allocated once and never deleted, so the reference stays valid for the rest of the process,
    // including during static destruction.
    static auto* controller = new AppleScriptController;
    return *controller;
}

void AppleScriptController::forwardShortcut(pid_t toProcess, std::string_view key) {
    static constexpr const char* kFunction = "forwardShortcut(toProcess:key:)";
    // Activation comes before the dictionary is read, so the process is brought forward even when
    // nothing is stored under key.
    activateWithOptions(toProcess, kAppleScriptActivateIgnoringOtherApps);
    auto shortcut = kit::UserDefaults::standard().dictionaryForKey(key);
    if (!shortcut) return;
    // The wait runs whenever a dictionary exists; an empty one still waits and then returns
    // without a key press.
    delayEventLoop(0.1f);
    if (shortcut->empty()) return;
    auto keyCode = appleScriptUnsigned(*shortcut, "keyCode");
    auto flags = appleScriptUnsigned(*shortcut, "modifierFlags");
    // Both numbers must be present and non-negative, and the key code must fit the 16 bits passed
    // on: keyCode 70000 stops here, 40 goes on.
    if (!keyCode || !flags || *keyCode > 0xFFFF) return;
    // The wait runs the main loop: the user (or the target) may have brought
    // another application forward meanwhile.
    if (appleScriptFrontmostPid() != toProcess) {
        TKLOG_AT(LogCategory::applescript, LogType::info, kFunction,
                 fmt::format("Process {} is not frontmost, shortcut not forwarded", toProcess));
        return;
    }
    auto script = scriptObject();
    if (!script) return;
    using namespace platform::EventFlags;
    // Each modifier is tested separately by masking modifierFlags; flags holding only the command
    // bit give true, false, false, false.
    script->forwardShortcut(std::uint16_t(*keyCode), (*flags & command) != 0, (*flags & shift) != 0,
                            (*flags & option) != 0, (*flags & control) != 0);
    TKLOG_AT(LogCategory::applescript, LogType::info, kFunction, "Applescript result: ()");
}

void AppleScriptController::applyFinderWindowViewOptions(std::int64_t windowNumber) {
    // A window number of 0 reads no setting and sends no script message.
    if (windowNumber == 0) return;
    const auto view = rangedInteger("finderViewOption");
    const auto toolbar = rangedInteger("finderToolbarOption");
    const auto pathbar = rangedInteger("finderPathbarOption");
    const auto statusbar = rangedInteger("finderStatusbarOption");
    const auto sidebar = rangedInteger("finderSidebarOption");
    // Sidebar setting 1 becomes width 240, 0 becomes 0, and any other value, such as 2, becomes
    // -1.
    const std::int64_t sidebarWidth = sidebar == 1 ? 240 : sidebar == 0 ? 0 : -1;
    // View is shifted by one, so setting 0 becomes view 1 and 4 becomes 5; the bars go in the
    // overload's order (toolbar, statusbar, pathbar), not the order they were read.
    applyFinderWindowViewOptions(windowNumber, sidebarWidth, toolbar, statusbar, pathbar, view + 1);
}

void AppleScriptController::applyFinderWindowViewOptions(std::int64_t windowNum, std::int64_t sidebarNum,
                                                         std::int64_t toolbarNum, std::int64_t statusbarNum,
                                                         std::int64_t pathbarNum, std::int64_t view) {
    auto script = scriptObject();
    if (!script) return;
    // The result's description is logged under the error type on every call, whatever it holds.
    auto result = script->setFinderWindowOptions(windowNum, sidebarNum, toolbarNum, statusbarNum, pathbarNum, view);
    TKLOG_AT(LogCategory::application, LogType::error,
             "applyFinderWindowViewOptions(windowNum:sidebarNum:toolbarNum:statusbarNum:pathbarNum:view:)",
             "result: " + result.description());
}

}  // namespace tuckaway
