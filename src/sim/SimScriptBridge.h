#pragma once
// The script bridge of the simulated desktop: one script class,
// "TuckawayScripts", whose objects answer over the desktop.

#include <memory>

#include "platform/ScriptBridge.h"

namespace sim {

class Desktop;

class SimScriptBridge final : public platform::ScriptBridge {
public:
    explicit SimScriptBridge(std::shared_ptr<Desktop> desktop);
    std::shared_ptr<platform::ScriptObject> makeObject(std::string_view className) override;

private:
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace sim
