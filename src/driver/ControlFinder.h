#pragma once
// Finding our windows and their controls the way a person names them: a
// window by its title, a control by its identifier or the text it shows (a
// button's title, a pop-up's selected item, a tab's label). Used by the
// commands that work controls and by the dump.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/Geometry.h"
#include "platform/Result.h"
#include "ui/Control.h"
#include "ui/Window.h"

namespace driver {

struct FoundControl {
    std::shared_ptr<kit::Control> control;
    // The part a person clicks, in the window's coordinates (the control's
    // frame, or a tab's rectangle when a tab was named).
    kit::Rect rectInWindow;
    int tabIndex = -1;  // the tab named, for tab views
};

// The visible controls of a window in reading order (top to bottom, left to
// right), inside hidden views left out.
std::vector<std::shared_ptr<kit::Control>> visibleControls(const kit::Window& window);

// One of our open windows by title: the frontmost visible one, else the first.
platform::Result<std::shared_ptr<kit::Window>> findOwnWindow(const std::string& title);

// A control of the window: the first whose identifier is `name`, else the
// first whose title is `name`, else the tab so labelled (or identified).
platform::Result<FoundControl> findControl(const kit::Window& window, const std::string& name);

// The dump's list of a window's controls.
nlohmann::ordered_json describeControls(const kit::Window& window);

}  // namespace driver
