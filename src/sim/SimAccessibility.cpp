/*
 * Answers accessibility reads, writes and actions against the simulated desktop. An element is an
 * id that the desktop maps to an ElementKey (kind, pid, window, index, sub). resolve checks that
 * the key still names a running application and, for window parts, a live window of that process.
 * attributesOf then builds the node's whole attribute map from the desktop's present state on
 * every call, so no value is ever stale. Every entry point except the element factories checks the
 * trust setting first, and faultOf lets configured or injected errors replace a read. Writes and
 * actions run on the main thread through onMain: they decide what to do under the lock, then call
 * the desktop's operations once the lock's scope has ended.
 */
#include "sim/SimAccessibility.h"

#include <algorithm>

#include "kit/Dispatch.h"
#include "kit/Thread.h"
#include "sim/SimAXObserver.h"

namespace sim {

using platform::AXArray;
using platform::AXAttributeMap;
using platform::AXElement;
using platform::AXError;
using platform::AXResult;
using platform::AXValue;
using platform::WindowNumber;

namespace {

// One resolved element, lock held.
struct AXNode {
    ElementKey key;
    // Null only for the system-wide element; otherwise an application that has not terminated.
    Application* app = nullptr;
    // Set only for the window and its parts, and then a window of key.pid that is not one of our
    // own.
    Window* window = nullptr;
};

// The kinds whose key carries a window number and that resolve only while that window exists.
bool isWindowPart(ElementKind k) {
    switch (k) {
        case ElementKind::window:
        case ElementKind::titleText:
        case ElementKind::toolbar:
        case ElementKind::closeButton:
        case ElementKind::minimizeButton:
        case ElementKind::zoomButton:
        case ElementKind::fullScreenButton:
        case ElementKind::content: return true;
        default: return false;
    }
}

// The key into a window's faults.failingPartAttributes; the window itself and the non-window kinds
// map to the empty name.
const char* partName(ElementKind k) {
    switch (k) {
        case ElementKind::titleText: return "titleText";
        case ElementKind::toolbar: return "toolbar";
        case ElementKind::closeButton: return "closeButton";
        case ElementKind::minimizeButton: return "minimizeButton";
        case ElementKind::zoomButton: return "zoomButton";
        case ElementKind::fullScreenButton: return "fullScreenButton";
        case ElementKind::content: return "content";
        default: return "";
    }
}

// Null for every kind but the four buttons, so resolve's default branch checks presence only for
// buttons, not for the window itself.
const Button* buttonOf(const Window& w, ElementKind k) {
    switch (k) {
        case ElementKind::closeButton: return &w.closeButton;
        case ElementKind::minimizeButton: return &w.minimizeButton;
        case ElementKind::zoomButton: return &w.zoomButton;
        case ElementKind::fullScreenButton: return &w.fullScreenButton;
        default: return nullptr;
    }
}

// The item of a menu that a key names; null when it has gone.
const MenuItem* menuItemOf(const Application& a, const ElementKey& k, std::size_t* position = nullptr) {
    // index is the menu's position in the menu bar. A non-negative sub names an item by position;
    // a negative sub names the window-list item whose command is "window:" followed by the key's
    // window number. For example, index 3, sub -1 and window 12 find the item with command
    // "window:12" wherever it now sits.
    if (k.index < 0 || std::size_t(k.index) >= a.menuBar.size()) return nullptr;
    auto& items = a.menuBar[std::size_t(k.index)].items;
    if (k.sub >= 0) {
        if (std::size_t(k.sub) >= items.size()) return nullptr;
        if (position) *position = std::size_t(k.sub);
        return &items[std::size_t(k.sub)];
    }
    std::string command = "window:" + std::to_string(k.window);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].command == command) {
            if (position) *position = i;
            return &items[i];
        }
    return nullptr;
}

// The regular running applications the switcher shows, in launch order.
std::vector<pid_t> switcherApps(const Desktop& d) {
    // Only applications that still run with the regular activation policy, in the desktop's launch
    // order.
    std::vector<pid_t> out;
    for (auto pid : d.launchOrder()) {
        auto* a = d.app(pid);
        if (a && !a->terminated && a->policy == platform::ActivationPolicy::regular) out.push_back(pid);
    }
    return out;
}

std::optional<AXNode> resolve(Desktop& d, const AXElement& e) {
    // An id the desktop does not know resolves to nothing, which callers report as
    // invalidUIElement.
    auto key = d.elementKey(e.id);
    if (!key) return std::nullopt;
    AXNode n{*key};
    if (key->kind == ElementKind::systemWide) return n;
    n.app = d.app(key->pid);
    // Once an application terminates, every element of it, its windows included, stops resolving.
    if (!n.app || n.app->terminated) return std::nullopt;
    if (key->kind == ElementKind::application) return n;
    if (isWindowPart(key->kind)) {
        n.window = d.window(key->window);
        // Our own windows have no tree here, and a window that no longer belongs to the key's
        // process is refused.
        if (!n.window || n.window->own || n.window->pid != key->pid) return std::nullopt;
        auto& w = *n.window;
        switch (key->kind) {
            case ElementKind::titleText:
                if (!w.title || w.title->empty()) return std::nullopt;
                break;
            case ElementKind::toolbar:
                if (w.toolbarHeight <= 0) return std::nullopt;
                break;
            case ElementKind::content:
                // Levels run from 0 to contentDepth, and level 0 always exists even when the depth
                // is negative: with contentDepth 2, indices 0, 1 and 2 resolve and 3 does not.
                if (key->index < 0 || key->index > std::max(0, w.contentDepth)) return std::nullopt;
                break;
            default:
                // A button the window lacks does not resolve, so its element goes away with it.
                if (auto* b = buttonOf(w, key->kind); b && !b->present) return std::nullopt;
                break;
        }
        return n;
    }
    switch (key->kind) {
        case ElementKind::menuBar:
            // A menu bar element exists only while the application has at least one menu.
            if (n.app->menuBar.empty()) return std::nullopt;
            return n;
        case ElementKind::menuBarItem:
        case ElementKind::menu:
            if (key->index < 0 || std::size_t(key->index) >= n.app->menuBar.size()) return std::nullopt;
            return n;
        case ElementKind::menuItem:
            if (!menuItemOf(*n.app, *key)) return std::nullopt;
            return n;
        case ElementKind::switcherList:
            // Switcher elements belong to the Dock's process and exist only while the switcher
            // shows.
            if (key->pid != d.dockPid() || !d.switcher().shown) return std::nullopt;
            return n;
        case ElementKind::switcherItem: {
            if (key->pid != d.dockPid() || !d.switcher().shown) return std::nullopt;
            auto apps = switcherApps(d);
            // sub holds the pid of the application the item stands for, and it must still be one
            // the switcher lists.
            if (std::find(apps.begin(), apps.end(), pid_t(key->sub)) == apps.end()) return std::nullopt;
            return n;
        }
        default: return std::nullopt;
    }
}

// Maps a key to the desktop's id for it; resolve goes back the other way through elementKey.
AXElement el(Desktop& d, const ElementKey& k) { return AXElement{d.elementId(k)}; }
ElementKey appKey(pid_t pid) { return ElementKey{ElementKind::application, pid}; }
ElementKey partKey(ElementKind kind, const Window& w, int index = 0) {
    // Part keys use sub 0; index matters only for content, where it is the nesting level.
    return ElementKey{kind, w.pid, w.number, index, 0};
}

kit::Rect partRect(const Desktop& d, const Window& w, ElementKind kind, int index) {
    // Part rectangles come from the desktop's current layout of the window, so they follow moves
    // and resizes.
    auto p = d.parts(w);
    switch (kind) {
        case ElementKind::window: return w.frame;
        case ElementKind::titleText: return p.titleText;
        case ElementKind::toolbar: return p.toolbar;
        case ElementKind::closeButton: return p.closeButton;
        case ElementKind::minimizeButton: return p.minimizeButton;
        case ElementKind::zoomButton: return p.zoomButton;
        case ElementKind::fullScreenButton: return p.fullScreenButton;
        case ElementKind::content: {
            auto r = p.content;
            // Each level is inset by kContentNestingInset on every side from the one above: level
            // 2 is the content rectangle inset twice.
            for (int i = 0; i < index; ++i) r = r.insetBy(kContentNestingInset, kContentNestingInset);
            return r;
        }
        default: return {};
    }
}

// The children of a window: its buttons, its title, its toolbar, its content.
AXArray windowChildren(Desktop& d, const Window& w) {
    // The order is fixed: the buttons that are present, then the title text, the toolbar and
    // content level 0. Deeper levels are children of content, not of the window. The conditions
    // match resolve's, so every child listed here resolves.
    AXArray out;
    for (auto k : {ElementKind::closeButton, ElementKind::minimizeButton, ElementKind::zoomButton,
                   ElementKind::fullScreenButton})
        if (buttonOf(w, k)->present) out.push_back(el(d, partKey(k, w)));
    if (w.title && !w.title->empty()) out.push_back(el(d, partKey(ElementKind::titleText, w)));
    if (w.toolbarHeight > 0) out.push_back(el(d, partKey(ElementKind::toolbar, w)));
    out.push_back(el(d, partKey(ElementKind::content, w)));
    return out;
}

AXArray applicationWindows(Desktop& d, const Application& a) {
    AXArray out;
    // Numbers that no longer name a window, and our own windows, are left out.
    for (auto n : a.windows)
        if (auto* w = d.window(n); w && !w->own) out.push_back(el(d, partKey(ElementKind::window, *w)));
    return out;
}

// Every attribute of the element that has a value.
AXAttributeMap attributesOf(Desktop& d, const AXNode& n) {
    // Every call builds the node's whole map from the live desktop; callers pick the attributes
    // they need and treat a missing entry as having no value.
    AXAttributeMap m;
    const auto& k = n.key;
    auto put = [&](const char* name, AXValue v) { m.emplace(name, std::move(v)); };
    switch (k.kind) {
        case ElementKind::systemWide: {
            put(platform::kAXRoleAttribute, platform::kAXSystemWideRole);
            put(platform::kAXRoleDescriptionAttribute, "system wide");
            // The focused application is the active one, reported only while it still runs.
            auto active = d.activePid();
            if (auto* a = d.app(active); a && !a->terminated) {
                put(platform::kAXFocusedApplicationAttribute, el(d, appKey(active)));
            }
            auto target = d.keyTargetPid();
            // While the Dock has the keyboard and the switcher shows, the switcher list is the
            // focused element; otherwise it is the focused window of the key target.
            if (target && target == d.dockPid() && d.switcher().shown) {
                put(platform::kAXFocusedUIElementAttribute, el(d, ElementKey{ElementKind::switcherList, target}));
            } else if (auto* a = d.app(target); a && !a->terminated) {
                if (auto f = d.focusedWindowOf(*a))
                    put(platform::kAXFocusedUIElementAttribute, el(d, partKey(ElementKind::window, *d.window(f))));
            }
            break;
        }
        case ElementKind::application: {
            auto& a = *n.app;
            put(platform::kAXRoleAttribute, platform::kAXApplicationRole);
            put(platform::kAXRoleDescriptionAttribute, "application");
            if (a.name) put(platform::kAXTitleAttribute, *a.name);
            auto windows = applicationWindows(d, a);
            // The children are a copy of the window list taken before it is moved into the map;
            // the menu bar is appended to the copy further down.
            AXArray children = windows;
            put(platform::kAXWindowsAttribute, std::move(windows));
            // The focused window and the main window are always the same window here.
            if (auto f = d.focusedWindowOf(a)) {
                auto fw = el(d, partKey(ElementKind::window, *d.window(f)));
                put(platform::kAXFocusedWindowAttribute, fw);
                put(platform::kAXMainWindowAttribute, fw);
            }
            // For the application element the focused element is level 0 of the focused window's
            // content, whereas the system-wide element reports the focused window itself.
            if (k.pid == d.dockPid() && d.switcher().shown) {
                put(platform::kAXFocusedUIElementAttribute, el(d, ElementKey{ElementKind::switcherList, k.pid}));
            } else if (auto f = d.focusedWindowOf(a)) {
                put(platform::kAXFocusedUIElementAttribute,
                    el(d, partKey(ElementKind::content, *d.window(f), 0)));
            }
            if (!a.menuBar.empty()) {
                auto bar = el(d, ElementKey{ElementKind::menuBar, k.pid});
                put(platform::kAXMenuBarAttribute, bar);
                children.push_back(bar);
            }
            put(platform::kAXChildrenAttribute, std::move(children));
            // Frontmost means active; both are derived from activePid, so they cannot disagree.
            put(platform::kAXFrontmostAttribute, d.activePid() == k.pid);
            put(platform::kAXHiddenAttribute, a.hidden);
            break;
        }
        case ElementKind::window: {
            auto& w = *n.window;
            auto self = el(d, partKey(ElementKind::window, w));
            put(platform::kAXRoleAttribute, platform::kAXWindowRole);
            put(platform::kAXSubroleAttribute, w.subrole);
            put(platform::kAXRoleDescriptionAttribute,
                w.subrole == platform::kAXDialogSubrole ? "dialog" : "standard window");
            if (w.title) put(platform::kAXTitleAttribute, *w.title);
            put(platform::kAXPositionAttribute, w.frame.origin);
            put(platform::kAXSizeAttribute, w.frame.size);
            put(platform::kAXFrameAttribute, w.frame);
            put(platform::kAXMinimizedAttribute, w.minimized);
            // Main is the application's focused window; focused additionally requires that
            // application to be active.
            bool main = d.focusedWindowOf(*n.app) == w.number;
            put(platform::kAXMainAttribute, main);
            put(platform::kAXFocusedAttribute, main && d.activePid() == w.pid);
            // Modal and full screen are always reported as false.
            put(platform::kAXModalAttribute, false);
            put(platform::kAXFullScreenAttribute, false);
            if (w.document) put(platform::kAXDocumentAttribute, *w.document);
            if (w.closeButton.present) put(platform::kAXCloseButtonAttribute, el(d, partKey(ElementKind::closeButton, w)));
            if (w.minimizeButton.present)
                put(platform::kAXMinimizeButtonAttribute, el(d, partKey(ElementKind::minimizeButton, w)));
            if (w.zoomButton.present) put(platform::kAXZoomButtonAttribute, el(d, partKey(ElementKind::zoomButton, w)));
            if (w.fullScreenButton.present)
                put(platform::kAXFullScreenButtonAttribute, el(d, partKey(ElementKind::fullScreenButton, w)));
            put(platform::kAXChildrenAttribute, windowChildren(d, w));
            put(platform::kAXParentAttribute, el(d, appKey(w.pid)));
            // A window is its own window and its own top-level element.
            put(platform::kAXWindowAttribute, self);
            put(platform::kAXTopLevelUIElementAttribute, self);
            break;
        }
        case ElementKind::titleText:
        case ElementKind::toolbar:
        case ElementKind::closeButton:
        case ElementKind::minimizeButton:
        case ElementKind::zoomButton:
        case ElementKind::fullScreenButton:
        case ElementKind::content: {
            auto& w = *n.window;
            auto windowElement = el(d, partKey(ElementKind::window, w));
            auto r = partRect(d, w, k.kind, k.index);
            put(platform::kAXPositionAttribute, r.origin);
            put(platform::kAXSizeAttribute, r.size);
            put(platform::kAXFrameAttribute, r);
            put(platform::kAXWindowAttribute, windowElement);
            put(platform::kAXTopLevelUIElementAttribute, windowElement);
            // A deeper content level's parent is the level above it; level 0 and every other part
            // have the window as parent.
            if (k.kind == ElementKind::content && k.index > 0)
                put(platform::kAXParentAttribute, el(d, partKey(ElementKind::content, w, k.index - 1)));
            else
                put(platform::kAXParentAttribute, windowElement);
            if (auto* b = buttonOf(w, k.kind)) {
                put(platform::kAXRoleAttribute, platform::kAXButtonRole);
                // Only the four button kinds reach this branch, since buttonOf returned non-null,
                // so the last alternative can only be the full-screen button.
                const char* sub = k.kind == ElementKind::closeButton      ? platform::kAXCloseButtonSubrole
                                  : k.kind == ElementKind::minimizeButton ? platform::kAXMinimizeButtonSubrole
                                  : k.kind == ElementKind::zoomButton     ? platform::kAXZoomButtonSubrole
                                                                          : platform::kAXFullScreenButtonSubrole;
                put(platform::kAXSubroleAttribute, sub);
                put(platform::kAXRoleDescriptionAttribute, "button");
                put(platform::kAXEnabledAttribute, b->reportsEnabled());
                put(platform::kAXChildrenAttribute, AXArray{});
            } else if (k.kind == ElementKind::titleText) {
                put(platform::kAXRoleAttribute, platform::kAXStaticTextRole);
                put(platform::kAXRoleDescriptionAttribute, "text");
                // resolve lets a title text through only while the title is set and non-empty, so
                // it can be dereferenced here.
                put(platform::kAXValueAttribute, *w.title);
                put(platform::kAXChildrenAttribute, AXArray{});
            } else if (k.kind == ElementKind::toolbar) {
                put(platform::kAXRoleAttribute, platform::kAXToolbarRole);
                put(platform::kAXRoleDescriptionAttribute, "toolbar");
                put(platform::kAXChildrenAttribute, AXArray{});
            } else {
                // Level 0 takes the role the window is configured with; deeper levels are groups.
                put(platform::kAXRoleAttribute, k.index == 0 ? w.contentRole : std::string(platform::kAXGroupRole));
                put(platform::kAXRoleDescriptionAttribute, k.index == 0 ? "content" : "group");
                AXArray children;
                // Each level has at most one child, the next level, down to contentDepth.
                if (k.index < w.contentDepth) children.push_back(el(d, partKey(ElementKind::content, w, k.index + 1)));
                put(platform::kAXChildrenAttribute, std::move(children));
            }
            break;
        }
        case ElementKind::menuBar: {
            put(platform::kAXRoleAttribute, platform::kAXMenuBarRole);
            put(platform::kAXRoleDescriptionAttribute, "menu bar");
            AXArray items;
            for (std::size_t i = 0; i < n.app->menuBar.size(); ++i)
                items.push_back(el(d, ElementKey{ElementKind::menuBarItem, k.pid, 0, int(i), 0}));
            put(platform::kAXChildrenAttribute, std::move(items));
            put(platform::kAXParentAttribute, el(d, appKey(k.pid)));
            break;
        }
        case ElementKind::menuBarItem: {
            put(platform::kAXRoleAttribute, platform::kAXMenuBarItemRole);
            put(platform::kAXRoleDescriptionAttribute, "menu bar item");
            put(platform::kAXTitleAttribute, n.app->menuBar[std::size_t(k.index)].title);
            put(platform::kAXEnabledAttribute, true);
            // Each menu bar item has exactly one child: the menu at the same position.
            put(platform::kAXChildrenAttribute, AXArray{el(d, ElementKey{ElementKind::menu, k.pid, 0, k.index, 0})});
            put(platform::kAXParentAttribute, el(d, ElementKey{ElementKind::menuBar, k.pid}));
            break;
        }
        case ElementKind::menu: {
            put(platform::kAXRoleAttribute, platform::kAXMenuRole);
            put(platform::kAXRoleDescriptionAttribute, "menu");
            AXArray items;
            auto& list = n.app->menuBar[std::size_t(k.index)].items;
            for (std::size_t i = 0; i < list.size(); ++i) {
                auto& item = list[i];
                WindowNumber wn = 0;
                // A "window:" command followed by 1 to 9 digits is keyed by window number with sub
                // -1, so the element keeps following that window's item when items move. Nine
                // digits always fit in unsigned long, so stoul cannot throw. Any other item,
                // "window:0" included, is keyed by its position.
                if (item.command.rfind("window:", 0) == 0) {
                    auto digits = item.command.substr(7);
                    if (!digits.empty() && digits.size() <= 9 &&
                        digits.find_first_not_of("0123456789") == std::string::npos)
                        wn = WindowNumber(std::stoul(digits));
                }
                items.push_back(wn ? el(d, ElementKey{ElementKind::menuItem, k.pid, wn, k.index, -1})
                                   : el(d, ElementKey{ElementKind::menuItem, k.pid, 0, k.index, int(i)}));
            }
            put(platform::kAXChildrenAttribute, std::move(items));
            put(platform::kAXParentAttribute, el(d, ElementKey{ElementKind::menuBarItem, k.pid, 0, k.index, 0}));
            break;
        }
        case ElementKind::menuItem: {
            // resolve has already found this item, so the pointer is not null here.
            auto* item = menuItemOf(*n.app, k);
            put(platform::kAXRoleAttribute, platform::kAXMenuItemRole);
            put(platform::kAXRoleDescriptionAttribute, "menu item");
            // A separator reports an empty title and is never enabled.
            put(platform::kAXTitleAttribute, item->separator ? std::string() : item->title);
            put(platform::kAXEnabledAttribute, item->enabled && !item->separator);
            put(platform::kAXChildrenAttribute, AXArray{});
            put(platform::kAXParentAttribute, el(d, ElementKey{ElementKind::menu, k.pid, 0, k.index, 0}));
            break;
        }
        case ElementKind::switcherList: {
            put(platform::kAXRoleAttribute, platform::kAXListRole);
            put(platform::kAXSubroleAttribute, platform::kAXProcessSwitcherListSubrole);
            put(platform::kAXRoleDescriptionAttribute, "list");
            AXArray children, selected;
            for (auto pid : switcherApps(d)) {
                // Switcher items are keyed with the Dock's pid and carry the listed application's
                // pid in sub.
                auto item = el(d, ElementKey{ElementKind::switcherItem, k.pid, 0, 0, int(pid)});
                children.push_back(item);
                // Selection is matched by name, so every listed application whose name equals the
                // switcher's selected name is marked selected.
                if (auto* a = d.app(pid); a && a->name == d.switcher().selectedName) selected.push_back(item);
            }
            put(platform::kAXChildrenAttribute, std::move(children));
            put(platform::kAXSelectedChildrenAttribute, std::move(selected));
            put(platform::kAXParentAttribute, el(d, appKey(k.pid)));
            break;
        }
        case ElementKind::switcherItem: {
            put(platform::kAXRoleAttribute, platform::kAXButtonRole);
            put(platform::kAXRoleDescriptionAttribute, "button");
            // The title comes from the application that sub names, and is left out when that
            // application has no name.
            if (auto* a = d.app(pid_t(k.sub)); a && a->name) put(platform::kAXTitleAttribute, *a->name);
            put(platform::kAXParentAttribute, el(d, ElementKey{ElementKind::switcherList, k.pid}));
            break;
        }
    }
    return m;
}

// The names an element answers to (with or without a value now).
std::vector<std::string> namesOf(Desktop& d, const AXNode& n) {
    // Lists the names that have values now, plus the window and application attributes that can
    // lack a value at times, so those names are reported whether or not they are set now.
    auto m = attributesOf(d, n);
    std::vector<std::string> names;
    for (auto& [name, v] : m) names.push_back(name);
    auto add = [&](const char* name) {
        if (!m.count(name)) names.push_back(name);
    };
    if (n.key.kind == ElementKind::window) {
        add(platform::kAXTitleAttribute);
        add(platform::kAXDocumentAttribute);
    }
    if (n.key.kind == ElementKind::application) {
        add(platform::kAXFocusedWindowAttribute);
        add(platform::kAXMainWindowAttribute);
        add(platform::kAXFocusedUIElementAttribute);
    }
    return names;
}

// The fault of a read, if any.
std::optional<AXError> faultOf(const Desktop& d, const AXNode& n, std::uint64_t id, std::string_view attribute) {
    // The order sets which fault wins: an injected error for this id and attribute comes first,
    // then the application's failing attributes (application element only), then the window's, or,
    // for a part, the failing attributes recorded under its part name.
    if (auto e = d.injectedAXError(id, attribute)) return e;
    if (n.key.kind == ElementKind::application && n.app) {
        auto it = n.app->failingAttributes.find(attribute);
        if (it != n.app->failingAttributes.end()) return it->second;
    }
    if (n.window) {
        if (n.key.kind == ElementKind::window) {
            auto it = n.window->faults.failingAttributes.find(attribute);
            if (it != n.window->faults.failingAttributes.end()) return it->second;
        } else {
            auto pt = n.window->faults.failingPartAttributes.find(partName(n.key.kind));
            if (pt != n.window->faults.failingPartAttributes.end()) {
                auto it = pt->second.find(attribute);
                if (it != pt->second.end()) return it->second;
            }
        }
    }
    return std::nullopt;
}

bool settable(const AXNode& n, std::string_view a) {
    using namespace platform;
    // Only these window attributes and the application's frontmost and hidden attributes can be
    // written; every other element is read-only.
    if (n.key.kind == ElementKind::window)
        return a == kAXMinimizedAttribute || a == kAXPositionAttribute || a == kAXSizeAttribute ||
               a == kAXMainAttribute || a == kAXFocusedAttribute;
    if (n.key.kind == ElementKind::application) return a == kAXFrontmostAttribute || a == kAXHiddenAttribute;
    return false;
}

// Runs a change of the desktop on the main thread.
template <class F>
auto onMain(F&& f) {
    // On the main thread the change runs in place; from any other thread the caller waits until
    // the main thread has run it and returned its value.
    if (kit::isMainThread()) return f();
    return kit::dispatch::mainSyncValue(std::forward<F>(f));
}

}  // namespace

SimAccessibility::SimAccessibility(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

bool SimAccessibility::isProcessTrusted(bool prompt) {
    auto l = desktop_->lock();
    bool trusted = desktop_->config().accessibilityTrusted;
    // A prompt is counted in the desktop's record only while access is not trusted.
    if (!trusted && prompt) ++desktop_->recorded().trustPrompts;
    return trusted;
}

std::optional<AXElement> SimAccessibility::applicationElement(pid_t pid) {
    auto l = desktop_->lock();
    if (!desktop_->config().accessibilityTrusted) return std::nullopt;
    auto* a = desktop_->app(pid);
    // No element for an unknown or terminated application, or one configured to fail
    // accessibility.
    if (!a || a->terminated || a->accessibilityFails) return std::nullopt;
    return el(*desktop_, appKey(pid));
}

AXElement SimAccessibility::systemWideElement() {
    auto l = desktop_->lock();
    // The system-wide element is handed out whether or not access is trusted; reads on it still
    // check trust.
    return el(*desktop_, ElementKey{ElementKind::systemWide, 0});
}

AXElement SimAccessibility::windowElement(WindowNumber window) {
    auto l = desktop_->lock();
    auto* w = desktop_->window(window);
    // An unknown window gives a default element. Our own windows also get an element, which
    // resolve then refuses.
    if (!w) return AXElement{};
    return el(*desktop_, partKey(ElementKind::window, *w));
}

AXElement SimAccessibility::element(const ElementKey& key) {
    auto l = desktop_->lock();
    // Any key gets an id; whether it resolves is decided only when the element is used.
    return el(*desktop_, key);
}

AXResult<AXValue> SimAccessibility::attributeValue(const AXElement& element, std::string_view attribute) {
    auto l = desktop_->lock();
    // The order of checks is fixed: trust, then resolve, then faults; only then is an attribute
    // without a value reported as noValue.
    if (!desktop_->config().accessibilityTrusted) return AXError::apiDisabled;
    auto n = resolve(*desktop_, element);
    if (!n) return AXError::invalidUIElement;
    if (auto f = faultOf(*desktop_, *n, element.id, attribute)) return *f;
    auto m = attributesOf(*desktop_, *n);
    auto it = m.find(attribute);
    if (it == m.end()) return AXError::noValue;
    return it->second;
}

AXResult<AXAttributeMap> SimAccessibility::attributeValues(const AXElement& element,
                                                           const std::vector<std::string>& attributes) {
    auto l = desktop_->lock();
    if (!desktop_->config().accessibilityTrusted) return AXError::apiDisabled;
    auto n = resolve(*desktop_, element);
    if (!n) return AXError::invalidUIElement;
    // A fault on any requested attribute fails the whole read, while requested attributes without
    // a value are simply left out of the result.
    for (auto& a : attributes)
        if (auto f = faultOf(*desktop_, *n, element.id, a)) return *f;
    auto m = attributesOf(*desktop_, *n);
    AXAttributeMap out;
    for (auto& a : attributes)
        if (auto it = m.find(a); it != m.end()) out.emplace(a, it->second);
    return out;
}

AXResult<std::vector<std::string>> SimAccessibility::attributeNames(const AXElement& element) {
    auto l = desktop_->lock();
    if (!desktop_->config().accessibilityTrusted) return AXError::apiDisabled;
    auto n = resolve(*desktop_, element);
    if (!n) return AXError::invalidUIElement;
    return namesOf(*desktop_, *n);
}

AXResult<bool> SimAccessibility::isAttributeSettable(const AXElement& element, std::string_view attribute) {
    auto l = desktop_->lock();
    if (!desktop_->config().accessibilityTrusted) return AXError::apiDisabled;
    auto n = resolve(*desktop_, element);
    if (!n) return AXError::invalidUIElement;
    return settable(*n, attribute);
}

AXError SimAccessibility::setAttributeValue(const AXElement& element, std::string_view attribute,
                                            const AXValue& value) {
    using namespace platform;
    return onMain([&]() -> AXError {
        // The operation is chosen under the lock and performed after the lock's scope ends, so the
        // desktop's operations are never called with the lock held.
        enum class Op { none, minimize, deminiaturize, move, resize, focus, activate, hide, unhide } op = Op::none;
        WindowNumber window = 0;
        pid_t pid = 0;
        {
            auto l = desktop_->lock();
            if (!desktop_->config().accessibilityTrusted) return AXError::apiDisabled;
            auto n = resolve(*desktop_, element);
            if (!n) return AXError::invalidUIElement;
            // Writes honour only injected errors, not the failing attributes that faultOf also
            // consults for reads.
            if (auto f = desktop_->injectedAXError(element.id, attribute)) return *f;
            if (!settable(*n, attribute)) return AXError::attributeUnsupported;
            pid = n->key.pid;
            window = n->key.window;
            if (attribute == kAXMinimizedAttribute) {
                auto* b = value.asBool();
                if (!b) return AXError::illegalArgument;
                // settable allows this attribute only on windows, so n->window is set here.
                if (n->window->faults.refusesMinimizedAttribute) return AXError::cannotComplete;
                // Asking for the current state leaves op at none and succeeds without touching the
                // desktop.
                if (*b != n->window->minimized) op = *b ? Op::minimize : Op::deminiaturize;
            } else if (attribute == kAXPositionAttribute) {
                if (!value.asPoint()) return AXError::illegalArgument;
                op = Op::move;
            } else if (attribute == kAXSizeAttribute) {
                if (!value.asSize()) return AXError::illegalArgument;
                op = Op::resize;
            } else if (attribute == kAXMainAttribute || attribute == kAXFocusedAttribute) {
                auto* b = value.asBool();
                if (!b) return AXError::illegalArgument;
                // Setting main or focused to false does nothing and still succeeds, as does
                // frontmost set to false below.
                if (*b) op = Op::focus;
            } else if (attribute == kAXFrontmostAttribute) {
                auto* b = value.asBool();
                if (!b) return AXError::illegalArgument;
                if (*b) op = Op::activate;
            } else if (attribute == kAXHiddenAttribute) {
                auto* b = value.asBool();
                if (!b) return AXError::illegalArgument;
                // Hidden is applied in both directions, even when the application is already in
                // that state; the desktop's answer decides the result.
                op = *b ? Op::hide : Op::unhide;
            }
        }
        bool ok = true;
        switch (op) {
            case Op::none: break;
            case Op::minimize: ok = desktop_->minimizeWindow(window); break;
            case Op::deminiaturize: ok = desktop_->deminiaturizeWindow(window, false); break;
            // value is captured by reference and its type was checked under the lock above.
            case Op::move: ok = desktop_->moveWindow(window, *value.asPoint()); break;
            case Op::resize: ok = desktop_->resizeWindow(window, *value.asSize()); break;
            case Op::focus: ok = desktop_->focusWindow(window); break;
            case Op::activate: ok = desktop_->activate(pid, platform::kActivateIgnoringOtherApps); break;
            case Op::hide: ok = desktop_->hide(pid); break;
            case Op::unhide: ok = desktop_->unhide(pid); break;
        }
        // Any operation the desktop reports as failed becomes cannotComplete.
        return ok ? AXError::success : AXError::cannotComplete;
    });
}

AXResult<std::vector<std::string>> SimAccessibility::actionNames(const AXElement& element) {
    auto l = desktop_->lock();
    if (!desktop_->config().accessibilityTrusted) return AXError::apiDisabled;
    auto n = resolve(*desktop_, element);
    if (!n) return AXError::invalidUIElement;
    // Windows raise; buttons, menu items and switcher items press; menu bar items press or cancel;
    // every other element has no actions.
    switch (n->key.kind) {
        case ElementKind::window: return std::vector<std::string>{platform::kAXRaiseAction};
        case ElementKind::closeButton:
        case ElementKind::minimizeButton:
        case ElementKind::zoomButton:
        case ElementKind::fullScreenButton:
        case ElementKind::menuItem:
        case ElementKind::switcherItem: return std::vector<std::string>{platform::kAXPressAction};
        case ElementKind::menuBarItem:
            return std::vector<std::string>{platform::kAXPressAction, platform::kAXCancelAction};
        default: return std::vector<std::string>{};
    }
}

AXError SimAccessibility::performAction(const AXElement& element, std::string_view action) {
    using namespace platform;
    return onMain([&]() -> AXError {
        ElementKey key;
        std::size_t itemPosition = 0;
        {
            auto l = desktop_->lock();
            if (!desktop_->config().accessibilityTrusted) return AXError::apiDisabled;
            auto n = resolve(*desktop_, element);
            if (!n) return AXError::invalidUIElement;
            if (auto f = desktop_->injectedAXError(element.id, action)) return *f;
            key = n->key;
            // The item's current position is found under the lock, so a window-list item keyed by
            // window number is pressed wherever it now sits.
            if (key.kind == ElementKind::menuItem) menuItemOf(*n->app, key, &itemPosition);
        }
        if (action == kAXRaiseAction) {
            if (key.kind != ElementKind::window) return AXError::actionUnsupported;
            desktop_->raiseWindow(key.window);
            return AXError::success;
        }
        // Any action other than raise and press, cancel included, is refused here.
        if (action != kAXPressAction) return AXError::actionUnsupported;
        switch (key.kind) {
            case ElementKind::closeButton: desktop_->pressButton(key.window, Desktop::ButtonKind::close); break;
            case ElementKind::minimizeButton: desktop_->pressButton(key.window, Desktop::ButtonKind::minimize); break;
            case ElementKind::zoomButton: desktop_->pressButton(key.window, Desktop::ButtonKind::zoom); break;
            case ElementKind::fullScreenButton:
                desktop_->pressButton(key.window, Desktop::ButtonKind::fullScreen);
                break;
            case ElementKind::menuItem:
                desktop_->pressMenuItemAt(key.pid, std::size_t(key.index), itemPosition);
                break;
            case ElementKind::menuBarItem:
            // Pressing a menu bar item or a switcher item succeeds without changing the desktop.
            case ElementKind::switcherItem: break;  // opens a menu / selects: nothing to model
            default: return AXError::actionUnsupported;
        }
        return AXError::success;
    });
}

AXResult<AXElement> SimAccessibility::elementAtPosition(const AXElement& application, float x, float y) {
    auto l = desktop_->lock();
    auto& d = *desktop_;
    if (!d.config().accessibilityTrusted) return AXError::apiDisabled;
    auto n = resolve(d, application);
    if (!n) return AXError::invalidUIElement;
    if (n->key.kind != ElementKind::systemWide && n->key.kind != ElementKind::application)
        return AXError::illegalArgument;
    // The system-wide element hits any process's window; an application element looks only at that
    // application's windows.
    const bool everyone = n->key.kind == ElementKind::systemWide;
    kit::Point p{double(x), double(y)};
    // Windows are tried in the desktop's stacking order and the first one that is on screen and
    // contains the point decides the answer.
    for (auto number : d.stack()) {
        auto* w = d.window(number);
        if (!w || !d.isOnScreen(*w) || !w->frame.contains(p)) continue;
        if (w->own) {
            // Our own windows have no tree here; in front they hide what lies below.
            if (everyone) return AXError::noValue;
            continue;
        }
        // With an application element, other processes' windows are passed over, so a covered
        // window of that application is still found.
        if (!everyone && w->pid != n->key.pid) continue;
        auto parts = d.parts(*w);
        // Buttons and the title text come first, then the rest of the title bar, the toolbar and
        // the content; a point in none of these, such as on the frame's edge, gives the window
        // itself.
        for (auto [kind, rect] : {std::pair{ElementKind::closeButton, parts.closeButton},
                                  std::pair{ElementKind::minimizeButton, parts.minimizeButton},
                                  std::pair{ElementKind::zoomButton, parts.zoomButton},
                                  std::pair{ElementKind::fullScreenButton, parts.fullScreenButton},
                                  std::pair{ElementKind::titleText, parts.titleText}})
            if (rect.contains(p)) return el(d, partKey(kind, *w));
        if (parts.titleBar.contains(p)) return el(d, partKey(ElementKind::window, *w));
        if (parts.toolbar.contains(p)) return el(d, partKey(ElementKind::toolbar, *w));
        if (parts.content.contains(p)) {
            // The deepest level whose inset rectangle still contains the point wins. With
            // contentDepth 2 and a point inside the first inset but not the second, the level is
            // 1.
            int level = 0;
            auto r = parts.content;
            for (int i = 1; i <= w->contentDepth; ++i) {
                r = r.insetBy(kContentNestingInset, kContentNestingInset);
                if (!r.contains(p)) break;
                level = i;
            }
            return el(d, partKey(ElementKind::content, *w, level));
        }
        return el(d, partKey(ElementKind::window, *w));
    }
    return AXError::noValue;
}

AXResult<pid_t> SimAccessibility::pid(const AXElement& element) {
    auto l = desktop_->lock();
    if (!desktop_->config().accessibilityTrusted) return AXError::apiDisabled;
    auto n = resolve(*desktop_, element);
    if (!n) return AXError::invalidUIElement;
    // The system-wide element has no process.
    if (n->key.kind == ElementKind::systemWide) return AXError::illegalArgument;
    return n->key.pid;
}

AXResult<std::shared_ptr<platform::AXObserver>> SimAccessibility::createObserver(
    pid_t pid, platform::AXObserverCallback callback) {
    {
        // The checks run under the lock, and the observer is made only after the lock's scope
        // ends.
        auto l = desktop_->lock();
        if (!desktop_->config().accessibilityTrusted) return AXError::apiDisabled;
        auto* a = desktop_->app(pid);
        if (!a || a->terminated || a->accessibilityFails) return AXError::cannotComplete;
    }
    // make subscribes the observer to the desktop's notifications before returning it.
    return std::shared_ptr<platform::AXObserver>(SimAXObserver::make(desktop_, pid, std::move(callback)));
}

}  // namespace sim
