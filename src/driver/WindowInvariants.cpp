/*
 * Takes a snapshot of the application's windows, key and active window, menus, questions and quit
 * refusal, and judges it against ten named invariants. read() gathers a State from the running
 * application, turning each window into plain WindowFacts through factsOf. check() hands that
 * State to a Judge, whose checks run in a fixed order and add findings with report(). report()
 * merges all findings for one invariant into a single Violation. describe() joins the result into
 * one line. Window number 0 stands for none throughout, in key, active, sheet parent and close
 * target alike.
 */
#include "driver/WindowInvariants.h"

#include <algorithm>
#include <map>
#include <set>

#include "collapsed/CollapsedWindow.h"
#include "collapsed/ShellMenus.h"
#include "collapsed/WindowMenuController.h"
#include "kit/Bundle.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"
#include "platform/WindowInfo.h"
#include "ui/Application.h"
#include "ui/PopUpList.h"
#include "ui/Sheet.h"
#include "ui/SystemMenus.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace driver {

namespace {

using Facts = WindowInvariants::WindowFacts;
using State = WindowInvariants::State;
using Violation = WindowInvariants::Violation;

// These texts are the names listed by names() and the keys report() merges findings on.
constexpr const char* kSheetAboveWindow = "sheet-above-window";
constexpr const char* kDrawnActive = "drawn-active";
constexpr const char* kKeyOnCurrentSpace = "key-on-current-space";
constexpr const char* kOneActive = "one-active";
constexpr const char* kActiveIsShown = "active-is-shown";
constexpr const char* kCommandsFollowActive = "commands-follow-active";
constexpr const char* kMenusAnchored = "menus-anchored";
constexpr const char* kFocusFollowsKeys = "focus-follows-keys";
constexpr const char* kQuestionsShow = "questions-show";
constexpr const char* kRefusalsShow = "refusals-show";

// --- Reading ---------------------------------------------------------------------

// The editable fields under `view` that draw focus, in the order of the views.
void collectFieldsDrawingFocus(const kit::View& view, std::vector<std::string>& into) {
    // The entry is the field's identifier, or its text in quotes when it has none. refusalsShow
    // compares a refusal's field against these entries, so a match needs the same form.
    if (const auto* field = dynamic_cast<const kit::TextField*>(&view); field && field->drawsFocus())
        into.push_back(!field->identifier().empty() ? field->identifier() : "\"" + field->stringValue() + "\"");
    // Depth-first, a view before its subviews; null subviews are skipped.
    for (const auto& sub : view.subviews())
        if (sub) collectFieldsDrawingFocus(*sub, into);
}

// A window counts as on a screen when its frame meets any screen's frame, so an empty screen list
// makes it false for all windows. The space stays unset without a screens service, for a null
// window number, or when no space is found. The application title is filled only for collapsed
// windows whose process has a record in the shared AppInfo controller.
Facts factsOf(const kit::Window& window, const platform::Platform& platform,
              const std::vector<platform::Screen>& screens) {
    Facts f;
    f.number = window.windowNumber();
    f.title = window.title();
    f.level = window.level();
    f.closed = window.isClosed();
    f.shown = window.isVisible();
    f.onCurrentSpace = window.isOnActiveSpace();
    const auto frame = window.frame();
    f.onAScreen = std::any_of(screens.begin(), screens.end(),
                              [&](const platform::Screen& s) { return s.frame.intersects(frame); });
    if (platform.screens && f.number != platform::kNullWindow)
        if (auto space = platform.screens->spaceOfWindow(f.number)) f.space = *space;
    f.canBecomeKey = window.canBecomeKeyWindow();
    if (const auto* collapsed = dynamic_cast<const tuckaway::CollapsedWindow*>(&window)) {
        f.collapsed = true;
        if (auto record = tuckaway::AppInfoArrayController::shared().appInfo(collapsed->axData()->axPID()))
            f.application = record->appTitle();
    }
    if (auto parent = kit::sheetParent(window)) f.sheetParent = parent->windowNumber();
    f.drawsActive = window.drawsActive();
    if (auto content = window.contentView()) collectFieldsDrawingFocus(*content, f.fieldsDrawingFocus);
    return f;
}

// --- Judging ---------------------------------------------------------------------

class Judge {
public:
    // Indexes the facts by window number. On duplicate numbers emplace keeps the first. The
    // pointers point into s_.windows, so the State must outlive the Judge.
    explicit Judge(const State& state) : s_(state) {
        for (const auto& w : s_.windows) byNumber_.emplace(w.number, &w);
    }

    // The call order sets the order of violations in the result. found_ is moved out, so a Judge
    // is meant to run once.
    std::vector<Violation> run() {
        sheetAboveWindow();
        drawnActive();
        keyOnCurrentSpace();
        oneActive();
        activeIsShown();
        commandsFollowActive();
        menusAnchored();
        focusFollowsKeys();
        questionsShow();
        refusalsShow();
        return std::move(found_);
    }

private:
    const Facts* find(platform::WindowNumber number) const {
        auto it = byNumber_.find(number);
        return it == byNumber_.end() ? nullptr : it->second;
    }

    // 0 gives "none", a known window gives #12 "Notes", and an unknown number gives just #12.
    std::string name(platform::WindowNumber number) const {
        if (number == 0) return "none";
        const Facts* f = find(number);
        std::string text = "#" + std::to_string(number);
        if (f) text += " \"" + f->title + "\"";
        return text;
    }

    // At most one Violation per invariant: a second finding is appended with "; ".
    void report(const char* invariant, std::string found) {
        for (auto& v : found_)
            if (v.invariant == invariant) {
                v.found += "; " + found;
                return;
            }
        found_.push_back({invariant, std::move(found)});
    }

    // Whether the window is the active window's sheet.
    bool isSheetOfActive(const Facts& f) const {
        // The check against 0 keeps windows without a parent, whose sheetParent is 0, from
        // counting when no window is active.
        return s_.activeWindow != 0 && f.sheetParent == s_.activeWindow;
    }

    // Only sheets that show and are open are judged. Checks run in order: the parent shows, both
    // are on the same space (when both are known), both agree on being on the current space, the
    // sheet directly precedes its parent in the server's on-screen list, and both share a level.
    // The first failure is reported and the remaining checks are skipped for that sheet.
    void sheetAboveWindow() {
        for (const auto& sheet : s_.windows) {
            if (sheet.sheetParent == 0 || !sheet.shown || sheet.closed) continue;
            const Facts* parent = find(sheet.sheetParent);
            const std::string both = "the sheet " + name(sheet.number) + " of " + name(sheet.sheetParent);
            if (!parent || parent->closed || !parent->shown) {
                report(kSheetAboveWindow, both + " shows while its window does not");
                continue;
            }
            if (sheet.space && parent->space && *sheet.space != *parent->space) {
                report(kSheetAboveWindow, both + " is on space " + std::to_string(*sheet.space) +
                                              ", its window on space " + std::to_string(*parent->space));
                continue;
            }
            if (sheet.onCurrentSpace != parent->onCurrentSpace) {
                report(kSheetAboveWindow, both + (sheet.onCurrentSpace ? " shows on the current space, its window not"
                                                                       : " is away from the current space, its window not"));
                continue;
            }
            // Stack order is only compared for sheets on the current space, since the on-screen
            // list holds only what shows.
            if (!sheet.onCurrentSpace) continue;
            auto at = std::find_if(s_.stack.begin(), s_.stack.end(),
                                   [&](const WindowInvariants::StackEntry& e) { return e.number == sheet.number; });
            if (at == s_.stack.end()) continue;  // not in the server's list of what shows
            auto below = std::next(at);
            if (below == s_.stack.end() || below->number != sheet.sheetParent) {
                report(kSheetAboveWindow, both + " stands above " +
                                              (below == s_.stack.end() ? std::string("nothing")
                                                                       : name(below->number)) +
                                              ", not directly above its window");
                continue;
            }
            if (at->level != below->level)
                report(kSheetAboveWindow, both + " is at level " + std::to_string(at->level) + ", its window at " +
                                              std::to_string(below->level));
        }
    }
    // When the application is not active or is hidden, any window drawing active is a finding.
    // Otherwise drawing windows are grouped with a sheet counted as its parent. Window 5 and its
    // sheet 9 make one unit and pass, while windows 5 and 7 make two and are reported.
    void drawnActive() {
        std::vector<platform::WindowNumber> drawn;
        for (const auto& w : s_.windows)
            if (w.drawsActive && !w.closed) drawn.push_back(w.number);
        if (drawn.empty()) return;
        if (!s_.active || s_.hidden) {
            std::string list;
            for (auto n : drawn) list += (list.empty() ? "" : ", ") + name(n);
            report(kDrawnActive, list + " draws active while Tuckaway is " +
                                     (s_.hidden ? "hidden" : "not the active application"));
            return;
        }
        // A key sheet counts with its window.
        std::set<platform::WindowNumber> units;
        for (auto n : drawn) {
            const Facts* f = find(n);
            units.insert(f && f->sheetParent ? f->sheetParent : n);
        }
        if (units.size() > 1) {
            std::string list;
            for (auto n : units) list += (list.empty() ? "" : ", ") + name(n);
            report(kDrawnActive, "more than one window draws active: " + list);
        }
    }

    // Skipped when hidden or when there is no key window. Only the first failing condition is
    // reported: closed or unknown, not shown, off the current space, then off every screen.
    void keyOnCurrentSpace() {
        if (s_.hidden || s_.keyWindow == 0) return;
        const Facts* key = find(s_.keyWindow);
        if (!key || key->closed) {
            report(kKeyOnCurrentSpace, "the key window " + name(s_.keyWindow) + " has closed");
            return;
        }
        if (!key->shown)
            report(kKeyOnCurrentSpace, "the key window " + name(key->number) + " does not show");
        else if (!key->onCurrentSpace)
            report(kKeyOnCurrentSpace, "the key window " + name(key->number) + " is on space " +
                                           (key->space ? std::to_string(*key->space) : std::string("?")) +
                                           ", not the current one");
        else if (!key->onAScreen)
            report(kKeyOnCurrentSpace, "the key window " + name(key->number) + " lies on no screen");
    }

    // Applies only while the application is active and shown, no window is active, no modal run is
    // going and no panel holds the keys. It reports just the first open window on the current
    // space that could take the keys or is collapsed.
    void oneActive() {
        if (!s_.active || s_.hidden || s_.activeWindow != 0 || s_.modalRun) return;
        if (panelHoldsKeys()) return;
        for (const auto& w : s_.windows) {
            if (w.closed || !w.onCurrentSpace || !(w.canBecomeKey || w.collapsed)) continue;
            report(kOneActive, "no window is active while " + name(w.number) + " shows (key window: " +
                                   name(s_.keyWindow) + ")");
            return;
        }
    }

    // The active window's own state is judged whether or not the application is active. The stray
    // drawing checked below counts only while it is active, excusing the active window and its
    // sheet.
    void activeIsShown() {
        if (s_.hidden) return;
        if (s_.activeWindow != 0) {
            const Facts* active = find(s_.activeWindow);
            if (!active || active->closed)
                report(kActiveIsShown, "the active window " + name(s_.activeWindow) + " has closed");
            else if (!active->shown)
                report(kActiveIsShown, "the active window " + name(active->number) + " does not show");
            else if (!active->onCurrentSpace)
                report(kActiveIsShown, "the active window " + name(active->number) + " is on space " +
                                           (active->space ? std::to_string(*active->space) : std::string("?")) +
                                           ", not the current one");
        }
        if (!s_.active) return;
        for (const auto& w : s_.windows) {
            if (!w.drawsActive || w.closed || w.number == s_.activeWindow || isSheetOfActive(w)) continue;
            report(kActiveIsShown, name(w.number) + " draws active but the active window is " + name(s_.activeWindow));
        }
    }

    void commandsFollowActive() {
        // A close target of 0 means Close Window has nothing to close and is not judged.
        if (s_.closeWindowTarget != 0 && s_.closeWindowTarget != s_.activeWindow)
            report(kCommandsFollowActive, "Close Window would close " + name(s_.closeWindowTarget) +
                                              " but the active window is " + name(s_.activeWindow));
        const auto& title = s_.applicationMenuTitle;
        // The menu check applies only when our menus show and the title differs from the plain
        // localized one. It passes when the active window is collapsed and belongs to the
        // application the title names.
        if (!s_.ourMenusShow || title.empty() || title == s_.plainApplicationMenuTitle) return;
        const Facts* active = find(s_.activeWindow);
        if (!active || !active->collapsed || active->application != title)
            report(kCommandsFollowActive,
                   "the application menu names \"" + title + "\" but the active window is " + name(s_.activeWindow) +
                       (active && active->collapsed ? " of \"" + active->application + "\"" : std::string()));
    }

    void menusAnchored() {
        for (const auto& menu : s_.openMenus)
            if (menu.anchorGone) report(kMenusAnchored, menu.what + " is open over what has gone");
    }

    // The key window stands at the modal-panel level or above and hangs from
    // no window: a panel (an alert, the open panel) holds the keys for a while.
    bool panelHoldsKeys() const {
        // The sheetParent test excludes sheets, whatever their level.
        const Facts* key = find(s_.keyWindow);
        return key && !key->closed && key->sheetParent == 0 && key->level >= platform::kModalPanelWindowLevel;
    }

    // Runs in three parts. First, a field drawing focus is a finding while the application is
    // inactive or hidden, or when its window is not the key window. Second, the key window's unit
    // must be among the units drawing active; if not, that is reported and the third part is
    // skipped. Third, each unit drawing active that could take the keys must be the key window or
    // its parent.
    void focusFollowsKeys() {
        const bool ours = s_.active && !s_.hidden;
        for (const auto& w : s_.windows) {
            if (w.closed) continue;
            for (const auto& field : w.fieldsDrawingFocus) {
                const std::string what = "the field " + field + " of " + name(w.number) + " draws focus";
                if (!ours)
                    report(kFocusFollowsKeys, what + " while Tuckaway is " +
                                                  (s_.hidden ? "hidden" : "not the active application"));
                else if (w.number != s_.keyWindow)
                    report(kFocusFollowsKeys, what + " but the key window is " + name(s_.keyWindow));
            }
        }
        // The drawing and key checks are skipped while a panel holds the keys.
        if (!ours || panelHoldsKeys()) return;
        // What draws active, a sheet counted as its window, and the key window's.
        std::set<platform::WindowNumber> drawn;
        for (const auto& w : s_.windows)
            if (w.drawsActive && !w.closed) drawn.insert(w.sheetParent ? w.sheetParent : w.number);
        const Facts* key = find(s_.keyWindow);
        if (key && !key->closed) {
            const auto unit = key->sheetParent ? key->sheetParent : key->number;
            if (!drawn.count(unit)) {
                std::string list;
                for (auto n : drawn) list += (list.empty() ? "" : ", ") + name(n);
                report(kFocusFollowsKeys, "the key window " + name(key->number) + " is not drawn active (drawn active: " +
                                              (list.empty() ? std::string("none") : list) + ")");
                return;
            }
        }
        // A window drawn active that could take the keys holds them (itself or its sheet).
        for (auto n : drawn) {
            const Facts* w = find(n);
            // With no known key window every unit that could take the keys is reported. Units are
            // parents when a sheet draws active, so find(n) looks up the parent's facts.
            if (!w || !w->canBecomeKey || (key && (key->number == n || key->sheetParent == n))) continue;
            report(kFocusFollowsKeys, name(n) + " draws active but the key window is " + name(s_.keyWindow));
        }
    }

    // Each question is judged by the first condition that fails: hidden, not active, off screen
    // here, then covered by another window.
    void questionsShow() {
        for (const auto& q : s_.questions) {
            const std::string what = "\"" + q.message + "\" was asked ";
            if (q.hidden)
                report(kQuestionsShow, what + "while Tuckaway was hidden");
            else if (!q.active)
                report(kQuestionsShow, what + "while Tuckaway was not the active application");
            else if (!q.onScreen)
                report(kQuestionsShow, what + "while its window " + name(q.window) + " was not on screen here");
            else if (q.coveredBy != 0)
                report(kQuestionsShow, what + "behind " + name(q.coveredBy));
        }
    }

    // Conditions are tried in order and only the first that applies is reported. If a sheet of the
    // refusing window holds the keys, only the sheet's visibility is judged. Otherwise the keys
    // must be with the window. The caret is checked only when the refusal names a field.
    void refusalsShow() {
        if (!s_.refusal) return;
        const auto& r = *s_.refusal;
        const std::string what = "the quit refused by " + (r.field.empty() ? std::string("a field") : r.field) + " of " +
                                 name(r.window);
        const Facts* w = find(r.window);
        if (!s_.active || s_.hidden) {
            report(kRefusalsShow, what + " left Tuckaway " + (s_.hidden ? "hidden" : "behind another application"));
        } else if (!w || w->closed || !w->shown || !w->onCurrentSpace) {
            report(kRefusalsShow, what + " left its window away from the current space");
        } else if (const Facts* key = find(s_.keyWindow); key && key->sheetParent == r.window) {
            // A sheet hanging over the field's window came with it and has
            // the keys: the field takes them when the sheet goes.
            if (!key->shown || !key->onCurrentSpace)
                report(kRefusalsShow, what + " left its sheet " + name(key->number) + " away from the current space");
        } else if (s_.keyWindow != r.window) {
            report(kRefusalsShow, what + " left the keys with " + name(s_.keyWindow));
        } else if (!r.field.empty() &&
                   std::find(w->fieldsDrawingFocus.begin(), w->fieldsDrawingFocus.end(), r.field) ==
                       w->fieldsDrawingFocus.end()) {
            report(kRefusalsShow, what + " left the field without its caret");
        }
    }

    // Held by reference, so the State passed to check() must stay alive during run().
    const State& s_;
    std::map<platform::WindowNumber, const Facts*> byNumber_;
    std::vector<Violation> found_;
};

}  // namespace

// Listed in the order run() calls the checks; the vector is built on first call and shared after.
const std::vector<std::string>& WindowInvariants::names() {
    static const std::vector<std::string> all = {kSheetAboveWindow,  kDrawnActive,          kKeyOnCurrentSpace,
                                                 kOneActive,         kActiveIsShown,        kCommandsFollowActive,
                                                 kMenusAnchored,     kFocusFollowsKeys,     kQuestionsShow,
                                                 kRefusalsShow};
    return all;
}

WindowInvariants::State WindowInvariants::read() {
    State state;
    auto& app = kit::Application::shared();
    const auto& platform = app.platform();
    // Returns a State whose running flag stays unset, so check() reports nothing before start,
    // after termination or without a platform.
    if (!app.isStarted() || app.hasTerminated() || !platform) return state;
    state.running = true;
    // Without a workspace or current application, active and hidden keep State's defaults.
    if (platform->workspace)
        if (auto me = platform->workspace->currentApplication()) {
            state.active = me->isActive();
            state.hidden = me->isHidden();
        }
    // Without a screens service the list is empty and every window counts as on no screen.
    const auto screens = platform->screens ? platform->screens->screens() : std::vector<platform::Screen>{};

    auto windows = app.windows();
    // The key and active windows are listed even when they have closed.
    for (const auto& extra : {app.keyWindow(), app.activeWindow()})
        if (extra && std::find(windows.begin(), windows.end(), extra) == windows.end()) windows.push_back(extra);
    for (const auto& w : windows)
        if (w) state.windows.push_back(factsOf(*w, *platform, screens));

    // Only on-screen windows are listed. Without a window server the stack stays empty and
    // sheetAboveWindow skips its order and level checks.
    if (platform->windowServer)
        for (const auto& info : platform->windowServer->windowList(platform::kWindowListOptionOnScreenOnly,
                                                                    platform::kNullWindow))
            state.stack.push_back({info.number, info.layer});

    if (auto key = app.keyWindow()) state.keyWindow = key->windowNumber();
    if (auto active = app.activeWindow()) state.activeWindow = active->windowNumber();
    state.modalRun = app.modalWindow() != nullptr;
    if (auto target = tuckaway::WindowMenuController::windowToClose()) state.closeWindowTarget = target->windowNumber();
    // Our menus count as showing only while active, shown and under the regular activation policy.
    state.ourMenusShow = state.active && !state.hidden &&
                         kit::SystemMenus::shared().activationPolicy() == platform::ActivationPolicy::regular;
    if (const auto& menu = tuckaway::shellMenus().applicationMenu) state.applicationMenuTitle = menu->title();
    // commandsFollowActive treats this localized title as naming no application.
    state.plainApplicationMenuTitle = kit::localized("Application", "'Application' MainMenu title.");

    // Only the last contextual menu is considered, together with every open pop-up list.
    if (app.lastPoppedUpMenu())
        state.openMenus.push_back({"the contextual menu", app.lastPopUpAnchor().hasGone()});
    for (const auto& list : kit::PopUpList::currentlyOpen())
        state.openMenus.push_back({"the list of a pop-up", list->poppedUpOver().hasGone()});
    return state;
}

std::vector<WindowInvariants::Violation> WindowInvariants::check(const State& state) {
    if (!state.running) return {};
    return Judge(state).run();
}

// Findings are joined with " | ", as in "drawn-active: ... | one-active: ...". An empty list gives
// an empty string.
std::string WindowInvariants::describe(const std::vector<Violation>& violations) {
    std::string text;
    for (const auto& v : violations) text += (text.empty() ? "" : " | ") + v.invariant + ": " + v.found;
    return text;
}

}  // namespace driver
