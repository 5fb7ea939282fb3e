/*
 * Shows one download progress window per process, with a function-local static state holding the
 * window controller, the title, amount and bar views found in it, the cancel action of the
 * download shown and the platform it was built on. show() gets the window through
 * updateProgressWindow(), which rebuilds it from the "UpdateProgress" interface resource when
 * there is none, it was closed, or the platform changed, then fills the texts and bar and brings
 * it forward. The Cancel button hides the window, then runs the saved action; hide() drops that
 * action and orders the window out.
 */
#include "prefs/UpdateProgressWindow.h"

#include <fmt/format.h>

#include <memory>

#include "kit/Bundle.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "ui/Button.h"
#include "ui/InterfaceResource.h"
#include "ui/ProgressIndicator.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "ui/WindowController.h"

namespace tuckaway {

namespace {

// Each view is looked up once per built window and may be null when the resource lacks it, so
// every use checks it first.
struct UpdateProgressState {
    std::shared_ptr<kit::WindowController> controller;
    std::shared_ptr<kit::TextField> title;
    std::shared_ptr<kit::TextField> amount;
    std::shared_ptr<kit::ProgressIndicator> bar;
    std::function<void()> cancel;  // of the download shown
    // Compared with platformPtr() on each use: a different desktop makes the window be rebuilt and
    // makes hide() do nothing.
    const platform::Platform* platform = nullptr;  // the desktop the window was made on
};

// A function-local static, made on first use and kept for the whole process.
UpdateProgressState& updateProgressState() {
    static UpdateProgressState state;
    return state;
}

// Depth-first: the view itself, then each subview in order; the first view with that identifier is
// returned.
std::shared_ptr<kit::View> updateProgressFind(const std::shared_ptr<kit::View>& view, const std::string& identifier) {
    if (!view) return nullptr;
    if (view->identifier() == identifier) return view;
    for (const auto& sub : view->subviews())
        if (auto found = updateProgressFind(sub, identifier)) return found;
    return nullptr;
}

// The window, made from the resource when there is none for this desktop.
UpdateProgressState* updateProgressWindow() {
    auto& state = updateProgressState();
    const platform::Platform* current = platformPtr().get();
    auto window = state.controller ? state.controller->window() : nullptr;
    if (window && !window->isClosed() && state.platform == current) return &state;
    // Cleared before building, so a failed load leaves no views or cancel action of the old window
    // behind.
    state = {};
    try {
        auto resource = kit::InterfaceResource::load("UpdateProgress");
        state.controller = resource->instantiateController<kit::WindowController>("UpdateProgress", nullptr);
    } catch (const kit::InterfaceResourceError& error) {
        kit::reportInterfaceResourceError(error);
        TKLOG_AT(LogCategory::application, LogType::error, "UpdateProgressWindow", error.what());
        state = {};
        return nullptr;
    }
    state.platform = current;
    window = state.controller->window();
    // The controller stays recorded; since it has no window, the next call rebuilds it.
    if (!window) return nullptr;
    auto content = window->contentView();
    state.title = std::dynamic_pointer_cast<kit::TextField>(updateProgressFind(content, "updateProgressTitle"));
    state.amount = std::dynamic_pointer_cast<kit::TextField>(updateProgressFind(content, "updateProgressText"));
    state.bar = std::dynamic_pointer_cast<kit::ProgressIndicator>(updateProgressFind(content, "updateProgressBar"));
    if (state.bar) {
        state.bar->setStyle(kit::ProgressIndicatorStyle::bar);
        state.bar->setIndeterminate(false);
        state.bar->setMinValue(0);
    }
    if (auto button = std::dynamic_pointer_cast<kit::Button>(updateProgressFind(content, "updateProgressCancel"))) {
        button->setTitle(kit::localized("Cancel", "Updater - progress window Cancel button"));
        // The action is copied before hide(), which clears state.cancel, so the download is still
        // cancelled although the window is already gone.
        button->setAction("cancelDownload:", [](kit::Button&) {
            auto& state = updateProgressState();
            auto cancel = state.cancel;
            UpdateProgressWindow::hide();
            if (cancel) cancel();
        });
    }
    window->setTitle(kit::localized("Updating Tuckaway", "Updater - progress window title"));
    window->centreOnScreen();
    return &state;
}

}  // namespace

// Decimal thresholds on the raw count: 999 gives "999 bytes", 1000 gives "1.0 KB", 2100000 gives
// "2.1 MB", 5000000000 gives "5.0 GB".
std::string updateByteCountText(std::uint64_t bytes) {
    if (bytes < 1000) return fmt::format("{} bytes", bytes);
    const double value = static_cast<double>(bytes);
    if (bytes < 1000 * 1000) return fmt::format("{:.1f} KB", value / 1e3);
    if (bytes < 1000 * 1000 * 1000) return fmt::format("{:.1f} MB", value / 1e6);
    return fmt::format("{:.1f} GB", value / 1e9);
}

void UpdateProgressWindow::show(const std::string& version, std::uint64_t received, std::uint64_t total,
                                std::function<void()> cancel) {
    auto* state = updateProgressWindow();
    if (!state) return;
    // Replaced on each call, so Cancel runs the action of the latest show().
    state->cancel = std::move(cancel);
    if (state->title)
        state->title->setStringValue(fmt::format(
            fmt::runtime(kit::localized("Downloading Tuckaway {}\u2026", "Updater - progress text")), version));
    if (state->amount)
        state->amount->setStringValue(fmt::format(fmt::runtime(kit::localized("{} of {}", "Updater - progress amount")),
                                                  updateByteCountText(received), updateByteCountText(total)));
    if (state->bar) {
        // The maximum is set on every call, so the bar follows the total passed most recently.
        state->bar->setMaxValue(static_cast<double>(total));
        state->bar->setDoubleValue(static_cast<double>(received));
    }
    // Brought forward only when hidden, so frequent progress updates do not keep reordering
    // windows.
    if (auto window = state->controller->window(); window && !window->isVisible()) window->orderFront();
}

void UpdateProgressWindow::hide() {
    auto& state = updateProgressState();
    // No window built yet, or one built for another desktop, is left alone; the cancel action is
    // cleared so a later click cannot cancel a download that is no longer shown.
    if (!state.controller || state.platform != platformPtr().get()) return;
    state.cancel = nullptr;
    if (auto window = state.controller->window(); window && !window->isClosed()) window->orderOut();
}

}  // namespace tuckaway
