#pragma once
// The one controller through which the application menu and the handling of
// new Finder windows talk to the script object: forwarding a shortcut to
// another application and giving a Finder window its view options. Every
// operation does nothing while there is no script object.
//
// Threads: main thread only. The script messages are synchronous.

#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace tuckaway {

class AppleScriptController {
public:
    static AppleScriptController& shared();

    // Activates the process (ignoring other applications), reads the shortcut
    // dictionary stored under `key`, waits 0.1 s so the activation can take
    // effect, and then has the script object press that key with its
    // modifiers, but only while the process is still the frontmost one: a
    // key press is never typed into whatever else came to the front.
    void forwardShortcut(pid_t toProcess, std::string_view key);

    // The Finder window options of the settings ("finderViewOption",
    // "finderToolbarOption", "finderPathbarOption", "finderStatusbarOption",
    // "finderSidebarOption") applied to that window; nothing for 0.
    void applyFinderWindowViewOptions(std::int64_t windowNumber);
    // The six numbers as the script object takes them (sidebar width 240 /
    // 0 / -1, bars 0 hide / 1 show / 2 unchanged, view 1..4 or 5 unchanged).
    void applyFinderWindowViewOptions(std::int64_t windowNum, std::int64_t sidebarNum, std::int64_t toolbarNum,
                                      std::int64_t statusbarNum, std::int64_t pathbarNum, std::int64_t view);

private:
    AppleScriptController() = default;
};

}  // namespace tuckaway
