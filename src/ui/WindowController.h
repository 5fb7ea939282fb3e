#pragma once
// A window controller: holds its window and shows it. Subclasses (often the
// window's delegate too) set the window up in windowDidLoad(), which runs the
// first time the window is asked for through loadWindowIfNeeded() or shown.
//
// Main thread only.

#include <memory>

#include "ui/Window.h"

namespace kit {

class WindowController : public std::enable_shared_from_this<WindowController> {
public:
    WindowController() = default;
    explicit WindowController(std::shared_ptr<Window> window) : window_(std::move(window)) {}
    virtual ~WindowController() = default;
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    std::shared_ptr<Window> window() const { return window_; }
    // Replaces the window (the old one forgets its controller).
    void setWindow(std::shared_ptr<Window> window);
    bool isWindowLoaded() const { return loaded_; }
    // Runs windowDidLoad once, when there is a window; tells the window its controller.
    void loadWindowIfNeeded();
    virtual void windowDidLoad() {}

    // Loads, then makes the window key and orders it front.
    virtual void showWindow();
    // Closes the window.
    virtual void close();

private:
    std::shared_ptr<Window> window_;
    bool loaded_ = false;
};

}  // namespace kit
