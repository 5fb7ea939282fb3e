#pragma once
// What the General and Advanced panes need of the application shell, which
// they cannot reach themselves: the login item (through the script object)
// and the reset of all preferences (through the settings life cycle). The
// shell fills these in at start-up; an empty function means "not
// available": the login item then reads as absent and nothing is sent, and
// the reset does nothing.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

namespace kit {
class Alert;
class View;
class Window;
}  // namespace kit

namespace tuckaway {

struct PrefsPaneServices {
    // True exactly when the script object says the login item exists.
    std::function<bool()> openAtLogin;
    // Adds (true) or removes (false) the login item; the application's name
    // and path travel as typed arguments.
    std::function<void(bool on)> setOpenAtLogin;
    // Every collapsed window back, every shortcut unregistered, the settings
    // domain wiped and every area's defaults registered again.
    std::function<void()> resetAllPreferences;
    // The shell's confirmation alert (not run): the message, the informative
    // text, the buttons "Cancel" (1000) then "Continue" (1001).
    std::function<std::shared_ptr<kit::Alert>(const std::string& message, const std::string& information)>
        makeConfirmationAlert;
};

PrefsPaneServices& prefsPaneServices();

// The preference window, when it has been made.
std::shared_ptr<kit::Window> preferenceWindow();

// A moment (0.25 seconds) after a pane appears, its list takes the keyboard
// (the arrow keys then move its selection at once): the view becomes its
// window's first responder, provided it is then on show (in no hidden view)
// in a visible window, and only where the person has not put the focus
// meanwhile: a click, a key or another first responder in the window since
// the pane appeared leaves the focus where it is
// (kit::Window::makeFirstResponderAfterDelay). A view in no window yet is
// given nothing.
void takeKeysAfterAppearing(const std::shared_ptr<kit::View>& view);

// Registers every preference pane's controller classes (and their sheets'
// and the privacy page's) with the interface resources.
void registerPrefsPaneControllers();

}  // namespace tuckaway
