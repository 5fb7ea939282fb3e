/*
 * Filters the window server's list through a caller's predicate and pulls text values out of the
 * matching entries; the title lookup builds on both.
 */
#include "model/CGWindowList.h"

#include "model/Environment.h"

namespace tuckaway {

std::vector<platform::WindowInfo> filteredWindowList(std::uint32_t option, platform::WindowNumber relativeToWindow,
                                                     const WindowPredicate& predicate) {
    auto p = platformPtr();
    // With no platform, no window server or no predicate, the result is an empty list rather than
    // an error.
    if (!p || !p->windowServer || !predicate) return {};
    auto list = p->windowServer->windowList(option, relativeToWindow);
    std::vector<platform::WindowInfo> out;
    for (auto& entry : list)
        if (predicate(entry)) out.push_back(std::move(entry));
    return out;
}

std::vector<std::string> windowListStrings(std::string_view forKey, std::uint32_t option,
                                           platform::WindowNumber relativeToWindow,
                                           const WindowPredicate& predicate) {
    std::vector<std::string> out;
    for (auto& entry : filteredWindowList(option, relativeToWindow, predicate)) {
        auto d = entry.dictionary();
        // Entries with no text under the key are skipped, so the result can be shorter than the
        // filtered list.
        if (auto* s = kit::stringIn(d, forKey)) out.push_back(*s);
    }
    return out;
}

std::string cgTitleForWindowID(platform::WindowNumber windowId) {
    auto titles = windowListStrings("kCGWindowName", platform::kWindowListOptionAll, platform::kNullWindow,
                                    [windowId](const platform::WindowInfo& w) {
                                        return w.layer <= 0 && w.number == windowId;
                                    });
    return titles.empty() ? std::string() : titles.front();
}

}  // namespace tuckaway
