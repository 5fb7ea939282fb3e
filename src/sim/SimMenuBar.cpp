#include "sim/SimMenuBar.h"

#include <algorithm>
#include <cmath>

#include "kit/Font.h"
#include "kit/TextLayout.h"
#include "kit/Utf8Text.h"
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
bool oursInMenuBar(const Desktop& d) {
    if (d.activePid() != d.ourPid()) return false;
    auto* a = d.app(d.ourPid());
    return a && a->policy == platform::ActivationPolicy::regular && !d.menuBar.mainMenuTitles.empty();
}

std::string appNameOf(const Desktop& d, pid_t pid) {
    if (auto* a = d.app(pid); a && a->name) return *a->name;
    return {};
}

// How a menu shows the key of a key equivalent: a letter in upper case, a
// function key as "F5", the other named keys by their symbols ("↩", "⎋")
// or name ("Space"), as shortcut recorders show them. A key equivalent
// names a key by the character it types or by its key text ("f5",
// "space"), and a function key may come as the character the key types.
std::string keyCapText(std::string key) {
    const long c = kit::singleCodePoint(key);
    if (c >= 0xF704 && c <= 0xF726) return "F" + std::to_string(c - 0xF704 + 1);
    if (key.size() >= 2 && key.size() <= 3 && (key[0] == 'f' || key[0] == 'F') &&
        std::all_of(key.begin() + 1, key.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) && key[1] != '0') {
        const int n = std::stoi(key.substr(1));
        if (n >= 1 && n <= 35) return "F" + std::to_string(n);
    }
    static const std::pair<const char*, const char*> kNamed[] = {
        {"return", "\u21A9"},   {"enter", "\u2324"},   {"tab", "\u21E5"},       {"space", "Space"},
        {"delete", "\u232B"},   {"escape", "\u238B"},  {"forwarddelete", "\u2326"}, {"up", "\u2191"},
        {"down", "\u2193"},     {"left", "\u2190"},    {"right", "\u2192"},     {"home", "\u2196"},
        {"end", "\u2198"},      {"pageup", "\u21DE"},  {"pagedown", "\u21DF"},
    };
    std::string lower = key;
    for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (const auto& [name, text] : kNamed)
        if (lower == name) return text;
    switch (c) {
        case '\r': return "\u21A9";
        case 0x03: return "\u2324";
        case '\t': return "\u21E5";
        case ' ': return "Space";
        case 0x7F: case 0x08: return "\u232B";
        case 0x1B: return "\u238B";
        case 0xF728: return "\u2326";
        case 0xF700: return "\u2191";
        case 0xF701: return "\u2193";
        case 0xF702: return "\u2190";
        case 0xF703: return "\u2192";
        case 0xF729: return "\u2196";
        case 0xF72B: return "\u2198";
        case 0xF72C: return "\u21DE";
        case 0xF72D: return "\u21DF";
        default: break;
    }
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = char(key[0] - 'a' + 'A');
    return key;
}

// An item's own image is drawn at its size, made smaller (keeping its shape)
// when it is taller than the item leaves room for; it takes its width and a
// gap before the title.
constexpr double kImageGap = 4;
kit::Size itemImageSize(const platform::MenuItemInfo& item) {
    if (!item.image || item.image->isEmpty()) return {};
    kit::Size size = item.image->size();
    if (!(size.width > 0 && size.height > 0)) return {};
    const double scale = std::min(1.0, (kItemHeight - 4) / size.height);
    return {size.width * scale, size.height * scale};
}
double itemImageWidth(const platform::MenuItemInfo& item) {
    const double w = itemImageSize(item).width;
    return w > 0 ? std::ceil(w) + kImageGap : 0;
}

// The visible frame (top-left coordinates) of the screen that holds the
// point, else of screen 0: the screen less the menu bar and the Dock.
Rect visibleFrameAt(const Desktop& d, std::optional<kit::Point> p) {
    const auto& screens = d.screens();
    if (screens.empty()) return {};
    if (p)
        for (const auto& s : screens)
            if (d.toTopLeft(s.frame).contains(*p)) return d.toTopLeft(s.visibleFrame);
    return d.toTopLeft(screens.front().visibleFrame);
}

// The items' heights and the menu's width: room for the widest title with
// its image and its key equivalent.
kit::MenuScroller measureMenu(const std::vector<platform::MenuItemInfo>& items) {
    const auto font = kit::Font::systemFont(kFontSize);
    double width = 160;
    std::vector<double> heights;
    heights.reserve(items.size());
    for (auto& item : items) {
        heights.push_back(item.separator ? kSeparatorHeight : kItemHeight);
        if (!item.separator)
            width = std::max(width, 24 + itemImageWidth(item) + std::ceil(font.widthOfText(item.title)) + 40 +
                                        std::ceil(font.widthOfText(menuKeyText(item))) + 16);
    }
    return kit::MenuScroller(heights, kMenuPadding, width);
}

// Where the menu and its items lie now, after a placement or a scroll.
void showScrolled(MenuBarState::OpenMenu& open) {
    open.frame = open.scroller.frame();
    open.itemFrames = open.scroller.itemRects();
}

// A new open menu of these items (placed by the caller, then showScrolled).
MenuBarState::OpenMenu newOpenMenu(Desktop& d, const platform::MenuRef& ref,
                                   std::vector<platform::MenuItemInfo> items) {
    MenuBarState::OpenMenu open;
    open.ref = ref;
    open.items = std::move(items);
    open.scroller = measureMenu(open.items);
    open.serial = d.menuBar.nextMenuSerial++;
    return open;
}

// Lays out an open menu under the rectangle it opens from (a title or a
// status item of the menu bar), down to the bottom of screen 0's visible
// frame at most.
MenuBarState::OpenMenu layOutMenu(Desktop& d, const platform::MenuRef& ref, const Rect& from,
                                  std::vector<platform::MenuItemInfo> items) {
    auto open = newOpenMenu(d, ref, std::move(items));
    open.titleFrame = from;
    open.scroller.placeBelow(from, 1, visibleFrameAt(d, std::nullopt));
    showScrolled(open);
    return open;
}

// Lays out a contextual menu with its top-left corner at the point, moved
// left, above the point or up to stay inside the visible frame of the screen
// that holds the point (kit::MenuScroller::placeAtPoint).
MenuBarState::OpenMenu layOutPopUp(Desktop& d, const platform::MenuRef& ref, kit::Point p,
                                   std::vector<platform::MenuItemInfo> items) {
    auto open = newOpenMenu(d, ref, std::move(items));
    open.scroller.placeAtPoint(p, visibleFrameAt(d, p));
    showScrolled(open);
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
    platform::SystemUI::MenuClosed closed;
    {
        auto l = d.lock();
        if (!items.empty()) {
            d.menuBar.open = layOutMenu(d, ref, from, std::move(items));
            return;
        }
        closed = d.menuBar.closed;
    }
    // A menu without items is not shown: it has closed at once.
    if (closed) closed(ref);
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

std::string menuKeyText(const platform::MenuItemInfo& item) {
    if (item.keyEquivalent.empty()) return {};
    std::string out;
    const auto m = item.keyEquivalentModifierMask;
    if (m & 0x40000) out += "\u2303";
    if (m & 0x80000) out += "\u2325";
    const std::string& key = item.keyEquivalent;
    const bool shift = (m & 0x20000) != 0 || (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z');
    if (shift) out += "\u21E7";
    if (m & 0x100000) out += "\u2318";
    return out + keyCapText(key);
}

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

namespace {

// Under the lock: the pointer moved over the open menu. The item under it is
// highlighted; resting on an arrow scrolls the menu a step every
// kit::MenuScroller::kScrollInterval seconds (on the desktop's clock) until
// the pointer leaves the arrow or the arrow goes (the end is reached).
void trackPointer(Desktop& d, MenuBarState::OpenMenu& open, kit::Point p) {
    const auto item = open.scroller.itemAt(p);
    open.highlighted = item ? int(*item) : -1;
    if (open.scrollStepDue || open.scroller.arrowAt(p) == kit::MenuScroller::Arrow::none) return;
    open.scrollStepDue = true;
    const std::uint64_t serial = open.serial;
    d.later(kit::MenuScroller::kScrollInterval, [&d, serial] {
        auto l = d.lock();
        auto& now = d.menuBar.open;
        if (!now || now->serial != serial) return;
        now->scrollStepDue = false;
        const kit::Point pointer = d.toTopLeft(d.pointer());
        if (!now->scroller.scrollStep(now->scroller.arrowAt(pointer))) return;
        showScrolled(*now);
        trackPointer(d, *now, pointer);
    });
}

}  // namespace

void menuBarHandleMouse(Desktop& d, platform::EventType type, kit::Point p) {
    using platform::EventType;
    if (type == EventType::mouseMoved || type == EventType::leftMouseDragged || type == EventType::rightMouseDragged) {
        auto l = d.lock();
        if (auto& open = d.menuBar.open) trackPointer(d, *open, p);
        return;
    }
    std::optional<platform::MenuRef> hitRef;
    Rect hitFrame;
    std::optional<platform::MenuRef> openRef;
    bool inOpenMenu = false;
    int item = -1;
    bool onOpeningTitle = false;
    bool openingRelease = false;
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
            openingRelease = std::exchange(open->openingPressHeld, false);
            // Only an item between the arrows is under the pointer.
            if (auto at = open->scroller.itemAt(p)) item = int(*at);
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
    // The release of the press that opened the menu chooses nothing, even
    // over an item (a menu moved to fit on the screen may lie under it).
    if (openingRelease || onOpeningTitle || !inOpenMenu || item < 0) return;  // the menu stays open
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
                    // The highlighted item comes into sight.
                    open->scroller.scrollToShow(std::size_t(i));
                    showScrolled(*open);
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
    auto open = newOpenMenu(d, platform::MenuRef{}, std::move(items));
    open.dockApp = pid;
    open.titleFrame = iconFrame;
    // Above the icon, inside screen 0's visible frame.
    open.scroller.placeAbove(iconFrame, 6, visibleFrameAt(d, std::nullopt));
    showScrolled(open);
    d.menuBar.open = std::move(open);
}

void closeMenuOffTheScreensLocked(Desktop& d) {
    auto& open = d.menuBar.open;
    if (!open) return;
    for (const auto& screen : d.screens())
        if (d.toTopLeft(screen.frame).intersects(open->frame)) return;
    const bool ours = open->dockApp == 0;
    const auto ref = open->ref;
    open.reset();
    if (!ours) return;
    d.later(0, [&d, ref] {
        platform::SystemUI::MenuClosed closed;
        {
            auto l = d.lock();
            // Not when that menu has opened again meanwhile: that one is open.
            const auto& now = d.menuBar.open;
            if (!(now && now->dockApp == 0 && now->ref == ref)) closed = d.menuBar.closed;
        }
        if (closed) closed(ref);
    });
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

// An item's image in a menu: a template image in the text's colour.
void drawMenuImage(kit::GraphicsContext& g, const kit::Image& image, const Rect& into, const Color& textColor) {
    if (image.isTemplate() && image.bitmap()) g.drawBitmap(tinted(*image.bitmap(), textColor), into);
    else image.draw(g, into);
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
    // The arrows of a menu that scrolls: a triangle pointing the way the
    // hidden items lie.
    for (const auto& [strip, up] : {std::pair{open.scroller.upArrowRect(), true}, std::pair{open.scroller.downArrowRect(), false}})
        if (!strip.isEmpty()) {
            g.setFillColor(Color::label(look));
            g.fill(kit::MenuScroller::arrowShape(strip, up));
        }
    // The items between the arrows, those out of sight skipped.
    const Rect shown = open.scroller.itemsRect();
    g.saveGraphicsState();
    g.clipToRect(shown);
    for (std::size_t i = 0; i < open.items.size() && i < open.itemFrames.size(); ++i) {
        const auto& item = open.items[i];
        const auto& r = open.itemFrames[i];
        if (!r.intersects(shown)) continue;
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
        if (item.stateImage && !item.stateImage->isEmpty()) {
            // The item's own mark, at its size (at most the mark column's),
            // centred in the mark column.
            kit::Size size = item.stateImage->size();
            const double scale = size.width > 0 && size.height > 0 ? std::min({1.0, 12 / size.width, 12 / size.height}) : 0;
            size = {size.width * scale, size.height * scale};
            drawMenuImage(g, *item.stateImage, Rect(r.minX() + 15 - size.width / 2, r.midY() - size.height / 2, size.width, size.height),
                          a.color);
        } else if (item.state != 0) {
            kit::drawText(g, item.state > 0 ? "\u2713" : "\u2013", Rect(r.minX() + 8, y, 14, lh), a);
        }
        double titleX = r.minX() + 24;
        if (const kit::Size size = itemImageSize(item); size.width > 0) {
            drawMenuImage(g, *item.image, Rect(titleX, r.midY() - size.height / 2, size.width, size.height), a.color);
            titleX += itemImageWidth(item);
        }
        kit::drawText(g, item.title, Rect(titleX, y, r.maxX() - titleX - 6, lh), a);
        const auto key = menuKeyText(item);
        if (!key.empty()) {
            const double kw = std::ceil(a.font.widthOfText(key));
            kit::drawText(g, key, Rect(r.maxX() - kw - 14, y, kw + 2, lh), a);
        }
        if (item.hasSubmenu) kit::drawText(g, "\u25B8", Rect(r.maxX() - 20, y, 12, lh), a);
    }
    g.restoreGraphicsState();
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
    if (items.empty()) {
        // Nothing to show: no menu, closed at once.
        platform::SystemUI::MenuClosed closed;
        {
            auto l = desktop_->lock();
            closed = desktop_->menuBar.closed;
        }
        if (closed) closed(ref);
        return;
    }
    auto l = desktop_->lock();
    desktop_->menuBar.open = layOutPopUp(*desktop_, ref, desktop_->toTopLeft(location), std::move(items));
}

void SimSystemUI::cancelMenu(const platform::MenuRef& ref) {
    auto l = desktop_->lock();
    auto& open = desktop_->menuBar.open;
    if (open && open->dockApp == 0 && open->ref == ref) open.reset();
}

void SimSystemUI::updateMenu(const platform::MenuRef& ref, std::vector<platform::MenuItemInfo> items) {
    if (items.empty()) {
        // Nothing left to show: the menu closes, as one without items does.
        bool ours;
        {
            auto l = desktop_->lock();
            const auto& open = desktop_->menuBar.open;
            ours = open && open->dockApp == 0 && open->ref == ref;
        }
        if (ours) closeMenu(*desktop_);
        return;
    }
    auto l = desktop_->lock();
    auto& open = desktop_->menuBar.open;
    if (!open || open->dockApp != 0 || !(open->ref == ref)) return;
    // The highlight stays on its item: the same title (and tag) in the new list.
    std::optional<platform::MenuItemInfo> highlighted;
    if (open->highlighted >= 0 && std::size_t(open->highlighted) < open->items.size())
        highlighted = open->items[std::size_t(open->highlighted)];
    open->highlighted = -1;
    if (highlighted)
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!items[i].separator && items[i].title == highlighted->title && items[i].tag == highlighted->tag) {
                open->highlighted = int(i);
                break;
            }
    // Where it lies: the same top-left corner, scrolled as far as before.
    const double offset = open->scroller.offset();
    const kit::Point corner = open->frame.origin;
    open->items = std::move(items);
    open->scroller = measureMenu(open->items);
    open->scroller.placeBelow(Rect(corner.x, corner.y, 0, 0), 0, visibleFrameAt(*desktop_, corner));
    open->scroller.setOffset(offset);
    showScrolled(*open);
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
    auto& open = desktop_->menuBar.open;
    if (policy != platform::ActivationPolicy::regular && open) {
        // An accessory application shows no menus: an open one of ours closes.
        if (open->dockApp == 0 && open->ref.kind == platform::MenuRef::Kind::main) open.reset();
        // Nor has it a Dock icon: the Dock's menu of the icon goes with the
        // icon, as it goes when we hide, without a word to us (it is the
        // Dock's menu).
        else if (open->dockApp == desktop_->ourPid()) open.reset();
    }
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

void SimSystemUI::setMenuTrackingEndedHandler(std::function<void()> handler) {
    auto l = desktop_->lock();
    desktop_->menuBar.trackingEnded = std::move(handler);
}

}  // namespace sim
