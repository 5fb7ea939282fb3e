#pragma once
// How the local mouse monitor knows the feedback window. The feedback form
// lives above the engine, so the engine cannot name its window's type:
// the form installs a hook when its window controller is made, and the
// monitor's single-click branch for the feedback window (log its title,
// bring it forward when it is not the main window, retitle the Application
// menu) asks the hook. Until a hook is installed the placeholder answers
// "no" for every window, so a click on a window that is neither a
// collapsed window nor the preference window is only logged.
//
// Main thread only.

#include <memory>

namespace kit {
class Window;
}

namespace tuckaway {

class FeedbackWindowHook {
public:
    virtual ~FeedbackWindowHook() = default;
    // Whether `window` is the feedback window. The placeholder: never.
    virtual bool isFeedbackWindow(const kit::Window& window) const;
};

// Installs the feedback form's hook (null: back to the placeholder).
void setFeedbackWindowHook(std::shared_ptr<FeedbackWindowHook> hook);
// The installed hook, or the placeholder; never null.
std::shared_ptr<FeedbackWindowHook> feedbackWindowHook();

}  // namespace tuckaway
