#pragma once
// What the simulated menu bar knows of our application (kept in the Desktop,
// under its lock): the titles of our main menu, our status items, the menu
// that is open, and the handlers through which the system asks our
// application for a menu's items, hands it a chosen item, and reopens it.
// The handlers are copied out under the lock and called without it, on the
// main run loop.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/Geometry.h"
#include "kit/MenuScroller.h"
#include "platform/SystemUI.h"

namespace sim {

struct MenuBarState {
    std::vector<std::string> mainMenuTitles;
    struct StatusItem {
        int id = 0;
        platform::StatusItemInfo info;
    };
    // Left to right as shown (the newest at the left).
    std::vector<StatusItem> statusItems;
    int nextStatusItemId = 1;

    // The open menu: which, its items as the application answered them, and
    // where it and each item lie (global top-left coordinates). A menu stays
    // inside the visible frame of its screen and scrolls when it is taller
    // (kit::MenuScroller): `frame` and `itemFrames` are where the menu and
    // its items lie now, an item scrolled out of sight outside the frame or
    // under an arrow.
    struct OpenMenu {
        platform::MenuRef ref;
        std::vector<platform::MenuItemInfo> items;
        kit::Rect frame;
        std::vector<kit::Rect> itemFrames;
        kit::MenuScroller scroller;
        kit::Rect titleFrame;  // the title or status item it opened from
        int highlighted = -1;
        // Tells this opening from later ones (the scrolling's timer checks it).
        std::uint64_t serial = 0;
        // A step of scrolling is due while the pointer rests on an arrow.
        bool scrollStepDue = false;
        // Set while the press that opened the menu may still be held: its
        // release chooses nothing (the next press or release clears it).
        bool openingPressHeld = true;
        // Not 0: the Dock's own menu of this application's icon (ref unused);
        // its items are the system's, not our application's.
        pid_t dockApp = 0;
    };
    std::optional<OpenMenu> open;
    std::uint64_t nextMenuSerial = 1;

    platform::SystemUI::MenuProvider provider;
    platform::SystemUI::MenuChooser chooser;
    platform::SystemUI::MenuClosed closed;
    std::function<void(bool)> reopen;
    // Our answer to a request to quit (Desktop::terminate of our process).
    std::function<void()> terminate;
    // Told when the system ends the tracking of our menus by itself.
    std::function<void()> trackingEnded;

    // Records for the dump and tests.
    std::vector<std::string> chosen;  // "<menu title>/<item title>" in order chosen
    int reopens = 0;
    int terminateRequests = 0;  // quit requests handed to our application
};

}  // namespace sim
