/*
 * Holds the single services record, finds the preference window among the application's windows,
 * gives a shown pane the keyboard focus after a delay, and registers the preference controllers by
 * name.
 */
#include "prefs/PrefsPaneServices.h"

#include <memory>

#include "collapsed/PrefsWindow.h"
#include "prefs/ActionsPaneController.h"
#include "prefs/PrefsAdvancedViewController.h"
#include "prefs/PrefsAppsViewController.h"
#include "prefs/PrefsGeneralViewController.h"
#include "prefs/PrefsUpdatesViewController.h"
#include "prefs/WindowAndThumbnailPanes.h"
#include "ui/Application.h"
#include "ui/InterfaceResource.h"
#include "ui/Window.h"

namespace tuckaway {

PrefsPaneServices& prefsPaneServices() {
    // A function-local static: one record, made on first use and shared by every pane.
    static PrefsPaneServices services;
    return services;
}

std::shared_ptr<kit::Window> preferenceWindow() {
    // Returns the first open window that is a PrefsWindow, or null before one is made.
    for (const auto& window : kit::Application::shared().windows())
        if (std::dynamic_pointer_cast<PrefsWindow>(window)) return window;
    return nullptr;
}

void takeKeysAfterAppearing(const std::shared_ptr<kit::View>& view) {
    // A pane not in a window (made, not shown yet) has not appeared.
    if (auto window = view ? view->window() : nullptr) window->makeFirstResponderAfterDelay(view, 0.25);
}

void registerPrefsPaneControllers() {
    ActionsPaneController::registerClass();
    registerWindowAndThumbnailPanes();
    registerPrefsPaneClasses();  // keyboard and applications
    PrefsUpdatesViewController::registerClasses();
    // Each factory is registered under a name and wraps a newly made controller around the view it
    // receives.
    kit::registerViewControllerClass("PrefsGeneralViewController", [](std::shared_ptr<kit::View> view) {
        return std::static_pointer_cast<kit::ViewController>(
            std::make_shared<PrefsGeneralViewController>(std::move(view)));
    });
    kit::registerViewControllerClass("PrefsAdvancedViewController", [](std::shared_ptr<kit::View> view) {
        return std::static_pointer_cast<kit::ViewController>(
            std::make_shared<PrefsAdvancedViewController>(std::move(view)));
    });
}

}  // namespace tuckaway
