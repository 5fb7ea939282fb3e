#pragma once
// The script bridge: the bundle's script class ("TuckawayScripts"), made into
// one object that answers six messages. Arguments travel as typed values to
// the handlers; they are never spliced into script text.
//
// Threads: main thread only. Every message is synchronous: it returns when the
// handler has finished (on the simulated desktop, at once, with the desktop
// changed accordingly).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kit/Value.h"

namespace platform {

// The script object's messages.
class ScriptObject {
public:
    virtual ~ScriptObject() = default;

    // The frontmost application receives one press of the key with those
    // modifier keys held.
    virtual void forwardShortcut(std::uint16_t keyCode, bool commandDown, bool shiftDown, bool optionDown,
                                 bool controlDown) = 0;
    // The Finder window with that window number takes the options: sidebar
    // width 240 show, 0 hide, -1 unchanged; toolbar, status bar and path bar
    // 0 hide, 1 show, 2 unchanged; view 1 icons, 2 list, 3 columns,
    // 4 gallery, 5 unchanged. The answer is whatever the handler returns; only
    // its description is of use.
    virtual kit::Value setFinderWindowOptions(std::int64_t windowNumber, std::int64_t sidebarWidth,
                                              std::int64_t showToolbar, std::int64_t showStatusbar,
                                              std::int64_t showPathbar, std::int64_t view) = 0;
    // "true" when a login item of that name exists, else another text.
    virtual std::string willOpenAtLogin(const std::string& appName) = 0;
    // A login item of that name for the application at that path exists
    // afterwards.
    virtual void addToLoginItems(const std::string& appName, const std::string& appPath) = 0;
    // No login item of that name exists afterwards.
    virtual void removeFromLoginItems(const std::string& appName) = 0;
    // The POSIX path of the folder the Finder window shows; for a window
    // Finder does not know, whatever the handler answers.
    virtual std::string getFinderWindowPosixPath(std::int64_t windowNumber) = 0;
};

class ScriptBridge {
public:
    virtual ~ScriptBridge() = default;

    // Loads the main bundle's scripts (once; later calls do nothing) and makes
    // one object of the named class. Null when there is no class of that name.
    virtual std::shared_ptr<ScriptObject> makeObject(std::string_view className) = 0;
};

inline constexpr const char* kScriptClassName = "TuckawayScripts";

}  // namespace platform
