#pragma once
// The process-wide platform object and the script object.
//
// The application is handed one platform::Platform at start (tests hand it a
// simulated one) and reaches every outside service through it. The script
// object ("TuckawayScripts") is made by the application shell at the end of
// launching and is absent until then.
//
// Both are set on the main thread while nothing else uses them (start-up,
// between tests) and may be read from any thread: readers get a whole
// reference that stays alive while they hold it.

#include <memory>

#include "platform/Platform.h"
#include "platform/ScriptBridge.h"

namespace tuckaway {

void setPlatform(std::shared_ptr<platform::Platform> platform);
// The platform object; null before setPlatform().
std::shared_ptr<platform::Platform> platformPtr();
// The platform object; only after setPlatform() with a non-null platform.
platform::Platform& platform();
bool hasPlatform();

// The script bridge object, absent until the shell has made it.
void setScriptObject(std::shared_ptr<platform::ScriptObject> object);
std::shared_ptr<platform::ScriptObject> scriptObject();

}  // namespace tuckaway
