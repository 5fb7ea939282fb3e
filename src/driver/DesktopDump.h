#pragma once
// The state of a simulated desktop as one JSON object: what `dump` prints and
// `expect` looks into. docs/commands.md lists its members.
//
// The dump is the same for the same script on every run: it holds the
// process clock's virtual time but no wall-clock time and no addresses, and
// every list has a fixed order (screens and spaces in order, applications in
// launch order, their windows front to back, our windows by number).
//
// Extension points: later parts of the program add top-level sections (the
// application's own state under "tuckaway") and describe our windows from
// their kit windows (class, key, main).
//
// Members keep the order in which they are written (nlohmann::ordered_json).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Identifiers.h"
#include "platform/Platform.h"

namespace sim {
class Desktop;
}

namespace driver {

// What the kit knows about one of our windows.
struct OwnWindowDetails {
    std::string className;
    bool key = false;
    bool main = false;
    // Drawn as the active window (kit::Window::drawsActive).
    bool active = false;
    // The visible controls of the window (ControlFinder.h), in reading order.
    nlohmann::ordered_json controls;
};

class DesktopDump {
public:
    DesktopDump(std::shared_ptr<sim::Desktop> desktop, std::shared_ptr<platform::Platform> platform);

    // The kit's view of one of our windows; absent when the kit has no
    // window with that number. The default asks kit::Application::shared()
    // once it has been started.
    using OwnWindowDescriber = std::function<std::optional<OwnWindowDetails>(platform::WindowNumber)>;
    void setOwnWindowDescriber(OwnWindowDescriber describer);

    // A top-level member filled in by `section` at each dump (a later section
    // of the same name replaces the earlier one; an empty function removes
    // it). The desktop's own members cannot be replaced.
    using Section = std::function<nlohmann::ordered_json()>;
    void setSection(const std::string& name, Section section);

    // The whole dump. Main thread.
    nlohmann::ordered_json make() const;

    // The kit's details of a window (the default describer).
    static std::optional<OwnWindowDetails> kitWindowDetails(platform::WindowNumber number);

private:
    std::shared_ptr<sim::Desktop> desktop_;
    std::shared_ptr<platform::Platform> platform_;
    OwnWindowDescriber describer_;
    std::map<std::string, Section> sections_;
};

}  // namespace driver
