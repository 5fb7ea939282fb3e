// Interface resources: parsing with its limits and clear errors, menus and
// scenes made by name with outlets, actions and bindings connected through
// the owner, and the program's own resources holding what start-up and the
// shortcut table rely on.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/Bundle.h"
#include "kit/Diagnostics.h"
#include "kit/TempFolder.h"
#include "ui/Button.h"
#include "ui/InterfaceResource.h"
#include "ui/TextField.h"

namespace uitest {
namespace {

using Kind = kit::InterfaceResourceError::Kind;

// Records outlets and answers the actions it knows by name.
class Owner : public kit::InterfaceOwner, public kit::ActionTarget, public std::enable_shared_from_this<Owner> {
public:
    // Each setOutlet call lands here by name; assigning through operator[] means a second outlet
    // with the same name replaces the first. outlet<T>() reads this map back.
    std::map<std::string, kit::OutletObject> outlets;
    // One entry per action run: the action name, then " item <title>" when the sender carries a
    // menu item and " view" when it carries a view. For example, About's item gives "about: item
    // About" and a clicked button gives "save: view". Tests compare the whole vector, so the order
    // of runs matters.
    std::vector<std::string> performed;
    // Only these two action names get a function from actionNamed. Any other name gets an empty
    // function, and the tests expect instantiation to report that as an unresolved error.
    std::vector<std::string> known{"about:", "save:"};

    void setOutlet(const std::string& name, const kit::OutletObject& object) override { outlets[name] = object; }
    // Only the name "owner" resolves, to this object through shared_from_this, so an Owner must be
    // held by a shared_ptr (the tests use make_shared). Every other name gives null, which the
    // resource reports as "no target".
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string& name) override {
        if (name == "owner") return shared_from_this();
        return nullptr;
    }
    // Searches known in order. The returned lambda copies k, so the name outlives the loop, but it
    // holds this as a raw pointer, so the owner must outlive the menu items and views it was
    // connected to.
    kit::ActionFunction actionNamed(std::string_view action) override {
        for (auto& k : known)
            if (k == action)
                return [this, k](const kit::ActionSender& sender) {
                    performed.push_back(k + (sender.item ? " item " + sender.item->title() : "") +
                                        (sender.view ? " view" : ""));
                };
        // An empty ActionFunction is how this owner says it has no such action.
        return {};
    }
    // Gives null both when no outlet has that name and when the stored variant holds a different
    // alternative. std::get_if on the variant's address checks the type without throwing.
    template <class T>
    std::shared_ptr<T> outlet(const std::string& name) const {
        auto it = outlets.find(name);
        if (it == outlets.end()) return nullptr;
        auto* p = std::get_if<std::shared_ptr<T>>(&it->second);
        return p ? *p : nullptr;
    }
};

// A menu class that is the target of its own items.
class SelfTargetMenu : public kit::Menu, public kit::ActionTarget, public kit::MenuItemValidation {
public:
    using kit::Menu::Menu;
    // Counts the runs of the "doIt:" action.
    int runs = 0;
    // The menu answers only "doIt:", so an item naming this menu as its target with any other
    // action cannot be connected.
    kit::ActionFunction actionNamed(std::string_view action) override {
        if (action != "doIt:") return {};
        return [this](const kit::ActionSender&) { ++runs; };
    }
    // Refuses every item. performActionForItem on this menu therefore reports false, while calling
    // the item's own performAction still runs the action.
    bool validateMenuItem(kit::MenuItem&) override { return false; }
};

// Parses text under the resource name "T" and expects an InterfaceResourceError whose resource()
// is "T" and whose message quotes that name. It returns the error's kind. If the parse succeeds,
// it records a failure and returns missingResource, which no malformed expectation matches.
kit::InterfaceResourceError::Kind parseFailure(const std::string& text) {
    try {
        kit::parseInterfaceResource(text, "T");
    } catch (const kit::InterfaceResourceError& e) {
        EXPECT_EQ(e.resource(), "T");
        EXPECT_NE(std::string(e.what()).find("interface resource \"T\""), std::string::npos) << e.what();
        return e.kind();
    }
    ADD_FAILURE() << "parsed: " << text;
    return Kind::missingResource;
}

// Runs f and returns the kind and full message of the InterfaceResourceError it throws. Any other
// exception escapes to gtest. If nothing is thrown, it records "no error" and returns
// missingResource with an empty message.
template <class F>
std::pair<Kind, std::string> failure(F&& f) {
    try {
        f();
    } catch (const kit::InterfaceResourceError& e) {
        return {e.kind(), e.what()};
    }
    ADD_FAILURE() << "no error";
    return {Kind::missingResource, ""};
}

// Every text in the list must be refused at parse time as malformed, before any menu or scene is
// built.
TEST(InterfaceResourceTest, DamagedTextIsMalformed) {
    // 200 opening brackets then 200 closing ones, so the nesting is 200 levels deep.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // One menu holding 25000 empty item objects. It is expected to come back malformed, like the
    // other texts.
    const std::string manyItems = [] {
        std::string s = R"({"menus":[{"identifier":"M","items":[)";
        // The comma goes before every element but the first: i = 0 adds "{}", and i = 1 adds
        // ",{}".
        for (int i = 0; i < 25000; ++i) s += std::string(i ? "," : "") + "{}";
        return s + "]}]}";
    }();
    // The texts cover several cases. Empty, cut-off and wrongly typed JSON. An unknown format. A
    // menu without an identifier. Bad item fields: a tag of 99999999999, beyond the 32-bit int
    // range. A scene with neither or both of window and view. A frame that is negative or has
    // three numbers. Unknown style names, binding options and option types. Then the nesting
    // depth, the item count and the file size limits.
    for (const std::string& text : {
             std::string(""),
             std::string("{"),
             std::string("[]"),
             std::string(R"({"format": 2})"),
             std::string(R"({"menus": {}})"),
             std::string(R"({"menus": [{"title": "no identifier"}]})"),
             std::string(R"({"menus": [{"identifier": "M", "items": [{"title": 5}]}]})"),
             std::string(R"({"menus": [{"identifier": "M", "items": [{"title": "A", "modifiers": ["hyper"]}]}]})"),
             std::string(R"({"menus": [{"identifier": "M", "items": [{"title": "A", "keyEquivalent": "abcdefghij"}]}]})"),
             std::string(R"({"menus": [{"identifier": "M", "items": [{"title": "A", "state": 2}]}]})"),
             std::string(R"({"menus": [{"identifier": "M", "items": [{"tag": 99999999999}]}]})"),
             std::string(R"({"scenes": [{"identifier": "S"}]})"),
             std::string(R"({"scenes": [{"identifier": "S", "window": {}, "view": {}}]})"),
             std::string(R"({"scenes": [{"window": {}}]})"),
             std::string(R"({"scenes": [{"identifier": "S", "view": {"frame": [0, 0, -5, 10]}}]})"),
             std::string(R"({"scenes": [{"identifier": "S", "view": {"frame": [0, 0, 10]}}]})"),
             std::string(R"({"scenes": [{"identifier": "S", "window": {"styleMask": ["floating"]}}]})"),
             std::string(R"({"scenes": [{"identifier": "S", "view": {"bindings": [{"binding": "value"}]}}]})"),
             // A binding option the bindings do not know, or of the wrong type.
             std::string(R"({"scenes": [{"identifier": "S", "view": {"bindings": [{"binding": "value", "keyPath": "values.a",
                 "options": {"NSValueTransformerName": "NSNegateBoolean"}}]}}]})"),
             std::string(R"({"scenes": [{"identifier": "S", "view": {"bindings": [{"binding": "value", "keyPath": "values.a",
                 "options": {"valueTransformerName": true}}]}}]})"),
             std::string(R"({"scenes": [{"identifier": "S", "view": {"bindings": [{"binding": "value", "keyPath": "values.a",
                 "options": {"contentKeys": ["a", 1]}}]}}]})"),
             deep,
             manyItems,
             std::string(kit::InterfaceResourceLimits::maxFileBytes + 1, ' '),
         }) {
        // Only the first 120 characters are printed, which keeps the report short for the
        // 25000-item and oversized texts.
        EXPECT_EQ(parseFailure(text), Kind::malformed) << text.substr(0, 120);
    }
    // The report names the option.
    auto [kind, message] = failure([] {
        kit::parseInterfaceResource(
            R"({"scenes": [{"identifier": "S", "view": {"bindings": [{"binding": "value", "keyPath": "values.a",
                "options": {"NSValueTransformerName": "NSNegateBoolean"}}]}}]})",
            "Damaged");
    });
    // The unknown option must also be named in the message, not only given the malformed kind.
    EXPECT_EQ(kind, Kind::malformed);
    EXPECT_NE(message.find("unknown binding option \"NSValueTransformerName\""), std::string::npos) << message;
}

// Outlets go to the owner by name, actions are looked up on the resolved target, and a registered
// menu class is built when "class" names it.
TEST(InterfaceResourceTest, AMenuIsMadeWithItsItemsOutletsAndActions) {
    // Registers the factory under the name that a "class" key in the resource uses, so that
    // submenu is built as a SelfTargetMenu.
    kit::registerMenuClass("SelfTargetMenu", [](const std::string& t) { return std::make_shared<SelfTargetMenu>(t); });
    // The Main menu holds an App submenu (About, a separator and a fully described Save item) and
    // an untitled submenu of the registered class, whose one item targets "menu".
    kit::InterfaceResource r(kit::parseInterfaceResource(R"({
      "menus": [{"identifier": "Main", "outlet": "main", "items": [
        {"title": "App", "submenu": {"title": "App", "outlet": "appMenu", "items": [
          {"title": "About", "action": "about:"},
          {"separator": true, "outlet": "line"},
          {"title": "Save", "action": "save:", "tag": 7, "keyEquivalent": "s", "modifiers": ["command", "shift"],
           "state": -1, "hidden": true, "toolTip": "tip", "outlet": "saveItem"}
        ]}},
        {"title": "Own", "submenu": {"class": "SelfTargetMenu", "items": [
          {"title": "Do", "action": "doIt:", "target": "menu"}]}}
      ]}]})",
                                                          "T"));
    auto owner = std::make_shared<Owner>();
    // Instantiation hands each "outlet" to owner->setOutlet and resolves each action through the
    // owner's targetNamed and actionNamed.
    auto main = r.instantiateMenu("Main", owner.get());
    ASSERT_EQ(main->numberOfItems(), 2);
    EXPECT_EQ(owner->outlet<kit::Menu>("main"), main);
    auto app = owner->outlet<kit::Menu>("appMenu");
    ASSERT_TRUE(app);
    EXPECT_EQ(main->itemAtIndex(0)->submenu(), app);
    ASSERT_EQ(app->numberOfItems(), 3);
    EXPECT_TRUE(app->itemAtIndex(1)->isSeparatorItem());
    EXPECT_EQ(owner->outlet<kit::MenuItem>("line"), app->itemAtIndex(1));
    auto save = owner->outlet<kit::MenuItem>("saveItem");
    ASSERT_EQ(save, app->itemAtIndex(2));
    EXPECT_EQ(save->title(), "Save");
    EXPECT_EQ(save->tag(), 7);
    EXPECT_EQ(save->keyEquivalent(), "s");
    // The "modifiers" names are OR-ed into one mask.
    EXPECT_EQ(save->keyEquivalentModifierMask(), kit::KeyModifier::command | kit::KeyModifier::shift);
    // A "state" of -1 becomes the mixed state.
    EXPECT_EQ(save->state(), kit::ControlState::mixed);
    EXPECT_TRUE(save->isHidden());
    EXPECT_EQ(save->toolTip(), "tip");
    // About lists no modifiers and still gets command.
    EXPECT_EQ(app->itemAtIndex(0)->keyEquivalentModifierMask(), kit::KeyModifier::command);  // the default

    // Actions reach the owner with the item as sender; the target is kept.
    EXPECT_TRUE(app->performActionForItem(*app->itemAtIndex(0)));
    // The entry shows the sender carried the menu item titled About and no view.
    EXPECT_EQ(owner->performed, std::vector<std::string>{"about: item About"});
    EXPECT_EQ(save->actionName(), "save:");
    // Save names no "target", yet its target is the owner, so an item without a target is aimed at
    // the owner.
    EXPECT_EQ(save->target().get(), static_cast<kit::ActionTarget*>(owner.get()));

    // A menu class of its own, target of its items, validates them.
    auto own = std::dynamic_pointer_cast<SelfTargetMenu>(main->itemAtIndex(1)->submenu());
    // The cast succeeds only if the registered factory built the submenu.
    ASSERT_TRUE(own);
    EXPECT_EQ(own->title(), "Own");  // an untitled submenu takes its item's title
    // The menu's validateMenuItem returns false, so the item is refused here and runs stays 0.
    EXPECT_FALSE(own->performActionForItem(*own->itemAtIndex(0)));  // disabled by the menu's validation
    // Calling the item directly skips the menu's validation, so the action runs once.
    own->itemAtIndex(0)->performAction();
    EXPECT_EQ(own->runs, 1);
}

// Each of these resources parses cleanly. The failures come only when a menu or scene is
// instantiated and its names are resolved.
TEST(InterfaceResourceTest, NamesThatCannotBeResolvedAreClearErrors) {
    auto owner = std::make_shared<Owner>();
    // Wraps the given items in a menu "M" and returns the error raised while instantiating it for
    // the shared owner.
    auto menu = [&](const std::string& items) {
        kit::InterfaceResource r(kit::parseInterfaceResource(
            R"({"menus": [{"identifier": "M", "items": [)" + items + "]}]}", "T"));
        return failure([&] { r.instantiateMenu("M", owner.get()); });
    };
    // The owner knows only about: and save:.
    auto [k1, m1] = menu(R"({"title": "A", "action": "nothing:"})");
    EXPECT_EQ(k1, Kind::unresolved);
    EXPECT_NE(m1.find("no action \"nothing:\""), std::string::npos) << m1;
    // "elsewhere" is neither "owner" nor "menu", so the owner's targetNamed gives null.
    auto [k2, m2] = menu(R"({"title": "A", "action": "about:", "target": "elsewhere"})");
    EXPECT_EQ(k2, Kind::unresolved);
    EXPECT_NE(m2.find("no target \"elsewhere\""), std::string::npos) << m2;
    // A plain menu is no target of its items.
    EXPECT_EQ(menu(R"({"title": "A", "action": "about:", "target": "menu"})").first, Kind::unresolved);
    // An unregistered submenu class is a different kind of error from an unresolved name.
    EXPECT_EQ(menu(R"({"title": "A", "submenu": {"class": "NoSuchMenu"}})").first, Kind::unknownClass);

    // One resource with four scenes, each built to fail in its own way: an unknown view class, an
    // unknown controller class, an action on an image view, and a binding.
    kit::InterfaceResource r(kit::parseInterfaceResource(R"({"menus": [{"identifier": "M"}],
        "scenes": [{"identifier": "V", "view": {"class": "NoSuchView"}},
                   {"identifier": "W", "class": "NoSuchController", "window": {}},
                   {"identifier": "B", "view": {"class": "ImageView", "action": "about:"}},
                   {"identifier": "Bound", "view": {"bindings": [{"binding": "value", "keyPath": "values.k"}]}}]})",
                                                          "T"));
    // An unknown menu identifier comes back with the same missingScene kind as an unknown scene.
    EXPECT_EQ(failure([&] { r.instantiateMenu("Other", owner.get()); }).first, Kind::missingScene);
    EXPECT_EQ(failure([&] { r.instantiateScene("Other", owner.get()); }).first, Kind::missingScene);
    // The resource has no "initialScene" key, so there is no initial scene to make.
    EXPECT_EQ(failure([&] { r.instantiateInitialScene(owner.get()); }).first, Kind::missingScene);
    EXPECT_EQ(failure([&] { r.instantiateScene("V", owner.get()); }).first, Kind::unknownClass);
    // An unregistered controller class is reported as unknownClass, like an unregistered view
    // class.
    EXPECT_EQ(failure([&] { r.instantiateScene("W", owner.get()); }).first, Kind::unknownClass);
    // An image view takes no action.
    EXPECT_EQ(failure([&] { r.instantiateScene("B", owner.get()); }).first, Kind::unresolved);
    // Bindings need the binder.
    kit::InterfaceResource::setBinder({});
    // The binder is a setting shared by every InterfaceResource. With it cleared, a declared
    // binding cannot be connected and the scene fails as unresolved.
    EXPECT_EQ(failure([&] { r.instantiateScene("Bound", owner.get()); }).first, Kind::unresolved);
}

// Adds nothing to WindowController. It exists so the controller's class can be registered and
// checked by its own type.
class PanelController : public kit::WindowController {
public:
    using kit::WindowController::WindowController;
};

// A scene builds its window, content view and subviews from the description. Outlets go to the
// owner, actions run on the owner, and each binding goes to the binder.
TEST(InterfaceResourceTest, ScenesAreMadeByIdentifierAndCheckedForTheirClass) {
    kit::registerWindowControllerClass("PanelController", [](std::shared_ptr<kit::Window> w) {
        return std::make_shared<PanelController>(std::move(w));
    });
    // Collects each binding declaration the resource hands to the binder; nothing is actually
    // bound.
    std::vector<kit::BindingDeclaration> bound;
    kit::InterfaceResource::setBinder(
        [&](const kit::BindingDeclaration& d, kit::InterfaceOwner*) { bound.push_back(d); });
    // The scene class "PanelController" has to be registered before instantiation, which the call
    // above does.
    kit::InterfaceResource r(kit::parseInterfaceResource(R"({
      "initialScene": "Panel",
      "scenes": [
        {"identifier": "Panel", "class": "PanelController", "outlet": "controller",
         "window": {"title": "Panel", "frame": [10, 20, 300, 200], "styleMask": ["titled", "closable"],
                    "outlet": "window",
                    "contentView": {"identifier": "content", "frame": [0, 0, 300, 200], "subviews": [
                      {"class": "Label", "identifier": "name", "frame": [10, 150, 200, 20],
                       "properties": {"text": "Name:"}, "outlet": "nameLabel", "tag": 3, "toolTip": "who"},
                      {"class": "Button", "identifier": "ok", "frame": [200, 10, 80, 30],
                       "properties": {"title": "OK"}, "action": "save:", "outlet": "okButton",
                       "bindings": [{"binding": "enabled", "object": "defaults", "keyPath": "values.canSave",
                                     "options": {"valueTransformerName": "NSNegateBoolean"}}]}
                    ]}}},
        {"identifier": "Pane", "title": "General", "view": {"identifier": "pane", "frame": [0, 0, 100, 100]}}
      ]})",
                                                          "T"));
    auto owner = std::make_shared<Owner>();
    // Returns the scene's controller as a PanelController. The "Pane" case below shows a scene
    // with another kind of controller is refused as wrongClass.
    auto panel = r.instantiateController<PanelController>("Panel", owner.get());
    ASSERT_TRUE(panel);
    auto window = panel->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Panel");
    // The "styleMask" names are OR-ed into one mask, compared as unsigned.
    EXPECT_EQ(window->styleMask(), unsigned(kit::windowStyleTitled | kit::windowStyleClosable));
    EXPECT_EQ(owner->outlet<kit::Window>("window"), window);
    EXPECT_EQ(owner->outlet<kit::WindowController>("controller"), panel);
    auto content = window->contentView();
    ASSERT_TRUE(content);
    ASSERT_EQ(content->subviews().size(), 2u);
    auto label = std::dynamic_pointer_cast<kit::TextField>(content->subviews()[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->stringValue(), "Name:");
    EXPECT_EQ(label->identifier(), "name");
    EXPECT_EQ(label->tag(), 3);
    EXPECT_EQ(label->toolTip(), "who");
    // A frame array reads as [x, y, width, height], so [10, 150, 200, 20] becomes Rect(10, 150,
    // 200, 20).
    EXPECT_EQ(label->frame(), kit::Rect(10, 150, 200, 20));
    EXPECT_EQ(owner->outlet<kit::View>("nameLabel"), label);
    auto ok = std::dynamic_pointer_cast<kit::Button>(owner->outlet<kit::View>("okButton"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->title(), "OK");
    // The click runs the button's save: action with the button as the sender's view, which adds
    // "save: view".
    ok->performClick();
    EXPECT_EQ(owner->performed, std::vector<std::string>{"save: view"});
    // Only the OK button declares a binding, so the binder is called exactly once.
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].view, ok);
    EXPECT_EQ(bound[0].binding, "enabled");
    EXPECT_EQ(bound[0].object, "defaults");
    EXPECT_EQ(bound[0].keyPath, "values.canSave");
    // stringIn may find nothing, so its result is checked before it is dereferenced.
    ASSERT_TRUE(kit::stringIn(bound[0].options, "valueTransformerName"));
    EXPECT_EQ(*kit::stringIn(bound[0].options, "valueTransformerName"), "NSNegateBoolean");

    // The initial scene; a view controller's scene; the wrong class.
    EXPECT_TRUE(std::dynamic_pointer_cast<PanelController>(r.instantiateInitialScene(owner.get()).windowController));
    // "Pane" describes a view instead of a window, so its scene yields a view controller whose
    // title comes from the scene's "title".
    auto pane = r.instantiateScene("Pane", owner.get());
    ASSERT_TRUE(pane.viewController);
    EXPECT_EQ(pane.viewController->title(), "General");
    EXPECT_EQ(pane.viewController->view()->identifier(), "pane");
    auto [kind, message] = failure([&] { r.instantiateController<PanelController>("Pane", owner.get()); });
    // Asking for a PanelController from a view controller's scene is wrongClass, and the message
    // names the kind the scene really has.
    EXPECT_EQ(kind, Kind::wrongClass);
    EXPECT_NE(message.find("\"Pane\" is a ViewController"), std::string::npos) << message;
    // The binder lambda captures the local bound by reference, so it is cleared before that vector
    // goes out of scope.
    kit::InterfaceResource::setBinder({});
}

// A pane's controller that takes its own outlets and actions.
class PaneController : public kit::ViewController, public kit::InterfaceOwner, public kit::ActionTarget {
public:
    using kit::ViewController::ViewController;
    // Filled by setOutlet when this controller is the owner of its scene's outlets.
    std::map<std::string, kit::OutletObject> outlets;
    // Counts only the toggle: runs whose sender carries a view.
    int toggles = 0;
    void setOutlet(const std::string& name, const kit::OutletObject& object) override { outlets[name] = object; }
    // No named targets at all. Actions reach this controller only through the "controller" target.
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string&) override { return nullptr; }
    // Only "toggle:" is answered, so any other action aimed at this controller is unresolved.
    kit::ActionFunction actionNamed(std::string_view action) override {
        if (action != "toggle:") return {};
        return [this](const kit::ActionSender& sender) {
            if (sender.view) ++toggles;
        };
    }
};

TEST(InterfaceResourceTest, AViewControllersSceneAimsOutletsAndActionsAtItsController) {
    // The factory is registered with the view the scene builds. The upcast matches the
    // ViewController pointer the factory returns.
    kit::registerViewControllerClass("PaneController", [](std::shared_ptr<kit::View> v) {
        return std::static_pointer_cast<kit::ViewController>(std::make_shared<PaneController>(std::move(v)));
    });
    // Builds a scene "Pane" of the given controller class. Its view has the outlet "paneView" and
    // one checkbox button with the outlet "box" and the given action and target, so each scene
    // declares two outlets.
    const auto scene = [](const std::string& className, const std::string& action, const std::string& target) {
        return R"({"scenes": [{"identifier": "Pane", "class": ")" + className +
               R"(", "view": {"frame": [0, 0, 100, 100], "outlet": "paneView", "subviews": [
                 {"class": "Button", "frame": [10, 10, 80, 20], "properties": {"buttonType": "checkBox"},
                  "outlet": "box", "action": ")" + action + R"(", "target": ")" + target + R"("}]}}]})";
    };
    auto owner = std::make_shared<Owner>();

    // The controller takes the scene's outlets; the owner none of them.
    kit::InterfaceResource r(kit::parseInterfaceResource(scene("PaneController", "toggle:", "controller"), "T"));
    // PaneController is also an InterfaceOwner, so the view tree's outlets and
    // "controller"-targeted actions go to it.
    auto pane = r.instantiateController<PaneController>("Pane", owner.get());
    ASSERT_TRUE(pane);
    // The owner passed to instantiateController receives neither outlet.
    EXPECT_TRUE(owner->outlets.empty());
    // The two outlets are "paneView" and "box".
    ASSERT_EQ(pane->outlets.size(), 2u);
    auto* box = std::get_if<std::shared_ptr<kit::View>>(&pane->outlets["box"]);
    ASSERT_TRUE(box);
    auto button = std::dynamic_pointer_cast<kit::Button>(*box);
    ASSERT_TRUE(button);
    button->performClick();
    button->performClick();
    // Each click reaches the controller's toggle: with the button as sender view, so two clicks
    // give 2.
    EXPECT_EQ(pane->toggles, 2);
    // A controller that is gone takes nothing (the views hold it weakly).
    pane.reset();
    // The click must simply return once the controller is released. The count can no longer be
    // read.
    button->performClick();

    // A controller without the action, and "controller" outside a view
    // controller's scene, cannot be connected.
    kit::InterfaceResource missing(kit::parseInterfaceResource(scene("PaneController", "other:", "controller"), "T"));
    // The controller is found but does not answer "other:".
    auto [kind, message] = failure([&] { missing.instantiateScene("Pane", owner.get()); });
    EXPECT_EQ(kind, Kind::unresolved);
    // The message names the target "controller" as well as the missing action.
    EXPECT_NE(message.find("\"controller\" has no action \"other:\""), std::string::npos) << message;
    // With a plain ViewController as the scene's class, "controller" has no action to give, so the
    // same button cannot be connected.
    kit::InterfaceResource plain(kit::parseInterfaceResource(scene("ViewController", "toggle:", "controller"), "T"));
    EXPECT_EQ(failure([&] { plain.instantiateScene("Pane", owner.get()); }).first, Kind::unresolved);
    // A window controller's scene has no "controller" target for its views either.
    kit::InterfaceResource window(kit::parseInterfaceResource(R"({"scenes": [{"identifier": "W",
        "class": "WindowController", "window": {"frame": [0, 0, 100, 100], "contentView": {"frame": [0, 0, 100, 100],
        "subviews": [{"class": "Button", "frame": [0, 0, 10, 10], "action": "toggle:", "target": "controller"}]}}}]})",
                                                              "T"));
    // The button's "controller" target in the window scene is also unresolved.
    EXPECT_EQ(failure([&] { window.instantiateScene("W", owner.get()); }).first, Kind::unresolved);

    // A plain view controller leaves the outlets to the owner.
    kit::InterfaceResource owned(kit::parseInterfaceResource(scene("ViewController", "save:", "owner"), "T"));
    // Here the button names "owner" and save:, which the Owner answers. Both the view's and the
    // button's outlets go to the owner.
    owned.instantiateScene("Pane", owner.get());
    EXPECT_TRUE(owner->outlet<kit::View>("box"));
    EXPECT_TRUE(owner->outlet<kit::View>("paneView"));
}

// A pane controller that owns its own scene's outlets, actions and binding objects.
class OwningPane : public kit::ViewController, public kit::InterfaceOwner, public kit::ActionTarget {
public:
    // Receives the outlets of this pane's view tree.
    std::map<std::string, kit::OutletObject> outlets;
    // Counts the runs of save:.
    int saves = 0;
    // The only object bindingObject returns, and only under the name "list".
    std::shared_ptr<kit::KeyValueCoding> list = kit::DictionaryObject::create();
    void setOutlet(const std::string& name, const kit::OutletObject& object) override { outlets[name] = object; }
    // Inside its own scene, the name "owner" resolves to this pane itself. shared_from_this comes
    // from a base class, so the pane must be held by a shared_ptr, as the registered factory's
    // make_shared does.
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string& name) override {
        if (name != "owner") return nullptr;
        return std::dynamic_pointer_cast<OwningPane>(shared_from_this());
    }
    // Returns list for "list" and null for any other name.
    std::shared_ptr<kit::KeyValueCoding> bindingObject(const std::string& name) override {
        return name == "list" ? list : nullptr;
    }
    // Only "save:" is answered; it counts runs and ignores the sender.
    kit::ActionFunction actionNamed(std::string_view action) override {
        if (action != "save:") return {};
        return [this](const kit::ActionSender&) { ++saves; };
    }
};

// Unlike the earlier PaneController, this pane's scene also resolves "owner" targets and binding
// objects against the pane, not the Owner.
TEST(InterfaceResourceTest, AnOwningViewControllerTakesItsScenesOutletsActionsAndBindings) {
    // This factory takes no view. The scene's view still ends up on the pane, as the identifier
    // check below shows.
    kit::registerOwningViewControllerClass("OwningPane", [] { return std::make_shared<OwningPane>(); });
    std::vector<std::pair<std::string, kit::InterfaceOwner*>> bound;
    // Records each binding's object name together with the owner the resource passes along, so the
    // test can see which owner a binding was resolved against.
    kit::InterfaceResource::setBinder([&](const kit::BindingDeclaration& d, kit::InterfaceOwner* owner) {
        bound.emplace_back(d.object, owner);
    });
    kit::InterfaceResource r(kit::parseInterfaceResource(R"({
      "scenes": [
        {"identifier": "Pane", "class": "OwningPane", "title": "Rules", "outlet": "pane",
         "view": {"identifier": "pane", "frame": [0, 0, 200, 100], "subviews": [
           {"class": "Button", "identifier": "ok", "frame": [10, 10, 80, 30], "properties": {"title": "OK"},
            "action": "save:", "outlet": "okButton",
            "bindings": [{"binding": "enabled", "object": "list", "keyPath": "canSave"}]}]}}
      ]})",
                                                          "T"));
    auto owner = std::make_shared<Owner>();
    // Owner passes to instantiation but keeps only the scene-level outlet.
    auto pane = r.instantiateController<OwningPane>("Pane", owner.get());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->title(), "Rules");
    ASSERT_TRUE(pane->view());
    EXPECT_EQ(pane->view()->identifier(), "pane");
    // The view tree's outlet, action and binding went to the pane; the
    // scene's own outlet to the owner it was made for.
    ASSERT_EQ(pane->outlets.count("okButton"), 1u);
    // The view tree's outlet went to the pane, not to the Owner.
    EXPECT_EQ(owner->outlets.count("okButton"), 0u);
    // The scene's own "outlet" is the one thing the outer owner receives.
    EXPECT_EQ(owner->outlet<kit::ViewController>("pane"), pane);
    auto ok = std::dynamic_pointer_cast<kit::Button>(std::get<std::shared_ptr<kit::View>>(pane->outlets["okButton"]));
    ASSERT_TRUE(ok);
    ok->performClick();
    // The Owner also answers save:, but the click reaches the pane's save:, because the pane
    // resolved the "owner" target to itself.
    EXPECT_EQ(pane->saves, 1);
    EXPECT_TRUE(owner->performed.empty());
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].first, "list");
    // The binder received the pane, not the Owner, as the owner of the binding.
    EXPECT_EQ(bound[0].second, static_cast<kit::InterfaceOwner*>(pane.get()));
    EXPECT_EQ(bound[0].second->bindingObject("list"), pane->list);
    // Owner defines no bindingObject of its own, and the call is expected to give null for "list".
    EXPECT_EQ(owner->bindingObject("list"), nullptr);
    kit::InterfaceResource::setBinder({});
}

// A resource named N is read from N.json in the bundle's folder. The error lines in a later test
// show that file name.
TEST(InterfaceResourceTest, AResourceIsLoadedFromItsBundleByName) {
    // An Info.plist with a bundle identifier is written so the temporary folder can be opened as a
    // bundle.
    kittest::TempFolder folder;
    { std::ofstream(folder.path() / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>t.t</string></dict></plist>)"; }
    { std::ofstream(folder.path() / "Good.json") << R"({"menus": [{"identifier": "M", "items": [{"title": "A"}]}]})"; }
    { std::ofstream(folder.path() / "Bad.json") << R"({"menus": [{"identifier": "M", "items": [)"; }
    kit::Bundle bundle(folder.path());
    // The loaded resource keeps the name it was asked for.
    auto good = kit::InterfaceResource::load("Good", bundle);
    EXPECT_EQ(good->name(), "Good");
    EXPECT_TRUE(good->hasMenu("M"));
    // The truncated JSON is found when the file is read, so loading itself throws malformed.
    EXPECT_EQ(failure([&] { kit::InterfaceResource::load("Bad", bundle); }).first, Kind::malformed);
    EXPECT_EQ(failure([&] { kit::InterfaceResource::load("Missing", bundle); }).first, Kind::missingResource);
    // A name that climbs out of the bundle folder is reported like a missing file.
    EXPECT_EQ(failure([&] { kit::InterfaceResource::load("../Good", bundle); }).first, Kind::missingResource);
}

// A resource takes in the menus and scenes of the resources it includes; a
// missing include fails like a missing resource, an identifier defined twice
// is malformed, and an include cycle ends as too deep rather than looping.
TEST(InterfaceResourceTest, IncludedResourcesAddTheirScenesAndMenus) {
    using Kind = kit::InterfaceResourceError::Kind;
    // The files are written to a fresh folder, one per include case.
    kittest::TempFolder folder;
    { std::ofstream(folder.path() / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>t.t</string></dict></plist>)"; }
    // The temporary ofstream is destroyed at the end of the statement, which flushes and closes
    // the file before any load reads it.
    auto write = [&](const char* name, const char* text) { std::ofstream(folder.path() / name) << text; };
    // Pane defines scene P and menu M, both of which reach Window through its include.
    const char* pane = R"({"scenes": [{"identifier": "P", "view": {"class": "View"}}], "menus": [{"identifier": "M", "items": []}]})";
    write("Pane.json", pane);
    write("Window.json", R"({"include": ["Pane"], "scenes": [{"identifier": "W", "view": {"class": "View"}}]})");
    // Twice includes Pane, which already defines P, and then defines P again.
    write("Twice.json", R"({"include": ["Pane"], "scenes": [{"identifier": "P", "view": {"class": "View"}}]})");
    write("Lost.json", R"({"include": ["Nowhere"]})");
    // Loop includes itself.
    write("Loop.json", R"({"include": ["Loop"]})");
    // An include entry must be a resource name string, not a number.
    write("NotNames.json", R"({"include": [3]})");
    kit::Bundle bundle(folder.path());
    // Window's own scene W and the included P and M all end up in one resource.
    auto window = kit::InterfaceResource::load("Window", bundle);
    EXPECT_TRUE(window->hasScene("W"));
    EXPECT_TRUE(window->hasScene("P"));
    EXPECT_TRUE(window->hasMenu("M"));
    EXPECT_EQ(failure([&] { kit::InterfaceResource::load("Twice", bundle); }).first, Kind::malformed);
    EXPECT_EQ(failure([&] { kit::InterfaceResource::load("Lost", bundle); }).first, Kind::missingResource);
    // The self-include ends in an error instead of repeating forever.
    EXPECT_EQ(failure([&] { kit::InterfaceResource::load("Loop", bundle); }).first, Kind::malformed);
    EXPECT_EQ(failure([&] { kit::InterfaceResource::load("NotNames", bundle); }).first, Kind::malformed);
}

// A damaged resource is reported as one line naming the file it was read
// from (an included file by its own name), the place in it — the line and
// column of a fault in the text, else the object — and the reason.
TEST(InterfaceResourceTest, ADamagedResourceNamesItsFileThePlaceAndTheReason) {
    // Every failure below is turned into a single diagnostic line and checked against its expected
    // text.
    kittest::TempFolder folder;
    { std::ofstream(folder.path() / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>t.t</string></dict></plist>)"; }
    auto write = [&](const char* name, const char* text) { std::ofstream(folder.path() / name) << text; };
    write("Syntax.json", "{\"format\": 1,\n  \"scenes\": [\n  {\"identifier\": \"X\" \"class\": 3}]}");
    // A three-number frame is well-formed JSON, so the place reported is the object path, not a
    // line and column.
    write("Value.json", R"({"scenes": [{"identifier": "S", "view": {"frame": [0, 0, 10]}}]})");
    // The fault lies in Inner.json, and the report names that file, not Outer.json. In Inner's
    // text `{"scenes": [}` the { is column 1 and [ is column 12, so the stray } is column 13.
    write("Outer.json", R"({"include": ["Inner"]})");
    write("Inner.json", R"({"scenes": [})");
    write("Window.json", R"({"include": ["Pane"], "scenes": [{"identifier": "W", "view": {"class": "View"}}]})");
    // Each scene fails in its own way. Odd names an unknown class. Broken has a class name with a
    // line break. Deaf's action is not answered. Bound's binding is refused.
    write("Pane.json", R"({"scenes": [
        {"identifier": "Odd", "view": {"subviews": [{"class": "NoSuchView", "identifier": "odd"}]}},
        {"identifier": "Broken", "view": {"subviews": [{"class": "Nowhere\nElse"}]}},
        {"identifier": "Deaf", "view": {"subviews": [{"class": "Button", "identifier": "go", "action": "nothing:"}]}},
        {"identifier": "Bound", "view": {"subviews": [{"class": "TextField", "identifier": "name",
            "bindings": [{"binding": "value", "object": "nobody", "keyPath": "name"}]}]}}]})");
    kit::Bundle bundle(folder.path());
    // The expected lines start with the bundle folder's full path and a trailing slash.
    const std::string dir = folder.path().string() + "/";
    auto owner = std::make_shared<Owner>();
    // The binder of the application knows no object "nobody".
    kit::InterfaceResource::setBinder([](const kit::BindingDeclaration& d, kit::InterfaceOwner*) {
        throw kit::InterfaceResourceError(Kind::unresolved, "", "a binding to \"" + d.object + "\" cannot be connected");
    });
    // Returns a closure that loads Window, which includes Pane, and instantiates the named scene.
    // Each of these errors therefore comes from an included file. The identifier is copied; bundle
    // and owner are taken by reference and outlive the loop.
    auto scene = [&](const char* identifier) {
        return [&, identifier] { kit::InterfaceResource::load("Window", bundle)->instantiateScene(identifier, owner.get()); };
    };

    struct Case {
        const char* name;
        std::function<void()> load;
        std::string line;  // the whole line, or its start when it ends in "…"
    };
    // Each case pairs a way to fail with the full line expected, or just its start.
    const Case cases[] = {
        {"a fault in the text", [&] { kit::InterfaceResource::load("Syntax", bundle); },
         "Interface resource " + dir + "Syntax.json:3:28: not valid JSON: \u2026"},
        {"a value of the wrong form", [&] { kit::InterfaceResource::load("Value", bundle); },
         "Interface resource " + dir + "Value.json: scene \"S\" view/View: \"frame\" must be [x, y, width, height]"},
        {"a fault in an included file", [&] { kit::InterfaceResource::load("Outer", bundle); },
         "Interface resource " + dir + "Inner.json:1:13: not valid JSON: \u2026"},
        {"no such file", [&] { kit::InterfaceResource::load("Missing", bundle); },
         "Interface resource " + dir + "Missing.json: no such resource in the bundle"},
        {"an unknown class in an included scene", scene("Odd"),
         "Interface resource " + dir + "Pane.json: scene \"Odd\" view/View/odd: no view class \"NoSuchView\""},
        {"a line break in the resource's text", scene("Broken"),
         "Interface resource " + dir + "Pane.json: scene \"Broken\" view/View/Nowhere Else: no view class \"Nowhere Else\""},
        {"an action nobody answers", scene("Deaf"),
         "Interface resource " + dir + "Pane.json: scene \"Deaf\" view/View/go: the target \"owner\" has no action \"nothing:\""},
        {"a binding the binder refuses", scene("Bound"),
         "Interface resource " + dir + "Pane.json: scene \"Bound\" view/View/name: a binding to \"nobody\" cannot be connected"},
    };
    std::vector<std::string> reported;
    // Each reported diagnostic line is collected here so the test can check it.
    kit::setDiagnosticHandler([&](std::string line) { reported.push_back(std::move(line)); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every case, so the count below covers only this case's report.
        reported.clear();
        try {
            c.load();
            ADD_FAILURE() << "no error";
        } catch (const kit::InterfaceResourceError& e) {
            EXPECT_FALSE(e.resource().empty());
            // The error is passed to the report only after catching, and exactly one line must
            // come out.
            kit::reportInterfaceResourceError(e);
        }
        ASSERT_EQ(reported.size(), 1u);
        const std::string& line = reported[0];
        // No reported line may contain a break. The class name "Nowhere\nElse" appears as "Nowhere
        // Else".
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const std::string ellipsis = "\u2026";
        // When the expected line ends in U+2026 (three bytes in UTF-8), only the text before it is
        // compared. For Syntax that is everything up to "not valid JSON: ", and the parser's own
        // wording after it goes unchecked.
        if (c.line.size() > ellipsis.size() && c.line.compare(c.line.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
            EXPECT_EQ(line.substr(0, c.line.size() - ellipsis.size()), c.line.substr(0, c.line.size() - ellipsis.size()));
        else
            EXPECT_EQ(line, c.line);
    }
    // The handler and the binder both capture locals by reference, so both are cleared before
    // those locals go out of scope.
    kit::setDiagnosticHandler({});
    kit::InterfaceResource::setBinder({});
}

// A resource is read once: loading it again gives the same one until one of
// its files (its own or an included one) changes.
TEST(InterfaceResourceTest, AResourceIsReadAgainOnlyWhenOneOfItsFilesChanged) {
    // Pane is included by Window, so a change to Pane alone must make Window be read again.
    kittest::TempFolder folder;
    { std::ofstream(folder.path() / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>t.t</string></dict></plist>)"; }
    auto write = [&](const char* name, const char* text) { std::ofstream(folder.path() / name) << text; };
    write("Pane.json", R"({"scenes": [{"identifier": "P", "view": {"class": "View"}}]})");
    write("Window.json", R"({"include": ["Pane"], "scenes": [{"identifier": "W", "view": {"class": "View"}}]})");
    kit::Bundle bundle(folder.path());
    auto first = kit::InterfaceResource::load("Window", bundle);
    // A second load with no file changed returns the very same object.
    EXPECT_EQ(kit::InterfaceResource::load("Window", bundle), first);

    // The included file grows a scene: the next load sees it.
    write("Pane.json", R"({"scenes": [{"identifier": "P", "view": {"class": "View"}},
                                      {"identifier": "Q", "view": {"class": "View"}}]})");
    // Pane.json was rewritten with a second scene, so this load must read the files again.
    auto second = kit::InterfaceResource::load("Window", bundle);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->hasScene("Q"));
    // The first object is not updated in place; holders of it keep the scene set it was read with.
    EXPECT_FALSE(first->hasScene("Q"));
}

// The program's own resources: what start-up and the shortcut table rely on.
TEST(InterfaceResourceTest, TheProgramsResourcesHoldTheScenesAndMenuItemsTheShellNeeds) {
    // With no bundle given, load reads the program's own resources.
    auto prefs = kit::InterfaceResource::load("Prefs");
    EXPECT_TRUE(prefs->hasScene("PrefsStoryboard"));
    EXPECT_TRUE(prefs->hasScene("UpdatesScene"));
    auto feedback = kit::InterfaceResource::load("Feedback");
    EXPECT_TRUE(feedback->hasScene("FeedbackStoryboard"));

    auto main = kit::InterfaceResource::load("MainMenu");
    ASSERT_TRUE(main->hasMenu("MainMenu"));
    ASSERT_TRUE(main->hasMenu("StatusMenu"));
    // Tag -> (key, modifiers) of the default shortcuts, by the shortcut table.
    constexpr auto cmd = kit::KeyModifier::command, opt = kit::KeyModifier::option, ctrl = kit::KeyModifier::control;
    // Maps each menu tag to its key equivalent and modifier mask. For example, tag 1202 must be
    // "h" with command and control.
    const std::map<int, std::pair<std::string, std::uint64_t>> shortcuts{
        {1201, {",", cmd}},       {1202, {"h", cmd | ctrl}}, {1203, {"h", cmd | opt}}, {1204, {"q", cmd | opt}},
        {1301, {"n", cmd}},       {1302, {"h", cmd}},        {1303, {"q", cmd}},       {1401, {"w", cmd}},
        {1402, {"`", cmd}},       {1404, {"r", cmd}},        {1405, {"r", cmd | opt}},
    };
    // Built from every tagged item in MainMenu's submenus and compared with shortcuts as a whole.
    // A missing tagged item, an extra one or a wrong key all fail.
    std::map<int, std::pair<std::string, std::uint64_t>> found;
    const kit::MenuDescription* appMenu = nullptr;
    const kit::MenuDescription* windowMenu = nullptr;
    // Only MainMenu is walked. Each of its top items must carry a submenu, and the two submenus
    // needed below are recognised by their outlet names.
    for (auto& m : main->description().menus) {
        if (m.identifier != "MainMenu") continue;
        for (auto& top : m.items) {
            ASSERT_TRUE(top.submenu);
            if (top.submenu->outlet == "mainApplicationMenu") appMenu = top.submenu.get();
            if (top.submenu->outlet == "windowMenu") windowMenu = top.submenu.get();
            // Untagged items are skipped. An item with no modifier mask counts as command,
            // matching the default seen in the menu test.
            for (auto& item : top.submenu->items)
                if (item.tag) found[item.tag] = {item.keyEquivalent, item.modifierMask.value_or(cmd)};
        }
    }
    EXPECT_EQ(found, shortcuts);
    ASSERT_TRUE(appMenu && windowMenu);
    // The app menu's title must be this exact literal.
    EXPECT_EQ(appMenu->title, "Tuckaway");
    // "Check for Updates..." comes from the Updates scene at start-up.
    for (auto& item : appMenu->items) EXPECT_NE(item.title, "Check for Updates...");
    // The Window menu is built through a registered menu class of this name.
    EXPECT_EQ(windowMenu->className, "WindowMenuController");
    // The five fixed items of the Window menu come first.
    ASSERT_GE(windowMenu->items.size(), 5u);
    // Among those first five items, the third is a separator.
    EXPECT_TRUE(windowMenu->items[2].separator);
    // The status menu must have at least four items, the fourth being the updates item, and its
    // outlet must be "statusMenu".
    for (auto& m : main->description().menus)
        if (m.identifier == "StatusMenu") {
            ASSERT_GT(m.items.size(), 3u);
            // The updates item sits fourth in the status menu, while the app menu may not hold one
            // of its own.
            EXPECT_EQ(m.items[3].title, "Check for Updates...");
            EXPECT_EQ(m.outlet, "statusMenu");
        }
}

}  // namespace
}  // namespace uitest
