#pragma once
// The base of the windows the program shows in place of tucked windows and
// of its preference window. A BaseWindow keeps key and main flags of its
// own, which isKeyWindow()/isMainWindow() report. The program makes one such
// window the active one with makeActiveAndOrderFront() and takes that away
// with deactivate(); makeKeyAndOrderFront() is never to be used on it.
//
// A collapsed window never becomes key or main through the window system: it
// answers no when asked whether it can and ignores the window system's become
// and resign calls; its flags mark the active collapsed window, which takes
// no keys. A BaseWindow that can become key (the preference window) takes
// the keyboard: its key flag is the Application's key window, set and cleared
// together (activation makes it the Application's key window, and a click on
// another window, a sheet or an alert taking the keys clears its flag).
//
// Either way the window made active is the Application's active window (one
// of ours at a time): when another window of ours becomes active (About, the
// feedback form, a diagnostic window, another BaseWindow) this one is
// deactivated, its flags cleared and drawn inactive.
//
// Main thread only.

#include <memory>

#include "ui/Window.h"

namespace tuckaway {

class BaseWindow : public kit::Window {
public:
    // Excluded from the Windows menu; both flags false.
    BaseWindow(kit::Rect contentRect, unsigned styleMask,
               kit::BackingStoreType backing = kit::BackingStoreType::buffered, bool defer = false);
    ~BaseWindow() override;

    bool isKey() const { return isKey_; }
    void setIsKey(bool on) { isKey_ = on; }
    bool isMain() const { return isMain_; }
    void setIsMain(bool on) { isMain_ = on; }

    // Makes this window the active BaseWindow: the previous one (the
    // BaseWindowController's lastActiveWindow) resigns key and main and is
    // redrawn, this one takes both, is ordered front and becomes
    // lastActiveWindow; a collapsed window titles the application menu after
    // its application. Ends with one pass of the run loop.
    virtual void makeActiveAndOrderFront();
    // Resigns key and main where the flags are set, clears them and redraws.
    virtual void deactivate();

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
    bool isKeyWindow() const override { return isKey_; }
    bool isMainWindow() const override { return isMain_; }
    // Ignored unless the window can become key; then they set and clear the
    // key flag along with the Application's key window.
    void becomeKeyWindow() override;
    void resignKeyWindow() override;
    void becomeMainWindow() override {}
    void resignMainWindow() override {}
    // Another window of ours became active: deactivate() where a flag is
    // set; a collapsed window leaves the application menu titled plainly.
    void resignActiveWindow() override;
    // Logs "should never occur: <title>"; nothing else happens.
    void makeKeyAndOrderFront() override;

private:
    void redrawContent();
    // The key flag taken and given up, through the Application's key window
    // for a window that can become key.
    void takeKey();
    void resignKey();

    bool isKey_ = false;
    bool isMain_ = false;
};

}  // namespace tuckaway
