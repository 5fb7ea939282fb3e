/*
 * Answers questions about the application's windows by walking the Application's window lists on
 * every call: windows() in creation order, orderedWindows() front to back.
 * visibleCollapsedWindows() instead orders the collapsed windows by the window server's number
 * lists, current space first, matching each number through collapsedWindowsByNumber(). The shared
 * controller is made on first use. As it is made, it hands the model a provider of the pid behind
 * the visible collapsed window that reads as key. logWindows() combines these lookups into a
 * diagnostic.
 */
#include "collapsed/BaseWindowController.h"

#include <climits>
#include <optional>
#include <string>
#include <unordered_map>

#include "collapsed/BaseWindow.h"
#include "collapsed/CollapsedWindow.h"
#include "ui/Application.h"
#include "model/AxWindowData.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "platform/Platform.h"

namespace tuckaway {

// Built from windows(), so the map has no order; emplace keeps the first window seen for a number
// should two ever share one.
std::unordered_map<platform::WindowNumber, std::shared_ptr<CollapsedWindow>>
BaseWindowController::collapsedWindowsByNumber() {
    std::unordered_map<platform::WindowNumber, std::shared_ptr<CollapsedWindow>> byNumber;
    for (auto& w : kit::Application::shared().windows())
        if (auto cw = std::dynamic_pointer_cast<CollapsedWindow>(w)) byNumber.emplace(cw->windowNumber(), cw);
    return byNumber;
}

std::vector<std::shared_ptr<CollapsedWindow>> BaseWindowController::visibleCollapsedWindows() {
    auto& app = kit::Application::shared();
    std::vector<std::shared_ptr<CollapsedWindow>> out;
    auto& p = app.platform();
    // With no platform or window server there are no numbers to order by, so the Application's
    // front-to-back list stands in, in a single pass.
    if (!p || !p->windowServer) {
        for (auto& w : kit::Application::shared().orderedWindows())
            if (auto cw = std::dynamic_pointer_cast<CollapsedWindow>(w); cw && cw->isVisible()) out.push_back(cw);
        return out;
    }
    auto byNumber = collapsedWindowsByNumber();
    // On the current space first, then on the others, each front to back.
    for (std::uint32_t options : {0u, std::uint32_t(platform::kWindowNumberListAllSpaces)}) {
        for (auto number : p->windowServer->windowNumbers(options)) {
            auto it = byNumber.find(number);
            // Numbers of other applications' windows miss the map, and entries already handled
            // were cleared to null, so both are skipped.
            if (it == byNumber.end() || !it->second) continue;
            if (it->second->isVisible()) out.push_back(it->second);
            // Cleared whether shown or not, so a number met again in the all-spaces pass is
            // skipped and each collapsed window is added at most once, in the place of its first
            // appearance.
            it->second = nullptr;
        }
    }
    return out;
}

BaseWindowController& BaseWindowController::shared() {
    // Made once on first use and never deleted, so no destructor runs at exit.
    static auto* instance = new BaseWindowController;
    return *instance;
}

BaseWindowController::BaseWindowController() {
    TKLOG_INIT();
    // The model calls this later. It walks the visible collapsed windows front to back and returns
    // the pid of the first whose isKeyWindow() is true (BaseWindow reads that from the
    // Application), or none.
    setFrontCollapsedWindowPidProvider([]() -> std::optional<pid_t> {
        for (auto& cw : visibleCollapsedWindows())
            if (cw->isKeyWindow()) return cw->axData()->axPID();
        return std::nullopt;
    });
}

std::shared_ptr<BaseWindow> BaseWindowController::lastActiveWindow() const {
    // Null both when there is no active window and when the active one is some other kind of
    // window.
    return std::dynamic_pointer_cast<BaseWindow>(kit::Application::shared().activeWindow());
}

std::shared_ptr<kit::Window> BaseWindowController::commandWindow() const {
    return kit::Application::shared().activeWindow();
}

void BaseWindowController::showAllCollapsedWindows() {
    auto windows = kit::Application::shared().orderedWindows();
    // Back to front: each orderFront puts its window on top, so the last one ordered is the one
    // that stood front-most, and the hidden windows keep their relative stacking.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(*it);
        if (cw && !cw->isVisible()) cw->orderFront();
    }
}

void BaseWindowController::showCollapsedWindows(pid_t pid) {
    if (pid < 1) return;
    auto windows = kit::Application::shared().orderedWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(*it);
        if (cw && !cw->isVisible() && cw->axData()->axPID() == pid) cw->orderFront();
    }
}

std::shared_ptr<BaseWindow> BaseWindowController::frontmostBaseWindow() const {
    for (auto& window : kit::Application::shared().orderedWindows()) {
        auto base = std::dynamic_pointer_cast<BaseWindow>(window);
        // orderedWindows() is front to back, so the first visible BaseWindow met is the front-most
        // one.
        if (base && base->isVisible()) return base;
    }
    return nullptr;
}

std::vector<std::shared_ptr<CollapsedWindow>> BaseWindowController::allCollapsedWindows() const {
    std::vector<std::shared_ptr<CollapsedWindow>> out;
    for (auto& window : kit::Application::shared().orderedWindows())
        if (auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window)) out.push_back(std::move(cw));
    return out;
}

std::shared_ptr<CollapsedWindow> BaseWindowController::collapsedWindowFor(const platform::AXElement& realWindow) const {
    for (auto& window : kit::Application::shared().windows()) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window);
        if (!cw) continue;
        const auto& real = cw->axData()->uiWindowElement();
        // Matched on the element's reference; a record with no element never matches.
        if (real && real->ref() == realWindow) return cw;
    }
    return nullptr;
}

std::shared_ptr<CollapsedWindow> BaseWindowController::frontVisibleCollapsedWindow(pid_t pid) const {
    for (auto& window : kit::Application::shared().orderedWindows()) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window);
        if (cw && cw->isVisible() && cw->axData()->axPID() == pid) return cw;
    }
    return nullptr;
}

std::shared_ptr<CollapsedWindow> BaseWindowController::collapsedWindowWithNumber(std::int64_t number) const {
    // Window numbers are unique, so the first with the number is the only one.
    if (number <= 0 || number > std::int64_t(UINT32_MAX)) return nullptr;
    return std::dynamic_pointer_cast<CollapsedWindow>(
        kit::Application::shared().windowWithWindowNumber(platform::WindowNumber(number)));
}

namespace {

std::optional<std::string> titleOf(const kit::Window* window) {
    if (!window) return std::nullopt;
    return window->title();
}

}  // namespace

void logWindows(const BaseWindow* bw) {
    auto line = [](const std::string& text) { TKLOG(LogCategory::application, LogType::info, text); };
    auto& controller = BaseWindowController::shared();
    line("NSApp.mainWindow: " + describeOptional(titleOf(kit::Application::shared().mainWindow().get())));
    line("BASE mainWindow: " + describeOptional(titleOf(controller.lastActiveWindow().get())));
    line("frontWindow: " + describeOptional(titleOf(controller.frontmostBaseWindow().get())));
    std::shared_ptr<CollapsedWindow> activeOne, inactiveOne;
    for (auto& cw : BaseWindowController::visibleCollapsedWindows()) {
        // Front to back, the first key window fills activeOne and the first non-key one fills
        // inactiveOne; later windows leave both slots as they are.
        auto& slot = cw->isKeyWindow() ? activeOne : inactiveOne;
        if (!slot) slot = cw;
    }
    line("firstCollapsedWindow mustBeActive true: " + describeOptional(titleOf(activeOne.get())));
    line("firstCollapsedWindow mustBeActive false: " + describeOptional(titleOf(inactiveOne.get())));
    if (!bw) return;
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    line("Current Window");
    line("baseWindow title: " + describeOptional(bw->title()));
    line("baseWindow isMain: " + flag(bw->isMain()));
    line("baseWindow isKey: " + flag(bw->isKey()));
    // The qualified calls skip BaseWindow's overrides and read the toolkit's own flags, for
    // comparison with isMain() and isKey() just above.
    line("baseWindow isMainWindow: " + flag(bw->kit::Window::isMainWindow()));
    line("baseWindow isKeyWindow: " + flag(bw->kit::Window::isKeyWindow()));
}

}  // namespace tuckaway
