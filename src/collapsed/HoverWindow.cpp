/*
 * Implements the hover label window. The constructor fixes its look and level. fadeInBringToFront
 * and fadeOutWithHide change only opacity and ordering, and the hide runs as a delayed perform
 * keyed on the window. hideAllHoverWindows cancels those keyed performs for every open hover
 * window and orders it out. The destructor cancels this window's own pending performs.
 */
#include "collapsed/HoverWindow.h"

#include "collapsed/BaseWindowController.h"

#include "kit/RunLoop.h"
#include "ui/Application.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "platform/Event.h"

namespace tuckaway {

namespace {
// The modifier keys of the event being handled, else those held now.
std::uint64_t currentModifierFlags() {
    // The event being handled wins. Without one, the live input state is asked, and without a
    // platform or input 0 means no modifiers.
    if (auto event = kit::Application::shared().currentEvent()) return event->modifierFlags();
    if (auto p = platformPtr(); p && p->input) return p->input->modifierFlags();
    return 0;
}
}  // namespace

HoverWindow::HoverWindow(kit::Rect contentRect, unsigned styleMask, kit::BackingStoreType backing, bool defer)
    : kit::Window(contentRect, styleMask, backing, defer) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(contentRect:styleMask:backing:defer:)", "\u2713");
    setOpaque(false);
    setHasShadow(true);
    setBackgroundColor(kit::Color::rgb255(255, 252, 209));
    setAlphaValue(1);
    setHidesOnDeactivate(false);
    setIgnoresMouseEvents(true);
    setLevel(kLevel);
}

HoverWindow::~HoverWindow() {
    kit::RunLoop::main().cancelPreviousPerformRequests(this);
    TKLOG_DEINIT();
}

void HoverWindow::fadeInBringToFront(bool bringToFront) {
    if (isClosed()) return;
    if (currentModifierFlags() & platform::EventFlags::command) return;
    // Dropping to 0 before ordering front, then restoring 1, makes the window appear at full
    // opacity even when it was not on screen.
    setAlphaValue(0);
    if (bringToFront) orderFront();
    setAlphaValue(1);
}

void HoverWindow::fadeOutWithHide(bool hide) {
    if (hide) {
        // The delayed order-out holds only a weak pointer, so a window released within the 0.1
        // seconds is not kept alive or touched. The perform is keyed on this, which lets the
        // destructor and hideAllHoverWindows cancel it.
        std::weak_ptr<kit::Window> weak = weak_from_this();
        kit::RunLoop::main().performAfterDelay(this, 0.1, [weak] {
            if (auto w = weak.lock()) w->orderOut();
        });
    }
    setAlphaValue(0);
}

// Only the application's ordered windows are visited, and each hover window's pending fades are
// cancelled before it is ordered out so that no queued fade reopens it.
void HoverWindow::hideAllHoverWindows() {
    for (auto& window : kit::Application::shared().orderedWindows()) {
        auto* hover = dynamic_cast<HoverWindow*>(window.get());
        if (!hover) continue;
        kit::RunLoop::main().cancelPreviousPerformRequests(hover);
        hover->orderOut();
    }
}

}  // namespace tuckaway
