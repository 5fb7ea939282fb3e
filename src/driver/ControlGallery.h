#pragma once
// A window that shows every control of the kit, for trying the control
// commands (`demo controls`) and for looking at the controls' drawing. It
// lives until it is closed.
//
// Main thread only.

#include <memory>

#include "ui/Window.h"

namespace driver {

// Opens (or brings forward) the window titled "Controls" on the started
// Application and makes it key.
std::shared_ptr<kit::Window> openControlGallery();

}  // namespace driver
