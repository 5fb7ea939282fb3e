#pragma once
// What the model reads and calls of the application delegate. The
// application shell's AppDelegate derives from this class and fills the
// process-wide slot at start-up; until then the slot is empty and the model
// behaves as the shell's absence requires (no observer can be made, no
// launching has finished).
//
// Threads: everything here is for the main thread except lastElement(),
// appHasFinishedLaunching() and universalQuitShortcut(), which event taps read
// on their own threads.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Accessibility.h"
#include "platform/Shortcut.h"
#include "platform/UIElement.h"

namespace tuckaway {

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The focused standard window recorded at the mouse-down of the last
    // double-click (absent at first). Written on the main thread, read on
    // any thread as a whole value.
    std::optional<platform::UIElement> lastElement() const {
        std::lock_guard lock(lastElementMutex_);
        if (!lastElement_) return std::nullopt;
        return *lastElement_;
    }
    void setLastElement(std::optional<platform::UIElement> element) {
        auto next = element ? std::make_shared<const platform::UIElement>(std::move(*element)) : nullptr;
        std::lock_guard lock(lastElementMutex_);
        lastElement_.swap(next);
    }

    // The shortcut that quits the frontmost application (absent at first).
    // Written on the main thread, read by the Dock's key tap as a whole value.
    std::optional<platform::Shortcut> universalQuitShortcut() const {
        std::lock_guard lock(universalQuitMutex_);
        if (!universalQuitShortcut_) return std::nullopt;
        return *universalQuitShortcut_;
    }
    void setUniversalQuitShortcut(std::optional<platform::Shortcut> shortcut) {
        auto next = shortcut ? std::make_shared<const platform::Shortcut>(*shortcut) : nullptr;
        std::lock_guard lock(universalQuitMutex_);
        universalQuitShortcut_.swap(next);
    }

    // Set once when launching has finished; until then taps pass every event.
    bool appHasFinishedLaunching() const { return appHasFinishedLaunching_.load(std::memory_order_acquire); }
    void setAppHasFinishedLaunching(bool finished) {
        appHasFinishedLaunching_.store(finished, std::memory_order_release);
    }

    // Marks the actions pane's rule table as needing display, when that pane
    // has been loaded and its table exists; otherwise does nothing.
    virtual void markActionsTableNeedsDisplay() = 0;

    // Makes the accessibility observer of the application whose element is
    // given, keeps it in the delegate's observer list and answers it; absent
    // (with the line "Observer is nil. Not added to observerArray.") when none
    // can be made. `owner` names the application in log lines.
    virtual std::shared_ptr<platform::AXObserver> startWatcher(const platform::UIElement& application,
                                                               const std::string& owner) = 0;

    // Stops an observer made by startWatcher() and drops it from the
    // delegate's observer list (an application record that could not be
    // completed gives its observer back this way).
    virtual void stopWatcher(const std::shared_ptr<platform::AXObserver>& observer) = 0;

private:
    mutable std::mutex lastElementMutex_;
    std::shared_ptr<const platform::UIElement> lastElement_;
    mutable std::mutex universalQuitMutex_;
    std::shared_ptr<const platform::Shortcut> universalQuitShortcut_;
    std::atomic<bool> appHasFinishedLaunching_{false};
};

// The process-wide application delegate; null until the shell sets it.
void setAppDelegate(std::shared_ptr<ApplicationDelegate> delegate);
std::shared_ptr<ApplicationDelegate> appDelegate();

}  // namespace tuckaway
