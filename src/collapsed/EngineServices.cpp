/*
 * Gives every engine operation a body that does nothing, except the wait, which delays the main
 * loop. It also keeps one process-wide services slot. setEngineServices fills or clears the slot,
 * and engineServices answers its content or a shared default object.
 */
#include "collapsed/EngineServices.h"

#include "kit/RunLoop.h"

namespace tuckaway {

void EngineServices::doRestore(const std::shared_ptr<CollapsedWindow>&, const std::shared_ptr<ActionRuleItem>&) {}

std::shared_ptr<CollapsedWindow> EngineServices::restoreApp(pid_t, std::int64_t, std::uint32_t) { return nullptr; }

void EngineServices::showOverlay(const ActionRuleItem&, platform::WindowNumber, int) {}

void EngineServices::hideAllOverlays(bool) {}

void EngineServices::playActionSound(SoundTag, const ActionRuleItem&) {}

bool EngineServices::uiMinimizeBooksWindow(const platform::UIElement&, const std::function<bool()>&) { return false; }

void EngineServices::delayEventLoop(double seconds) { kit::delayMainLoop(seconds); }

namespace {
std::shared_ptr<EngineServices>& slot() {
    // Allocated once and never freed, so the slot is still usable from code that runs during
    // static destruction at exit.
    static auto* s = new std::shared_ptr<EngineServices>;
    return *s;
}
}  // namespace

void setEngineServices(std::shared_ptr<EngineServices> services) { slot() = std::move(services); }

std::shared_ptr<EngineServices> engineServices() {
    if (auto& s = slot()) return s;
    // Made on the first call that finds the slot empty. Every later such call gets the same
    // object, whose operations do nothing.
    static auto* standIn = new std::shared_ptr<EngineServices>(std::make_shared<EngineServices>());
    return *standIn;
}

}  // namespace tuckaway
