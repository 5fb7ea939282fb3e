/*
 * Stands in for the person who answers modal prompts on the simulated desktop. Answers wait in a
 * FIFO queue filled by enqueue and emptied by answer or takeQueued. Each prompt gets a Shown entry
 * through entryFor, which answered and unanswered later close, and judge adds its first Sight to
 * the bounded asked list. The first unreported failure waits in error_ until takeError.
 */
#include "sim/SimModalResponder.h"

#include <filesystem>
#include <system_error>

#include "kit/RunLoop.h"
#include "sim/Desktop.h"

namespace sim {

namespace {
// When shown_ reaches 1024 entries, the oldest 512 are dropped before the next append.
constexpr std::size_t kMaxShown = 1024;
constexpr std::size_t kMaxAsked = 256;

bool samePrompt(const platform::ModalPrompt& a, const platform::ModalPrompt& b) {
    return a.kind == b.kind && a.window == b.window && a.message == b.message;
}
}  // namespace

SimModalResponder::SimModalResponder(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

void SimModalResponder::enqueue(platform::ModalAnswer answer, std::function<void()> whenTaken) {
    queued_.push_back({std::move(answer), std::move(whenTaken)});
    // The handler is copied at this point and run later on the main run loop, not inside this
    // call.
    if (readyHandler_) kit::RunLoop::main().perform([handler = readyHandler_] { handler(); });
}

std::vector<platform::ModalAnswer> SimModalResponder::queued() const {
    std::vector<platform::ModalAnswer> list;
    // Copies only the answers; the whenTaken callbacks stay in the queue.
    for (const auto& q : queued_) list.push_back(q.answer);
    return list;
}

std::optional<platform::ModalAnswer> SimModalResponder::takeQueued() {
    if (queued_.empty()) return std::nullopt;
    // whenTaken is not run here, unlike in answer.
    auto a = std::move(queued_.front().answer);
    queued_.pop_front();
    return a;
}

std::optional<std::string> SimModalResponder::takeError() {
    auto e = std::move(error_);
    // A moved-from optional still holds a value, so reset is what makes the next call return
    // nullopt.
    error_.reset();
    return e;
}

SimModalResponder::Shown* SimModalResponder::entryFor(const platform::ModalPrompt& prompt) {
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
        if (!it->answer && it->error.empty() && samePrompt(it->prompt, prompt)) return &*it;
    if (shown_.size() >= kMaxShown) shown_.erase(shown_.begin(), shown_.begin() + std::ptrdiff_t(kMaxShown / 2));
    // push_back may move every entry, so the returned pointer is good only until the next call.
    shown_.push_back({prompt, std::nullopt, 0, {}});
    return &shown_.back();
}

SimModalResponder::Sight SimModalResponder::sightOf(platform::WindowNumber number) const {
    Sight sight;
    auto l = desktop_->lock();
    const pid_t us = desktop_->ourPid();
    const auto* ours = desktop_->app(us);
    // Without our own application, every field keeps its default, so seen() is false.
    if (!ours) return sight;
    sight.active = desktop_->activePid() == us;
    sight.hidden = ours->hidden;
    sight.onScreen = desktop_->isOnScreen(number);
    if (!sight.onScreen) return sight;
    // Front to back: the first of ours on screen before it that lies over
    // it covers it.
    const auto* asked = desktop_->window(number);
    for (auto n : desktop_->stack()) {
        if (n == number) break;
        const auto* w = desktop_->window(n);
        // If the asked window is not in the table, any of our on-screen windows in front of it
        // counts as covering.
        if (w && w->own && desktop_->isOnScreen(*w) && (!asked || w->frame.intersects(asked->frame))) {
            sight.coveredBy = n;
            break;
        }
    }
    return sight;
}

void SimModalResponder::judge(Shown& entry) {
    const auto sight = sightOf(entry.prompt.window);
    // seen is refreshed on every ask, but asked_ records only the first.
    entry.seen = sight.seen();
    if (entry.judged) return;
    entry.judged = true;
    if (asked_.size() >= kMaxAsked) asked_.pop_front();
    asked_.push_back({entry.prompt, sight});
    ++askedCount_;
}

std::optional<platform::ModalAnswer> SimModalResponder::answer(const platform::ModalPrompt& prompt) {
    // Judged before the queue is checked, so a prompt that finds no answer is still recorded.
    judge(*entryFor(prompt));
    if (queued_.empty()) return std::nullopt;
    auto q = std::move(queued_.front());
    queued_.pop_front();
    // Runs before the answer is returned, so the callback sees the prompt still on screen.
    if (q.whenTaken) q.whenTaken();
    return q.answer;
}

void SimModalResponder::unanswered(const platform::ModalPrompt& prompt, const std::string& reason) {
    auto* entry = entryFor(prompt);
    entry->error = reason;
    // Keeps the first reason until takeError; later failures mark only their own entry.
    if (!error_) error_ = reason;
}

void SimModalResponder::answered(const platform::ModalPrompt& prompt, const platform::ModalAnswer& answer,
                                 long response) {
    auto* entry = entryFor(prompt);
    entry->answer = answer;
    entry->response = response;
}

bool SimModalResponder::letPersonAct(const platform::ModalPrompt& prompt) {
    // The entry is created even when no handler is set, so shown() lists the prompt.
    entryFor(prompt);
    if (!personHandler_) return false;
    // Held while it runs: the act may replace the handler.
    auto handler = personHandler_;
    return handler(prompt);
}

bool SimModalResponder::isApplicationBundle(const std::string& path) const {
    auto l = desktop_->lock();
    return desktop_->bundleAtPath(path) != nullptr;
}

bool SimModalResponder::fileExists(const std::string& path) const {
    if (isApplicationBundle(path)) return true;
    std::error_code error;
    // Bundles known to the desktop count as existing. Any other path must be absolute and exist on
    // the real file system. The error_code overload means a failing check returns false instead of
    // throwing.
    return !path.empty() && path.front() == '/' && std::filesystem::exists(path, error);
}

}  // namespace sim
