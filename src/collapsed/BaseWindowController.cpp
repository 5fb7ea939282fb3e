#include "collapsed/BaseWindowController.h"

#include "collapsed/BaseWindow.h"
#include "collapsed/CollapsedWindow.h"
#include "kit/ui/Application.h"
#include "model/AxWindowData.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"

namespace tuckaway {

namespace {
// Front to back, visible or not.
std::vector<std::shared_ptr<kit::Window>> orderedWindows() { return kit::Application::shared().orderedWindows(); }
}  // namespace

BaseWindowController& BaseWindowController::shared() {
    static auto* instance = new BaseWindowController;
    return *instance;
}

BaseWindowController::BaseWindowController() {
    TKLOG_INIT();
    setFrontCollapsedWindowPidProvider([]() -> std::optional<pid_t> {
        for (auto& window : orderedWindows()) {
            auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window);
            if (cw && cw->isVisible() && cw->isKeyWindow()) return cw->axData()->axPID();
        }
        return std::nullopt;
    });
}

void BaseWindowController::showAllCollapsedWindows() {
    auto windows = orderedWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(*it);
        if (cw && !cw->isVisible()) cw->orderFront();
    }
}

void BaseWindowController::showCollapsedWindows(pid_t pid) {
    if (pid < 1) return;
    auto windows = orderedWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(*it);
        if (cw && !cw->isVisible() && cw->axData()->axPID() == pid) cw->orderFront();
    }
}

std::shared_ptr<BaseWindow> BaseWindowController::frontmostBaseWindow() const {
    for (auto& window : orderedWindows()) {
        auto base = std::dynamic_pointer_cast<BaseWindow>(window);
        if (base && base->isVisible()) return base;
    }
    return nullptr;
}

std::vector<std::shared_ptr<CollapsedWindow>> BaseWindowController::allCollapsedWindows() const {
    std::vector<std::shared_ptr<CollapsedWindow>> out;
    for (auto& window : orderedWindows())
        if (auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window)) out.push_back(std::move(cw));
    return out;
}

std::shared_ptr<CollapsedWindow> BaseWindowController::collapsedWindowWithNumber(std::int64_t number) const {
    for (auto& window : kit::Application::shared().windows()) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window);
        if (cw && std::int64_t(cw->windowNumber()) == number) return cw;
    }
    return nullptr;
}

}  // namespace tuckaway
