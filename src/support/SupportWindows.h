#pragma once
// The windows of support and diagnostics: a window controller whose content
// is a view controller of ours, made in code and filled from a view scene of
// an interface resource, and the controllers of the About window, the
// information sheet and the diagnostic windows.
//
// SupportViewController is the owner of its view scene: the scene's outlets
// arrive by name (outlet<T>("name")), its actions ("target": "owner") are the
// ones the controller lists (addAction). SupportWindowController loads its
// window's content from "<resource>"/"<scene>" when the window loads, puts
// the content's view into the window and, unless told otherwise, centres the
// window on its screen; the content is the window's content view controller,
// told that its view will appear (viewWillAppear) each time the window comes
// on screen.
//
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/KeyValueCoding.h"
#include "ui/ArrayController.h"
#include "ui/InterfaceResource.h"
#include "ui/SortDescriptor.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/WindowController.h"

namespace tuckaway {

// Moves the window so that it is centred on the visible frame of the screen
// that holds it (the first screen when it is on none).
void centreSupportWindow(kit::Window& window);

class SupportViewController : public kit::ViewController,
                              public kit::InterfaceOwner,
                              public kit::ActionTarget {
public:
    // Makes the view of the scene (this controller as its owner), then runs
    // viewDidLoad. Throws kit::InterfaceResourceError.
    void loadFromResource(const std::string& resource, const std::string& scene);
    // Before each showing of the view.
    void viewWillAppear() override {}

    void setOutlet(const std::string& name, const kit::OutletObject& object) override;
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string& name) override;
    kit::ActionFunction actionNamed(std::string_view action) override;

    // The view connected under that outlet name, as T (null when there is none).
    template <class T>
    std::shared_ptr<T> outlet(const std::string& name) const {
        auto found = outlets_.find(name);
        if (found == outlets_.end()) return nullptr;
        if (auto view = std::get_if<std::shared_ptr<kit::View>>(&found->second))
            return std::dynamic_pointer_cast<T>(*view);
        return nullptr;
    }

protected:
    // An action the scene's controls may name (before the scene is loaded).
    void addAction(std::string name, std::function<void(const kit::ActionSender&)> action);
    // Shows the array controller's arranged rows in the table, this
    // controller answering as its data source: a header click sorts (from
    // `sort`), the selection is the controller's, and the table reloads
    // whenever the arranged rows change (`beforeReload` first). Keep the token.
    [[nodiscard]] kit::ObservationToken showArrangedRows(const std::shared_ptr<kit::TableView>& table,
                                                         const std::shared_ptr<kit::ArrayController>& rows,
                                                         const std::vector<kit::SortDescriptor>& sort,
                                                         std::function<void()> beforeReload = {});

private:
    std::map<std::string, kit::OutletObject, std::less<>> outlets_;
    std::map<std::string, std::function<void(const kit::ActionSender&)>, std::less<>> actions_;
};

class SupportWindowController : public kit::WindowController {
public:
    using ContentFactory = std::function<std::shared_ptr<SupportViewController>()>;
    SupportWindowController(std::shared_ptr<kit::Window> window, std::string resource, std::string scene,
                            ContentFactory makeContent, bool centred = true);
    void windowDidLoad() override;
    // The content (after the window loaded; null when its scene failed).
    const std::shared_ptr<SupportViewController>& contentViewController() const { return content_; }

private:
    std::string resource_;
    std::string scene_;
    ContentFactory makeContent_;
    bool centred_;
    std::shared_ptr<SupportViewController> content_;
};

// The diagnostic windows (resource "Diagnostics") and the About window
// ("AboutWindow"): centred when they load.
class RunningAppsWindowController : public SupportWindowController {
public:
    explicit RunningAppsWindowController(std::shared_ptr<kit::Window> window);
};
class WindowListWindowController : public SupportWindowController {
public:
    explicit WindowListWindowController(std::shared_ptr<kit::Window> window);
};
class AppInfoWindowController : public SupportWindowController {
public:
    explicit AppInfoWindowController(std::shared_ptr<kit::Window> window);
};
class AxDataWindowController : public SupportWindowController {
public:
    explicit AxDataWindowController(std::shared_ptr<kit::Window> window);
};
class AboutWindowController : public SupportWindowController {
public:
    explicit AboutWindowController(std::shared_ptr<kit::Window> window);
};

// The information sheet ("InfoWindow"): shown as a sheet on another window
// (the feedback form), or as a window of its own when there is none.
class InfoWindowController : public SupportWindowController {
public:
    explicit InfoWindowController(std::shared_ptr<kit::Window> window);
    void windowDidLoad() override;
    // Loads the window and hangs it as a sheet from `parent`; false when the
    // parent shows a sheet already.
    bool beginSheet(const std::shared_ptr<kit::Window>& parent);
    // The close button's action: when the window is attached as a sheet, ends
    // it on its parent with the OK response (1); else nothing happens.
    void closeInfoSheet();
};

// Registers the classes above with the interface resources' controller
// registry (called once by the application at start-up).
void registerSupportWindowClasses();

}  // namespace tuckaway
