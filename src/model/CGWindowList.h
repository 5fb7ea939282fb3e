#pragma once
// Queries of the window server's window list with typed filters.
//
// Threads: any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WindowInfo.h"
#include "platform/WindowServer.h"

namespace tuckaway {

using WindowPredicate = std::function<bool(const platform::WindowInfo&)>;

// The entries of the list (options and relative window as the window server
// takes them) that satisfy the predicate, front to back; empty when the list
// is empty or nothing matches.
std::vector<platform::WindowInfo> filteredWindowList(std::uint32_t option, platform::WindowNumber relativeToWindow,
                                                     const WindowPredicate& predicate);

// For each filtered entry, its value under a key of the window-information
// dictionary ("kCGWindowName", "kCGWindowOwnerName" ...) when that value is
// text; other entries are passed over.
std::vector<std::string> windowListStrings(std::string_view forKey, std::uint32_t option,
                                           platform::WindowNumber relativeToWindow,
                                           const WindowPredicate& predicate);

// The title of the window with that number (layer 0 or below) from the list
// of all windows, or "".
std::string cgTitleForWindowID(platform::WindowNumber windowId);

}  // namespace tuckaway
