/*
 * Reads the current screen list through the platform on each call and answers point, first-screen
 * and primary-top queries from it; with no platform or screen provider the list is empty and each
 * query falls back. Also reads bundle display names, beeps through the platform audio, and derives
 * a collapsed window's extra height from a user default and the system version.
 */
#include "model/AppUtilities.h"

#include "kit/UserDefaults.h"
#include "model/Environment.h"

namespace tuckaway {

namespace {
std::vector<platform::Screen> currentScreens() {
    auto p = platformPtr();
    if (!p || !p->screens) return {};
    return p->screens->screens();
}
}  // namespace

std::int64_t screenNumber(const platform::Screen& of) {
    auto description = of.deviceDescription();
    // A missing or non-integer number gives 0.
    if (auto n = kit::integerIn(description, "NSScreenNumber")) return *n;
    return 0;
}

std::optional<platform::Screen> screen(kit::Point containingPoint) {
    for (auto& s : currentScreens())
        if (s.frame.contains(containingPoint)) return s;
    return std::nullopt;
}

std::optional<platform::Screen> firstScreen() {
    auto screens = currentScreens();
    if (screens.empty()) return std::nullopt;
    return screens.front();
}

double primaryScreenMaxY() {
    auto screens = currentScreens();
    // For example a frame at the origin 1080 high contains (0, 0) and gives 1080.
    for (auto& s : screens)
        if (s.frame.contains({0, 0})) return s.frame.maxY();
    return screens.empty() ? 0 : screens.front().frame.maxY();
}

std::optional<std::string> bundleDisplayName(const kit::Dictionary& infoDictionary) {
    if (auto* s = kit::stringIn(infoDictionary, "CFBundleDisplayName")) return *s;
    return std::nullopt;
}

void systemBeep() {
    auto p = platformPtr();
    if (p && p->audio) p->audio->beep();
}

double titleBarExtraHeight() {
    if (kit::UserDefaults::standard().boolForKey("disableWindowResizing")) return 0;
    auto p = platformPtr();
    if (p && p->system) {
        auto v = p->system->operatingSystemVersion();
        // For example 10.15 and 11.2 give 0, while 10.13 and 12.0 fall through to 0.01.
        if (v.majorVersion == 11 || (v.majorVersion == 10 && v.minorVersion >= 14)) return 0;
    }
    return 0.01;
}

}  // namespace tuckaway
