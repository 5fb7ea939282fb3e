#pragma once
// The script object of the simulated desktop: the six messages answered over
// the desktop. Forwarded shortcuts are key presses of the frontmost
// application (Desktop::applicationKeyPress); Finder window options are kept
// per window in Desktop::recorded(); login items and Finder folders come from
// the desktop's description.

#include <memory>

#include "platform/ScriptBridge.h"

namespace sim {

class Desktop;

class SimScriptObject final : public platform::ScriptObject {
public:
    explicit SimScriptObject(std::shared_ptr<Desktop> desktop);

    void forwardShortcut(std::uint16_t keyCode, bool commandDown, bool shiftDown, bool optionDown,
                         bool controlDown) override;
    kit::Value setFinderWindowOptions(std::int64_t windowNumber, std::int64_t sidebarWidth, std::int64_t showToolbar,
                                      std::int64_t showStatusbar, std::int64_t showPathbar,
                                      std::int64_t view) override;
    std::string willOpenAtLogin(const std::string& appName) override;
    void addToLoginItems(const std::string& appName, const std::string& appPath) override;
    void removeFromLoginItems(const std::string& appName) override;
    std::string getFinderWindowPosixPath(std::int64_t windowNumber) override;

private:
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace sim
