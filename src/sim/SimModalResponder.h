#pragma once
// The person in front of our modal prompts on the simulated desktop: answers
// are queued in advance (the program's `answer` command) and taken in order.
// Every prompt shown is recorded with the answer it took; a modal run that
// found no answer leaves an error that the program reports as a script
// error (takeError()).
//
// Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ModalResponder.h"

namespace sim {

class Desktop;

class SimModalResponder final : public platform::ModalResponder {
public:
    // What the person could see of a prompt as it asked for its answer.
    struct Sight {
        bool active = false;      // Tuckaway the active application
        bool hidden = false;      // Tuckaway hidden
        bool onScreen = false;    // the prompt's window on screen on the current space
        platform::WindowNumber coveredBy = 0;  // the front-most window of ours in front of it, over it (0: none)
        bool seen() const { return active && !hidden && onScreen && coveredBy == 0; }
    };
    // A prompt as it first asked for its answer (a sheet waiting asks again
    // whenever an answer comes; what counts is what showed when it came).
    struct Asked {
        platform::ModalPrompt prompt;
        Sight sight;
    };

    struct Shown {
        platform::ModalPrompt prompt;
        // The answer taken and its response code; none while a sheet waits
        // or when a modal run ended unanswered.
        std::optional<platform::ModalAnswer> answer;
        long response = 0;
        std::string error;
        // Whether the person could see the prompt when it last asked for its
        // answer: Tuckaway the active application and not hidden, the
        // prompt's window on screen on the current space, and no window of
        // ours in front of it.
        bool seen = false;
        bool judged = false;  // among asked() already
    };

    explicit SimModalResponder(std::shared_ptr<Desktop> desktop);

    // Queues an answer; a waiting sheet is told on the main run loop.
    // `whenTaken` runs when a prompt takes the answer, while the prompt is
    // still on screen (the program's snapshot of it).
    void enqueue(platform::ModalAnswer answer, std::function<void()> whenTaken = nullptr);
    std::vector<platform::ModalAnswer> queued() const;
    // Takes the oldest queued answer without a prompt (the program's own use).
    std::optional<platform::ModalAnswer> takeQueued();
    const std::vector<Shown>& shown() const { return shown_; }
    // The prompts asked, oldest first: the last few hundred, and how many
    // were asked in all (the count never goes back).
    const std::deque<Asked>& asked() const { return asked_; }
    std::uint64_t askedCount() const { return askedCount_; }
    // The error of the last unanswered modal run, once.
    std::optional<std::string> takeError();

    std::optional<platform::ModalAnswer> answer(const platform::ModalPrompt& prompt) override;
    void unanswered(const platform::ModalPrompt& prompt, const std::string& reason) override;
    void answered(const platform::ModalPrompt& prompt, const platform::ModalAnswer& answer, long response) override;
    void setAnswerReadyHandler(std::function<void()> handler) override { readyHandler_ = std::move(handler); }
    // The person at a modal window: the program runs the script's next
    // command and answers whether there was one. None set: nothing comes.
    using PersonHandler = std::function<bool(const platform::ModalPrompt& prompt)>;
    void setPersonHandler(PersonHandler handler) { personHandler_ = std::move(handler); }
    bool letPersonAct(const platform::ModalPrompt& prompt) override;
    bool fileExists(const std::string& path) const override;
    bool isApplicationBundle(const std::string& path) const override;

private:
    Shown* entryFor(const platform::ModalPrompt& prompt);
    Sight sightOf(platform::WindowNumber window) const;
    void judge(Shown& entry);

    std::shared_ptr<Desktop> desktop_;
    struct Queued {
        platform::ModalAnswer answer;
        std::function<void()> whenTaken;
    };
    std::deque<Queued> queued_;
    std::vector<Shown> shown_;
    std::deque<Asked> asked_;
    std::uint64_t askedCount_ = 0;
    std::optional<std::string> error_;
    std::function<void()> readyHandler_;
    PersonHandler personHandler_;
};

}  // namespace sim
