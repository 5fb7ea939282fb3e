#pragma once
// A preference pane whose controls live in an interface resource with the
// pane as their owner. The pane's own scene (in the preference window's
// resource) holds an empty view; when that view loads, the pane makes its
// content scene (a view-controller scene of `resource`) with itself as the
// owner and puts the content's view into its own. So the resource connects
// the controls to the pane by name: "outlet" names arrive here (kept by name,
// weakly), "action" names with the default target "owner" are answered from
// the pane's action table, and bindings go to the resource binder. Sheets of
// the pane are window-controller scenes of the same resource, made the same
// way (instantiateSheet), and kept by the pane.
//
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/InterfaceResource.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace tuckaway {

class ResourcePane : public kit::ViewController, public kit::InterfaceOwner, public kit::ActionTarget {
public:
    ResourcePane(std::shared_ptr<kit::View> view, std::string resource, std::string contentScene);

    void viewDidLoad() override;

    // An outlet connected by the resource, as T (null when missing or of
    // another class).
    template <class T>
    std::shared_ptr<T> outlet(const std::string& name) const {
        auto found = views_.find(name);
        return found == views_.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second.lock());
    }

    // kit::InterfaceOwner / kit::ActionTarget
    void setOutlet(const std::string& name, const kit::OutletObject& object) override;
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string& name) override;
    kit::ActionFunction actionNamed(std::string_view action) override;

protected:
    // Adds an action the resource can name; `handler` gets the sending view
    // (null when a menu item sent it).
    using ActionHandler = std::function<void(kit::View* sender)>;
    void addAction(std::string name, ActionHandler handler);
    // Runs after the content is in place (outlets connected).
    virtual void contentDidLoad() {}
    // Makes the window of a window-controller scene of the resource with the
    // pane as owner; the pane keeps it (and its controller). Null on failure
    // (logged).
    std::shared_ptr<kit::Window> instantiateSheet(const std::string& scene);
    const std::string& resourceName() const { return resource_; }

private:
    std::string resource_;
    std::string contentScene_;
    std::map<std::string, std::weak_ptr<kit::View>, std::less<>> views_;
    std::map<std::string, ActionHandler, std::less<>> actions_;
    std::vector<std::shared_ptr<kit::WindowController>> sheets_;
};

}  // namespace tuckaway
