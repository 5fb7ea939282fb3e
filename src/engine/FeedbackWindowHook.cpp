/*
 * Keeps one process-wide hook in a heap slot that is never freed. While the slot is empty, the
 * getter hands back a single placeholder made on first use, so callers never receive null.
 */
#include "engine/FeedbackWindowHook.h"

namespace tuckaway {

bool FeedbackWindowHook::isFeedbackWindow(const kit::Window&) const { return false; }

namespace {
std::shared_ptr<FeedbackWindowHook>& slot() {
    static auto* s = new std::shared_ptr<FeedbackWindowHook>;
    return *s;
}
}  // namespace

void setFeedbackWindowHook(std::shared_ptr<FeedbackWindowHook> hook) { slot() = std::move(hook); }

std::shared_ptr<FeedbackWindowHook> feedbackWindowHook() {
    if (auto& s = slot()) return s;
    static auto* placeholder = new std::shared_ptr<FeedbackWindowHook>(std::make_shared<FeedbackWindowHook>());
    return *placeholder;
}

}  // namespace tuckaway
