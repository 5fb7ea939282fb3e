#pragma once
// The tuck/restore engine. A title-bar double-click or a rule's global
// shortcut becomes a tuck: the action rule is picked (by the event's
// modifier keys, or the shortcut's own rule), and by its target one window,
// every window of one application or every application's windows are
// either minimised to the Dock or recorded and replaced by collapsed windows
// while the real windows go to the Dock. Restoring goes the other way: the
// real window is raised (which brings it back from the Dock), its
// application activated and the collapsed window closed (here, or when the
// real window reports that it came back).
//
// Books windows are reached through the application's Window menu: the
// menu item of a window's title makes that window the focused one, and its
// minimise button is pressed the way the pointer would.
//
// The engine keeps no state between calls. Its waits (delayEventLoop) and
// run-loop passes re-enter the main run loop, so anything a wait can close
// or remove (collapsed windows, records) is walked from a snapshot and
// checked again after the wait.
//
// It is the collapsed windows' engine services and the processor of the
// rules' global shortcuts; installServices() puts the instance into both
// slots.
//
// Main thread only (the restore sound of a title-bar restore is started on
// the background queue).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collapsed/EngineServices.h"
#include "model/ShortcutProcessor.h"
#include "platform/Identifiers.h"
#include "platform/UIElement.h"

namespace tuckaway {

class ActionRuleItem;
class AppInfo;
class CollapsedWindow;

class EventHandler final : public EngineServices, public ShortcutProcessor {
public:
    // The single instance, made on first use.
    static std::shared_ptr<EventHandler> shared();
    // Makes the instance the collapsed windows' engine services and the
    // processor of rule shortcuts.
    static void installServices();

    ~EventHandler() override;

    // --- Tucking ------------------------------------------------------------
    // A title-bar double-click in the record's application: the first enabled
    // rule for the modifier keys, dispatched on its target.
    void doTuck(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t windowId, std::uint64_t modifierFlags);
    // A rule's global shortcut: tucks in the frontmost application, or
    // restores while one of our collapsed windows is in front.
    void processShortcut(const std::shared_ptr<ActionRuleItem>& forActionRule) override;

    // The application's focused window. Answers its collapsed window (none
    // for the Dock action).
    std::shared_ptr<CollapsedWindow> tuckOne(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t winid,
                                             const std::shared_ptr<ActionRuleItem>& actionRule);
    // Every window of the application; answers the collapsed window made
    // for the window nearest the front of its window list, made active.
    std::shared_ptr<CollapsedWindow> tuckAllWindows(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t winid,
                                                    const std::shared_ptr<ActionRuleItem>& actionRule);
    // Every window of every recorded application; answers the collapsed
    // window of the focused window of `appInfo` (where the event happened).
    std::shared_ptr<CollapsedWindow> tuckAllApps(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t winid,
                                                 const std::shared_ptr<ActionRuleItem>& actionRule);
    // The windows of one application (hidden applications are passed over;
    // windows already minimised, and windows that are neither standard
    // windows nor dialogs, are skipped).
    std::shared_ptr<CollapsedWindow> tuckApp(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t winid,
                                             const std::shared_ptr<ActionRuleItem>& actionRule, bool minimizing);

    // --- Restoring ----------------------------------------------------------
    // Restores by the rule's target starting from the collapsed window the
    // user acted on, and by the action that tucked it.
    void doRestore(const std::shared_ptr<CollapsedWindow>& cw,
                   const std::shared_ptr<ActionRuleItem>& actionRule) override;
    // Restores the visible (options 0: current space; 16: every space)
    // collapsed windows of a process tucked by `action` (4: any); nothing when
    // the process's front collapsed window was tucked by another action.
    // Answers the restored window that was the main one.
    std::shared_ptr<CollapsedWindow> restoreApp(pid_t pid, std::int64_t action, std::uint32_t options) override;
    // The bulk restore (before a process quits, at our quit, when we become
    // an agent, at a reset): every collapsed window of the process comes
    // back, whatever tucked it, on every space, shown or ordered out (ours
    // while we are hidden, a hidden application's); its application is
    // activated when one of them was the main window.
    void restoreEverywhere(pid_t pid);

    // --- Books --------------------------------------------------------------
    // The items of the application's Window menu (the "Minimize" item is
    // remembered in the record); absent when the menu cannot be read.
    std::optional<std::vector<platform::UIElement>> uiWindowMenuItems(AppInfo& appInfo);
    // The items after the menu's last separator (the window titles), the
    // bottom-most first.
    std::vector<platform::UIElement> uiWindowMenuWindows(const std::vector<platform::UIElement>& windowMenuArray);
    // Presses the item titled `name` and answers the focused window then.
    std::optional<platform::UIElement> uiWindowFromWindowElements(AppInfo& appInfo, const std::string& name,
                                                                  const std::vector<platform::UIElement>& items);
    // Moves the pointer onto the window's minimise button, presses it and
    // puts the pointer back; whether the window is minimised afterwards.
    // With `stillWanted` answering false after the wait, nothing is pressed.
    bool uiMinimizeBooksWindow(const platform::UIElement& uiWindow,
                               const std::function<bool()>& stillWanted = {}) override;
    // Every on-screen window of Books, through its Window menu; answers the
    // collapsed window of the top one.
    std::shared_ptr<CollapsedWindow> tuckBooksApp(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t winid,
                                                  const std::shared_ptr<ActionRuleItem>& actionRule, bool minimizing);

    // --- Services of the collapsed windows ---------------------------------
    void showOverlay(const ActionRuleItem& forActionRule, platform::WindowNumber below, int windowCount) override;
    void hideAllOverlays(bool shouldDelay) override;
    void playActionSound(SoundTag kind, const ActionRuleItem& actionRule) override;
    void delayEventLoop(double seconds) override;

private:
    // tuckOne, tuckAllWindows or tuckAllApps, as the rule's target says.
    void tuckByTarget(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t winid,
                      const std::shared_ptr<ActionRuleItem>& rule);

    EventHandler();

    void transparentRestore(const std::shared_ptr<CollapsedWindow>& cw, const ActionRuleItem& rule);
    void thumbnailRestore(const std::shared_ptr<CollapsedWindow>& cw, const ActionRuleItem& rule);
    void expandedRestore(const std::shared_ptr<CollapsedWindow>& cw, const ActionRuleItem& rule);
    void titleBarRestore(const std::shared_ptr<CollapsedWindow>& cw, const ActionRuleItem& rule);
    // The restore sound, started on the background queue.
    void playRestoreSoundInBackground(const ActionRuleItem& rule);
    // A collapsed window whose real window was raised closes when the real
    // window reports that it came back from the Dock. Should that report not
    // come within kDeminiaturizedWait (a window that was never minimised, an
    // application that does not post it), the window closes then (freeing
    // its cell and dropping its record, so the real window can be tucked
    // again): a restore never leaves it on screen. The wait is well above the
    // system's deminiaturise animation (about half a second) and short
    // enough that the window does not seem stuck. `function` names the
    // restore in the log.
    static constexpr double kDeminiaturizedWait = 2.0;
    static void closeUnlessDeminiaturized(const std::shared_ptr<CollapsedWindow>& cw, const char* function);
};

}  // namespace tuckaway
