// Modal runs of our own windows (Application::runModalForWindow).

#include <algorithm>
#include <optional>
#include <utility>

#include "kit/NotificationCenter.h"
#include "kit/RunLoop.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Sheet.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace kit {

namespace {

std::shared_ptr<Button> modalRunButtonTitled(const Application::ModalSession& session, const std::string& title) {
    for (const auto& b : session.buttons)
        if (b && !b->isHidden() && b->title() == title) return b;
    return nullptr;
}

}  // namespace

long Application::runModalForWindow(const std::shared_ptr<Window>& window, ModalSession session) {
    if (!window || window->isClosed()) return kModalResponseAbort;
    modalRuns_.push_back({window, session, std::nullopt, false, std::nullopt});
    const std::size_t index = modalRuns_.size() - 1;
    struct Pop {
        std::vector<ModalRun>& runs;
        std::size_t index;
        ~Pop() { runs.resize(index); }
    } pop{modalRuns_, index};
    // Events reach the window even when the run began inside the dispatch
    // of another event (a click that opened it): the run takes over the
    // queue until it ends.
    struct Depth {
        int& depth;
        int saved;
        ~Depth() { depth = saved; }
    } depth{dispatchDepth_, std::exchange(dispatchDepth_, 0)};

    // In front of every other application and of our other windows, with
    // the keyboard; its own level again once the run ends.
    struct Level {
        std::weak_ptr<Window> window;
        std::int32_t saved;
        ~Level() {
            auto w = window.lock();
            if (!w || w->isClosed() || w->level() == saved) return;
            w->setLevel(saved);
            // Raised, it held the keys as a panel does; back at its level,
            // one still key is the active window as well.
            if (w->isKeyWindow()) Application::shared().makeWindowActive(*w);
        }
    } level{window, window->level()};
    bringForwardToAsk(*window);
    RunLoop::main().runOnce();

    auto* responder = platform_ ? platform_->modalResponder.get() : nullptr;
    platform::ModalPrompt prompt;
    prompt.kind = platform::ModalPrompt::Kind::alert;
    prompt.window = window->windowNumber();
    prompt.message = session.message;
    prompt.informativeText = session.informativeText;
    for (const auto& b : session.buttons)
        if (b && !b->isHidden()) prompt.buttons.push_back(b->title());

    auto ended = [&] { return modalRuns_[index].response.has_value() || window->isClosed(); };
    bool reported = false;
    if (responder) {
        if (auto answer = responder->answer(prompt)) {
            // The words typed first, as the person would before the click.
            if (!answer->text.empty() && session.answerTextField) {
                session.answerTextField->setStringValue(answer->text);
                NotificationCenter::defaultCenter().post(kControlTextDidChangeNotification,
                                                         session.answerTextField.get());
            }
            if (auto button = modalRunButtonTitled(session, answer->button)) {
                button->performClick();
                // A button that could not end the run (an entry it refused)
                // ends it without an answer.
                if (!modalRuns_[index].response) modalRuns_[index].response = kModalResponseAbort;
                responder->answered(prompt, *answer, *modalRuns_[index].response);
            } else {
                std::string list;
                for (const auto& title : prompt.buttons) list += (list.empty() ? "" : ", ") + title;
                responder->unanswered(prompt, "the window \"" + session.message + "\" has no button \"" +
                                                  answer->button + "\" (its buttons: " + list + ")");
                modalRuns_[index].response = kModalResponseAbort;
            }
            reported = true;
        } else {
            while (!ended() && responder->letPersonAct(prompt)) {
            }
        }
    }
    if (!ended()) {
        // Nothing more from the person: something else may still end the
        // run (a timer), within the limit when a responder stands for the
        // person; a real person has all the time they need.
        bool expired = false;
        std::shared_ptr<Timer> limit;
        if (responder)
            limit = RunLoop::main().scheduleTimer(session.idleLimit, [this, index, &expired] {
                expired = true;
                if (index < modalRuns_.size() && modalRuns_[index].waiting) RunLoop::main().stop();
            });
        modalRuns_[index].waiting = true;
        while (!ended() && !expired)
            if (RunLoop::main().run() == RunLoop::RunResult::finished) break;
        modalRuns_[index].waiting = false;
        if (limit) limit->invalidate();
    }
    const long response = modalRuns_[index].response.value_or(kModalResponseAbort);
    if (responder && !reported) {
        if (!modalRuns_[index].response) {
            responder->unanswered(prompt, "the window \"" + session.message +
                                              "\" waited for an answer and none came (queue `answer BUTTON` before "
                                              "it shows, or work its controls in the lines after)");
        } else {
            // The person's own answer: the button that ended the run and the
            // words in the text field when it was clicked.
            platform::ModalAnswer answer;
            if (const auto& pressed = modalRuns_[index].pressed) {
                answer.button = pressed->first;
                answer.text = pressed->second;
            }
            responder->answered(prompt, answer, response);
        }
    }
    return response;
}

void Application::bringForwardToAsk(Window& question) {
    if (question.isClosed()) return;
    auto keep = question.shared_from_this();
    // A menu left open would stand over the question and take its keys.
    closeOpenMenus();
    // In front of every other window of ours: those of its level it is
    // ordered before; above any standing higher (a strip on the floating
    // layer stands above the modal-panel level), those coming back with us
    // included, it rises; a menu's list is never one of them.
    const std::int32_t own = question.level();
    std::int32_t level = own;
    for (const auto& w : orderedWindows()) {
        if (w.get() == &question || w->isClosed() || sheetParent(*w).get() == &question) continue;
        if (!w->isVisible() && !isAwayWithApplication(*w)) continue;
        if (w->level() <= own || w->level() >= platform::kPopUpMenuWindowLevel) continue;
        level = std::max(level, w->level() + 1);
    }
    if (level != own) question.setLevel(level);
    // On screen first, so that our windows showing again with us go in
    // behind it (showHiddenWindows keeps a window asked for in front).
    question.orderFrontOnItsSpace();
    unhideWithoutActivation();
    if (!isActive()) activate(true);
    question.makeKeyAndOrderFront();
}

void Application::stopModal() { stopModalWithCode(kModalResponseStop); }

void Application::abortModal() { stopModalWithCode(kModalResponseAbort); }

void Application::stopModalWithCode(long code) {
    if (modalRuns_.empty()) return;
    auto& run = modalRuns_.back();
    run.response = code;
    if (run.waiting) RunLoop::main().stop();
}

std::shared_ptr<Window> Application::modalWindow() const {
    return modalRuns_.empty() ? nullptr : modalRuns_.back().window.lock();
}

void Application::noteActionSender(Control& sender) {
    if (modalRuns_.empty()) return;
    auto& run = modalRuns_.back();
    for (const auto& b : run.session.buttons)
        if (b && static_cast<Control*>(b.get()) == &sender)
            run.pressed = std::make_pair(b->title(),
                                         run.session.answerTextField ? run.session.answerTextField->stringValue() : "");
}

bool Application::refusedByModalRun(const Window& window) const {
    auto modal = modalWindow();
    if (!modal || modal.get() == &window) return false;
    if (window.level() >= platform::kModalPanelWindowLevel) return false;
    auto parent = sheetParent(window);
    return !(parent && parent == modal);
}

}  // namespace kit
