/*
 * Builds the support and diagnostic windows, whose content is a view controller made in code and
 * filled from one scene of an interface resource. When a SupportWindowController's window loads,
 * it asks its factory for a SupportViewController and has it instantiate the scene with itself as
 * owner. During that instantiation the scene hands over its outlets through setOutlet and resolves
 * its actions through targetNamed and actionNamed, so actions must be added before loading. The
 * loaded view and controller then become the window's content. registerSupportWindowClasses maps
 * each controller class name to a factory, and InfoWindowController additionally wires its
 * content's closeSheet to closing the sheet.
 */
#include "support/SupportWindows.h"

#include "model/Environment.h"
#include "model/Logger.h"
#include "support/AboutViewController.h"
#include "support/InfoViewController.h"
#include "support/RecordsViewControllers.h"
#include "support/RunningAppsViewController.h"
#include "support/WindowListViewController.h"
#include "ui/Application.h"
#include "ui/Binding.h"
#include "ui/Sheet.h"

namespace tuckaway {

void centreSupportWindow(kit::Window& window) { window.centreOnScreen(); }

// --- SupportViewController -------------------------------------------------------------

kit::ObservationToken SupportViewController::showArrangedRows(const std::shared_ptr<kit::TableView>& table,
                                                              const std::shared_ptr<kit::ArrayController>& rows,
                                                              const std::vector<kit::SortDescriptor>& sort,
                                                              std::function<void()> beforeReload) {
    // Binding the table's sort and selection to the array controller means a header click changes
    // the controller's sort descriptors, and the controller rearranges its rows itself.
    kit::Binding::bind(*table, "sortDescriptors", rows, "sortDescriptors");
    kit::Binding::bind(*table, "selectionIndexes", rows, "selectionIndexes");
    table->setSortDescriptors(sort);
    table->setDataSource(std::dynamic_pointer_cast<kit::TableDataSource>(shared_from_this()));
    // The observation holds the table weakly, so it does not keep the table alive; once the table
    // is gone, only beforeReload still runs on each change.
    std::weak_ptr<kit::TableView> weakTable = table;
    return rows->observe("arrangedObjects", [weakTable, beforeReload = std::move(beforeReload)] {
        if (beforeReload) beforeReload();
        if (auto t = weakTable.lock()) t->reloadData();
    });
}

void SupportViewController::loadFromResource(const std::string& resource, const std::string& scene) {
    // Passing this as owner is what routes the scene's outlets and actions to setOutlet,
    // targetNamed and actionNamed while it is being made.
    auto made = kit::InterfaceResource::load(resource)->instantiateScene(scene, this);
    if (!made.viewController || !made.viewController->view())
        throw kit::InterfaceResourceError(kit::InterfaceResourceError::Kind::wrongClass, resource,
                                          "the scene \"" + scene + "\" is no view controller with a view");
    // Only the view and title of the scene's own view controller are taken over; this controller
    // becomes the one that owns the view.
    setView(made.viewController->view());
    if (!made.viewController->title().empty()) setTitle(made.viewController->title());
    // The view is already set, so this runs viewDidLoad without making another view.
    loadViewIfNeeded();
}

void SupportViewController::setOutlet(const std::string& name, const kit::OutletObject& object) {
    // An outlet connected twice under one name keeps the later object.
    outlets_[name] = object;
}

std::shared_ptr<kit::ActionTarget> SupportViewController::targetNamed(const std::string& name) {
    // Only the target name "owner" resolves, to this controller; any other target name gets null.
    if (name != "owner") return nullptr;
    return std::dynamic_pointer_cast<kit::ActionTarget>(shared_from_this());
}

kit::ActionFunction SupportViewController::actionNamed(std::string_view action) {
    auto found = actions_.find(action);
    if (found == actions_.end()) return {};
    // The action is copied at lookup time and holds the controller weakly. A control therefore
    // keeps running the action it was connected to even if addAction later replaces it, and does
    // nothing once the controller is gone.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    auto run = found->second;
    return [weak, run](const kit::ActionSender& sender) {
        if (auto self = weak.lock()) run(sender);
    };
}

void SupportViewController::addAction(std::string name, std::function<void(const kit::ActionSender&)> action) {
    actions_[std::move(name)] = std::move(action);
}

// --- SupportWindowController --------------------------------------------------------------

SupportWindowController::SupportWindowController(std::shared_ptr<kit::Window> window, std::string resource,
                                                 std::string scene, ContentFactory makeContent, bool centred)
    : kit::WindowController(std::move(window)),
      resource_(std::move(resource)),
      scene_(std::move(scene)),
      makeContent_(std::move(makeContent)),
      centred_(centred) {}

// The content is stored only after its scene loaded. If the scene fails, the error is reported and
// logged, and contentViewController() stays null on a first load.
void SupportWindowController::windowDidLoad() {
    kit::WindowController::windowDidLoad();
    auto w = window();
    if (!w) return;
    if (makeContent_) {
        auto content = makeContent_();
        try {
            content->loadFromResource(resource_, scene_);
            content_ = std::move(content);
            w->setContentView(content_->view());
            w->setContentViewController(content_);
        } catch (const kit::InterfaceResourceError& error) {
            kit::reportInterfaceResourceError(error);
            TKLOG_AT(LogCategory::application, LogType::error, "windowDidLoad()", error.what());
        }
    }
    // The window is centred even when its content failed to load.
    if (centred_) centreSupportWindow(*w);
}

// Each subclass fixes only the resource and scene; the centred argument keeps its default of true.
RunningAppsWindowController::RunningAppsWindowController(std::shared_ptr<kit::Window> window)
    : SupportWindowController(std::move(window), "Diagnostics", "RunningAppsView",
                              [] { return std::make_shared<RunningAppsViewController>(); }) {}

WindowListWindowController::WindowListWindowController(std::shared_ptr<kit::Window> window)
    : SupportWindowController(std::move(window), "Diagnostics", "WindowListView",
                              [] { return std::make_shared<WindowListViewController>(); }) {}

AppInfoWindowController::AppInfoWindowController(std::shared_ptr<kit::Window> window)
    : SupportWindowController(std::move(window), "Diagnostics", "AppInfoView",
                              [] { return std::make_shared<AppInfoViewController>(); }) {}

AxDataWindowController::AxDataWindowController(std::shared_ptr<kit::Window> window)
    : SupportWindowController(std::move(window), "Diagnostics", "AxDataView",
                              [] { return std::make_shared<AxDataViewController>(); }) {}

AboutWindowController::AboutWindowController(std::shared_ptr<kit::Window> window)
    : SupportWindowController(std::move(window), "AboutWindow", "AboutView",
                              [] { return std::make_shared<AboutViewController>(); }) {}

// --- The information sheet ---------------------------------------------------------------------

InfoWindowController::InfoWindowController(std::shared_ptr<kit::Window> window)
    : SupportWindowController(std::move(window), "InfoWindow", "InfoView",
                              [] { return std::make_shared<InfoViewController>(); }) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init()", "\u2713");
}

void InfoWindowController::windowDidLoad() {
    SupportWindowController::windowDidLoad();
    // The cast is null when the content failed to load, and then no closeSheet is wired.
    if (auto content = std::dynamic_pointer_cast<InfoViewController>(contentViewController())) {
        std::weak_ptr<kit::WindowController> weak = weak_from_this();
        // A weak capture keeps the content's closure from holding its own window controller; the
        // lock yields this same InfoWindowController.
        content->closeSheet = [weak] {
            if (auto self = std::static_pointer_cast<InfoWindowController>(weak.lock())) self->closeInfoSheet();
        };
    }
}

bool InfoWindowController::beginSheet(const std::shared_ptr<kit::Window>& parent) {
    // Loading runs windowDidLoad first, so the content and its closeSheet are in place before the
    // sheet appears.
    loadWindowIfNeeded();
    auto w = window();
    if (!w || !parent) return false;
    return kit::beginSheet(parent, w);
}

void InfoWindowController::closeInfoSheet() {
    auto w = window();
    if (!w) return;
    // A window not attached as a sheet has no sheet parent, and closing it then does nothing.
    auto parent = kit::sheetParent(*w);
    if (!parent) return;  // not shown as a sheet
    kit::endSheet(w, 1);
}

void registerSupportWindowClasses() {
    // Wraps each typed maker so the registry receives a base WindowController pointer. The generic
    // lambda lets one helper serve every class.
    auto add = [](const std::string& name, auto make) {
        kit::registerWindowControllerClass(name, [make](std::shared_ptr<kit::Window> window) {
            return std::static_pointer_cast<kit::WindowController>(make(std::move(window)));
        });
    };
    add("RunningAppsWindowController", [](auto w) { return std::make_shared<RunningAppsWindowController>(w); });
    add("WindowListWindowController", [](auto w) { return std::make_shared<WindowListWindowController>(w); });
    add("AppInfoWindowController", [](auto w) { return std::make_shared<AppInfoWindowController>(w); });
    add("AxDataWindowController", [](auto w) { return std::make_shared<AxDataWindowController>(w); });
    add("AboutWindowController", [](auto w) { return std::make_shared<AboutWindowController>(w); });
    add("InfoWindowController", [](auto w) { return std::make_shared<InfoWindowController>(w); });
}

}  // namespace tuckaway
