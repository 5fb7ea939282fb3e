#pragma once
// The Debug menu (the diagnostic windows) shows while the setting
// "enableDebugMenu" is on, and follows the setting while the application
// runs. Main thread.
#include <memory>

#include "ui/MenuItem.h"

namespace tuckaway {

// Shows or hides the main menu's Debug item now and after every change of
// the setting (until the settings are configured anew). Nothing for null.
void followDebugMenuSetting(const std::shared_ptr<kit::MenuItem>& debugMenuItem);

}  // namespace tuckaway
