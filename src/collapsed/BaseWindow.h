#pragma once
// The base of the windows the program shows in place of tucked windows and
// of its preference window. The program makes one such window the active one
// with makeActiveAndOrderFront(); deactivate() is what the window does as we
// stop being the active application. makeKeyAndOrderFront() is never to be
// used on it; code of the toolkit that shows a window of any kind calls
// kit::Window::makeActiveAndOrderFront(), which this base overrides.
//
// Its key and main flags are not kept beside the toolkit's: they are read
// from the Application, the one owner of the active window and the keys.
// isMain() (isMainWindow) is true while the window is the Application's
// active window and we are the active application; isKey() (isKeyWindow)
// likewise for a collapsed window, which never takes the keys, and for the
// preference window, which can, while it is the Application's key window.
// So the preference window, key again after a round trip to another
// application, is main again too, and a window that stopped being the active
// one (another window of ours took over, or it went) reads neither.
//
// A collapsed window never becomes key or main through the window system: it
// answers no when asked whether it can and ignores the window system's become
// and resign calls. The preference window takes the keyboard through the
// Application like any window that can become key.
//
// Main thread only.

#include <memory>

#include "ui/Window.h"

namespace tuckaway {

class BaseWindow : public kit::Window {
public:
    // Excluded from the Windows menu.
    BaseWindow(kit::Rect contentRect, unsigned styleMask,
               kit::BackingStoreType backing = kit::BackingStoreType::buffered, bool defer = false);
    ~BaseWindow() override;

    bool isKey() const { return isKeyWindow(); }
    bool isMain() const { return isMainWindow(); }

    // Makes this window the Application's active window, as asked for: from
    // another space the person is taken to its space first. The window made
    // active before resigns key and main (it is told, and redrawn), this one
    // takes both (the keys too when it can take them) and is ordered front;
    // a collapsed window titles the application menu after its
    // application. Ends with one pass of the run loop. Nothing for a window
    // that closed (or is closing).
    void makeActiveAndOrderFront() override;
    // We stopped being the active application: the window made active last
    // says it resigns key and main (the window system's notifications) and
    // draws inactive; it stays the active window, to be active again when
    // we are.
    virtual void deactivate();

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
    // A collapsed window can be the active window without the keys.
    bool canBecomeActiveWindow() const override;
    bool isKeyWindow() const override;
    bool isMainWindow() const override;
    // Ignored unless the window can become key (the window system's
    // notifications as the Application's key window changes).
    void becomeKeyWindow() override;
    void resignKeyWindow() override;
    void becomeMainWindow() override {}
    void resignMainWindow() override {}
    // A collapsed window titles the application menu after its application
    // while it is the active window, and plainly again when it is not.
    void becomeActiveWindow() override;
    void resignActiveWindow() override;
    // Logs "should never occur: <title>"; nothing else happens.
    void makeKeyAndOrderFront() override;

private:
    void redrawContent();
};

}  // namespace tuckaway
