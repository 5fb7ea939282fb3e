// Where a person's gestures land: running applications and windows found
// by name, the point a gesture aims at (and what would take the press
// there instead), and the gesture commands themselves.

#include "driver/Session.h"

#include <algorithm>

#include "driver/SessionShared.h"
#include "sim/Desktop.h"
#include "sim/Renderer.h"
#include "sim/UserInput.h"

namespace driver {

namespace {

// Why a press at a global top-left point would not reach window `number`:
// the point lies on no screen (" is off screen"), or something else takes
// the press there, as the window server routes it (" lies …": an open menu,
// the menu bar, the Dock, another window, ours or another application's,
// or the desktop). Nothing when the press reaches that window. Lock held.
std::optional<std::string> obstacleAt(const sim::Desktop& d, platform::WindowNumber number, kit::Point p) {
    const auto& screens = d.screens();
    if (std::none_of(screens.begin(), screens.end(),
                     [&](const platform::Screen& s) { return d.toTopLeft(s.frame).contains(p); }))
        return std::string(" is off screen");
    if (d.menuBar.open && d.menuBar.open->frame.contains(p)) return std::string(" lies an open menu");
    if (sim::Renderer::menuBarFrame(d).contains(p)) return std::string(" lies the menu bar");
    if (sim::Renderer::dockLayout(d).frame.contains(p)) return std::string(" lies the Dock");
    const auto under = d.hitTest(p);
    if (under == number) return std::nullopt;
    const auto* w = d.window(under);
    if (!w) return std::string(" lies the desktop");
    const auto* a = d.app(w->pid);
    const std::string owner = a && a->name ? *a->name : "process " + std::to_string(w->pid);
    if (!w->title || w->title->empty()) return " lies " + owner + "'s untitled window";
    return " lies " + owner + "'s window \u201c" + *w->title + "\u201d";
}

}  // namespace

// --- Lookups -----------------------------------------------------------------

platform::Result<pid_t> Session::runningApplication(const std::string& name) const {
    auto l = desktop_->lock();
    const auto& d = *desktop_;
    for (pid_t pid : d.launchOrder())
        if (const auto* a = d.app(pid); a && !a->terminated && a->name == name) return pid;
    for (pid_t pid : d.launchOrder())
        if (const auto* a = d.app(pid); a && !a->terminated && a->bundleIdentifier == name) return pid;
    return platform::Result<pid_t>::failure("no running application named \"" + name + "\"");
}

platform::Result<platform::WindowNumber> Session::resolve(const WindowReference& ref) const {
    using R = platform::Result<platform::WindowNumber>;
    const auto text = formatWindowReference(ref);
    if (ref.kind == WindowReference::Kind::collapsed) {
        auto l = desktop_->lock();
        const auto& d = *desktop_;
        // Front to back among those on screen, then the others by number.
        for (auto number : d.stack())
            if (const auto* w = d.window(number); w && w->own && !w->closed && w->title == ref.title) return number;
        for (const auto& [number, w] : d.windows())
            if (w.own && !w.closed && w.title == ref.title) return number;
        return R::failure("no collapsed window titled \"" + ref.title + "\"");
    }
    auto pid = runningApplication(ref.application);
    if (!pid) return R::failure(pid.error());
    auto l = desktop_->lock();
    const auto* a = desktop_->app(*pid);
    if (!a) return R::failure("no running application named \"" + ref.application + "\"");
    int index = 0;
    for (auto number : a->windows) {
        const auto* w = desktop_->window(number);
        if (!w || w->closed) continue;
        ++index;
        if (ref.kind == WindowReference::Kind::numbered && index == ref.number) return number;
        if (ref.kind == WindowReference::Kind::titled && w->title == ref.title) return number;
    }
    if (ref.kind == WindowReference::Kind::numbered)
        return R::failure(text + ": " + ref.application + " has " + std::to_string(index) + " window" +
                          (index == 1 ? "" : "s"));
    return R::failure(text + ": " + ref.application + " has no window titled \"" + ref.title + "\"");
}

platform::Result<kit::Point> Session::targetPoint(const GestureTarget& target) const {
    using R = platform::Result<kit::Point>;
    if (!target.window) {
        auto l = desktop_->lock();
        return desktop_->toTopLeft(target.point);
    }
    auto number = resolve(*target.window);
    if (!number) return R::failure(number.error());
    const auto ref = formatWindowReference(*target.window);
    if (target.part == WindowPart::point) {
        kit::Point at;
        {
            auto l = desktop_->lock();
            const auto* w = desktop_->window(*number);
            if (!w) return R::failure("the window has gone");
            at = {w->frame.origin.x + target.point.x, w->frame.origin.y + target.point.y};
        }
        return aimAt(*number, ref, at, "at " + formatPoint(target.point) + " of " + ref);
    }
    auto l = desktop_->lock();
    const auto* w = desktop_->window(*number);
    if (!w) return R::failure("the window has gone");

    // A person clicks where the part can be seen: the preferred point when
    // nothing else lies there, else the first such point of the part.
    if (!desktop_->isOnScreen(*w)) return R::failure(ref + " is not on screen");
    const auto parts = desktop_->parts(*w);
    std::optional<kit::Point> found;
    auto tryPoint = [&](kit::Point p) {
        if (!obstacleAt(*desktop_, w->number, p)) found = p;
        return found.has_value();
    };
    auto scan = [&](const kit::Rect& area, const std::vector<const kit::Rect*>& skip) {
        constexpr double step = 4;
        for (double y = area.minY() + step / 2; y < area.maxY(); y += step)
            for (double x = area.minX() + step / 2; x < area.maxX(); x += step) {
                kit::Point p{x, y};
                bool skipped = false;
                for (const auto* r : skip) skipped = skipped || r->contains(p);
                if (!skipped && tryPoint(p)) return;
            }
    };
    const char* partName = "content";
    if (target.part == WindowPart::content || parts.titleBar.isEmpty()) {
        const auto& area = parts.content.isEmpty() ? w->frame : parts.content;
        if (!tryPoint({area.midX(), area.midY()})) scan(area, {});
    } else {
        partName = "title bar";
        // An empty stretch of the title bar (the window itself, not its
        // title text or a button), else its middle.
        double left = parts.titleBar.minX();
        for (const auto* b : {&parts.closeButton, &parts.minimizeButton, &parts.zoomButton, &parts.fullScreenButton})
            if (!b->isEmpty() && b->minX() < parts.titleBar.midX()) left = std::max(left, b->maxX());
        double right = parts.titleText.isEmpty() ? parts.titleBar.maxX() : parts.titleText.minX();
        const bool emptyStretch = right - left >= 8 && tryPoint({(left + right) / 2, parts.titleBar.midY()});
        if (!emptyStretch && !tryPoint({parts.titleBar.midX(), parts.titleBar.midY()}))
            scan(parts.titleBar,
                 {&parts.closeButton, &parts.minimizeButton, &parts.zoomButton, &parts.fullScreenButton});
    }
    if (found) return *found;
    return R::failure(std::string("the ") + partName + " of " + ref + " is covered by other windows");
}

platform::Result<kit::Point> Session::aimAt(platform::WindowNumber number, const std::string& name,
                                            kit::Point topLeft, const std::string& where) const {
    using R = platform::Result<kit::Point>;
    auto l = desktop_->lock();
    const auto* w = desktop_->window(number);
    if (!w || !desktop_->isOnScreen(*w)) return R::failure(name + " is not on screen");
    if (auto obstacle = obstacleAt(*desktop_, number, topLeft)) return R::failure(where + *obstacle);
    return topLeft;
}

platform::Result<bool> Session::runGesture(const GestureCommand& c) {
    auto from = targetPoint(c.target);
    if (!from) return fail(from.error());
    switch (c.kind) {
    case GestureCommand::Kind::click:
        input_->click(*from, c.modifiers);
        break;
    case GestureCommand::Kind::doubleClick:
        input_->doubleClick(*from, c.modifiers);
        break;
    case GestureCommand::Kind::rightClick:
        input_->rightClick(*from, c.modifiers);
        break;
    case GestureCommand::Kind::drag: {
        kit::Point to;
        {
            auto l = desktop_->lock();
            to = desktop_->toTopLeft(c.to);
        }
        input_->drag(*from, to, c.modifiers);
        break;
    }
    }
    settle();
    return true;
}

}  // namespace driver
