/*
 * Lets the interface resources build the Title Bar and Thumbnails pane controllers by class name,
 * each factory wrapping the view it is handed and upcasting the controller to kit::ViewController.
 */
#include "prefs/WindowAndThumbnailPanes.h"

#include "prefs/PrefsThumbnailsViewController.h"
#include "prefs/PrefsTitleBarViewController.h"
#include "ui/InterfaceResource.h"

namespace tuckaway {

void registerWindowAndThumbnailPanes() {
    // Each factory passes its view on by move, so it keeps no hold on the view itself.
    kit::registerViewControllerClass("PrefsTitleBarViewController", [](std::shared_ptr<kit::View> view) {
        return std::static_pointer_cast<kit::ViewController>(std::make_shared<PrefsTitleBarViewController>(std::move(view)));
    });
    kit::registerViewControllerClass("PrefsThumbnailsViewController", [](std::shared_ptr<kit::View> view) {
        return std::static_pointer_cast<kit::ViewController>(
            std::make_shared<PrefsThumbnailsViewController>(std::move(view)));
    });
}

}  // namespace tuckaway
