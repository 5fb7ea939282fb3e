#include "sim/SimMenuBar.h"

#include <algorithm>
#include <cmath>

#include "kit/Font.h"
#include "kit/TextLayout.h"
#include "sim/Renderer.h"

namespace sim {

namespace {

using kit::Color;
using kit::Rect;

constexpr double kFontSize = 13;
constexpr double kItemHeight = 22;
constexpr double kSeparatorHeight = 11;
constexpr double kMenuPadding = 5;
constexpr double kStatusGap = 6;
constexpr double kClockRoom = 14;
// Item images: drawn in a column left of the titles, in every item of a menu
// once one item has an image.
constexpr double kItemImageSize = 16;
constexpr double kItemImageRoom = kItemImageSize + 6;

bool anyItemImage(const std::vector<platform::MenuItemInfo>& items) {
    return std::any_of(items.begin(), items.end(),
                       [](const auto& item) { return !item.separator && item.image && !item.image->isEmpty(); });
}

bool oursInMenuBar(const Desktop& d) {
    if (d.activePid() != d.ourPid()) return false;
    auto* a = d.app(d.ourPid());
    return a && a->policy == platform::ActivationPolicy::regular && !d.menuBar.mainMenuTitles.empty();
}

std::string appNameOf(const Desktop& d, pid_t pid) {
    if (auto* a = d.app(pid); a && a->name) return *a->name;
    return {};
}

// "⌃⌥⇧⌘," for a key equivalent and its mask.
std::string keyText(const platform::MenuItemInfo& item) {
    if (item.keyEquivalent.empty()) return {};
    std::string out;
    const auto m = item.keyEquivalentModifierMask;
    if (m & 0x40000) out += "\u2303";
    if (m & 0x80000) out += "\u2325";
    bool shift = (m & 0x20000) != 0;
    std::string key = item.keyEquivalent;
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') shift = true;
    if (shift) out += "\u21E7";
    if (m & 0x100000) out += "\u2318";
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = char(key[0] - 'a' + 'A');
    return out + key;
}

// Lays out an open menu under the rectangle it opens from.
MenuBarState::OpenMenu layOutMenu(const Desktop& d, const platform::MenuRef& ref, const Rect& from,
                                  std::vector<platform::MenuItemInfo> items) {
    MenuBarState::OpenMenu open;
    open.ref = ref;
    open.titleFrame = from;
    open.items = std::move(items);
    const auto font = kit::Font::systemFont(kFontSize);
    double width = 160;
    const double imageRoom = anyItemImage(open.items) ? kItemImageRoom : 0;
    for (auto& item : open.items)
        if (!item.separator)
            width = std::max(width, 24 + imageRoom + std::ceil(font.widthOfText(item.title)) + 40 +
                                        std::ceil(font.widthOfText(keyText(item))) + 16);
    double height = 2 * kMenuPadding;
    for (auto& item : open.items) height += item.separator ? kSeparatorHeight : kItemHeight;
    const Rect screen = d.screens().empty() ? Rect() : d.toTopLeft(d.screens().front().frame);
    double x = from.minX();
    if (x + width > screen.maxX()) x = std::max(screen.minX(), screen.maxX() - width);
    open.frame = Rect(x, from.maxY() + 1, width, height);
    double y = open.frame.minY() + kMenuPadding;
    for (auto& item : open.items) {
        const double h = item.separator ? kSeparatorHeight : kItemHeight;
        open.itemFrames.push_back(Rect(x, y, width, h));
        y += h;
    }
    return open;
}

// Lays out a contextual menu with its top-left corner at the point, moved
// left and (when it would reach below the screen) above the point, to stay
// on the screen that holds the point.
MenuBarState::OpenMenu layOutPopUp(const Desktop& d, const platform::MenuRef& ref, kit::Point p,
                                   std::vector<platform::MenuItemInfo> items) {
    auto open = layOutMenu(d, ref, Rect(p.x, p.y - 1, 0, 0), std::move(items));
    open.titleFrame = Rect();
    Rect screen;
    for (const auto& s : d.screens())
        if (const Rect r = d.toTopLeft(s.frame); r.contains(p)) screen = r;
    if (screen.isEmpty() && !d.screens().empty()) screen = d.toTopLeft(d.screens().front().frame);
    double x = p.x, y = p.y;
    const double w = open.frame.width(), h = open.frame.height();
    if (x + w > screen.maxX()) x = std::max(screen.minX(), screen.maxX() - w);
    if (y + h > screen.maxY()) y = std::max(screen.minY(), p.y - h);
    const double dx = x - open.frame.minX(), dy = y - open.frame.minY();
    open.frame = open.frame.offsetBy(dx, dy);
    for (auto& r : open.itemFrames) r = r.offsetBy(dx, dy);
    return open;
}

// Opens a menu: asks the provider (without the lock) and keeps the answer.
void openMenu(Desktop& d, const platform::MenuRef& ref, const Rect& from) {
    platform::SystemUI::MenuProvider provider;
    {
        auto l = d.lock();
        provider = d.menuBar.provider;
    }
    std::vector<platform::MenuItemInfo> items;
    if (provider) items = provider(ref);
    auto l = d.lock();
    d.menuBar.open = layOutMenu(d, ref, from, std::move(items));
}

// Closes the open menu; answers it (and tells the application).
std::optional<MenuBarState::OpenMenu> closeMenu(Desktop& d) {
    std::optional<MenuBarState::OpenMenu> open;
    platform::SystemUI::MenuClosed closed;
    {
        auto l = d.lock();
        open = std::exchange(d.menuBar.open, std::nullopt);
        closed = d.menuBar.closed;
    }
    if (open && closed && open->dockApp == 0) closed(open->ref);
    return open;
}

}  // namespace

std::string menuTitleOf(const Desktop& d, const MenuBarState::OpenMenu& open) {
    if (open.dockApp != 0) return "Dock/" + appNameOf(d, open.dockApp);
    const auto& ref = open.ref;
    if (ref.kind == platform::MenuRef::Kind::status) return "status";
    if (ref.kind == platform::MenuRef::Kind::contextual) return "contextual";
    if (ref.index >= 0 && std::size_t(ref.index) < d.menuBar.mainMenuTitles.size())
        return d.menuBar.mainMenuTitles[std::size_t(ref.index)];
    return {};
}

MenuBarLayout menuBarLayout(const Desktop& d) {
    MenuBarLayout layout;
    layout.bar = Renderer::menuBarFrame(d);
    if (layout.bar.isEmpty()) return layout;
    const auto font = kit::Font::systemFont(kFontSize);
    const auto bold = kit::Font::boldSystemFont(kFontSize);
    const auto& bar = layout.bar;
    double x = bar.minX() + 38;
    const double right = bar.maxX() - 80;
    if (oursInMenuBar(d)) {
        const auto& titles = d.menuBar.mainMenuTitles;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const bool first = i == 0;
            const double w = std::ceil((first ? bold : font).widthOfText(titles[i]));
            if (x + w > right) break;
            layout.titles.push_back({titles[i], Rect(x - 6, bar.minY(), w + 12, bar.height()), first,
                                     platform::MenuRef{platform::MenuRef::Kind::main, int(i)}});
            x += w + (first ? 20 : 18);
        }
    } else if (auto* ours = d.app(d.ourPid());
               d.activePid() != d.ourPid() || (ours && ours->policy == platform::ActivationPolicy::regular)) {
        // An accessory application of ours shows no menus.
        const auto name = appNameOf(d, d.activePid());
        if (!name.empty()) {
            const double w = std::ceil(bold.widthOfText(name));
            layout.titles.push_back({name, Rect(x - 6, bar.minY(), w + 12, bar.height()), true, std::nullopt});
            x += w + 20;
        }
        if (auto* a = d.app(d.activePid()))
            for (auto& m : a->menuBar) {
                const double w = std::ceil(font.widthOfText(m.title));
                if (x + w > right) break;
                layout.titles.push_back({m.title, Rect(x - 6, bar.minY(), w + 12, bar.height()), false, std::nullopt});
                x += w + 18;
            }
    }
    // The clock at the right, the status items left of it (newest leftmost).
    const double cw = std::ceil(font.widthOfText("00:00"));
    layout.clock = Rect(bar.maxX() - cw - kClockRoom, bar.minY(), cw + 2, bar.height());
    double sx = layout.clock.minX() - kStatusGap;
    const auto& items = d.menuBar.statusItems;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        double length = it->info.length;
        if (length <= 0) length = bar.height() - 2;  // square (and variable, for want of a title)
        sx -= length;
        layout.statusItems.insert(layout.statusItems.begin(),
                                  MenuBarLayout::Status{it->id, Rect(sx, bar.minY(), length, bar.height())});
        sx -= kStatusGap;
    }
    return layout;
}

namespace {
void chooseOpenItem(Desktop& d, int item);
}  // namespace

bool menuBarTakesMouse(const Desktop& d, kit::Point p) {
    if (d.menuBar.open) return true;
    auto layout = menuBarLayout(d);
    if (!layout.bar.contains(p)) return false;
    for (auto& t : layout.titles)
        if (t.ours && t.frame.contains(p)) return true;
    for (auto& s : layout.statusItems)
        if (s.frame.contains(p)) return true;
    return false;
}

void menuBarHandleMouse(Desktop& d, platform::EventType type, kit::Point p) {
    using platform::EventType;
    std::optional<platform::MenuRef> hitRef;
    Rect hitFrame;
    std::optional<platform::MenuRef> openRef;
    bool inOpenMenu = false;
    int item = -1;
    bool onOpeningTitle = false;
    pid_t dockApp = 0;
    {
        auto l = d.lock();
        auto layout = menuBarLayout(d);
        for (auto& t : layout.titles)
            if (t.ours && t.frame.contains(p)) hitRef = *t.ours, hitFrame = t.frame;
        for (auto& s : layout.statusItems)
            if (s.frame.contains(p)) hitRef = platform::MenuRef{platform::MenuRef::Kind::status, s.id}, hitFrame = s.frame;
        if (auto& open = d.menuBar.open) {
            openRef = open->ref;
            dockApp = open->dockApp;
            inOpenMenu = open->frame.contains(p);
            onOpeningTitle = open->titleFrame.contains(p);
            for (std::size_t i = 0; i < open->itemFrames.size(); ++i)
                if (open->itemFrames[i].contains(p)) item = int(i);
            open->highlighted = item;
        }
    }
    if (type == EventType::rightMouseDown) {
        // Only an open menu takes the right button: a press outside it closes it.
        if (openRef && !inOpenMenu) closeMenu(d);
        return;
    }
    if (type == EventType::leftMouseDown) {
        if (openRef) {
            if (inOpenMenu) return;  // chosen on release
            closeMenu(d);
            if (hitRef && (dockApp != 0 || !(*hitRef == *openRef))) openMenu(d, *hitRef, hitFrame);
            return;
        }
        if (hitRef) openMenu(d, *hitRef, hitFrame);
        return;
    }
    if ((type != EventType::leftMouseUp && type != EventType::rightMouseUp) || !openRef) return;
    if (onOpeningTitle || !inOpenMenu || item < 0) return;  // the menu stays open
    chooseOpenItem(d, item);
}

namespace {

// Chooses the item of the open menu at this index, when it is an enabled
// item: the menu closes, then the application (or the Dock) acts.
void chooseOpenItem(Desktop& d, int item) {
    platform::MenuItemInfo chosen;
    std::string menuTitle;
    {
        auto l = d.lock();
        auto& open = d.menuBar.open;
        if (!open || std::size_t(item) >= open->items.size()) return;
        chosen = open->items[std::size_t(item)];
        menuTitle = menuTitleOf(d, *open);
    }
    if (chosen.separator || !chosen.enabled || chosen.hasSubmenu) return;
    auto closed = closeMenu(d);
    platform::SystemUI::MenuChooser chooser;
    {
        auto l = d.lock();
        chooser = d.menuBar.chooser;
        Desktop::Recorded::append(d.menuBar.chosen, menuTitle + "/" + chosen.title);
    }
    if (closed && closed->dockApp != 0) {
        // The Dock's own commands.
        const pid_t pid = closed->dockApp;
        if (chosen.title == "Quit") d.terminate(pid);
        else if (chosen.title == "Hide") d.hide(pid);
        else if (chosen.title == "Show") d.unhide(pid);
        return;
    }
    if (chooser && closed) chooser(closed->ref, item);
}

}  // namespace

void menuBarHandleKey(Desktop& d, platform::EventType type, std::uint16_t keyCode) {
    if (type != platform::EventType::keyDown) return;
    constexpr std::uint16_t kReturn = 36, kEnter = 76, kEscape = 53, kUp = 126, kDown = 125;
    if (keyCode == kEscape) {
        closeMenu(d);
        return;
    }
    int chosen = -1;
    {
        auto l = d.lock();
        auto& open = d.menuBar.open;
        if (!open) return;
        const int n = int(open->items.size());
        auto selectable = [&](int i) {
            const auto& info = open->items[std::size_t(i)];
            return !info.separator && info.enabled && !info.hasSubmenu;
        };
        if (keyCode == kUp || keyCode == kDown) {
            const int step = keyCode == kDown ? 1 : -1;
            int i = open->highlighted;
            for (int tries = 0; tries < n; ++tries) {
                i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
                if (selectable(i)) {
                    open->highlighted = i;
                    break;
                }
            }
            return;
        }
        if (keyCode != kReturn && keyCode != kEnter) return;
        if (open->highlighted >= 0 && open->highlighted < n && selectable(open->highlighted)) chosen = open->highlighted;
    }
    if (chosen >= 0) chooseOpenItem(d, chosen);
}

void openDockMenu(Desktop& d, pid_t pid, kit::Rect iconFrame) {
    closeMenu(d);
    auto l = d.lock();
    auto* a = d.app(pid);
    if (!a || a->terminated) return;
    std::vector<platform::MenuItemInfo> items(3);
    items[0].title = a->hidden ? "Show" : "Hide";
    items[1].separator = true;
    items[2].title = "Quit";
    auto open = layOutMenu(d, platform::MenuRef{}, iconFrame, std::move(items));
    open.dockApp = pid;
    // Above the icon, inside screen 0.
    const Rect screen = d.screens().empty() ? Rect() : d.toTopLeft(d.screens().front().frame);
    double dy = iconFrame.minY() - 6 - open.frame.height() - open.frame.minY();
    if (open.frame.minY() + dy < screen.minY()) dy = 0;
    open.frame = open.frame.offsetBy(0, dy);
    for (auto& r : open.itemFrames) r = r.offsetBy(0, dy);
    d.menuBar.open = std::move(open);
}

void menuBarReopen(Desktop& d) {
    std::function<void(bool)> reopen;
    bool visible = false;
    {
        auto l = d.lock();
        reopen = d.menuBar.reopen;
        ++d.menuBar.reopens;
        for (auto n : d.stack())
            if (auto* w = d.window(n); w && w->own && d.isOnScreen(*w)) visible = true;
    }
    if (reopen) reopen(visible);
}

MenuBarPicture menuBarPicture(const Desktop& d) {
    MenuBarPicture picture;
    picture.layout = menuBarLayout(d);
    for (auto& s : picture.layout.statusItems)
        for (auto& item : d.menuBar.statusItems)
            if (item.id == s.id) picture.statusItems.push_back(item.info);
    picture.open = d.menuBar.open;
    return picture;
}

namespace {

// A template image in one colour, keeping its alpha.
kit::Bitmap tinted(const kit::Bitmap& image, const Color& c) {
    kit::Bitmap out(image.width(), image.height(), image.pointSize());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const auto a = kit::Bitmap::alphaOf(image.pixel(x, y));
            out.setPixel(x, y,
                         kit::Bitmap::premultiplied(std::uint8_t(a * c.alpha), std::uint8_t(c.red * 255),
                                                    std::uint8_t(c.green * 255), std::uint8_t(c.blue * 255)));
        }
    return out;
}

}  // namespace

void drawMenuBar(kit::GraphicsContext& g, const MenuBarPicture& picture, kit::Appearance look,
                 const std::string& clock) {
    const auto& layout = picture.layout;
    const auto& bar = layout.bar;
    if (bar.isEmpty()) return;
    const bool dark = look == kit::Appearance::dark;
    g.setFillColor(dark ? Color(0.12, 0.12, 0.14, 0.85) : Color(0.96, 0.96, 0.97, 0.85));
    g.fillRect(bar);
    g.setFillColor(Color::separator(look));
    g.fillRect(Rect(bar.minX(), bar.maxY() - 1, bar.width(), 1));
    kit::TextAttributes attrs;
    attrs.color = Color::label(look);
    attrs.lineBreakMode = kit::LineBreakMode::clipping;
    const double lh = kit::Font::systemFont(kFontSize).lineHeight();
    const double ty = bar.minY() + (bar.height() - lh) / 2;
    // The system menu's mark: a small circle.
    g.setFillColor(Color::label(look));
    g.fillOval(Rect(bar.minX() + 14, bar.midY() - 6, 12, 12));
    const Color highlight(0.2, 0.45, 0.9, 1);
    for (auto& t : layout.titles) {
        const bool isOpen = picture.open && picture.open->dockApp == 0 && t.ours && *t.ours == picture.open->ref;
        if (isOpen) {
            g.setFillColor(highlight.withAlpha(0.35));
            g.fillRoundedRect(t.frame.insetBy(0, 2), 4, 4);
        }
        attrs.font = t.bold ? kit::Font::boldSystemFont(kFontSize) : kit::Font::systemFont(kFontSize);
        kit::drawText(g, t.title, Rect(t.frame.minX() + 6, ty, t.frame.width() - 10, lh), attrs);
    }
    attrs.font = kit::Font::systemFont(kFontSize);
    for (std::size_t i = 0; i < layout.statusItems.size() && i < picture.statusItems.size(); ++i) {
        const auto& frame = layout.statusItems[i].frame;
        const auto& info = picture.statusItems[i];
        if (picture.open && picture.open->dockApp == 0 && picture.open->ref.kind == platform::MenuRef::Kind::status &&
            picture.open->ref.index == layout.statusItems[i].id) {
            g.setFillColor(highlight.withAlpha(0.35));
            g.fillRoundedRect(frame.insetBy(0, 2), 4, 4);
        }
        if (!info.image || info.image->isEmpty()) continue;
        const double side = std::min(frame.width(), frame.height()) - 6;
        const Rect into(frame.midX() - side / 2, frame.midY() - side / 2, side, side);
        if (info.isTemplate) g.drawBitmap(tinted(*info.image, Color::label(look)), into);
        else g.drawBitmap(*info.image, into);
    }
    kit::drawText(g, clock, Rect(layout.clock.minX(), ty, layout.clock.width() + 12, lh), attrs);

    // The open menu.
    if (!picture.open) return;
    const auto& open = *picture.open;
    g.setFillColor(Color(0, 0, 0, 0.18));
    g.fillRoundedRect(open.frame.offsetBy(0, 3).insetBy(-2, -2), 8, 8);
    g.setFillColor(dark ? Color(0.17, 0.17, 0.19, 0.97) : Color(0.97, 0.97, 0.98, 0.97));
    g.fillRoundedRect(open.frame, 6, 6);
    g.setStrokeColor(Color::separator(look));
    g.setLineWidth(1);
    g.strokeRoundedRect(open.frame.insetBy(0.5, 0.5), 6, 6);
    const double imageRoom = anyItemImage(open.items) ? kItemImageRoom : 0;
    for (std::size_t i = 0; i < open.items.size(); ++i) {
        const auto& item = open.items[i];
        const auto& r = open.itemFrames[i];
        if (item.separator) {
            g.setFillColor(Color::separator(look));
            g.fillRect(Rect(r.minX() + 10, r.midY(), r.width() - 20, 1));
            continue;
        }
        const bool hot = int(i) == open.highlighted && item.enabled;
        if (hot) {
            g.setFillColor(highlight);
            g.fillRoundedRect(r.insetBy(5, 0), 4, 4);
        }
        kit::TextAttributes a = attrs;
        a.color = hot ? Color::white() : item.enabled ? Color::label(look) : Color::label(look).withAlpha(0.35);
        const double y = r.minY() + (r.height() - lh) / 2;
        if (item.state != 0) kit::drawText(g, item.state > 0 ? "\u2713" : "\u2013", Rect(r.minX() + 8, y, 14, lh), a);
        if (item.image && !item.image->isEmpty()) {
            const Rect into(r.minX() + 24, r.midY() - kItemImageSize / 2, kItemImageSize, kItemImageSize);
            g.drawBitmap(*item.image, into);
        }
        kit::drawText(g, item.title, Rect(r.minX() + 24 + imageRoom, y, r.width() - 30 - imageRoom, lh), a);
        const auto key = keyText(item);
        if (!key.empty()) {
            const double kw = std::ceil(a.font.widthOfText(key));
            kit::drawText(g, key, Rect(r.maxX() - kw - 14, y, kw + 2, lh), a);
        }
        if (item.hasSubmenu) kit::drawText(g, "\u25B8", Rect(r.maxX() - 20, y, 12, lh), a);
    }
}

// ---------------------------------------------------------------- SimSystemUI

void SimSystemUI::setMainMenuTitles(std::vector<std::string> titles) {
    auto l = desktop_->lock();
    desktop_->menuBar.mainMenuTitles = std::move(titles);
}

std::vector<std::string> SimSystemUI::mainMenuTitles() const {
    auto l = desktop_->lock();
    return desktop_->menuBar.mainMenuTitles;
}

int SimSystemUI::addStatusItem(const platform::StatusItemInfo& info) {
    auto l = desktop_->lock();
    auto& state = desktop_->menuBar;
    const int id = state.nextStatusItemId++;
    state.statusItems.insert(state.statusItems.begin(), MenuBarState::StatusItem{id, info});
    return id;
}

void SimSystemUI::updateStatusItem(int id, const platform::StatusItemInfo& info) {
    auto l = desktop_->lock();
    for (auto& item : desktop_->menuBar.statusItems)
        if (item.id == id) item.info = info;
}

void SimSystemUI::removeStatusItem(int id) {
    auto l = desktop_->lock();
    auto& state = desktop_->menuBar;
    std::erase_if(state.statusItems, [id](const auto& item) { return item.id == id; });
    if (state.open && state.open->dockApp == 0 && state.open->ref.kind == platform::MenuRef::Kind::status &&
        state.open->ref.index == id)
        state.open.reset();
}

void SimSystemUI::setMenuHandlers(MenuProvider provider, MenuChooser chooser, MenuClosed closed) {
    auto l = desktop_->lock();
    auto& state = desktop_->menuBar;
    state.provider = std::move(provider);
    state.chooser = std::move(chooser);
    state.closed = std::move(closed);
}

void SimSystemUI::popUpMenu(const platform::MenuRef& ref, std::vector<platform::MenuItemInfo> items,
                            kit::Point location) {
    closeMenu(*desktop_);
    auto l = desktop_->lock();
    desktop_->menuBar.open = layOutPopUp(*desktop_, ref, desktop_->toTopLeft(location), std::move(items));
}

void SimSystemUI::cancelMenu(const platform::MenuRef& ref) {
    auto l = desktop_->lock();
    auto& open = desktop_->menuBar.open;
    if (open && open->dockApp == 0 && open->ref == ref) open.reset();
}

platform::ActivationPolicy SimSystemUI::activationPolicy() const {
    auto l = desktop_->lock();
    auto* a = desktop_->app(desktop_->ourPid());
    return a ? a->policy : platform::ActivationPolicy::regular;
}

bool SimSystemUI::setActivationPolicy(platform::ActivationPolicy policy) {
    auto l = desktop_->lock();
    auto* a = desktop_->app(desktop_->ourPid());
    if (!a) return false;
    a->policy = policy;
    // An accessory application shows no menus: an open one of ours closes.
    if (policy != platform::ActivationPolicy::regular && desktop_->menuBar.open && desktop_->menuBar.open->dockApp == 0 &&
        desktop_->menuBar.open->ref.kind == platform::MenuRef::Kind::main)
        desktop_->menuBar.open.reset();
    return true;
}

void SimSystemUI::setReopenHandler(std::function<void(bool hasVisibleWindows)> handler) {
    auto l = desktop_->lock();
    desktop_->menuBar.reopen = std::move(handler);
}

void SimSystemUI::setTerminateHandler(std::function<void()> handler) {
    auto l = desktop_->lock();
    desktop_->menuBar.terminate = std::move(handler);
}

}  // namespace sim
