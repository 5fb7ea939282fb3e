/*
 * Reads interface resources, which are JSON texts of menus and scenes, into descriptions, and
 * builds live menus, views, windows and controllers from them. Parser checks types, ranges and
 * size limits while turning the JSON into description structs, and records each object's place for
 * errors. Maker looks up class factories by name in a process-wide registry, wires actions to
 * targets, hands outlets to the owner or to the scene's controller, and applies bindings through
 * the registered binder. InterfaceResource::load reads a file, merges its includes, and caches the
 * result until a file read for it changes on disk. Failures are thrown as InterfaceResourceError,
 * which carries kind, resource, file, place and position.
 */
#include "ui/InterfaceResource.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/Bundle.h"
#include "kit/Diagnostics.h"
#include "kit/Image.h"
#include "kit/RegularFile.h"
#include "ui/Binding.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/ProgressIndicator.h"
#include "ui/ScrollView.h"
#include "ui/Sheet.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

namespace kit {

// --- Errors ------------------------------------------------------------------------

InterfaceResourceError::InterfaceResourceError(Kind kind, std::string resource, std::string place, std::string reason)
    : std::runtime_error(std::string()),
      kind_(kind),
      resource_(std::move(resource)),
      place_(std::move(place)),
      reason_(std::move(reason)) {
    // The base runtime_error gets an empty text. The readable message lives in message_, and
    // compose rebuilds it whenever a part of it changes.
    compose();
}

void InterfaceResourceError::compose() {
    message_ = "interface resource \"" + resource_ + "\": ";
    if (line_ > 0) message_ += "line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": ";
    if (!place_.empty()) message_ += place_ + ": ";
    message_ += reason_;
}

// Fills in the file only when none is set, so the innermost, most precise file survives as the
// error is rethrown outward. The file is not part of message_, so nothing is recomposed.
InterfaceResourceError InterfaceResourceError::inFile(const std::string& file) const {
    InterfaceResourceError e = *this;
    if (e.file_.empty()) e.file_ = file;
    return e;
}

// Like inFile, this keeps an existing place and fills only an empty one, then rebuilds the
// message.
InterfaceResourceError InterfaceResourceError::atPlace(const std::string& place) const {
    InterfaceResourceError e = *this;
    if (e.place_.empty()) e.place_ = place;
    e.compose();
    return e;
}

InterfaceResourceError InterfaceResourceError::ofResource(const std::string& resource) const {
    InterfaceResourceError e = *this;
    if (e.resource_.empty()) e.resource_ = resource;
    e.compose();
    return e;
}

// Unlike the other adders, this overwrites any earlier position.
InterfaceResourceError InterfaceResourceError::atPosition(int line, int column) const {
    InterfaceResourceError e = *this;
    e.line_ = line;
    e.column_ = column;
    e.compose();
    return e;
}

std::string InterfaceResourceError::diagnostic() const {
    // Uses the file path in place of the quoted resource name when a path is known, then adds
    // line:column, giving for example Main.json:3:7: scene "a": reason.
    std::string text = "Interface resource " + (file_.empty() ? "\"" + resource_ + "\"" : file_);
    if (line_ > 0) text += ":" + std::to_string(line_) + ":" + std::to_string(column_);
    if (!place_.empty()) text += ": " + place_;
    text += ": " + reason_;
    // One line, whatever the resource's texts hold.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

void reportInterfaceResourceError(const InterfaceResourceError& error) { reportDiagnostic(error.diagnostic()); }

namespace {

using json = nlohmann::json;
using Kind = InterfaceResourceError::Kind;

// --- Registries --------------------------------------------------------------

struct ViewClass {
    ViewFactory factory;
    ViewActionConnector connector;
};

// std::less<> lets the tables be searched with a string_view without building a string, as
// isViewClassRegistered does.
template <class F>
using Table = std::map<std::string, F, std::less<>>;

// A single instance for the process holds every name-to-factory table and the binder. The register
// functions add or replace entries, and Maker reads them.
struct Registries {
    Table<ViewClass> views;
    Table<WindowFactory> windows;
    Table<MenuFactory> menus;
    Table<WindowControllerFactory> windowControllers;
    Table<ViewControllerFactory> viewControllers;
    Table<OwningViewControllerFactory> owningViewControllers;
    Binder binder;

    Registries() {
        auto text = [](const Dictionary& p) {
            auto* s = stringIn(p, "text");
            return s ? *s : std::string();
        };
        // The controls and plain views of the toolkit (StandardViewClasses.h).
        for (const auto& [name, factory] : standardViewClasses()) views[name] = {factory, {}};
        // The standard classes are entered first, so this entry and those below replace any of
        // theirs that share a name.
        views["TextView"] = {[text](const Rect& f, const Dictionary& p) { return std::make_shared<TextView>(f, text(p)); },
                             {}};
        views["ImageView"] = {[](const Rect& f, const Dictionary& p) {
                                  auto view = std::make_shared<ImageView>(f);
                                  // The "image" property names a bundle image. The reserved name
                                  // kImageNameApplicationIcon takes the running application's icon
                                  // instead.
                                  if (auto* name = stringIn(p, "image"))
                                      view->setImage(*name == kImageNameApplicationIcon
                                                         ? std::optional<Image>(Application::shared().applicationIconImage())
                                                         : Image::named(*name));
                                  return view;
                              },
                              {}};
        views["ProgressIndicator"] = {
            [](const Rect& f, const Dictionary&) { return std::make_shared<ProgressIndicator>(f); }, {}};
        windows["Window"] = [](const Rect& r, unsigned style, const Dictionary&) {
            return std::make_shared<Window>(r, style);
        };
        // A sheet window ignores the style mask it is given.
        windows["SheetWindow"] = [](const Rect& r, unsigned, const Dictionary&) {
            return std::make_shared<SheetWindow>(r);
        };
        menus["Menu"] = [](const std::string& title) { return std::make_shared<Menu>(title); };
        windowControllers["WindowController"] = [](std::shared_ptr<Window> w) {
            return std::make_shared<WindowController>(std::move(w));
        };
        viewControllers["ViewController"] = [](std::shared_ptr<View> v) {
            return std::make_shared<ViewController>(std::move(v));
        };
    }
};

Registries& registries() {
    // Allocated once and never deleted, so the tables stay valid even if they are used while
    // static objects are being destroyed at exit.
    static auto* r = new Registries;
    return *r;
}

// --- Parsing -------------------------------------------------------------------

class Parser {
public:
    explicit Parser(std::string name) : name_(std::move(name)) {}

    // Every parse error is of kind malformed, and names the resource and the place in the
    // description where the problem was found.
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw InterfaceResourceError(Kind::malformed, name_, where, what);
    }

    void count(const std::string& where) {
        // The count spans the whole file: menus, items, views, windows and scenes alike. A
        // resource above maxObjects fails wherever the limit is crossed.
        if (++objects_ > InterfaceResourceLimits::maxObjects) fail(where, "too many objects");
    }

    const json* member(const json& o, const char* key) const {
        auto it = o.find(key);
        // A key set to null counts as absent, so callers fall back to their default for it.
        return it == o.end() || it->is_null() ? nullptr : &*it;
    }

    std::string text(const json& o, const char* key, const std::string& where, std::string fallback = "") const {
        auto* v = member(o, key);
        if (!v) return fallback;
        if (!v->is_string()) fail(where, std::string("\"") + key + "\" must be text");
        auto s = v->get<std::string>();
        if (s.size() > InterfaceResourceLimits::maxTextBytes) fail(where, std::string("\"") + key + "\" is too long");
        return s;
    }

    bool boolean(const json& o, const char* key, const std::string& where, bool fallback) const {
        auto* v = member(o, key);
        if (!v) return fallback;
        if (!v->is_boolean()) fail(where, std::string("\"") + key + "\" must be true or false");
        return v->get<bool>();
    }

    std::int64_t integer(const json& o, const char* key, const std::string& where, std::int64_t fallback,
                         std::int64_t lo = INT32_MIN, std::int64_t hi = INT32_MAX) const {
        auto* v = member(o, key);
        if (!v) return fallback;
        if (!v->is_number_integer()) fail(where, std::string("\"") + key + "\" must be an integer");
        // Unsigned numbers too large for int64 are clamped to INT64_MAX, which then fails the
        // range check. The default range is that of a 32-bit int, so for example 3000000000 is
        // refused.
        std::int64_t n = v->is_number_unsigned() ? (v->get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                                                        ? INT64_MAX
                                                        : std::int64_t(v->get<std::uint64_t>()))
                                                 : v->get<std::int64_t>();
        if (n < lo || n > hi) fail(where, std::string("\"") + key + "\" is out of range");
        return n;
    }

    Rect rect(const json& o, const char* key, const std::string& where) const {
        auto* v = member(o, key);
        if (!v) return {};
        if (!v->is_array() || v->size() != 4) fail(where, std::string("\"") + key + "\" must be [x, y, width, height]");
        double n[4];
        for (std::size_t i = 0; i < 4; ++i) {
            if (!(*v)[i].is_number()) fail(where, std::string("\"") + key + "\" must hold numbers");
            n[i] = (*v)[i].get<double>();
            // Each coordinate must lie strictly between -1e6 and 1e6, and width and height must
            // then be non-negative. So [0, 0, -1, 10] is refused below.
            if (!(n[i] > -1e6 && n[i] < 1e6)) fail(where, std::string("\"") + key + "\" is out of range");
        }
        if (n[2] < 0 || n[3] < 0) fail(where, std::string("\"") + key + "\" has a negative size");
        return {n[0], n[1], n[2], n[3]};
    }

    const json& array(const json& o, const char* key, const std::string& where) const {
        // A missing or null list yields one shared empty array, so callers can loop over it
        // without a check.
        static const json empty = json::array();
        auto* v = member(o, key);
        if (!v) return empty;
        if (!v->is_array()) fail(where, std::string("\"") + key + "\" must be a list");
        return *v;
    }

    void object(const json& o, const std::string& where) const {
        if (!o.is_object()) fail(where, "must be an object");
    }

    Value value(const json& v, const std::string& where) const {
        switch (v.type()) {
            case json::value_t::boolean: return Value(v.get<bool>());
            case json::value_t::number_integer: return Value(v.get<std::int64_t>());
            case json::value_t::number_unsigned: return Value(std::int64_t(v.get<std::uint64_t>() & INT64_MAX));
            case json::value_t::number_float: return Value(v.get<double>());
            case json::value_t::string: {
                auto s = v.get<std::string>();
                if (s.size() > InterfaceResourceLimits::maxTextBytes) fail(where, "a text is too long");
                return Value(std::move(s));
            }
            case json::value_t::array: {
                Array a;
                for (auto& e : v) {
                    auto x = value(e, where);
                    // Null elements come back as an empty Value and are dropped, so [1, null, 2]
                    // becomes a two-element Array. Null members of an object are left out the same
                    // way.
                    if (!x.isNull()) a.push_back(std::move(x));
                }
                return Value(std::move(a));
            }
            case json::value_t::object: {
                Dictionary d;
                for (auto& [k, e] : v.items()) {
                    auto x = value(e, where);
                    if (!x.isNull()) d.emplace(k, std::move(x));
                }
                return Value(std::move(d));
            }
            default: return Value();
        }
    }

    Dictionary dictionary(const json& o, const char* key, const std::string& where) const {
        auto* v = member(o, key);
        if (!v) return {};
        if (!v->is_object()) fail(where, std::string("\"") + key + "\" must be an object");
        auto d = value(*v, where);
        return d.asDictionary() ? *d.asDictionary() : Dictionary{};
    }

    std::uint64_t modifiers(const json& v, const std::string& where) const {
        // A plain unsigned number is taken as a raw mask and cut to the known modifier bits.
        // Otherwise a list of names such as ["command", "shift"] is ORed together, and any other
        // name fails.
        if (v.is_number_unsigned()) return v.get<std::uint64_t>() & KeyModifier::all;
        if (!v.is_array()) fail(where, "\"modifiers\" must be a list of key names");
        std::uint64_t mask = 0;
        for (auto& m : v) {
            if (!m.is_string()) fail(where, "\"modifiers\" must be a list of key names");
            auto s = m.get<std::string>();
            if (s == "command") mask |= KeyModifier::command;
            else if (s == "option") mask |= KeyModifier::option;
            else if (s == "control") mask |= KeyModifier::control;
            else if (s == "shift") mask |= KeyModifier::shift;
            else fail(where, "unknown modifier \"" + s.substr(0, 32) + "\"");
        }
        return mask;
    }

    std::vector<BindingDescription> bindings(const json& o, const std::string& where) const {
        std::vector<BindingDescription> out;
        for (auto& b : array(o, "bindings", where)) {
            object(b, where + " binding");
            BindingDescription d;
            d.binding = text(b, "binding", where);
            // Without "object", a binding refers to "defaults".
            d.object = text(b, "object", where, "defaults");
            d.keyPath = text(b, "keyPath", where);
            d.options = dictionary(b, "options", where);
            if (d.binding.empty() || d.keyPath.empty()) fail(where, "a binding needs \"binding\" and \"keyPath\"");
            // An option the bindings do not know (or of the wrong type) would
            // be dropped and the binding made without it: the resource is damaged.
            std::vector<std::string> problems;
            // The parsed options are thrown away, because this call only checks them. The first
            // problem it reports fails the resource, and the place names up to 80 bytes of the key
            // path.
            BindingOptions::fromDictionary(d.options, &problems);
            if (!problems.empty()) fail(where + " binding \"" + d.keyPath.substr(0, 80) + "\"", problems.front());
            out.push_back(std::move(d));
        }
        return out;
    }

    MenuDescription menu(const json& o, const std::string& where) {
        object(o, where);
        count(where);
        MenuDescription m;
        m.place = where;
        m.identifier = text(o, "identifier", where);
        m.className = text(o, "class", where, "Menu");
        m.title = text(o, "title", where);
        m.outlet = text(o, "outlet", where);
        m.autoenablesItems = boolean(o, "autoenablesItems", where, true);
        // Items are placed under the menu's title, cut to 40 bytes, as in menu "File". Each item
        // then adds /title, so an item Open reads menu "File"/Open in errors.
        const std::string here = where + " \"" + m.title.substr(0, 40) + "\"";
        for (auto& i : array(o, "items", here)) m.items.push_back(item(i, here));
        return m;
    }

    MenuItemDescription item(const json& o, const std::string& where) {
        object(o, where + " item");
        count(where);
        MenuItemDescription d;
        // A separator still has every other field parsed, but the maker uses only its outlet.
        d.separator = boolean(o, "separator", where, false);
        d.title = text(o, "title", where);
        const std::string here = where + "/" + d.title.substr(0, 40);
        d.place = here;
        d.action = text(o, "action", here);
        // An action with no "target" goes to the owner.
        d.target = text(o, "target", here, "owner");
        d.keyEquivalent = text(o, "keyEquivalent", here);
        // The key equivalent is limited to 8 bytes.
        if (d.keyEquivalent.size() > 8) fail(here, "\"keyEquivalent\" is too long");
        if (auto* m = member(o, "modifiers")) d.modifierMask = modifiers(*m, here);
        d.tag = int(integer(o, "tag", here, 0));
        // State must be -1, 0 or 1, while tag takes any 32-bit int.
        d.state = int(integer(o, "state", here, 0, -1, 1));
        d.enabled = boolean(o, "enabled", here, true);
        d.hidden = boolean(o, "hidden", here, false);
        d.image = text(o, "image", here);
        d.toolTip = text(o, "toolTip", here);
        d.outlet = text(o, "outlet", here);
        d.bindings = bindings(o, here);
        // A submenu is parsed recursively with the item's place as its base, so its own items nest
        // one level deeper in error places.
        if (auto* s = member(o, "submenu")) d.submenu = std::make_shared<MenuDescription>(menu(*s, here));
        return d;
    }

    ViewDescription view(const json& o, const std::string& where) {
        object(o, where);
        count(where);
        ViewDescription v;
        v.className = text(o, "class", where, "View");
        v.identifier = text(o, "identifier", where);
        // The place uses the identifier, or the class when there is none. A nameless Button inside
        // a window's content view therefore reads scene "main" window content/View/Button.
        const std::string here = where + "/" + (v.identifier.empty() ? v.className : v.identifier).substr(0, 40);
        v.place = here;
        v.frame = rect(o, "frame", here);
        v.properties = dictionary(o, "properties", here);
        v.outlet = text(o, "outlet", here);
        v.action = text(o, "action", here);
        v.target = text(o, "target", here, "owner");
        v.tag = int(integer(o, "tag", here, 0));
        v.hidden = boolean(o, "hidden", here, false);
        v.toolTip = text(o, "toolTip", here);
        // Only values 0 to 63, the low six bits, are accepted.
        v.autoresizingMask = unsigned(integer(o, "autoresizingMask", here, 0, 0, 63));
        v.bindings = bindings(o, here);
        // Subviews are parsed depth first. The nesting check in parseInterfaceResource bounds how
        // deep this recursion can go.
        for (auto& s : array(o, "subviews", here)) v.subviews.push_back(view(s, here));
        return v;
    }

    WindowDescription window(const json& o, const std::string& where) {
        object(o, where);
        count(where);
        WindowDescription w;
        w.place = where;
        w.className = text(o, "class", where, "Window");
        w.title = text(o, "title", where);
        w.contentRect = rect(o, "frame", where);
        if (auto* s = member(o, "styleMask")) {
            if (s->is_number_unsigned()) {
                // A number is taken as raw bits, truncated to 32. A list starts from zero and ORs
                // the named styles, so ["titled", "closable"] sets exactly those two.
                w.styleMask = unsigned(s->get<std::uint64_t>() & 0xFFFFFFFFu);
            } else if (s->is_array()) {
                w.styleMask = 0;
                for (auto& e : *s) {
                    if (!e.is_string()) fail(where, "\"styleMask\" must be a list of names");
                    auto n = e.get<std::string>();
                    if (n == "titled") w.styleMask |= windowStyleTitled;
                    else if (n == "closable") w.styleMask |= windowStyleClosable;
                    else if (n == "miniaturizable") w.styleMask |= windowStyleMiniaturizable;
                    else if (n == "resizable") w.styleMask |= windowStyleResizable;
                    else if (n == "fullSizeContentView") w.styleMask |= windowStyleFullSizeContentView;
                    else fail(where, "unknown style \"" + n.substr(0, 32) + "\"");
                }
            } else {
                fail(where, "\"styleMask\" must be a list of names");
            }
        }
        w.frameAutosaveName = text(o, "frameAutosaveName", where);
        w.properties = dictionary(o, "properties", where);
        w.outlet = text(o, "outlet", where);
        if (auto* c = member(o, "contentView")) w.contentView = view(*c, where + " content");
        return w;
    }

    SceneDescription scene(const json& o) {
        object(o, "scene");
        count("scene");
        SceneDescription s;
        s.identifier = text(o, "identifier", "scene");
        const std::string where = "scene \"" + s.identifier.substr(0, 40) + "\"";
        s.place = where;
        if (s.identifier.empty()) fail("scene", "a scene needs an \"identifier\"");
        s.className = text(o, "class", where);
        s.outlet = text(o, "outlet", where);
        s.title = text(o, "title", where);
        auto* w = member(o, "window");
        auto* v = member(o, "view");
        // Exactly one of the two must be present: both, or neither, fails.
        if (bool(w) == bool(v)) fail(where, "a scene has either a \"window\" or a \"view\"");
        if (w) s.window = window(*w, where + " window");
        if (v) s.view = view(*v, where + " view");
        // Without "class", the controller class follows the content: WindowController for a
        // window, ViewController for a view.
        if (s.className.empty()) s.className = w ? "WindowController" : "ViewController";
        return s;
    }

    ResourceDescription resource(const json& root) {
        ResourceDescription r;
        r.name = name_;
        object(root, "the file");
        // A missing "format" counts as 1, and any other value fails.
        if (auto f = integer(root, "format", "the file", 1); f != 1) fail("the file", "unknown \"format\"");
        for (auto& m : array(root, "menus", "the file")) {
            r.menus.push_back(menu(m, "menu"));
            // Only top-level menus need an identifier, because instantiateMenu finds them by it.
            // Submenus may be nameless.
            if (r.menus.back().identifier.empty()) fail("menu", "a top-level menu needs an \"identifier\"");
        }
        for (auto& s : array(root, "scenes", "the file")) r.scenes.push_back(scene(s));
        r.initialScene = text(root, "initialScene", "the file");
        for (auto& i : array(root, "include", "the file")) {
            // Each include must be a non-empty name. Loading and merging the includes happens
            // later, in takeInIncludes.
            if (!i.is_string() || i.get_ref<const std::string&>().empty())
                fail("the file", "\"include\" lists resource names");
            r.includes.push_back(i.get<std::string>());
        }
        return r;
    }

private:
    std::string name_;
    std::size_t objects_ = 0;
};

// A text that is not JSON: the line and column of the fault (from 1, the
// column in bytes) and the JSON library's reason without its own preamble.
InterfaceResourceError interfaceResourceSyntaxError(std::string_view text, const std::string& name,
                                                    const json::exception& e) {
    std::string reason = e.what();
    // Drops the library's preamble up to the first ": " that follows ", column ", keeping only its
    // reason.
    if (auto column = reason.find(", column "); column != std::string::npos)
        if (auto colon = reason.find(": ", column); colon != std::string::npos) reason.erase(0, colon + 2);
    if (reason.size() > 200) {
        // The cut backs off over UTF-8 continuation bytes (10xxxxxx), so the ellipsis never splits
        // a character.
        std::size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;
        reason = reason.substr(0, cut) + "\u2026";
    }
    InterfaceResourceError error(Kind::malformed, name, std::string(), "not valid JSON: " + reason);
    const auto* parse = dynamic_cast<const json::parse_error*>(&e);
    // Errors other than parse errors carry no byte offset, so they get no position.
    if (!parse) return error;
    // `byte` counts the characters read, the faulty one included.
    const std::size_t end = std::min<std::size_t>(parse->byte, text.size());
    const std::string_view before = text.substr(0, end > 0 ? end - 1 : 0);
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    return error.atPosition(int(std::min<std::ptrdiff_t>(line, INT32_MAX)),
                            int(std::min<std::size_t>(before.size() - lineStart + 1, INT32_MAX)));
}

// The deepest nesting of brackets outside strings (JSON), to refuse deep
// documents before the recursive parser sees them.
int nestingDepth(std::string_view text) {
    // In {"a":["]"]} the bracket inside the string is skipped, so the deepest level is 2. An
    // escaped quote does not end a string.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}') --depth;
    }
    return deepest;
}

// --- Instantiation --------------------------------------------------------------

// The controller of a view controller's scene as an action target; it is
// looked up when the action runs (the views hold it weakly).
class SceneControllerTarget final : public ActionTarget {
public:
    // The weak pointer is shared, so a target made before the controller exists sees the
    // controller once connectScene fills it in.
    explicit SceneControllerTarget(std::shared_ptr<std::weak_ptr<ViewController>> controller)
        : controller_(std::move(controller)) {}
    ActionFunction actionNamed(std::string_view action) override {
        return [controller = controller_, name = std::string(action)](const ActionSender& sender) {
            // Resolved at each call. If the controller is gone, is not an ActionTarget, or lacks
            // the action, the call does nothing.
            auto target = std::dynamic_pointer_cast<ActionTarget>(controller->lock());
            if (!target) return;
            if (auto fn = target->actionNamed(name)) fn(sender);
        };
    }

private:
    std::shared_ptr<std::weak_ptr<ViewController>> controller_;
};

class Maker {
public:
    Maker(const ResourceDescription& r, InterfaceOwner* owner) : r_(r), owner_(owner) {}

    [[noreturn]] void fail(Kind kind, const std::string& what) const {
        // The error carries the current place and the file set by setFile, so it points at the
        // object being made.
        throw InterfaceResourceError(kind, r_.name, place_, what).inFile(file_);
    }

    // The file of what is made next: a scene's or a top-level menu's.
    void setFile(const std::string& file) const { file_ = file.empty() ? r_.file : file; }

    // Names the place of the object being made in errors until it is made.
    class Place {
    public:
        // Saves the current place, sets the new one, and restores the old one on scope exit,
        // including when an error unwinds. This way a nested object's place does not leak into its
        // parent's later errors.
        Place(const Maker& maker, const std::string& place) : slot_(maker.place_), saved_(slot_) { slot_ = place; }
        ~Place() { slot_ = saved_; }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

    private:
        std::string& slot_;
        std::string saved_;
    };

    std::string localized(const std::string& text) const {
        if (text.empty()) return text;
        // Titles are looked up in the strings table named after the resource. An empty text stays
        // empty without a lookup.
        return Bundle::main().localizedString(text, "", r_.name);
    }

    std::shared_ptr<ActionTarget> target(const std::string& name, const std::shared_ptr<Menu>& menu,
                                         const std::string& action) const {
        std::shared_ptr<ActionTarget> t;
        // "menu" means the menu holding the item; a view passes none, so it fails there.
        // "controller" works only inside a plain view controller's scene. Any other name goes to
        // the owner, and with no owner it fails.
        if (name == "menu") t = std::dynamic_pointer_cast<ActionTarget>(menu);
        else if (name == "controller") t = controllerTarget(action);
        else if (owner_) t = owner_->targetNamed(name);
        if (!t) fail(Kind::unresolved, "no target \"" + name + "\" for the action \"" + action + "\"");
        return t;
    }

    void outlet(const std::string& name, const OutletObject& object) const {
        if (name.empty()) return;
        // Inside a view controller's scene, outlets are held until the controller exists. With
        // neither a scope nor an owner, the outlet is dropped.
        if (scope_) scope_->outlets.emplace_back(name, object);
        else if (owner_) owner_->setOutlet(name, object);
    }

    // Inside a view controller's scene, "controller" names the scene's
    // controller, which is made after its views: the action is looked up on
    // it when it runs, and checked once the controller exists.
    std::shared_ptr<ActionTarget> controllerTarget(const std::string& action) const {
        if (!scope_) return nullptr;
        // The action is noted so that connectScene can check it once the controller exists.
        scope_->actions.push_back(action);
        return std::make_shared<SceneControllerTarget>(scope_->controller);
    }

    void bind(const std::vector<BindingDescription>& bindings, std::shared_ptr<View> view,
              std::shared_ptr<MenuItem> item) const {
        if (bindings.empty()) return;
        const auto& binder = registries().binder;
        // Declaring bindings with no binder set is an error; the bindings are not quietly skipped.
        if (!binder) fail(Kind::unresolved, "bindings are declared but no binder is set");
        for (auto& b : bindings) {
            try {
                // Each binding passes the view or the item, whichever is non-null, together with
                // the owner. Errors from the binder get resource, place and file filled in
                // wherever it left them empty.
                binder(BindingDeclaration{view, item, b.binding, b.object, b.keyPath, b.options}, owner_);
            } catch (const InterfaceResourceError& error) {
                // The binder knows the binding, not where it was declared.
                throw error.ofResource(r_.name).atPlace(place_).inFile(file_);
            }
        }
    }

    std::shared_ptr<Menu> menu(const MenuDescription& d) const {
        const Place here(*this, d.place);
        auto& factories = registries().menus;
        auto f = factories.find(d.className);
        if (f == factories.end()) fail(Kind::unknownClass, "no menu class \"" + d.className + "\"");
        // The title is localized before the factory sees it.
        auto menu = f->second(localized(d.title));
        if (!menu) fail(Kind::unknownClass, "the menu class \"" + d.className + "\" made nothing");
        menu->setAutoenablesItems(d.autoenablesItems);
        for (auto& i : d.items) menu->addItem(item(i, menu));
        outlet(d.outlet, menu);
        return menu;
    }

    std::shared_ptr<MenuItem> item(const MenuItemDescription& d, const std::shared_ptr<Menu>& menu) const {
        const Place here(*this, d.place);
        if (d.separator) {
            // A separator takes only its outlet from the description.
            auto s = MenuItem::separatorItem();
            outlet(d.outlet, s);
            return s;
        }
        auto item = std::make_shared<MenuItem>();
        item->setTitle(localized(d.title));
        item->setKeyEquivalent(d.keyEquivalent);
        // The modifier mask is set only when the resource gave one; otherwise the item keeps its
        // own default.
        if (d.modifierMask) item->setKeyEquivalentModifierMask(*d.modifierMask);
        item->setTag(d.tag);
        item->setState(ControlState(d.state));
        item->setEnabled(d.enabled);
        item->setHidden(d.hidden);
        item->setToolTip(d.toolTip);
        if (!d.image.empty()) item->setImage(Image::named(d.image));
        if (!d.action.empty()) {
            auto t = target(d.target, menu, d.action);
            // The action is resolved now, so an unknown action name fails at load time rather than
            // on use. For a "controller" target this yields a forwarding function, and the check
            // waits for connectScene.
            auto fn = t->actionNamed(d.action);
            if (!fn)
                fail(Kind::unresolved, "the target \"" + d.target + "\" has no action \"" + d.action + "\"");
            item->setAction(d.action, [fn](MenuItem& sender) { fn(ActionSender{&sender, nullptr}); });
            // The target also serves as validator when it implements MenuItemValidation; otherwise
            // null is passed.
            item->setTargetObject(t, std::dynamic_pointer_cast<MenuItemValidation>(t));
        }
        if (d.submenu) {
            auto sub = this->menu(*d.submenu);
            // A submenu without a title takes its item's localized title.
            if (sub->title().empty()) sub->setTitle(item->title());
            item->setSubmenu(sub);
        }
        bind(d.bindings, nullptr, item);
        outlet(d.outlet, item);
        return item;
    }

    std::shared_ptr<View> view(const ViewDescription& d) const {
        const Place here(*this, d.place);
        auto& classes = registries().views;
        auto c = classes.find(d.className);
        if (c == classes.end()) fail(Kind::unknownClass, "no view class \"" + d.className + "\"");
        auto view = c->second.factory(d.frame, d.properties);
        if (!view) fail(Kind::unknownClass, "the view class \"" + d.className + "\" made nothing");
        view->setIdentifier(d.identifier);
        view->setTag(d.tag);
        view->setHidden(d.hidden);
        view->setToolTip(d.toolTip);
        view->setAutoresizingMask(d.autoresizingMask);
        // Children are made first, so their outlets and bindings are set before the parent's.
        for (auto& s : d.subviews) view->addSubview(this->view(s));
        if (!d.action.empty()) {
            auto t = target(d.target, nullptr, d.action);
            auto fn = t->actionNamed(d.action);
            if (!fn) fail(Kind::unresolved, "the target \"" + d.target + "\" has no action \"" + d.action + "\"");
            bool connected = false;
            // A class-specific connector takes precedence. Otherwise only a Control can take an
            // action, and a view that connects neither way is an error.
            if (c->second.connector) {
                connected = c->second.connector(*view, d.action, fn);
            } else if (auto* control = dynamic_cast<Control*>(view.get())) {
                // The sender is the control, and the menu-item slot stays null.
                control->setAction(d.action, [fn](Control& sender) { fn(ActionSender{nullptr, &sender}); });
                connected = true;
            }
            if (!connected) fail(Kind::unresolved, "a " + d.className + " takes no action (\"" + d.action + "\")");
        }
        bind(d.bindings, view, nullptr);
        outlet(d.outlet, view);
        return view;
    }

    std::shared_ptr<Window> window(const WindowDescription& d) const {
        const Place here(*this, d.place);
        auto& factories = registries().windows;
        auto f = factories.find(d.className);
        if (f == factories.end()) fail(Kind::unknownClass, "no window class \"" + d.className + "\"");
        auto window = f->second(d.contentRect, d.styleMask, d.properties);
        if (!window) fail(Kind::unknownClass, "the window class \"" + d.className + "\" made nothing");
        window->setTitle(localized(d.title));
        if (d.contentView) {
            // The content view is built after the window exists, and its errors carry the window
            // content's place.
            auto content = view(*d.contentView);
            window->setContentView(content);
        }
        if (!d.frameAutosaveName.empty()) window->setFrameAutosaveName(d.frameAutosaveName);
        outlet(d.outlet, window);
        return window;
    }

    Scene scene(const SceneDescription& d) const {
        // The file is set before Place, so errors name the scene's own file, which can differ from
        // the resource's file after includes are merged.
        setFile(d.file);
        const Place here(*this, d.place);
        Scene s{d.identifier, d.className, nullptr, nullptr};
        if (d.window) {
            auto& factories = registries().windowControllers;
            auto f = factories.find(d.className);
            if (f == factories.end()) fail(Kind::unknownClass, "no window controller class \"" + d.className + "\"");
            // The window is built first and then handed to the controller factory. Outlets inside
            // the window go to the owner directly.
            s.windowController = f->second(window(*d.window));
            if (!s.windowController)
                fail(Kind::unknownClass, "the window controller class \"" + d.className + "\" made nothing");
            outlet(d.outlet, s.windowController);
        } else if (auto o = registries().owningViewControllers.find(d.className);
                   o != registries().owningViewControllers.end()) {
            // An owning view controller is made before its views. If it is an InterfaceOwner, a
            // second Maker resolves the views' targets and outlets against it instead of the
            // owner. That Maker has no scene scope, so "controller" targets fail there.
            s.viewController = o->second();
            if (!s.viewController)
                fail(Kind::unknownClass, "the view controller class \"" + d.className + "\" made nothing");
            auto* own = dynamic_cast<InterfaceOwner*>(s.viewController.get());
            const Maker inner(r_, own ? own : owner_);
            inner.setFile(file_);
            s.viewController->setView(inner.view(*d.view));
            s.viewController->setTitle(localized(d.title));
            outlet(d.outlet, s.viewController);
        } else {
            auto& factories = registries().viewControllers;
            auto f = factories.find(d.className);
            if (f == factories.end()) fail(Kind::unknownClass, "no view controller class \"" + d.className + "\"");
            SceneScope scope;
            std::shared_ptr<View> root;
            {
                // While the views are built, scope_ collects their outlets and "controller"
                // actions. The Reset guard clears scope_ on leaving the block, also when an error
                // unwinds.
                scope_ = &scope;
                struct Reset {
                    SceneScope*& slot;
                    ~Reset() { slot = nullptr; }
                } reset{scope_};
                root = view(*d.view);
            }
            // The controller factory receives the finished root view.
            s.viewController = f->second(std::move(root));
            if (!s.viewController)
                fail(Kind::unknownClass, "the view controller class \"" + d.className + "\" made nothing");
            s.viewController->setTitle(localized(d.title));
            // Deferred outlets and actions are connected after the title is set and before the
            // controller's own outlet.
            connectScene(scope, s.viewController);
            outlet(d.outlet, s.viewController);
        }
        return s;
    }

private:
    // What the views of a view controller's scene ask of its controller.
    struct SceneScope {
        std::vector<std::pair<std::string, OutletObject>> outlets;
        std::vector<std::string> actions;
        std::shared_ptr<std::weak_ptr<ViewController>> controller = std::make_shared<std::weak_ptr<ViewController>>();
    };

    // The scene's outlets go to its controller when that is an
    // InterfaceOwner, else to the owner; its "controller" actions must be
    // the controller's.
    void connectScene(const SceneScope& scope, const std::shared_ptr<ViewController>& controller) const {
        *scope.controller = controller;
        // The weak pointer is filled first, so the forwarding targets made earlier now reach the
        // controller. Then every noted action must exist on it.
        auto target = std::dynamic_pointer_cast<ActionTarget>(controller);
        for (const auto& action : scope.actions)
            if (!target || !target->actionNamed(action))
                fail(Kind::unresolved, "the target \"controller\" has no action \"" + action + "\"");
        auto own = std::dynamic_pointer_cast<InterfaceOwner>(controller);
        for (const auto& [name, object] : scope.outlets) {
            if (own) own->setOutlet(name, object);
            else if (owner_) owner_->setOutlet(name, object);
        }
    }

    const ResourceDescription& r_;
    InterfaceOwner* owner_;
    mutable SceneScope* scope_ = nullptr;
    // Starts as the resource's file; scene and setFile change it per object. This is why file_,
    // place_ and scope_ are mutable in a const Maker.
    mutable std::string file_ = r_.file;
    mutable std::string place_;
};

}  // namespace

// --- Registration ------------------------------------------------------------------

void registerOwningViewControllerClass(const std::string& name, OwningViewControllerFactory factory) {
    // Registering a name again replaces its factory, as in the other register functions below.
    registries().owningViewControllers[name] = std::move(factory);
}

void registerViewClass(const std::string& name, ViewFactory factory, ViewActionConnector connector) {
    // An empty connector makes Maker fall back to Control::setAction for actions.
    registries().views[name] = ViewClass{std::move(factory), std::move(connector)};
}

bool isViewClassRegistered(std::string_view name) { return registries().views.count(name) != 0; }

void registerWindowClass(const std::string& name, WindowFactory factory) {
    registries().windows[name] = std::move(factory);
}

void registerMenuClass(const std::string& name, MenuFactory factory) { registries().menus[name] = std::move(factory); }

void registerWindowControllerClass(const std::string& name, WindowControllerFactory factory) {
    registries().windowControllers[name] = std::move(factory);
}

void registerViewControllerClass(const std::string& name, ViewControllerFactory factory) {
    registries().viewControllers[name] = std::move(factory);
}

// --- Parsing ---------------------------------------------------------------------

ResourceDescription parseInterfaceResource(std::string_view text, const std::string& name) {
    Parser parser(name);
    // Size and nesting are checked on the raw text before the recursive JSON parser runs, so
    // oversized or deeply nested input never reaches it.
    if (text.size() > InterfaceResourceLimits::maxFileBytes) parser.fail("the file", "is too large");
    if (nestingDepth(text) > InterfaceResourceLimits::maxDepth) parser.fail("the file", "is nested too deeply");
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        // Library errors become malformed InterfaceResourceErrors, with a line and column when the
        // library gives a byte offset.
        throw interfaceResourceSyntaxError(text, name, e);
    }
    return parser.resource(root);
}

// --- InterfaceResource ---------------------------------------------------------------

std::shared_ptr<InterfaceResource> InterfaceResource::load(const std::string& name) {
    return load(name, Bundle::main());
}

namespace {

// Counts levels of included files below the file being loaded.
constexpr int interfaceResourceMaxIncludeDepth = 8;

// A file a loaded resource was read from, as it was then.
struct InterfaceResourceFileStamp {
    std::filesystem::path path;
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
    bool operator==(const InterfaceResourceFileStamp&) const = default;
};

std::optional<InterfaceResourceFileStamp> interfaceResourceStamp(const std::filesystem::path& path) {
    std::error_code ec;
    // A file whose write time or size cannot be read gets no stamp.
    auto written = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return InterfaceResourceFileStamp{path, written, size};
}

// Loaded resources by the path of their file, with the files they were read
// from: a resource is read again only when one of those files changed.
struct InterfaceResourceCacheEntry {
    std::vector<InterfaceResourceFileStamp> files;
    std::shared_ptr<InterfaceResource> resource;
};
std::map<std::filesystem::path, InterfaceResourceCacheEntry>& interfaceResourceCache() {
    static auto* cache = new std::map<std::filesystem::path, InterfaceResourceCacheEntry>;
    return *cache;
}

ResourceDescription loadInterfaceResourceText(const std::string& name, const Bundle& bundle,
                                              std::vector<InterfaceResourceFileStamp>& read) {
    using Kind = InterfaceResourceError::Kind;
    auto path = bundle.pathForResource(name, "json");
    // A missing resource still names the file where it was expected, under the bundle's resource
    // directory.
    if (!path)
        throw InterfaceResourceError(Kind::missingResource, name, "no such resource in the bundle")
            .inFile((bundle.resourcePath() / (name + ".json")).string());
    const std::string file = path->string();
    // The stamp is taken before reading, and only when the file's time and size could both be
    // read.
    if (auto stamp = interfaceResourceStamp(*path)) read.push_back(*stamp);
    // Only a regular file is read: a pipe or a device in its place is a
    // damaged resource, never waited on.
    kit::RegularFile contents = kit::readRegularFile(*path, InterfaceResourceLimits::maxFileBytes);
    // An oversized file is a malformed resource, while any other read failure counts as missing.
    if (contents.status == kit::RegularFile::Status::tooLarge)
        throw InterfaceResourceError(Kind::malformed, name, "the file", "is too large").inFile(file);
    if (!contents)
        throw InterfaceResourceError(Kind::missingResource, name, "cannot be read: " + contents.error).inFile(file);
    std::string text = std::move(contents.bytes);
    ResourceDescription description;
    try {
        description = parseInterfaceResource(text, name);
    } catch (const InterfaceResourceError& error) {
        throw error.inFile(file);
    }
    description.file = file;
    // Each scene and menu keeps its own file, so errors stay precise after includes are merged
    // into one description.
    for (auto& scene : description.scenes) scene.file = file;
    for (auto& menu : description.menus) menu.file = file;
    return description;
}

void takeInIncludes(ResourceDescription& into, const Bundle& bundle, int depth,
                    std::vector<InterfaceResourceFileStamp>& read) {
    using Kind = InterfaceResourceError::Kind;
    // The list is moved out, so the merged description ends with no includes left.
    auto includes = std::move(into.includes);
    into.includes.clear();
    for (auto& name : includes) {
        // The root is depth 0. A chain of included files may reach depth 8, and a file at depth 8
        // may include nothing further.
        if (depth >= interfaceResourceMaxIncludeDepth)
            throw InterfaceResourceError(Kind::malformed, into.name, "include",
                                         "includes nest too deep at \"" + name + "\"")
                .inFile(into.file);
        auto part = loadInterfaceResourceText(name, bundle, read);
        // The part's own includes are merged into it first, depth first, before its menus and
        // scenes join the parent. Only menus and scenes are taken from a part, not its initial
        // scene.
        takeInIncludes(part, bundle, depth + 1, read);
        for (auto& m : part.menus) {
            // A menu identifier that is already present fails, naming the later definition's file
            // and place; scenes below follow the same rule.
            for (auto& have : into.menus)
                if (have.identifier == m.identifier)
                    throw InterfaceResourceError(Kind::malformed, into.name, m.place,
                                                 "menu \"" + m.identifier + "\" is defined twice (again in " + name + ")")
                        .inFile(m.file);
            into.menus.push_back(std::move(m));
        }
        for (auto& sc : part.scenes) {
            for (auto& have : into.scenes)
                if (have.identifier == sc.identifier)
                    throw InterfaceResourceError(Kind::malformed, into.name, sc.place,
                                                 "scene \"" + sc.identifier + "\" is defined twice (again in " + name + ")")
                        .inFile(sc.file);
            into.scenes.push_back(std::move(sc));
        }
    }
}

}  // namespace

std::shared_ptr<InterfaceResource> InterfaceResource::load(const std::string& name, const Bundle& bundle) {
    auto& cache = interfaceResourceCache();
    if (auto path = bundle.pathForResource(name, "json")) {
        // Cache entries are keyed by the resource file's path.
        auto found = cache.find(*path);
        if (found != cache.end()) {
            bool unchanged = true;
            // A file that can no longer be stamped compares unequal to its stamp, so the entry is
            // dropped and the resource is read again.
            for (const auto& file : found->second.files)
                if (interfaceResourceStamp(file.path) != file) unchanged = false;
            if (unchanged) return found->second.resource;
            cache.erase(found);
        }
    }
    std::vector<InterfaceResourceFileStamp> read;
    auto description = loadInterfaceResourceText(name, bundle, read);
    takeInIncludes(description, bundle, 0, read);
    auto resource = std::make_shared<InterfaceResource>(std::move(description));
    if (!read.empty()) {
        // The first file stamped, which is the resource file itself when its stamp could be taken,
        // becomes the key. With no stamps at all, the resource is not cached.
        const auto key = read.front().path;
        cache[key] = InterfaceResourceCacheEntry{std::move(read), resource};
    }
    return resource;
}

InterfaceResource::InterfaceResource(ResourceDescription description) : description_(std::move(description)) {}

bool InterfaceResource::hasScene(std::string_view identifier) const {
    for (auto& s : description_.scenes)
        if (s.identifier == identifier) return true;
    return false;
}

bool InterfaceResource::hasMenu(std::string_view identifier) const {
    for (auto& m : description_.menus)
        if (m.identifier == identifier) return true;
    return false;
}

std::shared_ptr<Menu> InterfaceResource::instantiateMenu(const std::string& identifier, InterfaceOwner* owner) const {
    for (auto& m : description_.menus)
        if (m.identifier == identifier) {
            const Maker maker(description_, owner);
            // A menu gets the file it was defined in, which may be an included one.
            maker.setFile(m.file);
            return maker.menu(m);
        }
    throw InterfaceResourceError(Kind::missingScene, name(), "no menu \"" + identifier + "\"").inFile(description_.file);
}

Scene InterfaceResource::instantiateScene(const std::string& identifier, InterfaceOwner* owner) const {
    // The first scene with the identifier is built by a fresh Maker, so each call yields new
    // objects.
    for (auto& s : description_.scenes)
        if (s.identifier == identifier) return Maker(description_, owner).scene(s);
    throw InterfaceResourceError(Kind::missingScene, name(), "no scene \"" + identifier + "\"").inFile(description_.file);
}

Scene InterfaceResource::instantiateInitialScene(InterfaceOwner* owner) const {
    if (description_.initialScene.empty())
        throw InterfaceResourceError(Kind::missingScene, name(), "no initial scene").inFile(description_.file);
    return instantiateScene(description_.initialScene, owner);
}

// The binder is process-wide, and a later call replaces it for every resource.
void InterfaceResource::setBinder(Binder binder) { registries().binder = std::move(binder); }

void InterfaceResource::throwWrongClass(const std::string& identifier, const std::string& className) const {
    // Uses the scene's own file and place when the scene is found, and otherwise the resource's
    // file with no place.
    std::string file = description_.file, place;
    for (auto& s : description_.scenes)
        if (s.identifier == identifier) {
            file = s.file;
            place = s.place;
        }
    throw InterfaceResourceError(Kind::wrongClass, name(), place,
                                 "the scene \"" + identifier + "\" is a " + className + ", not of the class asked for")
        .inFile(file);
}

}  // namespace kit
