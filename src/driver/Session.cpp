#include "driver/Session.h"

#include "sim/SimMenuBar.h"
#include "ui/Application.h"
#include "ui/SystemMenus.h"

#include <algorithm>
#include <ostream>

#include "driver/CommandParser.h"
#include "driver/ControlFinder.h"
#include "driver/ControlGallery.h"
#include "driver/JsonText.h"
#include "driver/WindowInvariants.h"
#include "kit/Bundle.h"
#include "kit/Clock.h"
#include "kit/NetworkQueue.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "platform/AXNames.h"
#include "platform/ServiceAnalyticsClient.h"
#include "sim/Desktop.h"
#include "sim/Renderer.h"
#include "sim/SimAccessibility.h"
#include "sim/SimModalResponder.h"
#include "sim/SimUserNotificationCenter.h"
#include "support/FeedbackMailer.h"
#include "sim/SimPlatform.h"
#include "sim/UserInput.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/PopUpButton.h"
#include "ui/PopUpList.h"
#include "prefs/Updater.h"
#include "ui/ShortcutRecorder.h"
#include "ui/Slider.h"
#include "ui/Stepper.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace driver {

namespace {

using Ok = platform::Result<bool>;

Ok fail(std::string reason) { return Ok::failure(std::move(reason)); }

// The key that types a character on a US keyboard (with Shift when needed).
std::optional<sim::KeyCombo> comboForCharacter(std::string_view ch) {
    if (ch == " ") return sim::parseKeyCombo("space").ok() ? std::optional(*sim::parseKeyCombo("space")) : std::nullopt;
    for (std::uint16_t code = 0; code < 128; ++code)
        for (bool shifted : {false, true}) {
            if (sim::charactersForKey(code, shifted) != ch) continue;
            sim::KeyCombo combo;
            combo.keyCode = code;
            combo.modifiers = shifted ? platform::EventFlags::shift : 0;
            combo.characters = std::string(ch);
            combo.charactersIgnoringModifiers = std::string(ch);
            return combo;
        }
    return std::nullopt;
}

// The settings' version (see runDefaults).
constexpr const char* kVersionKey = "CurrentVersionNumber";

// Why a press at a global top-left point would not reach window `number`:
// the point lies on no screen (" is off screen"), or something else takes
// the press there, as the window server routes it (" lies …": an open menu,
// the menu bar, the Dock, another window, ours or another application's,
// or the desktop). Nothing when the press reaches that window. Lock held.
std::optional<std::string> obstacleAt(const sim::Desktop& d, platform::WindowNumber number, kit::Point p) {
    const auto& screens = d.screens();
    if (std::none_of(screens.begin(), screens.end(),
                     [&](const platform::Screen& s) { return d.toTopLeft(s.frame).contains(p); }))
        return std::string(" is off screen");
    if (d.menuBar.open && d.menuBar.open->frame.contains(p)) return std::string(" lies an open menu");
    if (sim::Renderer::menuBarFrame(d).contains(p)) return std::string(" lies the menu bar");
    if (sim::Renderer::dockLayout(d).frame.contains(p)) return std::string(" lies the Dock");
    const auto under = d.hitTest(p);
    if (under == number) return std::nullopt;
    const auto* w = d.window(under);
    if (!w) return std::string(" lies the desktop");
    const auto* a = d.app(w->pid);
    const std::string owner = a && a->name ? *a->name : "process " + std::to_string(w->pid);
    if (!w->title || w->title->empty()) return " lies " + owner + "'s untitled window";
    return " lies " + owner + "'s window \u201c" + *w->title + "\u201d";
}

}  // namespace

Session::Session(std::shared_ptr<sim::Desktop> desktop, std::ostream& out, SessionOptions options)
    : desktop_(std::move(desktop)),
      out_(out),
      options_(std::move(options)),
      logSink_(std::make_shared<platform::CapturingLogSink>()),
      platform_(sim::makePlatform(desktop_, logSink_)),
      input_(std::make_unique<sim::UserInput>(desktop_, platform_->input)),
      dump_(desktop_, platform_) {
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
        static constexpr const char* kinds[] = {"alert", "sheet", "openPanel"};
        for (const auto& shown : r->shown()) {
            const auto& p = shown.prompt;
            nlohmann::ordered_json entry{{"kind", kinds[static_cast<int>(p.kind)]},
                                         {"message", p.message},
                                         {"informativeText", p.informativeText},
                                         {"buttons", p.buttons},
                                         {"suppressionButton", p.showsSuppressionButton}};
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
    dump_.setSection("feedbackMails", [] {
        auto list = nlohmann::ordered_json::array();
        for (const auto& m : tuckaway::FeedbackMailer::sentMails())
            list.push_back({{"subject", m.subject}, {"replyTo", m.replyTo}, {"attachments", m.attachments},
                            {"sent", m.ok}, {"error", m.error}});
        return list;
    });
    dump_.setSection("windowChecks", [this] {
        return nlohmann::ordered_json{{"made", windowChecks_.made},
                                      {"unsettled", windowChecks_.unsettled},
                                      {"idle", windowChecks_.idle},
                                      {"questions", windowChecks_.questions},
                                      {"refusals", windowChecks_.refusals}};
    });
    dump_.setSection("accessibility", [this] {
        auto l = desktop_->lock();
        return nlohmann::ordered_json{{"trusted", desktop_->config().accessibilityTrusted},
                                      {"prompts", desktop_->recorded().trustPrompts}};
    });
}

std::shared_ptr<sim::SimModalResponder> Session::responder() const {
    return std::dynamic_pointer_cast<sim::SimModalResponder>(platform_->modalResponder);
}

// The session owns the desktop's threads: its end stops the window
// server's delivery and joins its thread while the main loop is still ours,
// so the program's end never finds that thread waiting on a main loop that
// no longer runs (sim/EventDelivery.h).
Session::~Session() { sim::stopPlatform(*platform_); }

void Session::setModalPersonHandler(std::function<bool()> handler) {
    auto r = responder();
    if (!r) return;
    if (!handler) {
        r->setPersonHandler({});
        return;
    }
    r->setPersonHandler([handler = std::move(handler)](const platform::ModalPrompt&) { return handler(); });
}

void Session::settle() { kit::RunLoop::main().runUntilQuiet(); }

nlohmann::ordered_json Session::dump() const { return dump_.make(); }

std::optional<AlertAnswer> Session::takeAnswer() {
    auto r = responder();
    auto a = r ? r->takeQueued() : std::nullopt;
    if (!a) return std::nullopt;
    return AlertAnswer{a->button, a->suppress, a->path};
}

// --- Lookups -----------------------------------------------------------------

platform::Result<pid_t> Session::runningApplication(const std::string& name) const {
    auto l = desktop_->lock();
    const auto& d = *desktop_;
    for (pid_t pid : d.launchOrder())
        if (const auto* a = d.app(pid); a && !a->terminated && a->name == name) return pid;
    for (pid_t pid : d.launchOrder())
        if (const auto* a = d.app(pid); a && !a->terminated && a->bundleIdentifier == name) return pid;
    return platform::Result<pid_t>::failure("no running application named \"" + name + "\"");
}

platform::Result<platform::WindowNumber> Session::resolve(const WindowReference& ref) const {
    using R = platform::Result<platform::WindowNumber>;
    const auto text = formatWindowReference(ref);
    if (ref.kind == WindowReference::Kind::collapsed) {
        auto l = desktop_->lock();
        const auto& d = *desktop_;
        // Front to back among those on screen, then the others by number.
        for (auto number : d.stack())
            if (const auto* w = d.window(number); w && w->own && !w->closed && w->title == ref.title) return number;
        for (const auto& [number, w] : d.windows())
            if (w.own && !w.closed && w.title == ref.title) return number;
        return R::failure("no collapsed window titled \"" + ref.title + "\"");
    }
    auto pid = runningApplication(ref.application);
    if (!pid) return R::failure(pid.error());
    auto l = desktop_->lock();
    const auto* a = desktop_->app(*pid);
    if (!a) return R::failure("no running application named \"" + ref.application + "\"");
    int index = 0;
    for (auto number : a->windows) {
        const auto* w = desktop_->window(number);
        if (!w || w->closed) continue;
        ++index;
        if (ref.kind == WindowReference::Kind::numbered && index == ref.number) return number;
        if (ref.kind == WindowReference::Kind::titled && w->title == ref.title) return number;
    }
    if (ref.kind == WindowReference::Kind::numbered)
        return R::failure(text + ": " + ref.application + " has " + std::to_string(index) + " window" +
                          (index == 1 ? "" : "s"));
    return R::failure(text + ": " + ref.application + " has no window titled \"" + ref.title + "\"");
}

platform::Result<kit::Point> Session::targetPoint(const GestureTarget& target) const {
    using R = platform::Result<kit::Point>;
    if (!target.window) {
        auto l = desktop_->lock();
        return desktop_->toTopLeft(target.point);
    }
    auto number = resolve(*target.window);
    if (!number) return R::failure(number.error());
    const auto ref = formatWindowReference(*target.window);
    if (target.part == WindowPart::point) {
        kit::Point at;
        {
            auto l = desktop_->lock();
            const auto* w = desktop_->window(*number);
            if (!w) return R::failure("the window has gone");
            at = {w->frame.origin.x + target.point.x, w->frame.origin.y + target.point.y};
        }
        return aimAt(*number, ref, at, "at " + formatPoint(target.point) + " of " + ref);
    }
    auto l = desktop_->lock();
    const auto* w = desktop_->window(*number);
    if (!w) return R::failure("the window has gone");

    // A person clicks where the part can be seen: the preferred point when
    // nothing else lies there, else the first such point of the part.
    if (!desktop_->isOnScreen(*w)) return R::failure(ref + " is not on screen");
    const auto parts = desktop_->parts(*w);
    std::optional<kit::Point> found;
    auto tryPoint = [&](kit::Point p) {
        if (!obstacleAt(*desktop_, w->number, p)) found = p;
        return found.has_value();
    };
    auto scan = [&](const kit::Rect& area, const std::vector<const kit::Rect*>& skip) {
        constexpr double step = 4;
        for (double y = area.minY() + step / 2; y < area.maxY(); y += step)
            for (double x = area.minX() + step / 2; x < area.maxX(); x += step) {
                kit::Point p{x, y};
                bool skipped = false;
                for (const auto* r : skip) skipped = skipped || r->contains(p);
                if (!skipped && tryPoint(p)) return;
            }
    };
    const char* partName = "content";
    if (target.part == WindowPart::content || parts.titleBar.isEmpty()) {
        const auto& area = parts.content.isEmpty() ? w->frame : parts.content;
        if (!tryPoint({area.midX(), area.midY()})) scan(area, {});
    } else {
        partName = "title bar";
        // An empty stretch of the title bar (the window itself, not its
        // title text or a button), else its middle.
        double left = parts.titleBar.minX();
        for (const auto* b : {&parts.closeButton, &parts.minimizeButton, &parts.zoomButton, &parts.fullScreenButton})
            if (!b->isEmpty() && b->minX() < parts.titleBar.midX()) left = std::max(left, b->maxX());
        double right = parts.titleText.isEmpty() ? parts.titleBar.maxX() : parts.titleText.minX();
        const bool emptyStretch = right - left >= 8 && tryPoint({(left + right) / 2, parts.titleBar.midY()});
        if (!emptyStretch && !tryPoint({parts.titleBar.midX(), parts.titleBar.midY()}))
            scan(parts.titleBar,
                 {&parts.closeButton, &parts.minimizeButton, &parts.zoomButton, &parts.fullScreenButton});
    }
    if (found) return *found;
    return R::failure(std::string("the ") + partName + " of " + ref + " is covered by other windows");
}

platform::Result<std::filesystem::path> Session::snapshotPath(const std::string& file) const {
    using R = platform::Result<std::filesystem::path>;
    std::filesystem::path path(file);
    if (path.is_absolute()) return path;
    for (const auto& part : path)
        if (part == "..") return R::failure("snapshot: a relative name may not contain \"..\"");
    const std::filesystem::path folder =
        options_.snapshotsDirectory.empty() ? std::filesystem::path(".") : options_.snapshotsDirectory;
    if (!options_.snapshotsDirectory.empty()) path = options_.snapshotsDirectory / path;
    // A symbolic link inside the folder may not lead the file, or the
    // temporary file written first, out of it.
    std::error_code ec;
    const auto realFolder = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return R::failure("snapshot: the folder " + folder.string() + " cannot be resolved: " + ec.message());
    auto inside = [&](std::filesystem::path p) {
        // From the current folder: a relative name none of whose folders
        // exists yet would stay relative when resolved, and so never compare
        // with the resolved folder.
        std::error_code aec;
        p = std::filesystem::absolute(p, aec);
        if (aec) return false;
        // The file's own name may be a link too, even to nothing yet.
        constexpr int kMaxLinks = 40;
        int links = 0;
        for (std::error_code pec; std::filesystem::is_symlink(std::filesystem::symlink_status(p, pec)); ++links) {
            if (links == kMaxLinks) return false;
            const auto target = std::filesystem::read_symlink(p, pec);
            if (pec) return false;
            p = target.is_absolute() ? target : p.parent_path() / target;
        }
        std::error_code pec;
        const auto real = std::filesystem::weakly_canonical(p, pec);
        if (pec) return false;
        const auto relative = real.lexically_relative(realFolder);
        return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
    };
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    if (!inside(path) || !inside(temporary))
        return R::failure("snapshot: " + file + " leads out of " +
                          (options_.snapshotsDirectory.empty() ? "the current folder" : "the snapshots folder") +
                          " through a symbolic link");
    return path;
}

// --- Commands ----------------------------------------------------------------

platform::Result<bool> Session::run(const Command& command) {
    // A refused quit is judged by what the person sees before doing anything
    // else: a command that acts passes over one not yet judged.
    const bool onlyLooks = std::holds_alternative<WaitCommand>(command) || std::holds_alternative<DumpCommand>(command) ||
                           std::holds_alternative<SnapshotCommand>(command) ||
                           std::holds_alternative<ExpectCommand>(command) ||
                           std::holds_alternative<EchoCommand>(command) || std::holds_alternative<HelpCommand>(command) ||
                           std::holds_alternative<CheckCommand>(command);
    if (!onlyLooks) refusalsTaken_ = kit::Application::shared().refusedQuits().count;
    auto result = runCommand(command);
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

platform::Result<bool> Session::checkWindows(bool whenSettled) const {
    if (desktop_->hasPendingDeliveries()) {
        ++windowChecks_.unsettled;
        if (whenSettled) return true;
        return fail("check windows: the desktop's notices of the last change have not reached Tuckaway yet "
                    "(`wait 0.5` first)");
    }
    auto state = WindowInvariants::read();
    ++(state.running ? windowChecks_.made : windowChecks_.idle);
    if (auto r = responder()) {
        // The questions asked since the last check, as they asked.
        const auto& asked = r->asked();
        const auto count = r->askedCount();
        const auto fresh = std::min<std::uint64_t>(count - questionsTaken_, asked.size());
        for (auto it = asked.end() - static_cast<std::ptrdiff_t>(fresh); it != asked.end(); ++it)
            state.questions.push_back({it->prompt.message, it->prompt.window, it->sight.active, it->sight.hidden,
                                       it->sight.onScreen, it->sight.coveredBy});
        questionsTaken_ = count;
        windowChecks_.questions += state.questions.size();
    }
    const auto& refused = kit::Application::shared().refusedQuits();
    if (refused.count != refusalsTaken_) {
        refusalsTaken_ = refused.count;
        if (state.running) {
            state.refusal = WindowInvariants::Refusal{refused.window, refused.field};
            ++windowChecks_.refusals;
        }
    }
    const auto broken = WindowInvariants::check(state);
    if (broken.empty()) return true;
    return fail("check windows failed: " + WindowInvariants::describe(broken));
}

platform::Result<bool> Session::runCommand(const Command& command) {
    return std::visit(
        [this](const auto& c) -> Ok {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, GestureCommand>) {
                return runGesture(c);
            } else if constexpr (std::is_same_v<T, KeyCommand>) {
                auto pressed = input_->key(std::string_view(c.combo));
                if (!pressed) return fail("key: " + pressed.error());
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, PointerCommand>) {
                kit::Point p;
                {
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
                if (c.uploads) return runWaitUploads();
                if (c.update) return runWaitUpdate(c.updateBytes);
                kit::RunLoop::main().runUntil(kit::now() + c.seconds);
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, DefaultsCommand>) {
                return runDefaults(c);
            } else if constexpr (std::is_same_v<T, AnswerCommand>) {
                if (auto r = responder()) {
                    std::function<void()> whenTaken;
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
                out_ << c.text << '\n';
                return true;
            } else if constexpr (std::is_same_v<T, HelpCommand>) {
                out_ << CommandParser::helpText();
                return true;
            } else if constexpr (std::is_same_v<T, ControlCommand>) {
                return runControl(c);
            } else if constexpr (std::is_same_v<T, DemoCommand>) {
                if (!kit::Application::shared().isStarted())
                    return fail("demo: the window toolkit has not started (run `launch` first)");
                openControlGallery();
                settle();
                return true;
            } else if constexpr (std::is_same_v<T, CheckCommand>) {
                return checkWindows();
            } else if constexpr (std::is_same_v<T, LaunchCommand>) {
                if (!launcher_) return fail("launch: starting the application is not available in this build yet");
                auto launched = launcher_(*this);
                settle();
                return launched;
            } else if constexpr (std::is_same_v<T, TuckawayCommand>) {
                if (!tuckawayAction_) return fail("tuckaway: the application is not available in this build");
                auto done = tuckawayAction_(*this, c);
                settle();
                return done;
            } else if constexpr (std::is_same_v<T, AccessibilityCommand>) {
                desktop_->setAccessibilityTrusted(c.granted);
                settle();
                return true;
            } else {
                static_assert(std::is_same_v<T, QuitCommand>);
                quit_ = true;
                return true;
            }
        },
        command);
}

platform::Result<bool> Session::runGesture(const GestureCommand& c) {
    auto from = targetPoint(c.target);
    if (!from) return fail(from.error());
    switch (c.kind) {
    case GestureCommand::Kind::click:
        input_->click(*from, c.modifiers);
        break;
    case GestureCommand::Kind::doubleClick:
        input_->doubleClick(*from, c.modifiers);
        break;
    case GestureCommand::Kind::rightClick:
        input_->rightClick(*from, c.modifiers);
        break;
    case GestureCommand::Kind::drag: {
        kit::Point to;
        {
            auto l = desktop_->lock();
            to = desktop_->toTopLeft(c.to);
        }
        input_->drag(*from, to, c.modifiers);
        break;
    }
    }
    settle();
    return true;
}

platform::Result<bool> Session::runApp(const AppCommand& c) {
    if (c.action == AppCommand::Action::launch) {
        std::string target = c.name;
        {
            // A bundle's name stands for its path.
            auto l = desktop_->lock();
            for (const auto& b : desktop_->bundles()) {
                const auto* name = kit::stringIn(b.info, "CFBundleName");
                const auto* display = kit::stringIn(b.info, "CFBundleDisplayName");
                if ((name && *name == c.name) || (display && *display == c.name)) {
                    target = b.path;
                    break;
                }
            }
        }
        if (!desktop_->launch(target)) return fail("app launch: no installed application \"" + c.name + "\"");
        settle();
        return true;
    }
    auto pid = runningApplication(c.name);
    if (!pid) return fail(pid.error());
    bool done = false;
    const char* what = "";
    switch (c.action) {
    case AppCommand::Action::hide: done = desktop_->hide(*pid), what = "hide"; break;
    case AppCommand::Action::unhide: done = desktop_->unhide(*pid), what = "unhide"; break;
    case AppCommand::Action::quit: done = desktop_->terminate(*pid), what = "quit"; break;
    case AppCommand::Action::activate: done = desktop_->activate(*pid), what = "activate"; break;
    case AppCommand::Action::launch: break;
    }
    if (!done) return fail(std::string("app ") + what + ": " + c.name + " did not " + what);
    settle();
    return true;
}

platform::Result<bool> Session::runWindowOpen(const WindowOpenCommand& c) {
    auto pid = runningApplication(c.application);
    if (!pid) return fail(pid.error());
    kit::Rect frame;
    {
        auto l = desktop_->lock();
        frame = desktop_->toTopLeft(c.frame);
    }
    if (desktop_->openWindow(*pid, c.title, frame) == platform::kNullWindow)
        return fail("window open: " + c.application + " cannot open a window");
    settle();
    return true;
}

platform::Result<bool> Session::runWindow(const WindowCommand& c) {
    auto number = resolve(c.window);
    if (!number) return fail(number.error());
    const auto ref = formatWindowReference(c.window);
    switch (c.action) {
    case WindowCommand::Action::close:
        if (!desktop_->closeWindow(*number)) return fail("window close: " + ref + " did not close");
        break;
    case WindowCommand::Action::retitle:
        if (!desktop_->retitleWindow(*number, c.title)) return fail("window retitle: " + ref + " kept its title");
        break;
    case WindowCommand::Action::minimize:
    case WindowCommand::Action::raise: {
        // Through accessibility, as another application would do it.
        auto* ax = dynamic_cast<sim::SimAccessibility*>(platform_->accessibility.get());
        if (!ax) return fail("window: no accessibility service");
        auto element = ax->windowElement(*number);
        auto error = c.action == WindowCommand::Action::minimize
                         ? ax->setAttributeValue(element, platform::kAXMinimizedAttribute, platform::AXValue(true))
                         : ax->performAction(element, platform::kAXRaiseAction);
        if (error != platform::AXError::success)
            return fail(std::string("window ") + (c.action == WindowCommand::Action::minimize ? "minimize: " : "raise: ") +
                        ref + " refused (" + platform::axErrorName(error) + ")");
        break;
    }
    case WindowCommand::Action::restoreFromDock: {
        // A click on the window's thumbnail in the Dock.
        std::optional<kit::Point> item;
        {
            auto l = desktop_->lock();
            const auto* w = desktop_->window(*number);
            if (!w || !w->minimized) return fail("window restore-from-dock: " + ref + " is not in the Dock");
            for (const auto& i : sim::Renderer::dockLayout(*desktop_).items)
                if (i.kind == sim::DockItem::Kind::window && i.window == *number)
                    item = kit::Point{i.frame.midX(), i.frame.midY()};
        }
        if (item)
            input_->click(*item);
        else if (!desktop_->deminiaturizeWindow(*number, true))
            return fail("window restore-from-dock: " + ref + " did not come back");
        break;
    }
    }
    settle();
    return true;
}

platform::Result<bool> Session::runMenu(const MenuCommand& c) {
    const std::string what = "menu " + c.menu + (c.item.empty() ? "" : "/" + c.item) + ": ";
    if (kit::Application::shared().isStarted()) kit::SystemMenus::shared().publishMainMenu();
    // The title (or the status item) in the menu bar.
    std::optional<kit::Point> title;
    std::vector<std::string> shown;
    kit::Point outside;
    if (c.menu == "contextual") {
        // The contextual menu a right-click opened: only its item is clicked.
        kit::Point beside;
        {
            auto l = desktop_->lock();
            const auto& open = desktop_->menuBar.open;
            if (!open || open->ref.kind != platform::MenuRef::Kind::contextual || open->dockApp != 0)
                return fail(what + "no contextual menu is open (a right-click opens one)");
            if (c.item.empty()) return true;
            auto layout = sim::menuBarLayout(*desktop_);
            beside = {layout.bar.minX() + 20, layout.bar.midY()};
        }
        return chooseInOpenMenu(what, c.item, beside);
    }
    {
        auto l = desktop_->lock();
        if (desktop_->menuBar.open && !c.item.empty()) return fail(what + "a menu is open already");
        auto layout = sim::menuBarLayout(*desktop_);
        outside = {layout.bar.minX() + 20, layout.bar.midY()};
        if (c.menu == "status") {
            if (!layout.statusItems.empty())
                title = kit::Point{layout.statusItems.front().frame.midX(), layout.statusItems.front().frame.midY()};
            else
                return fail(what + "Tuckaway has no status item in the menu bar");
        } else {
            for (const auto& t : layout.titles) {
                if (!t.ours) continue;
                shown.push_back(t.title);
                if (!title && t.title == c.menu) title = kit::Point{t.frame.midX(), t.frame.midY()};
            }
            if (!title) {
                if (shown.empty()) return fail(what + "Tuckaway's menus are not in the menu bar (it is not the active regular application)");
                std::string list;
                for (const auto& s : shown) list += (list.empty() ? "" : ", ") + s;
                return fail(what + "no menu \"" + c.menu + "\" in the menu bar (" + list + ")");
            }
        }
    }
    input_->click(*title);
    settle();
    if (c.item.empty()) return true;  // the menu stays open
    return chooseInOpenMenu(what, c.item, outside);
}

platform::Result<bool> Session::chooseInOpenMenu(const std::string& what, const std::string& title,
                                                 kit::Point outside) {
    // The item in the open menu.
    std::optional<std::size_t> index;
    std::string problem;
    {
        auto l = desktop_->lock();
        const auto& open = desktop_->menuBar.open;
        if (!open) {
            problem = "the menu did not open";
        } else {
            std::string list;
            for (std::size_t i = 0; i < open->items.size(); ++i) {
                const auto& info = open->items[i];
                if (info.separator) continue;
                list += (list.empty() ? "" : ", ") + info.title;
                if (index || info.title != title) continue;
                if (!info.enabled) problem = "the item is disabled";
                else index = i;
            }
            if (!index && problem.empty()) problem = "no item \"" + title + "\" (" + list + ")";
        }
    }
    std::optional<kit::Point> item;
    if (index) {
        if (auto shown = scrollMenuToItem(*index)) item = *shown;
        else problem = shown.error();
    }
    if (!item) {
        // Closing the menu as a person would: a click beside it.
        bool open;
        {
            auto l = desktop_->lock();
            open = desktop_->menuBar.open.has_value();
        }
        if (open) {
            input_->click(outside);
            settle();
        }
        return fail(what + problem);
    }
    input_->click(*item);
    settle();
    return true;
}

// A menu taller than its screen shows part of its items: as a person does,
// the pointer rests on the arrow at the edge where the item is hidden until
// the menu has scrolled it into sight.
platform::Result<kit::Point> Session::scrollMenuToItem(std::size_t index) {
    std::optional<kit::Point> arrow;
    double maxOffset = 0;
    {
        auto l = desktop_->lock();
        const auto& open = desktop_->menuBar.open;
        if (!open) return platform::Result<kit::Point>::failure("the menu closed");
        const auto& scroller = open->scroller;
        if (!scroller.isItemInSight(index)) {
            const bool above = scroller.itemRect(index).minY() < scroller.itemsRect().minY();
            const kit::Rect strip = above ? scroller.upArrowRect() : scroller.downArrowRect();
            if (!strip.isEmpty()) arrow = kit::Point{strip.midX(), strip.midY()};
            maxOffset = scroller.maxOffset();
        }
    }
    if (arrow)
        restOnMenuArrow(*arrow, maxOffset, [&] {
            auto l = desktop_->lock();
            const auto& open = desktop_->menuBar.open;
            return !open || open->scroller.isItemInSight(index);
        });
    auto l = desktop_->lock();
    const auto& open = desktop_->menuBar.open;
    if (!open) return platform::Result<kit::Point>::failure("the menu closed");
    if (!open->scroller.isItemInSight(index))
        return platform::Result<kit::Point>::failure("the item does not come into sight");
    const kit::Rect r = open->scroller.itemRect(index);
    return kit::Point{r.midX(), r.midY()};
}

void Session::restOnMenuArrow(kit::Point arrow, double maxOffset, const std::function<bool()>& done) {
    input_->moveTo(arrow);
    settle();
    // Enough steps to scroll the whole menu, and one more.
    const auto steps = std::size_t(maxOffset / kit::MenuScroller::kScrollStep) + 2;
    for (std::size_t i = 0; i < steps && !done(); ++i) {
        kit::RunLoop::main().runUntil(kit::now() + kit::MenuScroller::kScrollInterval);
        settle();
    }
}

std::optional<kit::Point> Session::dockIconCentre(pid_t pid) const {
    std::optional<kit::Point> icon;
    for (const auto& i : sim::Renderer::dockLayout(*desktop_).items)
        if (i.kind == sim::DockItem::Kind::application && i.pid == pid) icon = kit::Point{i.frame.midX(), i.frame.midY()};
    return icon;
}

// Network work (the analytics client's posts on its upload thread, a
// feedback mail, a page fetch, the update feed's fetch on their network
// queues) runs where the virtual clock does not wait for it: this waits for
// all of it in real time, and runs what its ends hand to the main loop
// (which may start more).
platform::Result<bool> Session::runWaitUploads() {
    auto client = std::dynamic_pointer_cast<platform::ServiceAnalyticsClient>(platform_->analytics);
    // Mail and pages are given up by their own time-outs (60 s at most).
    constexpr double kNetworkLimit = 65.0;
    const double limit =
        client ? 2.0 * double(std::max(client->configuration().timeoutSeconds,
                                       client->configuration().crashReportTimeoutSeconds)) + 5.0
               : kNetworkLimit;
    const auto idle = [&] { return (!client || client->uploadsIdle()) && kit::network::pending() == 0; };
    for (;;) {
        settle();
        if (!idle()) {
            if (client && !client->uploadsIdle() && !client->waitForUploads(limit))
                return platform::Result<bool>::failure("wait uploads: a send is still under way after " +
                                                       std::to_string(int(limit)) + " seconds");
            if (!kit::network::waitUntilIdle(kNetworkLimit))
                return platform::Result<bool>::failure("wait uploads: network work is still under way after " +
                                                       std::to_string(int(kNetworkLimit)) + " seconds");
            continue;
        }
        settle();
        if (idle()) return true;
    }
}

// The update's download holds up neither the virtual clock nor a command:
// this waits for it in real time (failing after 65 seconds without a byte:
// a transfer ends after 60), running what it hands to the main loop
// meanwhile (its progress, its outcome and the alert that shows it).
platform::Result<bool> Session::runWaitUpdate(std::uint64_t bytes) {
    constexpr double kLimit = 65;
    auto& updater = tuckaway::Updater::shared();
    for (;;) {
        settle();
        if (!updater.isDownloading()) return true;
        if (bytes > 0 && updater.downloadReceived() >= bytes) {
            settle();
            return true;
        }
        if (!updater.waitForDownload(bytes, kLimit))
            return platform::Result<bool>::failure("wait update: nothing of the download arrived for " +
                                                   std::to_string(int(kLimit)) + " seconds");
    }
}

platform::Result<bool> Session::runDockMenu(const DockMenuCommand& c) {
    const std::string what = "dock menu " + c.name + (c.item.empty() ? "" : "/" + c.item) + ": ";
    auto pid = runningApplication(c.name);
    if (!pid) return fail(what + pid.error());
    std::optional<kit::Point> icon;
    kit::Point outside;
    {
        auto l = desktop_->lock();
        if (desktop_->menuBar.open) return fail(what + "a menu is open already");
        auto layout = sim::menuBarLayout(*desktop_);
        outside = {layout.bar.minX() + 20, layout.bar.midY()};
        icon = dockIconCentre(*pid);
    }
    if (!icon) return fail(what + c.name + " has no icon in the Dock");
    input_->rightClick(*icon);
    settle();
    if (c.item.empty()) return true;  // the menu stays open
    return chooseInOpenMenu(what, c.item, outside);
}

platform::Result<bool> Session::runDockClick(const DockClickCommand& c) {
    auto pid = runningApplication(c.name);
    if (!pid) return fail(pid.error());
    std::optional<kit::Point> icon;
    {
        auto l = desktop_->lock();
        icon = dockIconCentre(*pid);
    }
    if (!icon) return fail("dock click: " + c.name + " has no icon in the Dock");
    input_->click(*icon);
    settle();
    return true;
}

platform::Result<bool> Session::runDefaults(const DefaultsCommand& c) {
    auto& defaults = kit::UserDefaults::standard();
    switch (c.action) {
    case DefaultsCommand::Action::write:
    case DefaultsCommand::Action::remove: {
        kit::Value value;
        if (c.action == DefaultsCommand::Action::write) {
            auto converted = valueFromJson(c.value);
            if (!converted) return fail("defaults write: " + converted.error());
            value = std::move(*converted);
        }
        if (c.global) {
            desktop_->setGlobalDefault(c.key, std::move(value));
        } else {
            // Settings a script writes are the running version's: a domain
            // without a version gets it, so that launching does not take the
            // settings for an older version's and wipe them.
            if (c.action == DefaultsCommand::Action::write && c.key != kVersionKey && !defaults.object(kVersionKey))
                if (const auto* v = kit::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString");
                    v && v->asString())
                    defaults.set(kVersionKey, *v->asString());
            std::string error;
            if (!defaults.set(c.key, std::move(value), &error)) return fail("defaults write: " + error);
        }
        settle();
        return true;
    }
    case DefaultsCommand::Action::read: {
        std::optional<kit::Value> value;
        if (c.global) {
            if (auto domain = defaults.persistentDomain(kit::UserDefaults::globalDomainName))
                if (auto it = domain->find(c.key); it != domain->end()) value = it->second;
        } else {
            value = defaults.object(c.key);
        }
        out_ << (value ? formatJsonText(jsonFromValue(*value)) : std::string("(not set)")) << '\n';
        return true;
    }
    }
    return true;
}

platform::Result<bool> Session::runDump(const DumpCommand& c) {
    auto state = dump();
    auto found = findValue(state, c.path);
    if (!found) return fail("dump: " + found.error());
    out_ << formatReadable(**found) << '\n';
    return true;
}

platform::Result<bool> Session::runExpect(const ExpectCommand& c) {
    auto state = dump();
    auto found = findValue(state, c.path);
    const std::string op = c.equal ? " == " : " != ";
    const std::string head = "expect " + formatPath(c.path) + op + formatJsonText(c.value) + " failed: ";
    if (!found) return fail(head + "found nothing (" + found.error() + ")");
    const nlohmann::json value(**found);
    if ((value == c.value) == c.equal) return true;
    return fail(head + "wanted " + (c.equal ? "" : "anything but ") + formatJsonText(c.value) + ", found " +
                formatJsonText(value));
}

platform::Result<bool> Session::runSnapshot(const SnapshotCommand& c) {
    auto path = snapshotPath(c.file);
    if (!path) return fail(path.error());
    std::error_code ec;
    if (path->has_parent_path()) std::filesystem::create_directories(path->parent_path(), ec);
    std::string error;
    if (!sim::Renderer(*desktop_).writeSnapshot(*path, c.screen, &error))
        return fail("snapshot " + path->string() + ": " + (error.empty() ? "cannot be written" : error));
    return true;
}

// --- Our windows' controls -------------------------------------------------------

platform::Result<kit::Point> Session::topLeftInWindow(const kit::Window& window, kit::Point p,
                                                      const std::string& what) const {
    const std::string name = "\"" + window.title() + "\"";
    kit::Point topLeft;
    {
        auto l = desktop_->lock();
        topLeft = desktop_->toTopLeft(kit::Point{window.frame().minX() + p.x, window.frame().minY() + p.y});
    }
    return aimAt(window.windowNumber(), name, topLeft, "at " + what + " in " + name);
}

platform::Result<kit::Point> Session::aimAt(platform::WindowNumber number, const std::string& name,
                                            kit::Point topLeft, const std::string& where) const {
    using R = platform::Result<kit::Point>;
    auto l = desktop_->lock();
    const auto* w = desktop_->window(number);
    if (!w || !desktop_->isOnScreen(*w)) return R::failure(name + " is not on screen");
    if (auto obstacle = obstacleAt(*desktop_, number, topLeft)) return R::failure(where + *obstacle);
    return topLeft;
}

Ok Session::clickInWindow(const kit::Window& window, kit::Point p, std::uint64_t modifiers, const std::string& what) {
    auto at = topLeftInWindow(window, p, what);
    if (!at) return fail(at.error());
    input_->click(*at, modifiers);
    settle();
    return true;
}

Ok Session::scrollTableToRow(const kit::Window& window, kit::TableView& table, std::size_t row,
                             const std::string& what) {
    if (table.isRowVisible(row)) return true;
    if (!table.hasScroller()) return fail(what + ": row " + std::to_string(row) + " does not show");
    // A person drags the knob to where the row shows.
    kit::Rect now = table.scrollerKnobRect();
    kit::Rect then = table.knobRectForOffset(table.scrollOffsetShowingRow(row));
    auto from = topLeftInWindow(window, table.convertPointToView({now.midX(), now.midY()}, nullptr),
                                "the scroller of " + what);
    if (!from) return fail(from.error());
    auto to = topLeftInWindow(window, table.convertPointToView({then.midX(), then.midY()}, nullptr),
                              "the scroller of " + what);
    if (!to) return fail(to.error());
    input_->drag(*from, *to);
    settle();
    if (!table.isRowVisible(row)) return fail(what + ": row " + std::to_string(row) + " did not scroll into sight");
    return true;
}

Ok Session::runControl(const ControlCommand& c) {
    using A = ControlCommand::Action;
    static constexpr const char* verbs[] = {"click", "tick", "untick", "choose", "type", "pick", "slide", "step", "record"};
    const std::string verb = verbs[static_cast<int>(c.action)];
    auto window = findOwnWindow(c.window);
    if (!window) return fail(verb + ": " + window.error());
    auto found = findControl(**window, c.control);
    if (!found) return fail(verb + ": " + found.error());
    auto& w = **window;
    auto control = found->control;
    const kit::Rect r = found->rectInWindow;
    const kit::Point centre{r.midX(), r.midY()};
    const std::string what = "\"" + c.control + "\"";
    auto kindError = [&](const char* wanted) {
        return fail(verb + ": " + what + " is a " + control->kind() + ", not a " + wanted);
    };
    auto toWindow = [&](kit::Point inControl) { return control->convertPointToView(inControl, nullptr); };

    switch (c.action) {
    case A::click:
        if (!c.column.empty()) {
            auto table = std::dynamic_pointer_cast<kit::TableView>(control);
            if (!table) return fail("click: " + what + " is no table (no `column ID`)");
            const int column = table->columnWithIdentifier(c.column);
            if (column < 0) return fail("click: " + what + " has no column \"" + c.column + "\"");
            const kit::Rect header = table->headerRectOfColumn(static_cast<std::size_t>(column));
            return clickInWindow(w, toWindow({header.midX(), header.midY()}), c.modifiers,
                                 "the header of \"" + c.column + "\"");
        }
        return clickInWindow(w, centre, c.modifiers, what);
    case A::tick:
    case A::untick: {
        auto button = std::dynamic_pointer_cast<kit::Button>(control);
        if (!button || !(button->isCheckBox() || button->isRadio())) return kindError("check box or radio button");
        if (c.action == A::untick && button->isRadio()) return fail("untick: a radio button is turned off by choosing another");
        const bool want = c.action == A::tick;
        // A person leaves a box that already shows what they want.
        if ((button->state() == kit::ControlState::on) == want) return true;
        return clickInWindow(w, centre, 0, what);
    }
    case A::choose: {
        // The list that opens, and where its item lies in the list's window.
        auto chooseInList = [&](const std::shared_ptr<kit::PopUpList>& list, const std::string& of) -> Ok {
            if (!list || !list->window()) return fail("choose: " + of + " did not open (is it enabled?)");
            int index = -1;
            for (std::size_t i = 0; i < list->items().size(); ++i)
                if (!list->items()[i]->isSeparatorItem() && list->items()[i]->title() == c.argument) {
                    index = static_cast<int>(i);
                    break;
                }
            if (index < 0 || !list->items()[static_cast<std::size_t>(index)]->isEnabled()) {
                input_->key(std::string_view("escape"));
                settle();
                return fail("choose: the item \"" + c.argument + "\" of " + of +
                            (index < 0 ? " is not in its list" : " is disabled"));
            }
            const auto at = static_cast<std::size_t>(index);
            auto itemRect = list->rectOfItem(at);
            if (!itemRect) return fail("choose: the list of " + of + " has gone");
            if (!list->isItemInSight(at)) {
                // A list taller than its screen: the pointer rests on the
                // arrow at the edge where the item is hidden until it shows.
                const kit::Rect frame = list->window()->frame();
                const bool above = itemRect->midY() > frame.height() / 2;
                if (auto strip = list->arrowRect(above))
                    restOnMenuArrow(desktop_->toTopLeft(kit::Point{frame.minX() + strip->midX(), frame.minY() + strip->midY()}),
                                    list->maxScrollOffset(),
                                    [&] { return !list->window() || list->isItemInSight(at); });
                itemRect = list->rectOfItem(at);
                if (!itemRect || !list->isItemInSight(at))
                    return fail("choose: the item \"" + c.argument + "\" of " + of + " does not come into sight");
            }
            return clickInWindow(*list->window(), {itemRect->midX(), itemRect->midY()}, 0,
                                 "the item \"" + c.argument + "\"");
        };
        if (auto table = std::dynamic_pointer_cast<kit::TableView>(control)) {
            if (c.column.empty()) return fail("choose: " + what + " is a table: say `row N column ID` before `item`");
            int column = table->columnWithIdentifier(c.column);
            if (column < 0) return fail("choose: " + what + " has no column \"" + c.column + "\"");
            if (table->columns()[static_cast<std::size_t>(column)].cell != kit::TableCellType::popUp)
                return fail("choose: the column \"" + c.column + "\" of " + what + " has no pop-up cells");
            auto row = static_cast<std::size_t>(c.row);
            if (row >= table->numberOfRows())
                return fail("choose: " + what + " has " + std::to_string(table->numberOfRows()) + " rows (from 0)");
            if (auto shown = scrollTableToRow(w, *table, row, "choose: " + what); !shown) return shown;
            kit::Rect cell = table->popUpRectOfCell(static_cast<std::size_t>(column), row);
            const std::string of = "row " + std::to_string(row) + " of " + what;
            if (auto ok = clickInWindow(w, toWindow({cell.midX(), cell.midY()}), 0, of); !ok) return ok;
            return chooseInList(table->openCellList(), of);
        }
        auto popUp = std::dynamic_pointer_cast<kit::PopUpButton>(control);
        if (!popUp) return kindError("pop-up button");
        if (!c.column.empty()) return fail("choose: " + what + " is no table (no `row N column ID`)");
        if (popUp->indexOfItemWithTitle(c.argument) < 0)
            return fail("choose: " + what + " has no item \"" + c.argument + "\"");
        if (!popUp->isMenuOpen())
            if (auto ok = clickInWindow(w, centre, 0, what); !ok) return ok;
        return chooseInList(popUp->isMenuOpen() ? popUp->popUpList() : nullptr, what);
    }
    case A::type: {
        auto field = std::dynamic_pointer_cast<kit::TextField>(control);
        if (!field || !field->isEditable()) return kindError("editable text field");
        std::vector<sim::KeyCombo> keys;
        for (std::size_t i = 0; i < c.argument.size();) {
            std::size_t n = 1;
            auto lead = static_cast<unsigned char>(c.argument[i]);
            if (lead >= 0xF0) n = 4;
            else if (lead >= 0xE0) n = 3;
            else if (lead >= 0xC0) n = 2;
            auto ch = std::string_view(c.argument).substr(i, n);
            auto combo = comboForCharacter(ch);
            if (!combo) return fail("type: no key of the keyboard types \"" + std::string(ch) + "\"");
            keys.push_back(*combo);
            i += n;
        }
        if (!field->isFirstResponder())
            if (auto ok = clickInWindow(w, centre, 0, what); !ok) return ok;
        if (!field->isFirstResponder()) return fail("type: " + what + " did not take the keyboard focus");
        for (const auto& k : keys) {
            input_->key(k);
            settle();
        }
        return true;
    }
    case A::pick: {
        auto table = std::dynamic_pointer_cast<kit::TableView>(control);
        if (!table) return kindError("table view");
        auto row = static_cast<std::size_t>(c.row);
        if (row >= table->numberOfRows())
            return fail("pick: " + what + " has " + std::to_string(table->numberOfRows()) + " rows (from 0)");
        if (auto shown = scrollTableToRow(w, *table, row, "pick: " + what); !shown) return shown;
        // Into the first text cell of the row (a click on a check box would flip it).
        kit::Rect rr = table->rectOfRow(row);
        kit::Point at{rr.minX() + 4, rr.midY()};
        for (std::size_t col = 0; col < table->columns().size(); ++col)
            if (table->columns()[col].cell == kit::TableCellType::text) {
                kit::Rect cell = table->frameOfCell(col, row);
                at = {cell.minX() + std::min(20.0, cell.width() / 2), cell.midY()};
                break;
            }
        return clickInWindow(w, toWindow(at), c.modifiers, "row " + std::to_string(row) + " of " + what);
    }
    case A::slide: {
        auto slider = std::dynamic_pointer_cast<kit::Slider>(control);
        if (!slider) return kindError("slider");
        if (!slider->isEnabled()) return fail("slide: " + what + " is disabled");
        auto from = topLeftInWindow(w, toWindow(slider->knobCentreForValue(slider->doubleValue())), "the knob of " + what);
        if (!from) return fail("slide: " + from.error());
        auto to = topLeftInWindow(w, toWindow(slider->knobCentreForValue(c.value)), what);
        if (!to) return fail("slide: " + to.error());
        input_->drag(*from, *to);
        settle();
        return true;
    }
    case A::step: {
        auto stepper = std::dynamic_pointer_cast<kit::Stepper>(control);
        if (!stepper) return kindError("stepper");
        kit::Rect arrow = c.argument == "up" ? stepper->upRect() : stepper->downRect();
        return clickInWindow(w, toWindow({arrow.midX(), arrow.midY()}), 0, "the " + c.argument + " arrow of " + what);
    }
    case A::record: {
        auto recorder = std::dynamic_pointer_cast<kit::ShortcutRecorder>(control);
        if (!recorder) return kindError("shortcut recorder");
        if (!recorder->isRecording())
            if (auto ok = clickInWindow(w, centre, 0, what); !ok) return ok;
        if (!recorder->isRecording()) return fail("record: " + what + " did not start recording (is it enabled?)");
        auto pressed = input_->key(std::string_view(c.argument));
        if (!pressed) return fail("record: " + pressed.error());
        settle();
        return true;
    }
    }
    return true;
}

}  // namespace driver
