#pragma once
// One borderless, click-through window per screen that covers its whole
// screen above ordinary windows while windows are tucked or restored. With
// the rule's hideAnimations it shows a still image of its screen taken just
// before the operation, so that the real windows' minimise and restore
// animations underneath are not seen; with showProgress it carries a
// spinning, determinate progress indicator in the middle of the screen that
// advances one step per item processed.
//
// The overlays are kept in one process-wide array, made on the first
// showOverlay() and kept in step with the screens by
// updateOverlayWindowArray(). Between operations every overlay is ordered
// out, without content view and without spinner.
//
// Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "ui/ProgressIndicator.h"
#include "ui/Window.h"
#include "platform/Identifiers.h"
#include "platform/Screens.h"

namespace tuckaway {

class ActionRuleItem;

class OverlayWindow : public kit::Window {
public:
    // Window level 15, not opaque, no shadow, clear background, stays when
    // the application deactivates, ignores the mouse, alpha 1.
    OverlayWindow(kit::Rect contentRect, unsigned styleMask, kit::BackingStoreType backing, bool defer);
    ~OverlayWindow() override;

    // An overlay over the whole of a screen (borderless, buffered), with that
    // screen set; not ordered in.
    static std::shared_ptr<OverlayWindow> create(const platform::Screen& forScreen);

    const std::optional<platform::Screen>& m_screen() const { return m_screen_; }
    void setM_screen(std::optional<platform::Screen> screen) { m_screen_ = std::move(screen); }
    const std::shared_ptr<kit::ProgressIndicator>& m_pi() const { return m_pi_; }
    double m_increment() const { return m_increment_; }
    bool showProgress() const { return showProgress_; }
    bool hideAnimations() const { return hideAnimations_; }

    // The overlays, one per screen once made.
    static std::vector<std::shared_ptr<OverlayWindow>>& overlayWindowArray();

    // Covers every screen for an operation of `windowCount` items: with the
    // rule's hideAnimations each overlay shows its screen as it looks below
    // window `below` (0: the whole screen), with showProgress a spinner; then
    // the progress starts and the run loop gets one pass and 0.05 seconds. A
    // rule with neither flag shows nothing and does not wait.
    static void showOverlay(const ActionRuleItem& forActionRule, platform::WindowNumber below, int windowCount);
    // Sets each progress-showing overlay's step to 100 / itemCount (integer
    // division) and its spinner's maximum to step x itemCount. Nothing for a
    // rule without showProgress or fewer than one item.
    static void startProgress(const ActionRuleItem& forActionRule, int itemCount);
    // One step of every spinner shown (once per item processed).
    static void advanceProgress();
    // Orders every overlay out and drops its content and spinner; waits 0.2
    // seconds first when asked.
    static void hideAllOverlays(bool shouldDelay);
    // Drops the overlays of screens that are gone and adds one (not shown)
    // for each new screen; true when anything changed.
    static bool updateOverlayWindowArray();

private:
    // The screen image and the spinner for the window `below`.
    void fill(platform::WindowNumber below);
    void addSpinner();

    std::optional<platform::Screen> m_screen_;
    std::shared_ptr<kit::ProgressIndicator> m_pi_;
    double m_increment_ = 5;
    bool showProgress_ = true;
    bool hideAnimations_ = true;
};

}  // namespace tuckaway
