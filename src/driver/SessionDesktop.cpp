// The commands on other applications and their windows (`app …`, `window …`),
// and the waits for network work and for the update's download.

#include "driver/Session.h"

#include <algorithm>

#include "driver/SessionShared.h"
#include "kit/NetworkQueue.h"
#include "kit/Value.h"
#include "platform/AXNames.h"
#include "platform/ServiceAnalyticsClient.h"
#include "prefs/Updater.h"
#include "sim/Desktop.h"
#include "sim/Renderer.h"
#include "sim/SimAccessibility.h"
#include "sim/UserInput.h"

namespace driver {

platform::Result<bool> Session::runApp(const AppCommand& c) {
    if (c.action == AppCommand::Action::launch) {
        std::string target = c.name;
        {
            // A bundle's name stands for its path.
            auto l = desktop_->lock();
            for (const auto& b : desktop_->bundles()) {
                const auto* name = kit::stringIn(b.info, "CFBundleName");
                const auto* display = kit::stringIn(b.info, "CFBundleDisplayName");
                if ((name && *name == c.name) || (display && *display == c.name)) {
                    target = b.path;
                    break;
                }
            }
        }
        if (!desktop_->launch(target)) return fail("app launch: no installed application \"" + c.name + "\"");
        settle();
        return true;
    }
    auto pid = runningApplication(c.name);
    if (!pid) return fail(pid.error());
    bool done = false;
    const char* what = "";
    switch (c.action) {
    case AppCommand::Action::hide: done = desktop_->hide(*pid), what = "hide"; break;
    case AppCommand::Action::unhide: done = desktop_->unhide(*pid), what = "unhide"; break;
    case AppCommand::Action::quit: done = desktop_->terminate(*pid), what = "quit"; break;
    case AppCommand::Action::activate: done = desktop_->activate(*pid), what = "activate"; break;
    case AppCommand::Action::launch: break;
    }
    if (!done) return fail(std::string("app ") + what + ": " + c.name + " did not " + what);
    settle();
    return true;
}

platform::Result<bool> Session::runWindowOpen(const WindowOpenCommand& c) {
    auto pid = runningApplication(c.application);
    if (!pid) return fail(pid.error());
    kit::Rect frame;
    {
        auto l = desktop_->lock();
        frame = desktop_->toTopLeft(c.frame);
    }
    if (desktop_->openWindow(*pid, c.title, frame) == platform::kNullWindow)
        return fail("window open: " + c.application + " cannot open a window");
    settle();
    return true;
}

platform::Result<bool> Session::runWindow(const WindowCommand& c) {
    auto number = resolve(c.window);
    if (!number) return fail(number.error());
    const auto ref = formatWindowReference(c.window);
    switch (c.action) {
    case WindowCommand::Action::close:
        if (!desktop_->closeWindow(*number)) return fail("window close: " + ref + " did not close");
        break;
    case WindowCommand::Action::retitle:
        if (!desktop_->retitleWindow(*number, c.title)) return fail("window retitle: " + ref + " kept its title");
        break;
    case WindowCommand::Action::minimize:
    case WindowCommand::Action::raise: {
        // Through accessibility, as another application would do it.
        auto* ax = dynamic_cast<sim::SimAccessibility*>(platform_->accessibility.get());
        if (!ax) return fail("window: no accessibility service");
        auto element = ax->windowElement(*number);
        auto error = c.action == WindowCommand::Action::minimize
                         ? ax->setAttributeValue(element, platform::kAXMinimizedAttribute, platform::AXValue(true))
                         : ax->performAction(element, platform::kAXRaiseAction);
        if (error != platform::AXError::success)
            return fail(std::string("window ") + (c.action == WindowCommand::Action::minimize ? "minimize: " : "raise: ") +
                        ref + " refused (" + platform::axErrorName(error) + ")");
        break;
    }
    case WindowCommand::Action::restoreFromDock: {
        // A click on the window's thumbnail in the Dock.
        std::optional<kit::Point> item;
        {
            auto l = desktop_->lock();
            const auto* w = desktop_->window(*number);
            if (!w || !w->minimized) return fail("window restore-from-dock: " + ref + " is not in the Dock");
            for (const auto& i : sim::Renderer::dockLayout(*desktop_).items)
                if (i.kind == sim::DockItem::Kind::window && i.window == *number)
                    item = kit::Point{i.frame.midX(), i.frame.midY()};
        }
        if (item)
            input_->click(*item);
        else if (!desktop_->deminiaturizeWindow(*number, true))
            return fail("window restore-from-dock: " + ref + " did not come back");
        break;
    }
    }
    settle();
    return true;
}

// Network work (the analytics client's posts on its upload thread, a
// feedback mail, a page fetch, the update feed's fetch on their network
// queues) runs where the virtual clock does not wait for it: this waits for
// all of it in real time, and runs what its ends hand to the main loop
// (which may start more).
platform::Result<bool> Session::runWaitUploads() {
    auto client = std::dynamic_pointer_cast<platform::ServiceAnalyticsClient>(platform_->analytics);
    // Mail and pages are given up by their own time-outs (60 s at most).
    constexpr double kNetworkLimit = 65.0;
    const double limit =
        client ? 2.0 * double(std::max(client->configuration().timeoutSeconds,
                                       client->configuration().crashReportTimeoutSeconds)) + 5.0
               : kNetworkLimit;
    const auto idle = [&] { return (!client || client->uploadsIdle()) && kit::network::pending() == 0; };
    for (;;) {
        settle();
        if (!idle()) {
            if (client && !client->uploadsIdle() && !client->waitForUploads(limit))
                return platform::Result<bool>::failure("wait uploads: a send is still under way after " +
                                                       std::to_string(int(limit)) + " seconds");
            if (!kit::network::waitUntilIdle(kNetworkLimit))
                return platform::Result<bool>::failure("wait uploads: network work is still under way after " +
                                                       std::to_string(int(kNetworkLimit)) + " seconds");
            continue;
        }
        settle();
        if (idle()) return true;
    }
}

// The update's download holds up neither the virtual clock nor a command:
// this waits for it in real time (failing after 65 seconds without a byte:
// a transfer ends after 60), running what it hands to the main loop
// meanwhile (its progress, its outcome and the alert that shows it).
platform::Result<bool> Session::runWaitUpdate(std::uint64_t bytes) {
    constexpr double kLimit = 65;
    auto& updater = tuckaway::Updater::shared();
    for (;;) {
        settle();
        if (!updater.isDownloading()) return true;
        if (bytes > 0 && updater.downloadReceived() >= bytes) {
            settle();
            return true;
        }
        if (!updater.waitForDownload(bytes, kLimit))
            return platform::Result<bool>::failure("wait update: nothing of the download arrived for " +
                                                   std::to_string(int(kLimit)) + " seconds");
    }
}

}  // namespace driver
