#pragma once
// What the collapsed windows use of the tuck/restore engine: restoring, the
// overlays, the action sounds, minimising a Books window and waiting while
// the run loop keeps running. The engine lives above this folder, so it
// fills the process-wide slot when it is made; until then every operation is
// a stand-in that does nothing (and the wait runs the main loop for the
// time asked, without its log lines).
//
// Main thread only.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Identifiers.h"
#include "platform/UIElement.h"

namespace tuckaway {

class ActionRuleItem;
class CollapsedWindow;

// The kind of an action sound; `none` plays nothing.
enum class SoundTag : int { minimize = 0, restore = 1, none = 2 };

class EngineServices {
public:
    virtual ~EngineServices() = default;

    // Restores by the rule's target and the window's action (doRestore(cw:actionRule:)).
    virtual void doRestore(const std::shared_ptr<CollapsedWindow>& cw,
                           const std::shared_ptr<ActionRuleItem>& actionRule);
    // Restores the collapsed windows of a process tucked by `action` (4: any)
    // and answers the one that was the main window (restoreApp(pid:action:)).
    virtual std::shared_ptr<CollapsedWindow> restoreApp(pid_t pid, std::int64_t action, std::uint32_t options);

    // The overlays (OverlayWindow's class operations).
    virtual void showOverlay(const ActionRuleItem& forActionRule, platform::WindowNumber below, int windowCount);
    virtual void hideAllOverlays(bool shouldDelay);

    // The rule's sound of that kind (SoundController).
    virtual void playActionSound(SoundTag kind, const ActionRuleItem& actionRule);

    // Presses a Books window's minimise button the way the pointer would;
    // answers whether the window reports itself minimised afterwards.
    // `stillWanted`, when given, is asked after the pointer's wait: false
    // leaves the button alone (answering false).
    virtual bool uiMinimizeBooksWindow(const platform::UIElement& uiWindow,
                                       const std::function<bool()>& stillWanted = {});

    // Runs the current run loop until `seconds` have passed.
    virtual void delayEventLoop(double seconds);
};

// Installs the engine's services (null: back to the stand-ins).
void setEngineServices(std::shared_ptr<EngineServices> services);
// The installed services, or the stand-ins; never null.
std::shared_ptr<EngineServices> engineServices();

}  // namespace tuckaway
