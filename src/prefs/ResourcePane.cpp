/*
 * Builds a pane's controls from its interface resource. viewDidLoad makes the content scene with
 * the pane as owner, so setOutlet, targetNamed and actionNamed are called while the scene is made.
 * It then places the content's view in the pane and calls contentDidLoad. Subclasses fill the
 * actions_ table through addAction, and instantiateSheet makes further window scenes of the same
 * resource and keeps their controllers in sheets_.
 */
#include "prefs/ResourcePane.h"

#include "model/Logger.h"
#include "ui/WindowController.h"

namespace tuckaway {

ResourcePane::ResourcePane(std::shared_ptr<kit::View> view, std::string resource, std::string contentScene)
    : kit::ViewController(std::move(view)), resource_(std::move(resource)), contentScene_(std::move(contentScene)) {}

void ResourcePane::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    auto pane = view();
    if (!pane) return;
    try {
        auto scene = kit::InterfaceResource::load(resource_)->instantiateScene(contentScene_, this);
        auto content = scene.viewController ? scene.viewController->view() : nullptr;
        if (!content) {
            TKLOG_AT(LogCategory::application, LogType::error, "viewDidLoad()",
                     "the scene " + contentScene_ + " of " + resource_ + " has no view");
            return;
        }
        // Puts the content at the pane's origin, whatever frame the scene gave it.
        content->setFrameOrigin({0, 0});
        pane->addSubview(content);
    } catch (const kit::InterfaceResourceError& error) {
        kit::reportInterfaceResourceError(error);
        TKLOG_AT(LogCategory::application, LogType::error, "viewDidLoad()", error.what());
        return;
    }
    // Reached only when the content was added; after any failure above, contentDidLoad is never
    // called.
    contentDidLoad();
}

void ResourcePane::setOutlet(const std::string& name, const kit::OutletObject& object) {
    // Outlets that are not views are dropped. Views are held weakly, so an outlet whose view is
    // gone reads as null through outlet().
    if (auto v = std::get_if<std::shared_ptr<kit::View>>(&object)) views_[name] = *v;
}

std::shared_ptr<kit::ActionTarget> ResourcePane::targetNamed(const std::string& name) {
    if (name != "owner") return nullptr;
    return std::dynamic_pointer_cast<kit::ActionTarget>(shared_from_this());
}

kit::ActionFunction ResourcePane::actionNamed(std::string_view action) {
    if (actions_.find(action) == actions_.end()) return {};
    // The closure holds the pane weakly and looks the handler up by name each time it runs, so a
    // later addAction under that name takes effect and a freed pane makes it do nothing.
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    return [weak, name = std::string(action)](const kit::ActionSender& sender) {
        auto self = std::static_pointer_cast<ResourcePane>(weak.lock());
        if (!self) return;
        auto found = self->actions_.find(name);
        if (found != self->actions_.end()) found->second(sender.view);
    };
}

void ResourcePane::addAction(std::string name, ActionHandler handler) { actions_[std::move(name)] = std::move(handler); }

std::shared_ptr<kit::Window> ResourcePane::instantiateSheet(const std::string& scene) {
    try {
        auto made = kit::InterfaceResource::load(resource_)->instantiateScene(scene, this);
        if (!made.windowController || !made.windowController->window()) {
            TKLOG_AT(LogCategory::application, LogType::error, "instantiateSheet(_:)",
                     "the scene " + scene + " of " + resource_ + " has no window");
            return nullptr;
        }
        sheets_.push_back(made.windowController);
        auto window = made.windowController->window();
        // Kept after closing so the sheet can be shown again; sheets_ keeps its controller alive.
        window->setReleasedWhenClosed(false);
        return window;
    } catch (const kit::InterfaceResourceError& error) {
        kit::reportInterfaceResourceError(error);
        TKLOG_AT(LogCategory::application, LogType::error, "instantiateSheet(_:)", error.what());
        return nullptr;
    }
}

}  // namespace tuckaway
