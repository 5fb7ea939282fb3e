// The files and folders the desktop knows, and opening a folder in the Finder.

#include "sim/Desktop.h"
#include "sim/DesktopNames.h"

namespace sim {

std::string pathOfFileURL(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("file://localhost")) rest = url.substr(16);
    else if (url.starts_with("file://")) rest = url.substr(7);
    else return {};
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            out += rest[i];
            continue;
        }
        // A '%' needs two more characters, so "%4" at the end fails, as does a non-hex digit.
        if (i + 2 >= rest.size()) return {};
        const int hi = hex(rest[i + 1]), lo = hex(rest[i + 2]);
        if (hi < 0 || lo < 0) return {};
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Trailing slashes are dropped except the root's: "/a/b/" gives "b", and both "/" and "///" give
// "/".
std::string displayNameOfPath(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/" || path.empty()) return std::string(path);
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

// Whether `folder` holds `path` (at any depth).
bool holds(std::string_view folder, std::string_view path) {
    // The root holds any absolute path but itself; any other folder must be followed by a '/', so
    // "/a" holds "/a/b" but not "/ab" or "/a".
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace

// A path counts as a folder only if it is the root, the folder of a Finder window, or an ancestor
// of such a folder, of an open document's file or of an installed bundle. A trailing slash always
// fails.
bool Desktop::isFolder(std::string_view path) const {
    if (path.empty() || path.front() != '/') return false;
    if (path == "/") return true;
    if (path.back() == '/') return false;
    for (const auto& [number, folder] : config_.finderWindowPaths)
        if (folder == path || holds(path, folder)) return true;
    for (const auto& [number, w] : windows_)
        if (w.document && holds(path, pathOfFileURL(*w.document))) return true;
    for (const auto& b : bundles_)
        if (holds(path, b.path)) return true;
    return false;
}

bool Desktop::openFile(std::string_view path) {
    pid_t finder = 0;
    WindowNumber shown = platform::kNullWindow;
    {
        auto l = lock();
        if (!isFolder(path)) return false;
        for (const auto& [pid, a] : apps_)
            if (!a.terminated && a.bundleIdentifier == names::kFinderBundleIdentifier) {
                finder = pid;
                break;
            }
        if (!finder) return false;
        // Reuse an open Finder window that already shows exactly this path.
        for (const auto& [number, folder] : config_.finderWindowPaths) {
            const auto* w = window(WindowNumber(number));
            if (folder == path && w && !w->closed && w->pid == finder) {
                shown = w->number;
                break;
            }
        }
    }
    // The window calls run with the lock released; it is taken again only to shape the new window
    // and record its folder.
    if (shown) {
        focusWindow(shown);
    } else {
        shown = openWindow(finder, displayNameOfPath(path), {});
        if (!shown) return false;
        auto l = lock();
        if (auto* w = window(shown)) {
            // As the Finder's windows are: a toolbar over a sidebar and a list.
            w->toolbarHeight = 52;
            w->contentRole = "AXSplitGroup";
        }
        // Recording the folder lets the next openFile reuse this window and lets isFolder know the
        // path.
        config_.finderWindowPaths[std::int64_t(shown)] = std::string(path);
    }
    activate(finder);
    return true;
}

}  // namespace sim
