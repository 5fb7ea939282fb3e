#pragma once
// The one object that answers which BaseWindow was made active last and
// walks the application's window list to show or find collapsed windows.
// Nothing is cached or kept: the window made active last is the
// Application's active window (kit::Application::activeWindow), and every
// operation walks the list anew.
//
// Making it also hands the model the lookup of the real window behind our
// front key collapsed window (setFrontCollapsedWindowPidProvider).
//
// Main thread only.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/AXElement.h"
#include "platform/Identifiers.h"

namespace kit {
class Window;
}

namespace tuckaway {

class BaseWindow;
class CollapsedWindow;

class BaseWindowController {
public:
    static BaseWindowController& shared();

    // The active window of ours when it is a BaseWindow (a collapsed window
    // or the preference window), else null: read from the Application, which
    // keeps it while the window is open and says who takes over when it
    // goes.
    std::shared_ptr<BaseWindow> lastActiveWindow() const;

    // The window the menus' commands act on: the Application's active
    // window, whatever its kind (wherever it stands: a floating collapsed
    // window in front of it takes nothing); null when none is.
    std::shared_ptr<kit::Window> commandWindow() const;

    // Orders front every hidden collapsed window, back-most first.
    void showAllCollapsedWindows();
    // The same for the collapsed windows of one process; nothing for a pid below 1.
    void showCollapsedWindows(pid_t pid);
    // The front-most visible BaseWindow, or null.
    std::shared_ptr<BaseWindow> frontmostBaseWindow() const;
    // The collapsed window that stands for a real window's element, or null
    // (the registry keeps one record per element).
    std::shared_ptr<CollapsedWindow> collapsedWindowFor(const platform::AXElement& realWindow) const;
    // The front-most visible collapsed window of a process, or null.
    std::shared_ptr<CollapsedWindow> frontVisibleCollapsedWindow(pid_t pid) const;
    // Every collapsed window, front to back, visible or not.
    std::vector<std::shared_ptr<CollapsedWindow>> allCollapsedWindows() const;
    // The first collapsed window with that number in the application's window
    // list (the order windows were made), or null.
    std::shared_ptr<CollapsedWindow> collapsedWindowWithNumber(std::int64_t number) const;

    // Every collapsed window by its window number.
    static std::unordered_map<platform::WindowNumber, std::shared_ptr<CollapsedWindow>> collapsedWindowsByNumber();
    // The visible collapsed windows, front to back.
    static std::vector<std::shared_ptr<CollapsedWindow>> visibleCollapsedWindows();

private:
    BaseWindowController();
};

// A diagnostic: writes the titles of the windows that matter to activation
// (the application's main window, the last active and the front-most
// BaseWindow, the first visible collapsed window that is key and the first
// that is not), then, when a window is given, its title and both its own and
// the window system's key and main flags; one info line each in category
// "application". Main thread.
void logWindows(const BaseWindow* bw);

}  // namespace tuckaway
