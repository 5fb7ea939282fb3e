/*
 * Supplies the built-in simulated desktop as JSON held in a raw string literal. The text describes
 * the screens, the spaces, our own process, the dock, the global defaults, the installed bundles,
 * and the running applications with their menus and windows. It also carries machine information
 * the simulation can answer system queries with. defaultDesktopText() hands out the text itself,
 * and defaultDesktop() turns it into a DesktopDescription through DesktopLoader. There is no
 * caching: each call to defaultDesktop() parses the text again, so every caller gets a description
 * of its own.
 */
#include "sim/DefaultDesktop.h"

#include <cstdlib>
#include <cstdio>

#include "sim/DesktopLoader.h"

namespace sim {

namespace {
// Keep in step with resources/desktops/default.json (a test compares them).
constexpr std::string_view kText = R"json(
{
  "osVersion": "12.6.0",
  "screens": [
    {"frame": [0, 0, 1440, 900], "scale": 2, "name": "Built-in Display"},
    {"frame": [1440, 0, 1920, 1080], "scale": 1, "name": "External Display"}
  ],
  "spaces": [{"id": 1, "name": "Desktop 1"}, {"id": 2, "name": "Desktop 2"}],
  "currentSpace": 1,
  "us": {"pid": 1000, "bundleIdentifier": "com.tuckaway.Tuckaway", "name": "Tuckaway"},
  "dock": {"pid": 100, "orientation": "bottom"},
  "globalDefaults": {"AppleActionOnDoubleClick": "None"},
  "bundles": [
    {"path": "/System/Library/CoreServices/Finder.app", "identifier": "com.apple.finder", "name": "Finder",
     "version": "12.6", "iconColor": "#1E90FF"},
    {"path": "/System/Applications/TextEdit.app", "identifier": "com.apple.TextEdit", "name": "TextEdit",
     "version": "1.17", "iconColor": "#F5F5F5"},
    {"path": "/System/Applications/Books.app", "identifier": "com.apple.iBooksX", "name": "Books",
     "version": "4.4", "iconColor": "#FF8C00"},
    {"path": "/System/Applications/Stickies.app", "identifier": "com.apple.Stickies", "name": "Stickies",
     "version": "10.2", "iconColor": "#FFD700"},
    {"path": "/Applications/Xcode.app", "identifier": "com.apple.dt.Xcode", "name": "Xcode",
     "version": "14.0", "iconColor": "#1C7CF4"},
    {"path": "/System/Applications/Messages.app", "identifier": "com.apple.iChat", "name": "Messages",
     "version": "14.0", "iconColor": "#34C759"},
    {"path": "/Applications/Things3.app", "identifier": "com.culturedcode.ThingsMac", "name": "Things",
     "displayName": "Things", "version": "3.17", "iconColor": "#4A90E2"},
    {"path": "/Applications/Tuckaway.app", "identifier": "com.tuckaway.Tuckaway", "name": "Tuckaway",
     "displayName": "Tuckaway", "version": "5.3.2", "iconColor": "#8E44AD"}
  ],
  "applications": [
    {"pid": 101, "bundle": "com.apple.finder",
     "menus": [
       {"title": "File", "items": [{"title": "New Finder Window", "command": "new"},
                                   {"title": "Close Window", "command": "close"}]},
       {"title": "Window", "listsWindows": true,
        "items": [{"title": "Minimize", "command": "minimize"}, {"title": "Zoom", "command": "zoom"},
                  {"separator": true}]}
     ],
     "windows": [
       {"title": "Documents", "frame": [420, 160, 760, 460], "toolbarHeight": 52,
        "contentRole": "AXSplitGroup", "finderPath": "/Users/user/Documents", "order": 2},
       {"title": "Downloads", "frame": [1620, 260, 820, 520], "toolbarHeight": 52,
        "contentRole": "AXSplitGroup", "finderPath": "/Users/user/Downloads", "order": 5}
     ]},
    {"pid": 102, "bundle": "com.apple.TextEdit", "active": true,
     "menus": [
       {"title": "File", "items": [{"title": "New", "command": "new"}, {"title": "Close", "command": "close"}]},
       {"title": "Window", "listsWindows": true,
        "items": [{"title": "Minimize", "command": "minimize"}, {"title": "Zoom", "command": "zoom"},
                  {"separator": true}]}
     ],
     "windows": [
       {"title": "Notes.txt", "frame": [120, 360, 640, 460], "document": "file:///Users/user/Documents/Notes.txt",
        "contentRole": "AXScrollArea", "order": 0},
       {"title": "Letter.rtf", "frame": [220, 250, 600, 420],
        "document": "file:///Users/user/Documents/Letter%20to%20Anna.rtf", "contentRole": "AXScrollArea",
        "order": 1}
     ]},
    {"pid": 103, "bundle": "com.apple.iBooksX",
     "menus": [
       {"title": "Window", "listsWindows": true,
        "items": [{"title": "Minimize", "command": "minimize"}, {"title": "Zoom", "command": "zoom"},
                  {"separator": true}]}
     ],
     "windows": [
       {"title": "Moby-Dick", "frame": [1500, 180, 900, 680], "contentRole": "AXGroup", "contentColor": "#FFF8E7",
        "buttons": {"close": {"reportedEnabled": false}, "minimize": {"reportedEnabled": false},
                    "zoom": {"reportedEnabled": false}, "fullScreen": {"reportedEnabled": false}},
        "order": 3},
       {"title": "Library", "frame": [2440, 420, 760, 560], "contentRole": "AXGroup",
        "buttons": {"close": {"reportedEnabled": false}, "minimize": {"reportedEnabled": false},
                    "zoom": {"reportedEnabled": false}, "fullScreen": {"reportedEnabled": false}},
        "order": 4}
     ]},
    {"pid": 104, "bundle": "com.apple.Stickies",
     "windows": [
       {"title": "Groceries", "frame": [1180, 620, 220, 200], "contentRole": "AXTextArea", "contentColor": "#FFF59D",
        "buttons": {"fullScreen": false}, "order": 6},
       {"title": "Ideas", "frame": [1200, 380, 220, 200], "contentRole": "AXTextArea", "contentColor": "#B3E5FC",
        "buttons": {"fullScreen": false}, "space": 2, "order": 7}
     ]}
  ],
  "system": {
    "platformUUID": "5D6A2C1E-8B3F-4E29-9A71-3C0F2B8D4E51",
    "macAddresses": ["a4:83:e7:12:34:56"],
    "sysctl": {
      "machdep.cpu.brand_string": "Apple M1",
      "kern.osversion": "21G115",
      "kern.ostype": "Darwin",
      "kern.osrelease": "21.6.0",
      "hw.machine": "arm64",
      "hw.cpu64bit_capable": 1
    },
    "toolOutputs": {
      "/usr/bin/sw_vers": "ProductName:\tmacOS\nProductVersion:\t12.6\nBuildVersion:\t21G115\n",
      "/usr/bin/csrutil status": "System Integrity Protection status: enabled.\n",
      "/usr/sbin/system_profiler SPHardwareDataType SPDisplaysDataType": "Hardware:\n\n    Hardware Overview:\n\n      Model Name: MacBook Air\n      Model Identifier: MacBookAir10,1\n      Chip: Apple M1\n      Memory: 8 GB\n      Serial Number (system): C02ZZ0ZZZZZZ\n\nGraphics/Displays:\n\n    Apple M1:\n\n      Chipset Model: Apple M1\n      Displays:\n        Color LCD:\n          Resolution: 2560 x 1600 Retina\n          Display Serial Number: 0x00000001\n"
    },
    "localeCollator": "en_US"
  }
}
)json";
}  // namespace

// The literal's first character is the line break that follows the opening delimiter. substr(1)
// drops it, so the view starts at the opening brace; the final line break before the closing
// delimiter stays. The view points into a constexpr literal with static storage, so it stays valid
// for the whole run and callers may keep it.
std::string_view defaultDesktopText() { return kText.substr(1); }

// Returns a freshly parsed description on each call, so a caller may change its copy without
// affecting later calls or other callers.
DesktopDescription defaultDesktop() {
    // The second argument labels the text being loaded. The result r carries either an error,
    // reached through r.error, or the parsed description, reached through r.description. r.ok()
    // decides which of the two is present.
    auto r = DesktopLoader::loadText(defaultDesktopText(), "default desktop");
    // A failure here cannot be handed back, because the function returns a description by value
    // and has no error path. So the message is printed and the process ends, rather than
    // continuing with no desktop at all.
    if (!r.ok()) {
        // A broken embedded text is a build fault, caught by the tests.
        std::fprintf(stderr, "%s\n", r.error.message().c_str());
        // std::abort ends the process at once and skips destructors and atexit handlers. The line
        // printed just before is the only trace of the failure. stderr is not fully buffered, so
        // that line appears before the process ends.
        std::abort();
    }
    // This is reached only after r.ok(), so the description is present here. It is moved out of r
    // rather than copied, and r is discarded on return.
    return std::move(*r.description);
}

}  // namespace sim
