/*
 * Drives one simulated desktop: it owns the desktop, a simulated platform built on it with a
 * capturing log sink, the user input and the state dump. The constructor registers the dump's
 * sections, each a callback that reads live state when a dump is made. run() passes each command
 * to runCommand, a visit over every Command alternative. Afterwards it brings up two kinds of
 * later failure: a snapshot taken when a queued answer was used, and a modal prompt that found no
 * answer. checkWindows compares the questions asked and the refused quits with counters kept since
 * the previous check. Most acting commands end with settle(), which drains the main run loop.
 */
#include "driver/Session.h"

#include <algorithm>
#include <ostream>

#include "driver/CommandParser.h"
#include "driver/ControlGallery.h"
#include "driver/JsonText.h"
#include "driver/SessionShared.h"
#include "driver/WindowInvariants.h"
#include "kit/Clock.h"
#include "kit/RunLoop.h"
#include "sim/Desktop.h"
#include "sim/SimModalResponder.h"
#include "sim/SimPlatform.h"
#include "sim/SimUserNotificationCenter.h"
#include "sim/UserInput.h"
#include "support/FeedbackMailer.h"
#include "ui/Application.h"

namespace driver {

Session::Session(std::shared_ptr<sim::Desktop> desktop, std::ostream& out, SessionOptions options)
    : desktop_(std::move(desktop)),
      out_(out),
      options_(std::move(options)),
      logSink_(std::make_shared<platform::CapturingLogSink>()),
      platform_(sim::makePlatform(desktop_, logSink_)),
      input_(std::make_unique<sim::UserInput>(desktop_, platform_->input)),
      dump_(desktop_, platform_) {
    // Lists the answers still queued, in queue order. `path` appears only when set.
    dump_.setSection("answers", [this] {
        auto list = nlohmann::ordered_json::array();
        if (auto r = responder())
            for (const auto& a : r->queued()) {
                nlohmann::ordered_json entry{{"button", a.button}, {"suppress", a.suppress}};
                if (!a.path.empty()) entry["path"] = a.path;
                list.push_back(std::move(entry));
            }
        return list;
    });
    dump_.setSection("alerts", [this] {
        auto list = nlohmann::ordered_json::array();
        auto r = responder();
        if (!r) return list;
        // Indexed by the prompt kind's numeric value, so this table must follow the order of
        // ModalPrompt::Kind.
        static constexpr const char* kinds[] = {"alert", "sheet", "openPanel"};
        for (const auto& shown : r->shown()) {
            const auto& p = shown.prompt;
            nlohmann::ordered_json entry{{"kind", kinds[static_cast<int>(p.kind)]},
                                         {"message", p.message},
                                         {"informativeText", p.informativeText},
                                         {"buttons", p.buttons},
                                         {"suppressionButton", p.showsSuppressionButton}};
            // Only an open panel carries a directory and file types.
            if (p.kind == platform::ModalPrompt::Kind::openPanel) {
                entry["directory"] = p.directory;
                entry["allowedFileTypes"] = p.allowedFileTypes;
            }
            if (shown.answer) {
                nlohmann::ordered_json answer{{"button", shown.answer->button},
                                              {"suppress", shown.answer->suppress},
                                              {"response", shown.response}};
                if (!shown.answer->path.empty()) answer["path"] = shown.answer->path;
                if (!shown.answer->text.empty()) answer["text"] = shown.answer->text;
                entry["answer"] = std::move(answer);
            } else {
                // An unanswered prompt shows `answer` as null rather than leaving it out, so a
                // dump always has the key.
                entry["answer"] = nullptr;
            }
            if (!shown.error.empty()) entry["error"] = shown.error;
            entry["seen"] = shown.seen;
            list.push_back(std::move(entry));
        }
        return list;
    });
    dump_.setSection("userNotifications", [this] {
        auto list = nlohmann::ordered_json::array();
        // With a notification center that is not the simulated one, there is nothing recorded to
        // list.
        auto center = std::dynamic_pointer_cast<sim::SimUserNotificationCenter>(platform_->userNotifications);
        if (!center) return list;
        for (const auto& d : center->delivered())
            list.push_back({{"title", d.notification.title},
                            {"text", d.notification.informativeText},
                            {"sound", d.notification.soundName},
                            {"presented", d.presented},
                            {"time", jsonNumber(d.time, 6)}});
        return list;
    });
    // The feedback mails handed to the mail server, with the result of each.
    tuckaway::FeedbackMailer::clearSentMails();
    // Captures nothing, since it reads only the static record.
    dump_.setSection("feedbackMails", [] {
        auto list = nlohmann::ordered_json::array();
        for (const auto& m : tuckaway::FeedbackMailer::sentMails())
            list.push_back({{"subject", m.subject}, {"replyTo", m.replyTo}, {"attachments", m.attachments},
                            {"sent", m.ok}, {"error", m.error}});
        return list;
    });
    // The counters checkWindows keeps.
    dump_.setSection("windowChecks", [this] {
        return nlohmann::ordered_json{{"made", windowChecks_.made},
                                      {"unsettled", windowChecks_.unsettled},
                                      {"idle", windowChecks_.idle},
                                      {"questions", windowChecks_.questions},
                                      {"refusals", windowChecks_.refusals}};
    });
    dump_.setSection("accessibility", [this] {
        // Holds the desktop's lock while reading its config and its record.
        auto l = desktop_->lock();
        return nlohmann::ordered_json{{"trusted", desktop_->config().accessibilityTrusted},
                                      {"prompts", desktop_->recorded().trustPrompts}};
    });
}

// Null when the platform's responder is not the simulated one; every caller checks.
std::shared_ptr<sim::SimModalResponder> Session::responder() const {
    return std::dynamic_pointer_cast<sim::SimModalResponder>(platform_->modalResponder);
}

// The session owns the desktop's threads: its end stops the window
// server's delivery and joins its thread while the main loop is still ours,
// so the program's end never finds that thread waiting on a main loop that
// no longer runs (sim/EventDelivery.h).
Session::~Session() { sim::stopPlatform(*platform_); }

// An empty handler removes the person. A set one is wrapped so that it ignores the prompt and only
// answers whether a line ran.
void Session::setModalPersonHandler(std::function<bool()> handler) {
    auto r = responder();
    if (!r) return;
    if (!handler) {
        r->setPersonHandler({});
        return;
    }
    r->setPersonHandler([handler = std::move(handler)](const platform::ModalPrompt&) { return handler(); });
}

// Runs the main loop until it has nothing left to do, so a command's effects are delivered before
// the next command.
void Session::settle() { kit::RunLoop::main().runUntilQuiet(); }

nlohmann::ordered_json Session::dump() const { return dump_.make(); }

std::optional<AlertAnswer> Session::takeAnswer() {
    auto r = responder();
    // No responder is treated like an empty queue.
    auto a = r ? r->takeQueued() : std::nullopt;
    if (!a) return std::nullopt;
    // Only the button, the suppression choice and the path are carried over.
    return AlertAnswer{a->button, a->suppress, a->path};
}

// --- Commands ----------------------------------------------------------------

platform::Result<bool> Session::run(const Command& command) {
    // A refused quit is judged by what the person sees before doing anything
    // else: a command that acts passes over one not yet judged.
    if (!onlyLooks(command) && !std::holds_alternative<WaitCommand>(command))
        refusalsTaken_ = kit::Application::shared().refusedQuits().count;
    // Commands run first. Failures they left behind are checked afterwards and replace the
    // command's own result.
    auto result = runCommand(command);
    // Set by an `answer ... snapshot` whose snapshot failed when the answer was taken, possibly
    // during this command rather than the one that queued it.
    if (snapshotError_) {
        auto error = std::move(*snapshotError_);
        snapshotError_.reset();
        return fail(error);
    }
    // A modal prompt that found no answer during the command is the
    // script's fault: it stops there.
    if (auto r = responder())
        if (auto error = r->takeError()) return fail(*error);
    return result;
}

// With `whenSettled` (the check after each command), an unsettled desktop is counted and passes.
// The `check windows` command passes false and fails instead.
platform::Result<bool> Session::checkWindows(bool whenSettled) const {
    if (desktop_->hasPendingDeliveries()) {
        ++windowChecks_.unsettled;
        if (whenSettled) return true;
        return fail("check windows: the desktop's notices of the last change have not reached Tuckaway yet "
                    "(`wait 0.5` first)");
    }
    auto state = WindowInvariants::read();
    // Checks on a running application count as made, those on an idle one as idle.
    ++(state.running ? windowChecks_.made : windowChecks_.idle);
    if (auto r = responder()) {
        // The questions asked since the last check, as they asked.
        const auto& asked = r->asked();
        const auto count = r->askedCount();
        // The questions asked since the last check, limited to those `asked` still holds. For
        // example, count 12, questionsTaken_ 5 and four held give the last 4, not 7.
        const auto fresh = std::min<std::uint64_t>(count - questionsTaken_, asked.size());
        for (auto it = asked.end() - static_cast<std::ptrdiff_t>(fresh); it != asked.end(); ++it)
            state.questions.push_back({it->prompt.message, it->prompt.window, it->sight.active, it->sight.hidden,
                                       it->sight.onScreen, it->sight.coveredBy});
        // Taken whatever the outcome, so each question is judged by one check only.
        questionsTaken_ = count;
        windowChecks_.questions += state.questions.size();
    }
    const auto& refused = kit::Application::shared().refusedQuits();
    // A new refusal is always taken, but it is judged only while the application runs; an idle one
    // just moves the counter on.
    if (refused.count != refusalsTaken_) {
        refusalsTaken_ = refused.count;
        if (state.running) {
            state.refusal = WindowInvariants::Refusal{refused.window, refused.field};
            ++windowChecks_.refusals;
        }
    }
    // Judges the windows, the fresh questions and any refusal together; the description names each
    // broken invariant.
    const auto broken = WindowInvariants::check(state);
    if (broken.empty()) return true;
    return fail("check windows failed: " + WindowInvariants::describe(broken));
}

platform::Result<bool> Session::runCommand(const Command& command) {
    // Each branch answers Ok; an alternative not handled reaches the static_assert at the end.
    return std::visit(
        [this](const auto& c) -> Ok {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, GestureCommand>) {
                return runGesture(c);
            } else if constexpr (std::is_same_v<T, KeyCommand>) {
                // A combination the input cannot press fails before the loop settles.
                auto pressed = input_->key(std::string_view(c.combo));
                if (!pressed) return fail("key: " + pressed.error());
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, PointerCommand>) {
                kit::Point p;
                {
                    // Converted to top-left coordinates under the desktop's lock; the pointer is
                    // moved after the lock is released.
                    auto l = desktop_->lock();
                    p = desktop_->toTopLeft(c.point);
                }
                input_->moveTo(p);
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, AppCommand>) {
                return runApp(c);
            } else if constexpr (std::is_same_v<T, WindowOpenCommand>) {
                return runWindowOpen(c);
            } else if constexpr (std::is_same_v<T, WindowCommand>) {
                return runWindow(c);
            } else if constexpr (std::is_same_v<T, ScreenAddCommand>) {
                desktop_->addScreen(c.frame);
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, ScreenRemoveCommand>) {
                // Fails for an index with no screen that can be removed, and then nothing settles.
                if (!desktop_->removeScreen(c.index))
                    return fail("screen remove: there is no screen " + std::to_string(c.index) +
                                " that can be removed");
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, SpaceSwitchCommand>) {
                if (!desktop_->switchSpace(c.space)) return fail("space switch: there is no space " + std::to_string(c.space));
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, SystemVersionCommand>) {
                desktop_->setOsVersion(c.version);
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, LogOutCommand>) {
                desktop_->logOut();
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, SwitcherCommand>) {
                // Any action other than show and choose hides the switcher, which cannot fail.
                if (c.action == SwitcherCommand::Action::show) {
                    if (!desktop_->showSwitcher(c.name)) return fail("switcher show: the desktop has no Dock");
                } else if (c.action == SwitcherCommand::Action::choose) {
                    if (!desktop_->chooseInSwitcher()) return fail("switcher choose: the switcher does not show");
                } else {
                    desktop_->hideSwitcher();
                }
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, MenuCommand>) {
                return runMenu(c);
            } else if constexpr (std::is_same_v<T, DockClickCommand>) {
                return runDockClick(c);
            } else if constexpr (std::is_same_v<T, DockMenuCommand>) {
                return runDockMenu(c);
            } else if constexpr (std::is_same_v<T, WaitCommand>) {
                // `wait uploads` and `wait update` have their own waits. A plain wait runs the
                // main loop up to now plus `seconds` and then drains what is due.
                if (c.uploads) return runWaitUploads();
                if (c.update) return runWaitUpdate(c.updateBytes);
                kit::RunLoop::main().runUntil(kit::now() + c.seconds);
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, DefaultsCommand>) {
                return runDefaults(c);
            } else if constexpr (std::is_same_v<T, AnswerCommand>) {
                // With no simulated responder, the answer is dropped and only the loop settles.
                if (auto r = responder()) {
                    std::function<void()> whenTaken;
                    // The snapshot waits until the answer is used. Its error cannot fail this
                    // command, so it is kept for run() to report.
                    if (!c.snapshot.empty())
                        whenTaken = [this, file = c.snapshot] {
                            if (auto shot = runSnapshot(SnapshotCommand{file, std::nullopt}); !shot)
                                snapshotError_ = shot.error();
                        };
                    r->enqueue({c.button, c.suppress, c.path, c.text}, std::move(whenTaken));
                }
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, DumpCommand>) {
                return runDump(c);
            } else if constexpr (std::is_same_v<T, SnapshotCommand>) {
                return runSnapshot(c);
            } else if constexpr (std::is_same_v<T, ExpectCommand>) {
                return runExpect(c);
            } else if constexpr (std::is_same_v<T, EchoCommand>) {
                // Echo and help only print: nothing changes, so nothing settles.
                out_ << c.text << '\n';
                return true;
            } else if constexpr (std::is_same_v<T, HelpCommand>) {
                out_ << CommandParser::helpText();
                return true;
            } else if constexpr (std::is_same_v<T, ControlCommand>) {
                return runControl(c);
            } else if constexpr (std::is_same_v<T, DemoCommand>) {
                // The gallery opens only after `launch` has started the toolkit.
                if (!kit::Application::shared().isStarted())
                    return fail("demo: the window toolkit has not started (run `launch` first)");
                openControlGallery();
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, CheckCommand>) {
                return checkWindows();
            } else if constexpr (std::is_same_v<T, LaunchCommand>) {
                // Launching needs a launcher that has been installed; without one, `launch` fails.
                if (!launcher_) return fail("launch: starting the application is not available in this build yet");
                auto launched = launcher_(*this);
                settle();
                return launched;
            } else if constexpr (std::is_same_v<T, TuckawayCommand>) {
                // The tuckaway command likewise needs an action that has been installed.
                if (!tuckawayAction_) return fail("tuckaway: the application is not available in this build");
                auto done = tuckawayAction_(*this, c);
                settle();
                return done;
            } else if constexpr (std::is_same_v<T, AccessibilityCommand>) {
                desktop_->setAccessibilityTrusted(c.granted);
                settle();
                return true;
            } else {
                // A Command alternative left unhandled above lands here and fails to compile.
                static_assert(std::is_same_v<T, QuitCommand>);
                // Only sets the flag; nothing stops here.
                quit_ = true;
                return true;
            }
        },
        command);
}

}  // namespace driver
