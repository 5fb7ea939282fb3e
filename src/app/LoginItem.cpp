/*
 * Reads and sets this application's login item through the script object, naming it by the main
 * bundle's display name. Each function stops early when the script object or that name is missing:
 * the read answers false and the write sends nothing.
 */
#include "app/LoginItem.h"

#include <string>

#include "kit/Bundle.h"
#include "model/AppUtilities.h"
#include "model/Environment.h"
#include "model/Logger.h"

namespace tuckaway {

bool openAtLogin() {
    auto script = scriptObject();
    if (!script) return false;
    auto name = bundleDisplayName(kit::Bundle::main().infoDictionary());
    if (!name) return false;
    auto answer = script->willOpenAtLogin(*name);
    TKLOG_AT(LogCategory::application, LogType::info, "openAtLogin()", "AppleScript result: " + answer);
    // Any other answer, including an empty one, reads as off.
    return answer == "true";
}

void setOpenAtLogin(bool on) {
    auto script = scriptObject();
    if (!script) return;
    auto name = bundleDisplayName(kit::Bundle::main().infoDictionary());
    if (!name) return;
    if (on)
        script->addToLoginItems(*name, kit::Bundle::main().bundlePath().string());
    else
        script->removeFromLoginItems(*name);
}

}  // namespace tuckaway
