#pragma once
// Interface resources: windows, views, menus and controllers described as
// data (JSON files "<Name>.json" in the bundle's resources folder) and made
// by name. Code holds behaviour; the resources hold layout.
//
// A resource holds menus (by identifier) and scenes (by identifier): a scene
// is a window controller with its window and view tree, or a view controller
// with its view tree. Making a menu or a scene
// - makes each view by its class name through the view class registry
//   (registerViewClass: a factory from a frame and the view's properties),
//   each window and menu by class name through their registries;
// - connects outlets by name: the owner's setOutlet(name, object);
// - connects actions by name: an item's or control's "action" ("about:") on
//   its "target" ("owner" by default; "menu" for the menu that holds the
//   item; any other name is asked of the owner's targetNamed); the target
//   answers the action's callable through ActionTarget::actionNamed;
// - hands bindings ("value" bound to "defaults" with key path
//   "values.someKey", options) to the binder hook that the application sets.
// Every name that cannot be resolved is an InterfaceResourceError: a missing
// resource file, a file that cannot be parsed or breaks the limits, a missing
// scene or menu, a scene of another class than asked for, an unknown class, a
// target or action that is not there, a binding without a binder. The error
// names the file, the place in it and the reason (diagnostic()).
//
// The file format is in docs/ui.md. Parsing is bounded (file size, nesting
// depth, number of objects, text lengths).
//
// Main thread only (registries: registration at start-up).

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/Geometry.h"
#include "kit/KeyValueCoding.h"
#include "kit/Value.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"
#include "ui/StandardViewClasses.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/WindowController.h"

namespace kit {

class Bundle;

class InterfaceResourceError : public std::runtime_error {
public:
    enum class Kind {
        missingResource,  // no such file in the bundle, or it cannot be read
        malformed,        // not valid JSON, a wrong type, or a limit broken
        missingScene,     // no scene or menu with that identifier
        wrongClass,       // the scene is not of the class asked for
        unknownClass,     // no view, window, menu or controller class of that name
        unresolved,       // a target, action or binding that cannot be connected
    };
    InterfaceResourceError(Kind kind, std::string resource, const std::string& reason)
        : InterfaceResourceError(kind, std::move(resource), std::string(), reason) {}
    // `place`: where in the resource, e.g. `scene "About" view/appNameLabel`.
    InterfaceResourceError(Kind kind, std::string resource, std::string place, std::string reason);

    const char* what() const noexcept override { return message_.c_str(); }
    Kind kind() const { return kind_; }
    const std::string& resource() const { return resource_; }
    // The file the resource was read from; empty when not known.
    const std::string& file() const { return file_; }
    const std::string& place() const { return place_; }
    const std::string& reason() const { return reason_; }
    // The position of a fault in the text (from 1); 0 when the fault is not
    // one of the text.
    int line() const { return line_; }
    int column() const { return column_; }

    // The same error naming the file, the place or the resource, each only
    // when it names none yet.
    InterfaceResourceError inFile(const std::string& file) const;
    InterfaceResourceError atPlace(const std::string& place) const;
    InterfaceResourceError ofResource(const std::string& resource) const;
    InterfaceResourceError atPosition(int line, int column) const;

    // One line for a person: the file (or else the resource's name), the
    // place in it and the reason —
    //   Interface resource /…/Prefs.json:11:9: not valid JSON: …
    //   Interface resource /…/Prefs.json: scene "Prefs" window: "frame" must be …
    std::string diagnostic() const;

private:
    void compose();
    Kind kind_;
    std::string resource_, file_, place_, reason_, message_;
    int line_ = 0, column_ = 0;
};

// Reports the error's diagnostic line (kit/Diagnostics.h: standard error
// unless a handler is set). Whoever gives up loading a resource calls it
// once, so that a damaged resource never fails in silence.
void reportInterfaceResourceError(const InterfaceResourceError& error);

// Who sent an action: a menu item or a view (control).
struct ActionSender {
    MenuItem* item = nullptr;
    View* view = nullptr;
};
using ActionFunction = std::function<void(const ActionSender&)>;

// An object that actions can be aimed at by name.
class ActionTarget {
public:
    virtual ~ActionTarget() = default;
    // The callable of the action ("about:"), or empty when this target has no such action.
    virtual ActionFunction actionNamed(std::string_view action) = 0;
};

// What an outlet connects.
using OutletObject = std::variant<std::shared_ptr<View>, std::shared_ptr<Menu>, std::shared_ptr<MenuItem>,
                                  std::shared_ptr<Window>, std::shared_ptr<WindowController>,
                                  std::shared_ptr<ViewController>>;

// The object a resource is made for (the "File's Owner").
class InterfaceOwner {
public:
    virtual ~InterfaceOwner() = default;
    // An object of the resource with an "outlet" name.
    virtual void setOutlet(const std::string& /*name*/, const OutletObject& /*object*/) {}
    // The target named in the resource ("owner" and any other name but
    // "menu"); null when there is none of that name.
    virtual std::shared_ptr<ActionTarget> targetNamed(const std::string& name) = 0;
    // The object a binding declared to `name` (any name but "defaults")
    // binds to, e.g. a pane's array controller; null when there is none.
    virtual std::shared_ptr<KeyValueCoding> bindingObject(const std::string& /*name*/) { return nullptr; }
};

// A binding declared in a resource, as handed to the binder.
struct BindingDeclaration {
    std::shared_ptr<View> view;          // the bound view, or
    std::shared_ptr<MenuItem> menuItem;  // the bound menu item
    std::string binding;                 // "value", "enabled", "hidden" ...
    std::string object;                  // "defaults", or a name the owner knows
    std::string keyPath;                 // "values.showStatusMenuItem"
    Dictionary options;                  // "NSValueTransformerName" ...
};
using Binder = std::function<void(const BindingDeclaration&, InterfaceOwner* owner)>;

// --- Registries ------------------------------------------------------------

// Sets a view's action (a control's); false when the view takes no action.
using ViewActionConnector = std::function<bool(View& view, const std::string& actionName, ActionFunction action)>;
using WindowFactory = std::function<std::shared_ptr<Window>(const Rect& contentRect, unsigned styleMask,
                                                            const Dictionary& properties)>;
using MenuFactory = std::function<std::shared_ptr<Menu>(const std::string& title)>;
using WindowControllerFactory = std::function<std::shared_ptr<WindowController>(std::shared_ptr<Window> window)>;
using ViewControllerFactory = std::function<std::shared_ptr<ViewController>(std::shared_ptr<View> view)>;
using OwningViewControllerFactory = std::function<std::shared_ptr<ViewController>()>;

// Registers (or replaces) a view class. The built-in ones (the toolkit's
// standard classes, StandardViewClasses.h, and "TextView", "ImageView",
// "ProgressIndicator") are there from the start. A class registered without
// an action connector takes actions when it is a Control.
void registerViewClass(const std::string& name, ViewFactory factory, ViewActionConnector connector = {});
bool isViewClassRegistered(std::string_view name);
// Registers a window class ("Window" is built in).
void registerWindowClass(const std::string& name, WindowFactory factory);
// Registers a menu class ("Menu" is built in).
void registerMenuClass(const std::string& name, MenuFactory factory);
// Registers controller classes ("WindowController" and "ViewController" are built in).
void registerWindowControllerClass(const std::string& name, WindowControllerFactory factory);
void registerViewControllerClass(const std::string& name, ViewControllerFactory factory);
// Registers a view controller class whose controller is made before its
// view: when the controller is an InterfaceOwner, the outlets, actions
// ("owner" and other named targets) and bindings of the scene's view tree go
// to it rather than to the owner the scene is made for; the made view is
// handed over with setView(). The scene's own outlet still goes to that owner.
void registerOwningViewControllerClass(const std::string& name, OwningViewControllerFactory factory);

// --- Descriptions (what the parser makes) -----------------------------------

struct BindingDescription {
    std::string binding, object, keyPath;
    Dictionary options;
};

struct MenuDescription;

struct MenuItemDescription {
    std::string place;  // where in the resource (errors name it)
    std::string title;
    bool separator = false;
    std::string action;
    std::string target = "owner";
    std::string keyEquivalent;
    std::optional<std::uint64_t> modifierMask;  // absent: Command
    int tag = 0;
    int state = 0;  // -1 mixed, 0 off, 1 on
    bool enabled = true;
    bool hidden = false;
    std::string image;  // bundle image name
    std::string toolTip;
    std::string outlet;
    std::vector<BindingDescription> bindings;
    std::shared_ptr<MenuDescription> submenu;
};

struct MenuDescription {
    std::string file;   // the file a top-level menu was read from
    std::string place;
    std::string identifier;
    std::string className = "Menu";
    std::string title;
    std::string outlet;
    bool autoenablesItems = true;
    std::vector<MenuItemDescription> items;
};

struct ViewDescription {
    std::string place;
    std::string className = "View";
    std::string identifier;
    Rect frame;
    Dictionary properties;
    std::string outlet;
    std::string action;
    std::string target = "owner";
    int tag = 0;
    bool hidden = false;
    std::string toolTip;
    unsigned autoresizingMask = 0;
    std::vector<BindingDescription> bindings;
    std::vector<ViewDescription> subviews;
};

struct WindowDescription {
    std::string place;
    std::string className = "Window";
    std::string title;
    Rect contentRect;
    unsigned styleMask = windowStyleTitled | windowStyleClosable;
    std::string frameAutosaveName;
    Dictionary properties;
    std::string outlet;
    std::optional<ViewDescription> contentView;
};

struct SceneDescription {
    std::string file;  // the file the scene was read from
    std::string place;
    std::string identifier;
    std::string className;
    std::string outlet;
    std::string title;
    std::optional<WindowDescription> window;  // a window controller's scene
    std::optional<ViewDescription> view;      // a view controller's scene
};

struct ResourceDescription {
    std::string name;
    std::string file;  // the file it was read from (not its includes)
    std::vector<MenuDescription> menus;
    std::vector<SceneDescription> scenes;
    std::string initialScene;
    // Other resources whose menus and scenes this one takes in (by name,
    // loaded from the same bundle): a window's panes can live in files of
    // their own.
    std::vector<std::string> includes;
};

// Limits of the parser.
struct InterfaceResourceLimits {
    static constexpr std::size_t maxFileBytes = 1u << 20;
    static constexpr int maxDepth = 48;          // JSON nesting
    static constexpr std::size_t maxObjects = 20000;  // menus, items, views, scenes together
    static constexpr std::size_t maxTextBytes = 4096;
};

// Parses a resource's text; throws InterfaceResourceError (malformed) on
// anything it cannot take. `name` names the resource in errors.
ResourceDescription parseInterfaceResource(std::string_view text, const std::string& name);

// --- Instantiation ------------------------------------------------------------

// A made scene: its controller (one of the two).
struct Scene {
    std::string identifier;
    std::string className;
    std::shared_ptr<WindowController> windowController;
    std::shared_ptr<ViewController> viewController;
};

class InterfaceResource {
public:
    // Loads "<name>.json" from the bundle's resources (the main bundle by
    // default), with the resources it includes; an included resource that is
    // missing or damaged fails the load as its own would, and an identifier
    // found twice is malformed. A resource is read once and kept: it is read
    // again only when one of its files changed. Main thread only.
    static std::shared_ptr<InterfaceResource> load(const std::string& name);
    static std::shared_ptr<InterfaceResource> load(const std::string& name, const Bundle& bundle);
    // From a parsed description (tests).
    explicit InterfaceResource(ResourceDescription description);

    const std::string& name() const { return description_.name; }
    const ResourceDescription& description() const { return description_; }
    bool hasScene(std::string_view identifier) const;
    bool hasMenu(std::string_view identifier) const;

    // Makes the menu with that identifier (with its submenus), connecting
    // outlets, actions and bindings through the owner (none: only "menu"
    // targets resolve).
    std::shared_ptr<Menu> instantiateMenu(const std::string& identifier, InterfaceOwner* owner) const;
    // Makes the scene with that identifier.
    Scene instantiateScene(const std::string& identifier, InterfaceOwner* owner) const;
    // The scene named as "initialScene".
    Scene instantiateInitialScene(InterfaceOwner* owner) const;
    // The scene's controller as T (wrongClass when it is another class).
    template <class T>
    std::shared_ptr<T> instantiateController(const std::string& identifier, InterfaceOwner* owner) const {
        auto scene = instantiateScene(identifier, owner);
        std::shared_ptr<T> made;
        if (scene.windowController) made = std::dynamic_pointer_cast<T>(scene.windowController);
        if (!made && scene.viewController) made = std::dynamic_pointer_cast<T>(scene.viewController);
        if (!made) throwWrongClass(identifier, scene.className);
        return made;
    }

    // The hook that connects declared bindings (set by the application once
    // its binding layer exists).
    static void setBinder(Binder binder);

private:
    [[noreturn]] void throwWrongClass(const std::string& identifier, const std::string& className) const;
    ResourceDescription description_;
};

}  // namespace kit
