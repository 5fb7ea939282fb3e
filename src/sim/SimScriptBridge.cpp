/*
 * Produces script objects over the desktop for the single class name the platform defines.
 */
#include "sim/SimScriptBridge.h"

#include "sim/SimScriptObject.h"

namespace sim {

SimScriptBridge::SimScriptBridge(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

std::shared_ptr<platform::ScriptObject> SimScriptBridge::makeObject(std::string_view className) {
    // Any other class name gives null.
    if (className != platform::kScriptClassName) return nullptr;
    return std::make_shared<SimScriptObject>(desktop_);
}

}  // namespace sim
