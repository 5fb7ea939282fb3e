// The restore half of the engine: doRestore(cw:actionRule:) by the rule's
// target and the action that tucked the window, and restoreApp(pid:action:options:).

#include <fmt/format.h>

#include <algorithm>

#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/ImageView.h"
#include "engine/ActionNames.h"
#include "engine/EventHandler.h"
#include "engine/EventLoop.h"
#include "engine/OverlayWindow.h"
#include "engine/SoundController.h"
#include "kit/Dispatch.h"
#include "kit/RunLoop.h"
#include "ui/Application.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppUtilities.h"
#include "model/AxWindowData.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "platform/Workspace.h"

namespace tuckaway {

namespace {

constexpr std::int64_t kAnyAction = static_cast<std::int64_t>(ActionRuleItem::Action::anyAction);

// Every wait runs the loop: afterwards the collapsed window (or its record)
// may be gone -- its real window came back, was closed, or its application
// ended -- and then the restore stops there, its overlays hidden.
bool goneDuringRestore(const CollapsedWindow& cw, const char* function) {
    if (cw.isStillTucked()) return false;
    TKLOG_AT(LogCategory::tuck, LogType::info, function, "Collapsed window gone during its restore: " + cw.title());
    OverlayWindow::hideAllOverlays(false);
    return true;
}

}  // namespace

void EventHandler::doRestore(const std::shared_ptr<CollapsedWindow>& cwIn,
                             const std::shared_ptr<ActionRuleItem>& actionRule) {
    static constexpr const char* kFunction = "doRestore(cw:actionRule:)";
    if (!cwIn || !actionRule) return;
    // Held for the whole restore: closing the window gives up the
    // controller's reference.
    const auto cw = cwIn;
    const auto rule = actionRule;
    const auto target = rule->target();
    const pid_t pid = cw->axData()->axPID();
    TKLOG_AT(LogCategory::tuck, LogType::info, kFunction, cw->title() + " - target: " + std::string(targetName(target)));

    const std::int64_t tkAction = cw->axData()->tkAction();
    if (tkAction > kAnyAction || tkAction < 0) {
        TKLOG_AT(LogCategory::tuck, LogType::error, kFunction, "Unknown Action");
        OverlayWindow::hideAllOverlays(false);
        return;
    }
    const auto action = static_cast<std::int64_t>(rule->action());
    auto& registry = AppInfoArrayController::shared();

    if (target == ActionRuleItem::Target::targetOneApp) {
        const auto windows = BaseWindowController::shared().allCollapsedWindows();
        const auto count = std::count_if(windows.begin(), windows.end(),
                                         [pid](const auto& w) { return w->axData()->axPID() == pid; });
        OverlayWindow::showOverlay(*rule, cw->windowNumber(), int(count));
        if (registry.appInfo(pid)) restoreApp(pid, action, 0);
        OverlayWindow::hideAllOverlays(rule->hideAnimations());
        return;
    }
    if (target == ActionRuleItem::Target::targetAllApps) {
        const auto windows = BaseWindowController::shared().allCollapsedWindows();
        OverlayWindow::showOverlay(*rule, cw->windowNumber(), int(windows.size()));
        const auto records = registry.appInfoArray();
        for (const auto& record : *records)
            if (record && record->pid()) restoreApp(*record->pid(), action, 0);
        OverlayWindow::hideAllOverlays(rule->hideAnimations());
        return;
    }

    switch (tkAction) {
        case 0: titleBarRestore(cw, *rule); break;
        case 1: thumbnailRestore(cw, *rule); break;
        case 2: transparentRestore(cw, *rule); break;
        case 4: expandedRestore(cw, *rule); break;
        default: break;  // the Dock action makes no collapsed window
    }
}

void EventHandler::transparentRestore(const std::shared_ptr<CollapsedWindow>& cw, const ActionRuleItem& rule) {
    OverlayWindow::showOverlay(rule, platform::kNullWindow, 1);
    if (goneDuringRestore(*cw, "transparentRestore(cw:rule:)")) return;
    cw->setAlphaValue(1.0);
    playActionSound(SoundTag::restore, rule);
    cw->axRaiseWindow();
    activateIgnoringOtherApps(cw->axData()->axPID());
    tuckaway::delayEventLoop(0.3f);
    OverlayWindow::hideAllOverlays(rule.hideAnimations());
    closeUnlessDeminiaturized(cw, "transparentRestore(cw:rule:)");
}

void EventHandler::thumbnailRestore(const std::shared_ptr<CollapsedWindow>& cw, const ActionRuleItem& rule) {
    OverlayWindow::showOverlay(rule, platform::kNullWindow, 1);
    if (goneDuringRestore(*cw, "thumbnailRestore(cw:rule:)")) return;
    cw->setAlphaValue(1.0);
    auto& record = *cw->axData();
    record.setTkAction(kAnyAction);
    if (auto view = std::dynamic_pointer_cast<ImageView>(cw->childContentView()); view && view->image())
        view->setImageSize(record.axFrameRect().size);
    static constexpr const char* kFunction = "thumbnailRestore(cw:rule:)";
    if (rule.hideAnimations()) {
        cw->setFrame(record.axFrameRect(), true, true);
        cw->axRaiseWindow();
        activateIgnoringOtherApps(record.axPID());
        playActionSound(SoundTag::restore, rule);
        OverlayWindow::hideAllOverlays(rule.hideAnimations());
        closeUnlessDeminiaturized(cw, kFunction);
        return;
    }
    OverlayWindow::hideAllOverlays(rule.hideAnimations());
    // Nothing else would bring the real window back: it is raised here, so
    // that its coming back closes this window.
    cw->axRaiseWindow();
    activateIgnoringOtherApps(record.axPID());
    playActionSound(SoundTag::restore, rule);
    closeUnlessDeminiaturized(cw, kFunction);
}

void EventHandler::expandedRestore(const std::shared_ptr<CollapsedWindow>& cw, const ActionRuleItem& rule) {
    OverlayWindow::showOverlay(rule, platform::kNullWindow, 1);
    if (goneDuringRestore(*cw, "expandedRestore(cw:rule:)")) return;
    cw->setAlphaValue(1.0);
    playActionSound(SoundTag::restore, rule);
    cw->setFrame(cw->axData()->axFrameRect(), true, false);
    cw->axRaiseWindow();
    activateIgnoringOtherApps(cw->axData()->axPID());
    tuckaway::delayEventLoop(0.3f);
    OverlayWindow::hideAllOverlays(false);
    closeUnlessDeminiaturized(cw, "expandedRestore(cw:rule:)");
}

void EventHandler::titleBarRestore(const std::shared_ptr<CollapsedWindow>& cw, const ActionRuleItem& rule) {
    auto& data = *cw->axData();
    cw->setAlphaValue(1.0);
    auto record = AppInfoArrayController::shared().appInfo(data.axPID());
    const auto& element = data.uiWindowElement();
    auto openOwner = [&] {
        if (!record || !record->bundleURL()) return;
        openApplication(*record->bundleURL(), true);
        tuckaway::delayEventLoop(0.3f);
    };

    auto gone = [&] { return goneDuringRestore(*cw, "titleBarRestore(cw:rule:)"); };

    if (rule.hideAnimations()) {
        kit::Rect frame = cw->frameRectForContentRect(data.axFrameRect());
        frame.origin.y -= titleBarExtraHeight();
        cw->setFrame(frame, true, false);
        tuckaway::delayEventLoop(0.01f);
        if (gone()) return;
        cw->setLevel(CollapsedWindow::kLayeringLevel);
        OverlayWindow::showOverlay(rule, platform::kNullWindow, 1);
        bool closeHere = false;
        if (record && record->bundleIdString().value_or("") == "ru.keepcoder.Telegram") {
            if (element) record->removeWindowNotifications(*element);
            closeHere = true;
        }
        runLoopPass();
        if (gone()) return;
        playRestoreSoundInBackground(rule);
        cw->axRaiseWindow();
        openOwner();
        // Otherwise the window stays until its real window reports that it
        // came back from the Dock, but no longer than kDeminiaturizedWait.
        if (closeHere) {
            if (!cw->isGone()) cw->closeWindow();
        } else {
            closeUnlessDeminiaturized(cw, "titleBarRestore(cw:rule:)");
        }
    } else {
        cw->setLevel(CollapsedWindow::kLayeringLevel);
        if (record && element) record->removeWindowNotifications(*element);
        runLoopPass();
        if (gone()) return;
        cw->axRaiseWindow();
        playRestoreSoundInBackground(rule);
        openOwner();
        if (!cw->isGone()) cw->closeWindow();
    }
    OverlayWindow::hideAllOverlays(false);
}

void EventHandler::closeUnlessDeminiaturized(const std::shared_ptr<CollapsedWindow>& cw, const char* function) {
    if (!cw || cw->isGone()) return;
    std::weak_ptr<CollapsedWindow> weak = cw;
    kit::RunLoop::main().scheduleTimer(kDeminiaturizedWait, [weak, function] {
        auto window = weak.lock();
        if (!window || window->isGone()) return;
        // The real window never reported its return (it was never in the
        // Dock, or its application does not tell): the restore ends now, as
        // the report would have ended it.
        TKLOG_AT(LogCategory::tuck, LogType::error, function,
                 fmt::format("No AXWindowDeminiaturized for {} within {} s: closing", window->title(),
                             kDeminiaturizedWait));
        if (const auto& element = window->axData()->uiWindowElement()) {
            auto minimized = element->boolAttribute(platform::kAXMinimizedAttribute);
            if (minimized.valueOr(false))
                TKLOG_AT(LogCategory::tuck, LogType::error, function,
                         "Still in the Dock after its restore: " + window->title());
        }
        if (window->closeWindow()) kickEventLoop();
    });
}

void EventHandler::playRestoreSoundInBackground(const ActionRuleItem& rule) {
    // The rule is a main-thread object: the background block gets a copy of
    // its stored form.
    std::shared_ptr<const ActionRuleItem> copy = ActionRuleItem::create(rule.toDictionary());
    kit::dispatch::background().async(
        [copy] { SoundController::shared().playActionSound(SoundTag::restore, *copy); });
}

void EventHandler::restoreEverywhere(pid_t pid) {
    if (pid < 1) return;
    // Every collapsed window of the process, whatever tucked it, on every
    // space, shown or not: not only those the window server lists. While we
    // are hidden our windows are ordered out (and so are those of a hidden
    // application), and at a quit or when we become an agent they must come
    // back all the same.
    std::vector<std::shared_ptr<CollapsedWindow>> list;
    for (auto& cw : BaseWindowController::shared().allCollapsedWindows())
        if (cw->axData()->axPID() == pid) list.push_back(cw);
    std::shared_ptr<CollapsedWindow> remembered;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        OverlayWindow::advanceProgress();
        const auto& cw = *it;
        // Closed meanwhile (its real window came back during a pass).
        if (cw->isGone()) continue;
        if (cw->isMainWindow()) remembered = cw;
        cw->axRaiseWindow();
        cw->closeWindow();
        runLoopPass();
    }
    if (remembered) activateIgnoringOtherApps(pid);
}

std::shared_ptr<CollapsedWindow> EventHandler::restoreApp(pid_t pid, std::int64_t action, std::uint32_t options) {
    if (pid < 1) return nullptr;
    // The process's collapsed windows front to back; the front visible one
    // decides whether the action matches.
    std::vector<std::shared_ptr<CollapsedWindow>> list;
    for (auto& cw : BaseWindowController::shared().allCollapsedWindows())
        if (cw->axData()->axPID() == pid) list.push_back(cw);
    auto front = std::find_if(list.begin(), list.end(), [](const auto& cw) { return cw->isVisible(); });
    if (front == list.end()) return nullptr;
    if (action != kAnyAction && (*front)->axData()->tkAction() != action) return nullptr;

    std::vector<platform::WindowNumber> numbers;
    if (auto p = platformPtr(); p && p->windowServer) numbers = p->windowServer->windowNumbers(options);

    std::shared_ptr<CollapsedWindow> remembered;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        OverlayWindow::advanceProgress();
        const auto& cw = *it;
        // Closed meanwhile (its real window came back during a pass).
        if (cw->isGone()) continue;
        const bool listed = std::find(numbers.begin(), numbers.end(), cw->windowNumber()) != numbers.end();
        if (!listed || (action != kAnyAction && action != cw->axData()->tkAction())) continue;
        if (cw->isMainWindow()) remembered = cw;
        cw->axRaiseWindow();
        cw->closeWindow();
        runLoopPass();
    }
    if (remembered) activateIgnoringOtherApps(pid);
    return remembered;
}

}  // namespace tuckaway
