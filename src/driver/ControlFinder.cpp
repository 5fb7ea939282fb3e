/*
 * Walks a window's view tree for unhidden controls, puts them in reading order, and resolves a
 * person's name for a control or a window. visibleControls is the shared base: findControl
 * searches its list in three passes of falling priority, and describeControls turns the same list
 * into the dump's JSON array, so both see controls in the same order. findOwnWindow searches the
 * application's ordered windows, preferring visible ones, and fails with a reason when the
 * application has not started or no title matches.
 */
#include "driver/ControlFinder.h"

#include <algorithm>
#include <functional>

#include "driver/JsonText.h"
#include "ui/Application.h"
#include "ui/TabView.h"

namespace driver {

std::vector<std::shared_ptr<kit::Control>> visibleControls(const kit::Window& window) {
    struct Entry {
        kit::Rect frame;
        std::shared_ptr<kit::Control> control;
    };
    std::vector<Entry> found;
    // The walk stops at a hidden view, so a hidden parent removes its whole subtree; a control's
    // own subviews are still walked. Frames are converted to window coordinates so controls under
    // different parents can be compared.
    std::function<void(const std::shared_ptr<kit::View>&)> walk = [&](const std::shared_ptr<kit::View>& v) {
        if (!v || v->isHidden()) return;
        if (auto c = std::dynamic_pointer_cast<kit::Control>(v))
            found.push_back({c->convertRectToView(c->bounds(), nullptr), c});
        for (const auto& child : v->subviews()) walk(child);
    };
    walk(window.contentView());
    // Reading order: rows from the top (controls whose middles lie within
    // 8 points of the row's first make one row), each row from the left.
    std::stable_sort(found.begin(), found.end(),
                     [](const Entry& a, const Entry& b) { return a.frame.midY() > b.frame.midY(); });
    // Larger midY sorts first, so y grows upward. Each row is measured from its first member, not
    // the previous one: with middles at 100, 94 and 89, the first two share a row (6 ≤ 8) while 89
    // starts the next (11 > 8), though it is only 5 from 94. Stable sorts keep view-tree order
    // among ties.
    for (std::size_t start = 0; start < found.size();) {
        std::size_t end = start + 1;
        while (end < found.size() && found[start].frame.midY() - found[end].frame.midY() <= 8) ++end;
        std::stable_sort(found.begin() + std::ptrdiff_t(start), found.begin() + std::ptrdiff_t(end),
                         [](const Entry& a, const Entry& b) { return a.frame.minX() < b.frame.minX(); });
        start = end;
    }
    std::vector<std::shared_ptr<kit::Control>> out;
    for (auto& e : found) out.push_back(std::move(e.control));
    return out;
}

platform::Result<std::shared_ptr<kit::Window>> findOwnWindow(const std::string& title) {
    using R = platform::Result<std::shared_ptr<kit::Window>>;
    auto& app = kit::Application::shared();
    if (!app.isStarted()) return R::failure("no window titled \"" + title + "\" (the application has not started)");
    for (const auto& w : app.orderedWindows())
        if (w && !w->isClosed() && w->isVisible() && w->title() == title) return w;
    // Reached only when no visible window matches; a hidden but unclosed window with the title is
    // then returned.
    for (const auto& w : app.orderedWindows())
        if (w && !w->isClosed() && w->title() == title) return w;
    return R::failure("none of our windows is titled \"" + title + "\"");
}

platform::Result<FoundControl> findControl(const kit::Window& window, const std::string& name) {
    using R = platform::Result<FoundControl>;
    auto controls = visibleControls(window);
    auto found = [](const std::shared_ptr<kit::Control>& c) {
        return FoundControl{c, c->convertRectToView(c->bounds(), nullptr), -1};
    };
    // Identifier beats title, so a control titled like another's identifier loses. Tab views are
    // skipped in the title pass so that a tab name resolves below to the tab's own rectangle and
    // index.
    for (const auto& c : controls)
        if (c->identifier() == name) return found(c);
    for (const auto& c : controls)
        if (!std::dynamic_pointer_cast<kit::TabView>(c) && c->title() == name) return found(c);
    for (const auto& c : controls)
        if (auto tabs = std::dynamic_pointer_cast<kit::TabView>(c))
            for (std::size_t i = 0; i < tabs->items().size(); ++i)
                if (tabs->items()[i].label == name || tabs->items()[i].identifier == name)
                    return FoundControl{c, c->convertRectToView(tabs->tabRect(i), nullptr), static_cast<int>(i)};
    return R::failure("\"" + window.title() + "\" has no control titled or identified \"" + name + "\"");
}

nlohmann::ordered_json describeControls(const kit::Window& window) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& c : visibleControls(window)) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        // Known keys are moved out in this order so every entry starts alike; erasing them keeps
        // the later loop from writing them twice.
        auto d = c->describe();
        // The common members first, in a fixed order; then the kind's own.
        for (const char* key : {"kind", "identifier", "title", "enabled", "firstResponder"})
            if (auto it = d.find(key); it != d.end()) {
                entry[key] = jsonFromValue(it->second);
                d.erase(it);
            }
        for (const auto& [key, value] : d) entry[key] = jsonFromValue(value);
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace driver
