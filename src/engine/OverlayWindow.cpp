/*
 * Manages one borderless, click-through, transparent window per screen. During an action it covers
 * its screen with either a still capture of what lay beneath or a blank view, plus an optional
 * progress spinner. The windows live in one shared list. showOverlay() fills the list on first use
 * and shows the windows, and startProgress() and advanceProgress() drive the spinners, which are
 * made only while filling. hideAllOverlays() takes the windows off screen but keeps them, and
 * updateOverlayWindowArray() follows screens as they are attached or removed.
 */
#include "engine/OverlayWindow.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/ActionNames.h"
#include "engine/EventLoop.h"
#include "kit/GraphicsContext.h"
#include "kit/UserDefaults.h"
#include "ui/ImageView.h"
#include "model/ActionRuleItem.h"
#include "model/AppUtilities.h"
#include "model/Environment.h"
#include "model/Logger.h"

namespace tuckaway {

namespace {

// The result is empty when the platform or its screen service is missing, which leaves the overlay
// list empty too.
std::vector<platform::Screen> systemScreens() {
    auto p = platformPtr();
    if (!p || !p->screens) return {};
    return p->screens->screens();
}

// The screen's frame in global top-left coordinates (against the first screen).
kit::Rect topLeftRect(const platform::Screen& screen) {
    // Flips y against the first screen's height. For example, a first screen 1080 high and a
    // 900-high screen at minY 1080 give y = 1080 − 900 − 1080 = −900. With no screens listed, the
    // screen's own height is used.
    auto screens = systemScreens();
    const double firstHeight = screens.empty() ? screen.frame.height() : screens.front().frame.height();
    return {screen.frame.minX(), firstHeight - screen.frame.height() - screen.frame.minY(), screen.frame.width(),
            screen.frame.height()};
}

}  // namespace

OverlayWindow::OverlayWindow(kit::Rect contentRect, unsigned styleMask, kit::BackingStoreType backing, bool defer)
    : kit::Window(contentRect, styleMask, backing, defer) {
    setLevel(15);
    setOpaque(false);
    setHasShadow(false);
    setBackgroundColor(kit::Color::clear());
    setHidesOnDeactivate(false);
    // Overlays never take clicks, and they are kept alive by the shared list rather than released
    // when closed.
    setIgnoresMouseEvents(true);
    setAlphaValue(1.0);
    setReleasedWhenClosed(false);
    setExcludedFromWindowsMenu(true);
    TKLOG_AT(LogCategory::memory, LogType::info, "init(contentRect:styleMask:backing:defer:)", "\u2713");
}

OverlayWindow::~OverlayWindow() { TKLOG_DEINIT(); }

std::shared_ptr<OverlayWindow> OverlayWindow::create(const platform::Screen& forScreen) {
    auto overlay = std::make_shared<OverlayWindow>(forScreen.frame, kit::windowStyleBorderless,
                                                   kit::BackingStoreType::buffered, false);
    // The frame is the screen's frame, so each overlay covers exactly its screen. fill(),
    // addSpinner() and the list update all work from the remembered screen.
    overlay->m_screen_ = forScreen;
    return overlay;
}

std::vector<std::shared_ptr<OverlayWindow>>& OverlayWindow::overlayWindowArray() {
    static auto* array = new std::vector<std::shared_ptr<OverlayWindow>>;
    return *array;
}

void OverlayWindow::showOverlay(const ActionRuleItem& forActionRule, platform::WindowNumber below, int windowCount) {
    auto& array = overlayWindowArray();
    TKLOG_AT(LogCategory::overlay, LogType::info, "showOverlay(forActionRule:below:windowCount:)",
             fmt::format("Array has {} elements. {}/{} ({}) below:{}", array.size(),
                         actionName(forActionRule.action()), targetName(forActionRule.target()), windowCount, below));
    // With neither option set, no overlay is made or shown and no delay runs.
    if (!forActionRule.hideAnimations() && !forActionRule.showProgress()) return;

    // The list is built from the screens only while it is empty; later screen changes go through
    // updateOverlayWindowArray().
    if (!array.empty()) {
        TKLOG_AT(LogCategory::overlay, LogType::info, "showOverlay(forActionRule:below:windowCount:)",
                 fmt::format("Updating {} existing array elements", array.size()));
    } else {
        const auto screens = systemScreens();
        TKLOG_AT(LogCategory::overlay, LogType::info, "showOverlay(forActionRule:below:windowCount:)",
                 fmt::format("Adding {} screens to the array", screens.size()));
        for (auto& screen : screens) array.push_back(create(screen));
    }
    // Filling an overlay runs no loop, but the list is walked as a copy all
    // the same: a window's content provider may be asked for pixels.
    const auto overlays = array;
    for (auto& overlay : overlays) {
        overlay->setAlphaValue(1.0);
        overlay->setBackgroundColor(kit::Color::clear());
        // Each overlay takes the rule's two options before filling, because fill() and
        // addSpinner() read them from the window.
        overlay->hideAnimations_ = forActionRule.hideAnimations();
        overlay->showProgress_ = forActionRule.showProgress();
        if (!overlay->m_screen_) continue;
        overlay->fill(below);
        overlay->orderFront();
    }

    if (array.empty()) {
        TKLOG_AT(LogCategory::overlay, LogType::info, "showOverlay(forActionRule:below:windowCount:)",
                 "Final count: 0 Animations + Progress Bar: N/A");
    } else {
        const auto& first = *array.front();
        TKLOG_AT(LogCategory::overlay, LogType::info, "showOverlay(forActionRule:below:windowCount:)",
                 fmt::format("Final count: {} Animations: {}, Progress Bar: {}", array.size(),
                             first.hideAnimations_ ? "Hidden" : "Shown", first.showProgress_ ? "Yes" : "No"));
    }

    // The progress range is set once the spinners exist. The run-loop pass and the short delay
    // then let the overlays draw before the caller goes on, with one extra second when the
    // delayAfterOverlay default is set.
    startProgress(forActionRule, windowCount);
    runLoopPass();
    delayEventLoop(0.05f);
    if (kit::UserDefaults::standard().boolForKey("delayAfterOverlay")) delayEventLoop(1);
}

void OverlayWindow::fill(platform::WindowNumber below) {
    if (!m_screen_) return;
    auto& defaults = kit::UserDefaults::standard();
    const kit::Rect content = contentRectForFrameRect(frame());
    const kit::Rect viewFrame{0, 0, content.width(), content.height()};

    // With animations hidden, the content becomes a still capture of the screen's area, so
    // whatever happens beneath stays out of sight.
    if (hideAnimations_) {
        auto view = std::make_shared<kit::ImageView>(viewFrame);
        std::shared_ptr<const kit::Bitmap> bitmap;
        if (auto p = platformPtr(); p && p->windowServer) {
            // With captureFloatingWindows set, every on-screen window is captured; otherwise only
            // `below` and the windows under it are captured.
            const bool everything = defaults.boolForKey("captureFloatingWindows");
            const std::uint32_t options =
                everything ? platform::kWindowListOptionOnScreenOnly
                           : platform::kWindowListOptionOnScreenBelowWindow | platform::kWindowListOptionIncludingWindow;
            bitmap = p->windowServer->createImage(topLeftRect(*m_screen_), options,
                                                  everything ? platform::kNullWindow : below,
                                                  platform::kWindowImageNominalResolution);
        }
        if (bitmap) {
            kit::Image image(bitmap, kit::Size{double(bitmap->width()), double(bitmap->height())});
            // The colorizeOverlay default tints the capture red with alpha 0.6, drawn only over
            // its existing pixels (source-atop).
            if (defaults.boolForKey("colorizeOverlay"))
                image = image.tinted(kit::Color(1.0, 0, 0, 0.6), kit::CompositingOperation::sourceAtop);
            view->setImage(std::move(image));
        } else {
            view->setImage(kit::Image());
        }
        setContentView(view);
    }
    if (showProgress_) addSpinner();
}

void OverlayWindow::addSpinner() {
    if (!m_screen_) return;
    const kit::Rect content = contentRectForFrameRect(frame());
    // Without a capture view, a blank image view is installed to carry the spinner.
    if (!hideAnimations_) {
        auto view = std::make_shared<kit::ImageView>(kit::Rect{0, 0, content.width(), content.height()});
        view->setImage(kit::Image());
        setContentView(view);
    }
    const auto& screen = m_screen_->frame;
    // The spinner is centered across the screen at half height. For example, a 1440×900 screen
    // gives x 700 and y 450; the offset term is 0 while the window frame equals the screen's.
    const kit::Rect spinnerFrame{(screen.minX() - frame().minX()) + screen.width() * 0.5 - 20, screen.height() * 0.5,
                                 40, 40};
    auto spinner = std::make_shared<kit::ProgressIndicator>(spinnerFrame);
    spinner->setStyle(kit::ProgressIndicatorStyle::spinning);
    spinner->setUsesThreadedAnimation(false);
    // The spinner is determinate and runs from 0 to 100, starting at 0. startProgress() then sets
    // the maximum to the step times the item count.
    spinner->setIndeterminate(false);
    spinner->setDisplayedWhenStopped(true);
    spinner->setMinValue(0);
    spinner->setMaxValue(100);
    spinner->setDoubleValue(0);
    m_pi_ = spinner;
    if (auto view = contentView()) view->addSubview(spinner);
}

void OverlayWindow::startProgress(const ActionRuleItem& forActionRule, int itemCount) {
    if (!forActionRule.showProgress()) return;
    TKLOG_AT(LogCategory::overlay, LogType::info, "startProgress(forActionRule:itemCount:)",
             fmt::format("Starting spinner. Total = {}", itemCount));
    // A count below 1 leaves every spinner's step and maximum as they were.
    if (itemCount < 1) return;
    for (auto& overlay : overlayWindowArray()) {
        if (!overlay->showProgress_) continue;
        // This uses integer division. For example, 3 items give a step of 33 and a maximum of 99,
        // and 4 items give 25 and 100, so the last advanceProgress() fills the bar.
        overlay->m_increment_ = double(100 / itemCount);
        if (overlay->m_pi_) overlay->m_pi_->setMaxValue(overlay->m_increment_ * itemCount);
    }
}

void OverlayWindow::advanceProgress() {
    for (auto& overlay : overlayWindowArray())
        if (overlay->showProgress_ && overlay->m_pi_) overlay->m_pi_->incrementBy(overlay->m_increment_);
}

void OverlayWindow::hideAllOverlays(bool shouldDelay) {
    TKLOG_AT(LogCategory::overlay, LogType::info, "hideAllOverlays(shouldDelay:)",
             fmt::format("Hiding {} existing overlay windows", overlayWindowArray().size()));
    // The optional 0.2-second wait keeps the run loop going, so the overlays stay visible a moment
    // longer.
    if (shouldDelay) delayEventLoop(0.2f);
    const auto overlays = overlayWindowArray();
    for (auto& overlay : overlays) {
        overlay->orderOut();
        // The windows stay in the list for the next showOverlay(); only the spinner and the
        // content view are dropped.
        overlay->m_pi_.reset();
        overlay->setContentView(nullptr);
    }
}

bool OverlayWindow::updateOverlayWindowArray() {
    auto& array = overlayWindowArray();
    const auto screens = systemScreens();
    bool changed = false;
    auto attached = [&](const platform::Screen& s) {
        return std::any_of(screens.begin(), screens.end(), [&](const auto& x) { return x == s; });
    };
    const auto snapshot = array;
    for (auto& overlay : snapshot) {
        // Overlays whose screen is still attached, and overlays without a screen, are kept. For a
        // screen that is gone, the first overlay with the same screen number is closed and
        // removed.
        if (overlay->m_screen_ && attached(*overlay->m_screen_)) continue;
        if (!overlay->m_screen_) continue;
        const auto number = screenNumber(*overlay->m_screen_);
        auto it = std::find_if(array.begin(), array.end(),
                               [&](const auto& o) { return o->m_screen_ && screenNumber(*o->m_screen_) == number; });
        if (it == array.end()) continue;
        auto removed = *it;
        array.erase(it);
        removed->close();
        changed = true;
        TKLOG_AT(LogCategory::overlay, LogType::info, "updateOverlayWindowArray()",
                 fmt::format("Removing Overlay from array for screen {}", number));
    }
    // Each attached screen without an overlay of its screen number gets a new one. The function
    // returns true when anything was added or removed.
    for (auto& screen : screens) {
        const auto number = screenNumber(screen);
        const bool covered = std::any_of(array.begin(), array.end(), [&](const auto& o) {
            return o->m_screen_ && screenNumber(*o->m_screen_) == number;
        });
        if (covered) continue;
        array.push_back(create(screen));
        changed = true;
        TKLOG_AT(LogCategory::overlay, LogType::info, "updateOverlayWindowArray()",
                 fmt::format("Adding Overlay to array for screen {}", number));
    }
    return changed;
}

}  // namespace tuckaway
