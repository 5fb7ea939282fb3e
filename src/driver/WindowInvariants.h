#pragma once
// The rules of window order, the keys and the active window, checked on the
// running application (docs/ui.md, "Window invariants"). read() takes the
// facts from the application, the window server, the workspace and the
// menus without changing anything (no menu is validated, nothing is
// ordered, nothing is logged); check() judges facts, so a test can build
// broken ones by hand. The command `check windows` and the option
// --check-windows use both.
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Identifiers.h"

namespace driver {

class WindowInvariants {
public:
    // One window of ours as the rules see it.
    struct WindowFacts {
        platform::WindowNumber number = 0;
        std::string title;
        std::int32_t level = 0;
        bool closed = false;
        bool shown = false;           // ordered in, on any space
        bool onCurrentSpace = false;  // ordered in and on the current space
        bool onAScreen = true;        // its frame meets a screen
        std::optional<std::uint64_t> space;  // the window server's space of it (none: not known)
        bool canBecomeKey = false;
        bool collapsed = false;       // a collapsed window (a strip or a thumbnail)
        std::string application;      // a collapsed window: its application's name
        platform::WindowNumber sheetParent = 0;  // an attached sheet: its window
        bool drawsActive = false;
        // The editable fields in it that draw their caret and focus ring
        // (kit::TextField::drawsFocus), by identifier (else their text).
        std::vector<std::string> fieldsDrawingFocus;
    };
    // A window of the window server's on-screen stack (every application's).
    struct StackEntry {
        platform::WindowNumber number = 0;
        std::int32_t level = 0;
    };
    // An open menu that popped up over one of our windows.
    struct OpenMenu {
        std::string what;  // "the contextual menu", "the list of a pop-up"
        bool anchorGone = false;
    };
    // A question of ours as it asked for its answer (judged then, whatever
    // came after).
    struct Question {
        std::string message;
        platform::WindowNumber window = 0;
        bool active = false;    // Tuckaway the active application
        bool hidden = false;    // Tuckaway hidden
        bool onScreen = false;  // its window on screen on the current space
        platform::WindowNumber coveredBy = 0;  // a window of ours in front of it (0: none)
    };
    // A quit refused by a field being edited: the field's window and the
    // field (its identifier, else its text in quotes).
    struct Refusal {
        platform::WindowNumber window = 0;
        std::string field;
    };
    struct State {
        bool running = false;  // Tuckaway launched and not ended
        bool active = false;   // the active application
        bool hidden = false;
        std::vector<WindowFacts> windows;  // ours, in the application's order
        std::vector<StackEntry> stack;     // on screen, front to back
        platform::WindowNumber keyWindow = 0;
        platform::WindowNumber activeWindow = 0;
        bool modalRun = false;
        // What Close Window would close now (0: nothing).
        platform::WindowNumber closeWindowTarget = 0;
        // Our main menu shows in the menu bar (we are the active, regular
        // application and not hidden): the application menu's title is seen.
        bool ourMenusShow = false;
        // The application menu's title, and its title while it names no application.
        std::string applicationMenuTitle;
        std::string plainApplicationMenuTitle;
        std::vector<OpenMenu> openMenus;
        // Not read by read(): the questions asked and the quit refused since
        // the last check, told by the one who checks.
        std::vector<Question> questions;
        std::optional<Refusal> refusal;
    };
    struct Violation {
        std::string invariant;
        std::string found;
    };

    // The invariants' names, in the order check() reports them.
    static const std::vector<std::string>& names();

    // The facts now; `running` false (and nothing else) while Tuckaway has
    // not been launched or has ended.
    static State read();
    // Every rule the facts break, in the order of names().
    static std::vector<Violation> check(const State& state);
    // "NAME: found; NAME: found" of the violations (empty when none).
    static std::string describe(const std::vector<Violation>& violations);
};

}  // namespace driver
