/*
 * Keeps the main menu's Debug item hidden exactly while "enableDebugMenu" is off.
 * followDebugMenuSetting applies the setting once and registers an observer whose changes reach
 * debugMenuApply on the main thread; it republishes the main menu only when the hidden state
 * actually changes.
 */
#include "support/DebugMenu.h"

#include "kit/Dispatch.h"
#include "kit/Thread.h"
#include "kit/UserDefaults.h"
#include "ui/SystemMenus.h"

namespace tuckaway {

namespace {

void debugMenuApply(const std::weak_ptr<kit::MenuItem>& weak) {
    // The observer holds only a weak pointer, so once the item is destroyed later changes do
    // nothing.
    auto item = weak.lock();
    if (!item) return;
    const bool hidden = !kit::UserDefaults::standard().boolForKey("enableDebugMenu");
    if (item->isHidden() == hidden) return;
    item->setHidden(hidden);
    kit::SystemMenus::shared().publishMainMenu();
}

}  // namespace

void followDebugMenuSetting(const std::shared_ptr<kit::MenuItem>& debugMenuItem) {
    if (!debugMenuItem) return;
    std::weak_ptr<kit::MenuItem> weak = debugMenuItem;
    debugMenuItem->setHidden(!kit::UserDefaults::standard().boolForKey("enableDebugMenu"));
    kit::UserDefaults::standard().addObserver("enableDebugMenu", nullptr, [weak](const kit::DefaultsChange&) {
        if (kit::isMainThread()) debugMenuApply(weak);
        else kit::dispatch::mainAsync([weak] { debugMenuApply(weak); });
    });
}

}  // namespace tuckaway
