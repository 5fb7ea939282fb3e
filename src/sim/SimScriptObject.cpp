/*
 * Serves script calls over the simulated desktop: shortcuts go to the active application, and
 * Finder window options and login items are kept in the desktop's recorded and config state. Each
 * call takes the desktop lock.
 */
#include "sim/SimScriptObject.h"

#include "platform/Event.h"
#include "sim/Desktop.h"
#include "sim/DesktopNames.h"

namespace sim {

namespace {

bool isFinderWindow(const Desktop& d, std::int64_t number) {
    // Numbers outside 1 to UINT32_MAX are rejected before the narrowing cast, so a negative or
    // oversized script value cannot alias a real window.
    if (number <= 0 || number > std::int64_t(UINT32_MAX)) return false;
    auto* w = d.window(platform::WindowNumber(number));
    // Our own windows never count, even if the process entry matches.
    if (!w || w->own) return false;
    auto* a = d.app(w->pid);
    return a && a->bundleIdentifier == names::kFinderBundleIdentifier;
}

}  // namespace

SimScriptObject::SimScriptObject(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

void SimScriptObject::forwardShortcut(std::uint16_t keyCode, bool commandDown, bool shiftDown, bool optionDown,
                                      bool controlDown) {
    using namespace platform::EventFlags;
    // Each pressed modifier ORs in its flag; command and shift together give command | shift.
    std::uint64_t flags = (commandDown ? command : 0) | (shiftDown ? shift : 0) | (optionDown ? option : 0) |
                          (controlDown ? control : 0);
    pid_t target;
    {
        auto l = desktop_->lock();
        target = desktop_->activePid();
    }
    desktop_->applicationKeyPress(target, keyCode, flags);
}

kit::Value SimScriptObject::setFinderWindowOptions(std::int64_t windowNumber, std::int64_t sidebarWidth,
                                                   std::int64_t showToolbar, std::int64_t showStatusbar,
                                                   std::int64_t showPathbar, std::int64_t view) {
    auto l = desktop_->lock();
    // A window that is not a Finder window gives the string "missing value" and records nothing.
    if (!isFinderWindow(*desktop_, windowNumber)) return kit::Value("missing value");
    // Options build up per window number across calls; operator[] creates the map on first use.
    auto& options = desktop_->recorded().finderWindowOptions[windowNumber];
    // A negative width leaves any earlier width in place.
    if (sidebarWidth >= 0) options["sidebarWidth"] = sidebarWidth;
    auto toggle = [&](const char* key, std::int64_t v) {
        // Only 0 and 1 change a flag; for example 2 or -1 leaves it as it was.
        if (v == 0 || v == 1) options[key] = v == 1;
    };
    toggle("toolbar", showToolbar);
    toggle("statusbar", showStatusbar);
    toggle("pathbar", showPathbar);
    static const char* views[] = {"", "icon view", "list view", "column view", "flow view"};
    // Views 1 to 4 index the table; index 0 is never used.
    if (view >= 1 && view <= 4) options["view"] = views[view];
    return kit::Value(options);
}

std::string SimScriptObject::willOpenAtLogin(const std::string& appName) {
    auto l = desktop_->lock();
    // Answers with the text "true" or "false", not a boolean value.
    return desktop_->config().loginItems.count(appName) ? "true" : "false";
}

void SimScriptObject::addToLoginItems(const std::string& appName, const std::string& appPath) {
    auto l = desktop_->lock();
    desktop_->config().loginItems[appName] = appPath;
}

void SimScriptObject::removeFromLoginItems(const std::string& appName) {
    auto l = desktop_->lock();
    desktop_->config().loginItems.erase(appName);
}

std::string SimScriptObject::getFinderWindowPosixPath(std::int64_t windowNumber) {
    auto l = desktop_->lock();
    auto& paths = desktop_->config().finderWindowPaths;
    // A path configured for the number wins, even when no such window exists.
    if (auto it = paths.find(windowNumber); it != paths.end()) return it->second;
    if (isFinderWindow(*desktop_, windowNumber)) {
        auto* w = desktop_->window(platform::WindowNumber(windowNumber));
        // Otherwise a Finder window's document URL is turned into a path. Anything else gives an
        // empty string.
        if (w->document) return pathOfFileURL(*w->document);
    }
    return "";
}

}  // namespace sim
