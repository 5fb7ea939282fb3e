/*
 * Builds the dump as one ordered JSON object in make(). Under a single hold of the desktop's lock
 * it copies screens, spaces, pointer, frontmost application, switcher, applications with their
 * windows, the on-screen stack, placeholder entries for our own windows, the recorded posts and
 * key presses, Finder view options and login items. After the lock is given back, the describer
 * fills in the kit's view of our windows. Then come the event taps of the simulated input, a
 * menu-bar section taken under a second hold of the lock plus the kit's own menus, and last the
 * registered sections.
 */
#include "driver/DesktopDump.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "driver/ControlFinder.h"
#include "driver/JsonText.h"
#include "kit/Clock.h"
#include "ui/Application.h"
#include "ui/SystemMenus.h"
#include "ui/Window.h"
#include "sim/SimMenuBar.h"
#include "sim/Desktop.h"
#include "sim/EventDelivery.h"
#include "sim/SimEventTaps.h"
#include "sim/SimInput.h"

namespace driver {

namespace {

using json = nlohmann::ordered_json;

// An absent string becomes JSON null rather than "", so a missing title and an empty one stay
// apart in the dump.
json optionalString(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

// Declared ahead because menuItemJson and menuItemsJson call each other to walk submenus.
json menuItemsJson(const kit::Menu& menu, int depth);

json menuItemJson(const kit::MenuItem& item, int depth) {
    // A separator carries only this flag; none of its other fields are written.
    if (item.isSeparatorItem()) return {{"separator", true}};
    json j = {{"title", item.title()},
              {"tag", item.tag()},
              {"keyEquivalent", item.keyEquivalent()},
              {"modifiers", item.keyEquivalentModifierMask()},
              {"action", item.actionName()},
              {"enabled", item.isEnabled()},
              {"hidden", item.isHidden()},
              {"state", int(item.state())}};
    // Submenus are listed only while depth is below 8: the top menu's items are depth 0, so items
    // eight submenus down get no "submenu" member. This also ends the recursion for a menu that
    // can be reached from itself.
    if (auto sub = item.submenu(); sub && depth < 8) j["submenu"] = {{"title", sub->title()}, {"items", menuItemsJson(*sub, depth + 1)}};
    return j;
}

json menuItemsJson(const kit::Menu& menu, int depth) {
    json items = json::array();
    for (const auto& item : menu.items()) items.push_back(menuItemJson(*item, depth));
    return items;
}

// An item as the open menu shows it; "keyText" (the key equivalent as
// drawn), "image" and "stateImage" (the names of the item's image and of its
// own state mark) only when it has them.
json menuInfoJson(const platform::MenuItemInfo& info) {
    if (info.separator) return {{"separator", true}};
    json j = {{"title", info.title},         {"tag", info.tag},
              {"keyEquivalent", info.keyEquivalent}, {"modifiers", info.keyEquivalentModifierMask},
              {"enabled", info.enabled},     {"state", info.state}};
    // "keyText" is added only when there is a key equivalent, and its text comes from
    // sim::menuKeyText.
    if (!info.keyEquivalent.empty()) j["keyText"] = sim::menuKeyText(info);
    // An image by its name; an unnamed one (a file's icon) as true.
    if (info.image) j["image"] = info.image->name().empty() ? json(true) : json(info.image->name());
    // Unlike "image", the state image is always written by its name, even when that name is empty.
    if (info.stateImage) j["stateImage"] = info.stateImage->name();
    return j;
}

const char* policyName(platform::ActivationPolicy p) {
    switch (p) {
    case platform::ActivationPolicy::regular: return "regular";
    case platform::ActivationPolicy::accessory: return "accessory";
    case platform::ActivationPolicy::prohibited: return "prohibited";
    }
    // Reached only for a value outside the enumerators handled above, which then reads as
    // "regular".
    return "regular";
}

const char* locationName(platform::EventTapLocation l) {
    switch (l) {
    case platform::EventTapLocation::hid: return "hid";
    case platform::EventTapLocation::session: return "session";
    case platform::EventTapLocation::annotatedSession: return "annotatedSession";
    }
    // As with policyName, a value outside the handled enumerators reads as the first one, "hid".
    return "hid";
}

// "tuckaway::CollapsedWindow" -> "CollapsedWindow".
std::string className(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer that the caller must free. On failure it sets a
    // non-zero status and returns null, and then the raw type name is kept.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Only the text after the last "::" is kept; a name without one is returned whole.
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

// Virtual time to the microsecond (no float noise in the dump).
json timeJson(double seconds) { return jsonNumber(seconds, 6); }

}  // namespace

// The describer starts as the static kitWindowDetails, so a dump describes kit windows without any
// call to setOwnWindowDescriber.
DesktopDump::DesktopDump(std::shared_ptr<sim::Desktop> desktop, std::shared_ptr<platform::Platform> platform)
    : desktop_(std::move(desktop)), platform_(std::move(platform)), describer_(&DesktopDump::kitWindowDetails) {}

// An empty describer is skipped in make(), so our windows keep class null and key, main and active
// false.
void DesktopDump::setOwnWindowDescriber(OwnWindowDescriber describer) { describer_ = std::move(describer); }

// An empty function removes the name. A name that make() has already written itself is never
// replaced, because make() skips such sections.
void DesktopDump::setSection(const std::string& name, Section section) {
    if (section)
        sections_[name] = std::move(section);
    else
        sections_.erase(name);
}

std::optional<OwnWindowDetails> DesktopDump::kitWindowDetails(platform::WindowNumber number) {
    auto& app = kit::Application::shared();
    // Before the Application has started there is nothing to ask, and the entry keeps its
    // placeholders.
    if (!app.isStarted()) return std::nullopt;
    auto window = app.windowWithWindowNumber(number);
    if (!window) return std::nullopt;
    const kit::Window& w = *window;
    // The class name is what typeid reports for the window as referenced, cut to its last
    // component by className. Controls start as null.
    OwnWindowDetails details{className(typeid(w)), w.isKeyWindow(), w.isMainWindow(), w.drawsActive(), nullptr};
    auto controls = describeControls(w);
    // With no visible controls, details.controls stays null, and make() then leaves the "controls"
    // member out.
    if (!controls.empty()) details.controls = std::move(controls);
    return details;
}

json DesktopDump::make() const {
    json out = json::object();
    // This is the process clock's time, rounded to microseconds by timeJson, so under the virtual
    // clock it is the same on every run.
    out["time"] = timeJson(kit::now());

    // Our windows as the desktop has them; the kit is asked about them
    // after the lock is given back.
    std::vector<std::pair<platform::WindowNumber, json>> ownWindowEntries;
    std::vector<std::string> notifications, keyPresses;
    {
        // Every read of d happens inside this block while the lock is held. Values needed later
        // (our window entries, notifications, key presses) are copied out so that they can be used
        // after the lock is released.
        auto l = desktop_->lock();
        const auto& d = *desktop_;

        auto screens = json::array();
        for (std::size_t i = 0; i < d.screens().size(); ++i) {
            const auto& s = d.screens()[i];
            // Both the position in the list ("index") and the screen's own number are written.
            screens.push_back({{"index", i},
                               {"number", s.number},
                               {"name", s.localizedName},
                               {"frame", jsonRect(s.frame)},
                               {"visibleFrame", jsonRect(s.visibleFrame)},
                               {"scale", jsonNumber(s.backingScaleFactor)}});
        }
        out["screens"] = std::move(screens);

        auto spaces = json::array();
        for (const auto& s : d.spaces())
            spaces.push_back({{"id", s.id}, {"name", s.name}, {"current", s.id == d.currentSpace()}});
        out["spaces"] = std::move(spaces);
        out["currentSpace"] = d.currentSpace();

        auto pointer = d.pointer();
        out["pointer"] = json::array({jsonNumber(pointer.x), jsonNumber(pointer.y)});

        // The active pid is looked up among the applications first. Our own process is named from
        // the desktop's configuration only when it is active and has no application record.
        // Otherwise frontmost is null, including an active pid of 0 that d.app(0) does not find.
        if (const auto* front = d.app(d.activePid()))
            out["frontmost"] = {{"pid", front->pid}, {"name", optionalString(front->name)}};
        else if (d.activePid() != 0 && d.activePid() == d.ourPid())
            out["frontmost"] = {{"pid", d.ourPid()}, {"name", d.config().ourName}};
        else
            out["frontmost"] = nullptr;

        const auto& switcher = d.switcher();
        // The selected name is written only while the switcher is shown; it is null otherwise.
        out["switcher"] = {{"shown", switcher.shown},
                           {"selected", switcher.shown ? json(switcher.selectedName) : json(nullptr)}};

        auto applications = json::array();
        for (pid_t pid : d.launchOrder()) {
            const auto* a = d.app(pid);
            // Pids in the launch order that have no application record are skipped, as are windows
            // that are missing or closed.
            if (!a) continue;
            auto windows = json::array();
            for (auto number : a->windows) {
                const auto* w = d.window(number);
                if (!w || w->closed) continue;
                windows.push_back({{"number", w->number},
                                   {"title", optionalString(w->title)},
                                   {"frame", jsonRect(d.toBottomLeft(w->frame))},
                                   {"minimised", w->minimized},
                                   {"space", w->space},
                                   {"onScreen", d.isOnScreen(*w)},
                                   {"subrole", w->subrole}});
            }
            applications.push_back({{"pid", a->pid},
                                    {"name", optionalString(a->name)},
                                    {"bundleIdentifier", optionalString(a->bundleIdentifier)},
                                    {"policy", policyName(a->policy)},
                                    {"hidden", a->hidden},
                                    {"active", a->pid == d.activePid()},
                                    {"windows", std::move(windows)}});
        }
        out["applications"] = std::move(applications);

        // Every on-screen window, ours included, front to back.
        auto onScreen = json::array();
        for (auto number : d.stack())
            if (d.isOnScreen(number)) onScreen.push_back(number);
        out["onScreen"] = std::move(onScreen);

        for (const auto& [number, w] : d.windows()) {
            // Each of our open windows gets an entry whose class, key, main and active are
            // placeholders. The describer fills them in after the lock is released.
            if (!w.own || w.closed) continue;
            ownWindowEntries.emplace_back(number, json{{"number", number},
                                                       {"class", nullptr},
                                                       {"title", optionalString(w.title)},
                                                       {"frame", jsonRect(d.toBottomLeft(w.frame))},
                                                       {"level", w.level},
                                                       {"alpha", jsonNumber(w.alpha)},
                                                       {"visible", w.orderedIn},
                                                       {"onScreen", d.isOnScreen(w)},
                                                       {"space", w.space},
                                                       {"key", false},
                                                       {"main", false},
                                                       {"active", false}});
        }

        // These are copied rather than moved because d is const; the copies are moved into out
        // later.
        notifications = d.recorded().axPosts;
        keyPresses = d.recorded().keyPresses;

        // What the script bridge changed: each Finder window's view options,
        // and the login items by name.
        auto finderOptions = json::array();
        for (const auto& [number, options] : d.recorded().finderWindowOptions) {
            // The options become JSON through a kit::Value. Then "window" is added, and "title"
            // only while that window still exists and has a title.
            json entry = jsonFromValue(kit::Value(options));
            entry["window"] = number;
            if (const auto* w = d.window(number); w && w->title) entry["title"] = *w->title;
            finderOptions.emplace_back(std::move(entry));
        }
        out["finderWindowOptions"] = std::move(finderOptions);
        auto loginItems = json::object();
        // Login items become an object keyed by name, with the path as each value.
        for (const auto& [name, path] : d.config().loginItems) loginItems[name] = path;
        out["loginItems"] = std::move(loginItems);
    }

    auto ownWindows = json::array();
    for (auto& [number, entry] : ownWindowEntries) {
        // The describer is called outside the lock, for each entry in turn. When it returns
        // nothing, the placeholder values stay.
        if (describer_) {
            if (auto details = describer_(number)) {
                entry["class"] = details->className;
                entry["key"] = details->key;
                entry["main"] = details->main;
                entry["active"] = details->active;
                if (!details->controls.is_null()) entry["controls"] = details->controls;
            }
        }
        ownWindows.push_back(std::move(entry));
    }
    out["ownWindows"] = std::move(ownWindows);

    auto taps = json::array();
    // Taps are listed only when the platform's input is a sim::SimInput that has a delivery;
    // otherwise the array stays empty.
    if (auto input = std::dynamic_pointer_cast<sim::SimInput>(platform_->input); input && input->delivery()) {
        for (const auto& tap : input->delivery()->taps()) {
            json entry = {{"pid", tap->pid()},
                          {"enabled", tap->isEnabled()},
                          {"valid", tap->isValid()},
                          {"listenOnly", tap->isListenOnly()},
                          {"mask", tap->eventMask()},
                          {"callbacks", tap->callbackCount()}};
            // "location" is written only for taps whose pid is 0.
            if (tap->pid() == 0) entry["location"] = locationName(tap->location());
            taps.push_back(std::move(entry));
        }
    }
    out["eventTaps"] = std::move(taps);
    // What the applications posted and took, in order.
    out["notifications"] = std::move(notifications);
    out["keyPresses"] = std::move(keyPresses);

    // The menu bar: what shows of ours (titles, status items, the open
    // menu), the items chosen and the reopens, and the menus as the kit holds
    // them (enabled as last validated).
    {
        json bar;
        {
            // A second hold of the lock, released at the end of this block, before the kit's menus
            // are read below.
            auto l = desktop_->lock();
            const auto& d = *desktop_;
            const auto layout = sim::menuBarLayout(d);
            json titles = json::array();
            for (const auto& t : layout.titles) titles.push_back(t.title);
            bar["shown"] = std::move(titles);
            bar["mainMenuTitles"] = d.menuBar.mainMenuTitles;
            json status = json::array();
            // Status items follow the layout's order. Each one is matched by id to the menu bar's
            // records for its image and template flag, and a layout entry with no matching record
            // is dropped. "image" is true only for an image that is present and not empty.
            for (const auto& s : layout.statusItems)
                for (const auto& item : d.menuBar.statusItems)
                    if (item.id == s.id)
                        status.push_back({{"id", s.id},
                                          {"frame", json::array({jsonNumber(s.frame.minX()), jsonNumber(s.frame.minY()),
                                                                 jsonNumber(s.frame.width()), jsonNumber(s.frame.height())})},
                                          {"image", item.info.image && !item.info.image->isEmpty()},
                                          {"template", item.info.isTemplate}});
            bar["statusItems"] = std::move(status);
            if (const auto& open = d.menuBar.open) {
                json items = json::array();
                for (const auto& info : open->items) items.push_back(menuInfoJson(info));
                // Where it lies and what of it shows: a menu taller than its
                // screen's visible frame scrolls, with an arrow at each edge
                // where items are hidden.
                const auto& scroller = open->scroller;
                json inSight = nullptr;
                // When the scroller reports no range, "itemsInSight" is null; otherwise it is
                // [first, second].
                if (auto range = scroller.itemsInSight()) inSight = json::array({range->first, range->second});
                bar["open"] = {{"menu", sim::menuTitleOf(d, *open)},
                               {"items", std::move(items)},
                               {"frame", jsonRect(d.toBottomLeft(open->frame))},
                               {"highlighted", open->highlighted},
                               {"scrollOffset", jsonNumber(scroller.offset())},
                               {"upArrow", scroller.showsUpArrow()},
                               {"downArrow", scroller.showsDownArrow()},
                               {"itemsInSight", std::move(inSight)}};
            } else {
                bar["open"] = nullptr;
            }
            bar["chosen"] = d.menuBar.chosen;
            bar["reopens"] = d.menuBar.reopens;
            bar["quitRequests"] = d.menuBar.terminateRequests;
            const auto* ours = d.app(d.ourPid());
            // When our pid has no application record, the policy reads as "regular".
            bar["activationPolicy"] = policyName(ours ? ours->policy : platform::ActivationPolicy::regular);
        }
        auto& app = kit::Application::shared();
        // "mainMenu" is null before the Application has started or when it has no main menu.
        if (app.isStarted() && app.mainMenu()) bar["mainMenu"] = menuItemsJson(*app.mainMenu(), 0);
        else bar["mainMenu"] = nullptr;
        json statusMenus = json::array();
        for (auto* item : kit::SystemMenus::shared().statusItems())
            statusMenus.push_back(item->menu() ? menuItemsJson(*item->menu(), 0) : json(nullptr));
        bar["statusMenus"] = std::move(statusMenus);
        out["menuBar"] = std::move(bar);
    }

    for (const auto& [name, section] : sections_) {
        // Sections come after every member above and run in name order (std::map). A section named
        // like a member already written is skipped, so it cannot overwrite the desktop's data.
        if (out.contains(name)) continue;
        out[name] = section();
    }
    return out;
}

}  // namespace driver
