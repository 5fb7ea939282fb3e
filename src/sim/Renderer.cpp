/*
 * Draws the simulated desktop in three forms: a picture of one application window, an image of a
 * list of windows (createImage, which install() makes the desktop's image maker), and a snapshot
 * of whole screens with wallpaper, windows, menu bar, Dock, switcher and pointer. createImage and
 * snapshot work in two phases. Under the desktop's lock they copy each window, its parts and the
 * other state they need into plain values such as WindowJob and Icon. They then draw from those
 * copies with the lock released. Window pictures come from WindowPictureCache, and application
 * icons from a small cache of their own.
 */
#include "sim/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "kit/Clock.h"
#include "sim/SimMenuBar.h"
#include "kit/Font.h"
#include "kit/GraphicsContext.h"
#include "kit/Path.h"
#include "kit/PngCodec.h"
#include "kit/TextLayout.h"
#include "kit/UserDefaults.h"
#include "platform/WindowServer.h"
#include "sim/SimWindowServer.h"
#include "sim/WindowPictureCache.h"

namespace sim {

using kit::Color;
using kit::GraphicsContext;
using kit::Rect;
using platform::WindowNumber;

namespace {

// Clamped in drawApplicationWindow to half the frame's width and height, and grown by 2 for the
// shadow.
constexpr double kWindowCornerRadius = 6;
// Taken off both sides of the title bar, so the title is drawn only when the bar is wider than 2 ×
// 68 + 8 = 144 points.
constexpr double kTitleMargin = 68;  // room for the three buttons on each side of the title

// Unpacks ARGB with alpha in the top byte: 0x80FF0000 gives red 255, green 0, blue 0 and alpha
// 128/255 ≈ 0.50.
Color colorOf(std::uint32_t argb) {
    return Color::rgb255(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF),
                         double((argb >> 24) & 0xFF) / 255.0);
}

// The colour blended towards black (amount > 0) or white (amount < 0).
Color shade(const Color& c, double amount) {
    // Moves each channel a fraction t of the way to the target and keeps alpha: a red of 0.5
    // becomes 0.4 with amount 0.2, and 0.6 with amount -0.2.
    const double t = std::abs(amount), target = amount > 0 ? 0.0 : 1.0;
    return {c.red + (target - c.red) * t, c.green + (target - c.green) * t, c.blue + (target - c.blue) * t, c.alpha};
}

// A number from a window number and an index, the same on every run.
unsigned mix(unsigned a, unsigned b) {
    // Only multiplications, additions, shifts and xors of its two inputs, with nothing random or
    // time-based, so the same window and line always give the same value.
    unsigned h = a * 2654435761u ^ (b + 0x9E3779B9u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return h;
}

// Only applications passing this get a Dock item, and through the Dock items a place in the
// switcher.
bool isRegularRunning(const Application& a) {
    return !a.terminated && a.finishedLaunching && a.policy == platform::ActivationPolicy::regular;
}

// Falls back to the configured name for our own process. Any other process without a named record
// gets "", and drawAppIcon then draws no letter.
std::string appName(const Desktop& d, pid_t pid) {
    if (auto* a = d.app(pid); a && a->name) return *a->name;
    if (pid == d.ourPid()) return d.config().ourName;
    return "";
}

// One window to draw, copied out of the desktop under its lock.
struct WindowJob {
    // A copy, so drawing can go on after the desktop's lock is released.
    Window window;
    WindowParts parts;
    bool active = false;
};

// A content provider, when set, is asked each time and takes precedence over the stored bitmap.
std::shared_ptr<const kit::Bitmap> ownContent(const Window& w) {
    if (w.contentProvider) return w.contentProvider();
    return w.content;
}

// Own windows are drawn from their own bitmap with their alpha and get no shadow or frame.
// Application windows get an optional shadow, then either their cached picture or, when too large,
// direct drawing.
void drawWindowJob(GraphicsContext& g, const WindowJob& job, kit::Appearance appearance, double scale,
                   bool withShadow) {
    const auto& w = job.window;
    if (w.frame.isEmpty()) return;
    if (w.own) {
        auto content = ownContent(w);
        if (content && !content->isEmpty())
            g.drawBitmap(*content, w.frame, std::nullopt, kit::CompositingOperation::sourceOver, w.alpha);
        return;
    }
    if (withShadow && w.hasShadow) {
        g.saveGraphicsState();
        // The shadow lies 3 points lower and 2 points larger on each side, and its darkness fades
        // with the window's alpha.
        g.setFillColor(Color(0, 0, 0, 0.18 * w.alpha));
        g.fillRoundedRect(w.frame.offsetBy(0, 3).insetBy(-2, -2), kWindowCornerRadius + 2, kWindowCornerRadius + 2);
        g.restoreGraphicsState();
    }
    // Checked in pixels: a 1000 × 800 frame at scale 2 needs a 2000 × 1600 bitmap.
    if (!kit::Bitmap::fits(w.frame.width() * scale, w.frame.height() * scale)) {
        // Too large for a picture of its own: drawn straight into the target,
        // where only what the target holds is drawn.
        cairo_t* cr = g.cairo();
        const bool translucent = w.alpha < 1;
        // Drawing into a group and painting it once with the alpha makes the window fade as a
        // whole, so overlapping strokes are not each made translucent.
        if (translucent) cairo_push_group(cr);
        Renderer::drawApplicationWindow(g, w, job.parts, job.active, appearance);
        if (translucent) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, std::clamp(w.alpha, 0.0, 1.0));
        }
        return;
    }
    // Drawn at the target's scale so the picture's pixels match the image's.
    auto picture = Renderer::applicationWindowPicture(w, job.parts, job.active, appearance, scale);
    g.drawBitmap(*picture, w.frame, std::nullopt, kit::CompositingOperation::sourceOver, w.alpha);
}

// Whether a number is whole (and small enough for pixel arithmetic to be exact).
bool isWhole(double v) { return std::abs(v) < 1e7 && v == std::floor(v); }

// An application's icon: a rounded square in its colour with its initial.
void drawAppIcon(GraphicsContext& g, const Rect& r, std::uint32_t color, const std::string& name) {
    // The corner is 22% of the width: about 6.2 points for a 28-point icon.
    const double radius = r.width() * 0.22;
    // The colour's alpha byte is forced to full for the fill, while the luminance below uses the
    // colour as given.
    g.setFillColor(colorOf(color | 0xFF000000u));
    g.fillRoundedRect(r, radius, radius);
    g.setStrokeColor(Color(0, 0, 0, 0.25));
    g.setLineWidth(1);
    g.strokeRoundedRect(r.insetBy(0.5, 0.5), radius, radius);
    // An empty name leaves a bare square, which is how the Dock's window badges are drawn.
    if (name.empty()) return;
    // The first character (a whole UTF-8 sequence).
    std::size_t n = 1;
    while (n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) ++n;
    kit::TextAttributes attrs;
    // The letter is half the icon's height, rounded, so 14 points in a 28-point icon.
    attrs.font = kit::Font::boldSystemFont(std::round(r.height() * 0.5));
    // White on dark icons, dark grey on light ones.
    const Color c = colorOf(color);
    // Weighted luminance of the colour: pure white gives 1.0 and gets dark grey text, while mid
    // blue (0, 0, 1) gives 0.07 and gets white.
    const double luminance = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
    attrs.color = luminance > 0.7 ? Color::rgb255(60, 60, 67) : Color::white();
    attrs.alignment = kit::TextAlignment::center;
    const double lh = attrs.font.lineHeight();
    // A rectangle one line high, centred on the icon's middle, so the letter sits vertically
    // centred.
    kit::drawText(g, name.substr(0, n), Rect(r.minX(), r.midY() - lh / 2, r.width(), lh), attrs);
}

// The arrow of the pointer with its tip at p (top-left coordinates).
void drawPointer(GraphicsContext& g, kit::Point p) {
    kit::Path arrow;
    // Outline points in points relative to the tip, with y growing downwards, so the arrow hangs
    // down and to the right of p.
    const kit::Point pts[] = {{0, 0}, {0, 17}, {4.2, 13.2}, {7, 19.5}, {9.6, 18.4}, {6.9, 12.2}, {12, 12.2}};
    arrow.moveTo({p.x + pts[0].x, p.y + pts[0].y});
    for (std::size_t i = 1; i < std::size(pts); ++i) arrow.lineTo({p.x + pts[i].x, p.y + pts[i].y});
    arrow.closePath();
    g.setFillColor(Color::black());
    g.fill(arrow);
    // The white stroke keeps the black arrow visible on dark windows and wallpaper.
    arrow.setLineWidth(1);
    g.setStrokeColor(Color::white());
    g.stroke(arrow);
}

// "HH:MM" of the process clock's calendar date (UTC).
std::string clockText() {
    // 2001-01-01 00:00:00 UTC in seconds since 1970.
    constexpr double kReferenceDate = 978307200.0;
    // The clock counts from its reference date, so adding the constant gives Unix seconds. floor
    // drops fractions towards the earlier second before the conversion to time_t.
    const auto secs = std::time_t(std::floor(kit::clock()->currentDate().secondsSinceReferenceDate + kReferenceDate));
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[8];
    // Five characters and a terminator fit in the 8-byte buffer, and the modulos bound each field
    // to two digits.
    std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour % 24, tm.tm_min % 60);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------- layout

kit::Rect Renderer::menuBarFrame(const Desktop& d) {
    // The menu bar runs along the top of the first screen only. With no screens the frame is
    // empty.
    if (d.screens().empty()) return {};
    const auto s = d.toTopLeft(d.screens().front().frame);
    return {s.minX(), s.minY(), s.width(), kMenuBarHeight};
}

// Application items come in launch order, followed by every minimised window whose process still
// has a live record. A divider separates the two groups only when both have items. The frame hugs
// the items and is centred along its edge of the first screen.
DockLayout Renderer::dockLayout(const Desktop& d) {
    DockLayout layout;
    const pid_t dock = d.dockPid();
    // With no Dock process or no screen, the frame stays empty, so snapshot draws no Dock.
    if (dock == 0 || d.screens().empty()) return layout;
    for (auto pid : d.launchOrder()) {
        auto* a = d.app(pid);
        // The Dock process never gets an item of its own.
        if (pid == dock || !a || !isRegularRunning(*a)) continue;
        layout.items.push_back(DockItem{DockItem::Kind::application, pid, platform::kNullWindow, {}});
    }
    const std::size_t apps = layout.items.size();
    for (auto& [n, w] : d.windows()) {
        if (w.own || w.closed || !w.minimized) continue;
        auto* a = d.app(w.pid);
        if (!a || a->terminated) continue;
        layout.items.push_back(DockItem{DockItem::Kind::window, w.pid, n, {}});
    }
    // Example: with 3 applications and 1 window, length = gap + 4 × (icon + gap) + 2 × gap.
    // Without windows the extra 2 × gap is not added.
    const bool hasWindows = layout.items.size() > apps;
    const double step = kDockIconSize + kDockGap;
    const double dividerRoom = hasWindows && apps > 0 ? kDockGap * 2 : 0;
    const double length = kDockGap + double(layout.items.size()) * step + dividerRoom;
    const auto s = d.toTopLeft(d.screens().front().frame);
    const auto& orientation = d.config().dockOrientation;
    // Only "left" and "right" place the Dock vertically; any other value puts it at the bottom.
    const bool vertical = orientation == "left" || orientation == "right";
    // Centres each icon across the Dock's thickness.
    const double inset = (kDockThickness - kDockIconSize) / 2;
    if (vertical) {
        const double x = orientation == "left" ? s.minX() : s.maxX() - kDockThickness;
        // The vertical Dock is centred in the height below the menu bar, not in the whole screen.
        const double top = s.minY() + kMenuBarHeight + (s.height() - kMenuBarHeight - length) / 2;
        layout.frame = {x, top, kDockThickness, length};
    } else {
        layout.frame = {s.midX() - length / 2, s.maxY() - kDockThickness, length, kDockThickness};
    }
    double along = kDockGap;
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        // Runs once, at the first window item. The 1-point divider is placed one gap into the
        // extra room, and every later item shifts by 2 × gap.
        if (i == apps && dividerRoom > 0) {
            layout.divider = vertical ? Rect(layout.frame.minX() + inset, layout.frame.minY() + along + kDockGap - 0.5,
                                             kDockIconSize, 1)
                                      : Rect(layout.frame.minX() + along + kDockGap - 0.5, layout.frame.minY() + inset,
                                             1, kDockIconSize);
            along += dividerRoom;
        }
        auto& item = layout.items[i];
        item.frame = vertical ? Rect(layout.frame.minX() + inset, layout.frame.minY() + along, kDockIconSize,
                                     kDockIconSize)
                              : Rect(layout.frame.minX() + along, layout.frame.minY() + inset, kDockIconSize,
                                     kDockIconSize);
        along += step;
    }
    return layout;
}

kit::Appearance Renderer::appearance() {
    // Read from user defaults on every call. Only the exact value "Dark" gives the dark
    // appearance, and a missing key means light.
    auto style = kit::UserDefaults::standard().stringForKey("AppleInterfaceStyle");
    return style && *style == "Dark" ? kit::Appearance::dark : kit::Appearance::light;
}

void Renderer::install(const std::shared_ptr<Desktop>& desktop) {
    // The maker lives in the desktop: a plain reference cannot outlive it.
    Desktop* d = desktop.get();
    // Each call builds a fresh Renderer over the desktop, so the image maker holds nothing but the
    // pointer.
    desktop->imageMaker = [d](std::optional<kit::Rect> bounds, std::uint32_t listOptions, WindowNumber relativeTo,
                              std::uint32_t imageOptions, std::optional<double> pixelsPerPoint) {
        return Renderer(*d).createImage(bounds, listOptions, relativeTo, imageOptions, pixelsPerPoint);
    };
}

// ---------------------------------------------------------------- one window

std::shared_ptr<const kit::Bitmap> Renderer::applicationIcon(std::uint32_t color, const std::string& name) {
    // Icons are asked for on every thumbnail drawing; each is drawn once.
    static std::mutex mutex;
    // Keyed by colour and name. When 256 icons are held the whole map is emptied, not one entry.
    // Bitmaps already handed out stay alive through their shared pointers.
    static std::map<std::pair<std::uint32_t, std::string>, std::shared_ptr<const kit::Bitmap>> drawn;
    constexpr std::size_t kMaxIcons = 256;
    std::lock_guard lock(mutex);
    auto key = std::pair(color, name);
    if (auto it = drawn.find(key); it != drawn.end()) return it->second;
    // 32 points at 2 pixels per point: a 64 × 64 bitmap, with the icon inset 1 point from each
    // edge.
    constexpr double points = 32, scale = 2;
    auto b = std::make_shared<kit::Bitmap>(int(points * scale), int(points * scale), kit::Size{points, points});
    {
        // The block ends the drawing context before the bitmap is stored and shared.
        GraphicsContext g(*b, true);
        drawAppIcon(g, Rect(1, 1, points - 2, points - 2), color, name);
    }
    if (drawn.size() >= kMaxIcons) drawn.clear();
    drawn.emplace(std::move(key), b);
    return b;
}

namespace {

// An icon of 32 x 32 points at 2 pixels per point, drawn in top-left
// coordinates.
std::shared_ptr<const kit::Bitmap> drawnIcon(const std::function<void(GraphicsContext&)>& drawing) {
    constexpr double points = 32, scale = 2;
    auto b = std::make_shared<kit::Bitmap>(int(points * scale), int(points * scale), kit::Size{points, points});
    GraphicsContext g(*b, true);
    drawing(g);
    return b;
}

}  // namespace

std::shared_ptr<const kit::Bitmap> Renderer::folderIcon() {
    // Built on the first call only: a function-local static is initialised once, even with
    // concurrent callers.
    static const std::shared_ptr<const kit::Bitmap> icon = drawnIcon([](GraphicsContext& g) {
        const Color back = Color::rgb255(88, 166, 230), front = Color::rgb255(120, 190, 245);
        g.setFillColor(back);
        // The tab and the back panel share the darker colour; the lighter front panel then covers
        // the back's lower part, leaving a darker strip and the tab above it.
        g.fillRoundedRect(Rect(2, 5, 12, 6), 2, 2);  // the tab
        g.fillRoundedRect(Rect(2, 8, 28, 20), 2.5, 2.5);
        g.setFillColor(front);
        g.fillRoundedRect(Rect(2, 11, 28, 17), 2.5, 2.5);
        g.setStrokeColor(Color(0, 0, 0, 0.2));
        g.setLineWidth(0.75);
        g.strokeRoundedRect(Rect(2, 11, 28, 17).insetBy(0.4, 0.4), 2.5, 2.5);
    });
    return icon;
}

std::shared_ptr<const kit::Bitmap> Renderer::documentIcon() {
    static const std::shared_ptr<const kit::Bitmap> icon = drawnIcon([](GraphicsContext& g) {
        // A page whose top-right corner is folded over by 7 points; the fold is drawn as a
        // separate grey triangle.
        constexpr double left = 6, top = 2, right = 26, bottom = 30, fold = 7;
        kit::Path page;
        page.moveTo({left, top});
        page.lineTo({right - fold, top});
        page.lineTo({right, top + fold});
        page.lineTo({right, bottom});
        page.lineTo({left, bottom});
        page.closePath();
        g.setFillColor(Color::white());
        g.fill(page);
        g.setStrokeColor(Color(0, 0, 0, 0.35));
        g.setLineWidth(0.75);
        g.stroke(page);
        kit::Path corner;
        corner.moveTo({right - fold, top});
        corner.lineTo({right - fold, top + fold});
        corner.lineTo({right, top + fold});
        corner.closePath();
        g.setFillColor(Color::rgb255(220, 220, 224));
        g.fill(corner);
        g.stroke(corner);
        g.setFillColor(Color::rgb255(170, 170, 178));
        // Lines at y = 12, 15.5, 19, 22.5 and 26: five lines of "text".
        for (double y = 12; y <= 26; y += 3.5) g.fillRect(Rect(left + 3, y, right - left - 6, 1.2));
    });
    return icon;
}

kit::Bitmap Renderer::drawApplicationWindow(const Window& w, const WindowParts& parts, bool active,
                                            kit::Appearance appearance, double scale) {
    const auto& f = w.frame;
    // The pixel size that fits at this scale, which may be coarser than asked for a large frame.
    const auto pixels = kit::Bitmap::fittingPixels(f.size, scale);
    kit::Bitmap bitmap(pixels.width, pixels.height, f.size);
    drawApplicationWindow(bitmap, w, parts, active, appearance);
    return bitmap;
}

std::shared_ptr<const kit::Bitmap> Renderer::applicationWindowPicture(const Window& window, const WindowParts& parts,
                                                                      bool active, kit::Appearance appearance,
                                                                      double scale) {
    return WindowPictureCache::shared().picture(window, parts, active, appearance, scale);
}

void Renderer::drawApplicationWindow(kit::Bitmap& bitmap, const Window& w, const WindowParts& parts, bool active,
                                     kit::Appearance appearance) {
    const auto& f = w.frame;
    // An empty bitmap, such as one for an empty frame, is left undrawn.
    if (bitmap.isEmpty()) return;
    GraphicsContext g(bitmap, true);
    // Moves the window's global frame onto the bitmap's origin.
    g.translate(-f.minX(), -f.minY());
    drawApplicationWindow(g, w, parts, active, appearance);
    g.flush();
}

void Renderer::drawApplicationWindow(GraphicsContext& g, const Window& w, const WindowParts& parts, bool active,
                                     kit::Appearance appearance) {
    const auto& f = w.frame;
    if (f.isEmpty()) return;
    g.saveGraphicsState();
    // A window only 10 points tall gets a radius of 5, so the rounding never overlaps itself.
    const double radius = std::min({kWindowCornerRadius, f.width() / 2, f.height() / 2});
    // The clip confines content, bars and lines to the rounded shape; the restore at the end
    // removes it for the caller.
    g.clipToPath(kit::Path::roundedRect(f, radius, radius));

    // Content: its colour with lines of "text", only those the target can show.
    const Color content = colorOf(w.contentColor);
    g.setFillColor(content);
    g.fillRect(f);
    const auto& c = parts.content;
    if (!c.isEmpty()) {
        double clipLeft, clipTop, clipRight, clipBottom;
        cairo_clip_extents(g.cairo(), &clipLeft, &clipTop, &clipRight, &clipBottom);
        g.setFillColor(shade(content, 0.14));
        const double first = c.minY() + 14;
        int line = int(std::clamp(std::floor((clipTop - 6 - first) / 18), 0.0, 1e9));
        for (double y = first + line * 18.0; y + 6 <= c.maxY() - 8 && y <= clipBottom; y += 18, ++line) {
            const double room = c.width() - 32;
            if (room <= 0) break;
            // The length fraction runs from 0.45 to 0.89 and depends only on the window number and
            // line, so a line looks the same however much of the window is drawn.
            const double fraction = 0.45 + double(mix(w.number, unsigned(line)) % 45) / 100.0;
            g.fillRoundedRect(Rect(c.minX() + 16, y, std::floor(room * fraction), 6), 3, 3);
        }
    }

    // Title bar and toolbar.
    const Color bar = Color::titleBar(active, appearance);
    g.setFillColor(bar);
    g.fillRect(parts.titleBar);
    if (!parts.toolbar.isEmpty()) {
        g.fillRect(parts.toolbar);
        // A few toolbar buttons.
        g.setFillColor(shade(bar, appearance == kit::Appearance::dark ? -0.12 : 0.08));
        // Button height is the toolbar height less 8, at most 24: a 52-point toolbar gives 24, a
        // 20-point one 12, and 8 points or less gives none.
        const double bh = std::min(24.0, parts.toolbar.height() - 8);
        for (int i = 0; i < 3 && bh > 0; ++i) {
            const Rect b(parts.toolbar.minX() + 12 + i * 36, parts.toolbar.midY() - bh / 2, 28, bh);
            // A button is drawn only if it ends more than 8 points before the toolbar's right
            // edge, which limits narrow windows to fewer buttons.
            if (b.maxX() < parts.toolbar.maxX() - 8) g.fillRoundedRect(b, 5, 5);
        }
    }
    // The separator runs along the bottom of the toolbar when there is one, else the title bar.
    const Rect& top = parts.toolbar.isEmpty() ? parts.titleBar : parts.toolbar;
    if (!top.isEmpty()) {
        g.setFillColor(Color::separator(appearance).withAlpha(0.18));
        g.fillRect(Rect(top.minX(), top.maxY() - 1, top.width(), 1));
    }

    // The buttons: red, yellow and green while the window is active and the
    // button enabled, grey otherwise.
    struct ButtonPart {
        // References into parts and the window, which outlive this array since it lives only
        // within this call.
        const Rect& rect;
        const Button& button;
        Color color;
    };
    const ButtonPart buttons[] = {
        {parts.closeButton, w.closeButton, Color::systemRed()},
        {parts.minimizeButton, w.minimizeButton, Color::systemYellow()},
        {parts.zoomButton, w.zoomButton, Color::systemGreen()},
    };
    const Color idle = appearance == kit::Appearance::dark ? Color::rgb255(90, 90, 92) : Color::rgb255(208, 208, 208);
    for (auto& b : buttons) {
        if (b.rect.isEmpty()) continue;
        // Grey when the window is inactive or the button disabled.
        const bool lit = active && b.button.enabled;
        g.setFillColor(lit ? b.color : idle);
        g.fillOval(b.rect);
        g.setStrokeColor(lit ? shade(b.color, 0.2) : shade(idle, 0.15));
        g.setLineWidth(0.5);
        g.strokeOval(b.rect.insetBy(0.25, 0.25));
    }
    // The full-screen button is only outlined; it is not one of the three filled circles.
    if (!parts.fullScreenButton.isEmpty()) {
        g.setStrokeColor(Color::secondaryLabel(appearance));
        g.setLineWidth(1);
        g.strokeRoundedRect(parts.fullScreenButton.insetBy(1.5, 1.5), 2, 2);
    }

    // The title, centred in the bar between the buttons.
    if (w.title && !w.title->empty() && !parts.titleBar.isEmpty()) {
        kit::TextAttributes attrs;
        attrs.font = kit::Font::systemFont(13);
        attrs.color = active ? Color::label(appearance) : Color::secondaryLabel(appearance);
        attrs.alignment = kit::TextAlignment::center;
        attrs.lineBreakMode = kit::LineBreakMode::truncatingTail;
        const double lh = attrs.font.lineHeight();
        const Rect& tb = parts.titleBar;
        // Vertically centred when the bar is taller than a line, and never taller than the bar.
        const Rect area(tb.minX() + kTitleMargin, tb.minY() + std::max(0.0, (tb.height() - lh) / 2),
                        tb.width() - 2 * kTitleMargin, std::min(lh, tb.height()));
        if (area.width() > 8) kit::drawText(g, *w.title, area, attrs);
    }

    // The window's edge.
    g.setStrokeColor(Color(0, 0, 0, appearance == kit::Appearance::dark ? 0.6 : 0.22));
    g.setLineWidth(1);
    g.strokeRoundedRect(f.insetBy(0.5, 0.5), radius, radius);
    g.restoreGraphicsState();
}

// ---------------------------------------------------------------- images

std::shared_ptr<const kit::Bitmap> Renderer::createImage(std::optional<kit::Rect> screenBounds,
                                                         std::uint32_t listOptions, WindowNumber relativeTo,
                                                         std::uint32_t imageOptions,
                                                         std::optional<double> pixelsPerPoint) const {
    // Filled in selectWindows' order and drawn in reverse, so the back window is drawn first.
    std::vector<WindowJob> jobs;  // front to back
    double scale = 1;
    {
        auto l = desktop_.lock();
        // When only the window itself is asked for, with no on-screen option, that window is drawn
        // even if it is not on screen.
        const bool alone = (listOptions & platform::kWindowListOptionIncludingWindow) &&
                           !(listOptions & (platform::kWindowListOptionOnScreenOnly |
                                            platform::kWindowListOptionOnScreenAboveWindow |
                                            platform::kWindowListOptionOnScreenBelowWindow));
        for (auto n : selectWindows(desktop_, listOptions, relativeTo)) {
            auto* w = desktop_.window(n);
            if (!w || w->closed) continue;
            if (!desktop_.isOnScreen(*w) && !(alone && n == relativeTo)) continue;
            jobs.push_back(WindowJob{*w, desktop_.parts(*w), w->pid == desktop_.activePid()});
        }
        // An explicit scale wins. Nominal resolution keeps 1. Otherwise the highest backing scale
        // of the screens the area touches is used, or of every screen with best resolution: a
        // window only on a 1× screen gives 1, or 2 with best resolution when a 2× screen exists.
        if (pixelsPerPoint) {
            scale = *pixelsPerPoint;
        } else if (!(imageOptions & platform::kWindowImageNominalResolution)) {
            // The backing scale of the screens the image covers.
            Rect area = screenBounds.value_or(Rect{});
            // Without bounds, the windows' frames decide which screens count.
            if (!screenBounds)
                for (auto& j : jobs) area = area.unionWith(j.window.frame);
            double best = 1;
            for (auto& s : desktop_.screens())
                if (desktop_.toTopLeft(s.frame).intersects(area) || (imageOptions & platform::kWindowImageBestResolution))
                    best = std::max(best, s.backingScaleFactor);
            scale = best;
        }
    }
    // Recomputed from the copies after the lock, in the same way as the scale's area.
    Rect area;
    if (screenBounds) {
        area = *screenBounds;
    } else {
        for (auto& j : jobs) area = area.unionWith(j.window.frame);
    }
    // An area too large for a bitmap at this scale is drawn coarser.
    const auto pixels = kit::Bitmap::fittingPixels(area.size, scale);
    // No windows and no bounds, or an area too small for one pixel, gives no image at all.
    if (area.isEmpty() || pixels.width == 0 || pixels.height == 0) return nullptr;
    // One application window over exactly its frame, whole pixels, opaque:
    // the image is its picture, pixel for pixel.
    if (jobs.size() == 1 && !jobs.front().window.own && jobs.front().window.alpha == 1 &&
        area == jobs.front().window.frame && isWhole(area.minX() * scale) && isWhole(area.minY() * scale) &&
        isWhole(area.width() * scale) && isWhole(area.height() * scale) &&
        !(imageOptions & (platform::kWindowImageShouldBeOpaque | platform::kWindowImageOnlyShadows))) {
        const auto& job = jobs.front();
        return applicationWindowPicture(job.window, job.parts, job.active, appearance(), scale);
    }
    auto image = std::make_shared<kit::Bitmap>(pixels.width, pixels.height, area.size);
    GraphicsContext g(*image, true);
    g.translate(-area.minX(), -area.minY());
    // Otherwise the background stays as the new bitmap holds it and shows through between windows.
    if (imageOptions & platform::kWindowImageShouldBeOpaque) {
        g.setFillColor(Color::white());
        g.fillRect(area);
    }
    // Shadows are never drawn here (withShadow is false), so an only-shadows image is left blank,
    // or white when it is also to be opaque.
    if (!(imageOptions & platform::kWindowImageOnlyShadows)) {
        const auto look = appearance();
        // Reverse iteration turns the front-to-back jobs into back-to-front drawing.
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) drawWindowJob(g, *it, look, scale, false);
    }
    g.flush();
    return image;
}

// ---------------------------------------------------------------- snapshots

kit::Bitmap Renderer::snapshot(std::optional<std::size_t> screenIndex, std::string* error) const {
    std::vector<Rect> screens;  // top-left
    std::vector<WindowJob> jobs;  // back to front
    DockLayout dock;
    MenuBarPicture menuBarState;
    struct Icon {
        std::uint32_t color;
        std::string name;
        std::optional<WindowJob> window;  // a minimised window's picture
    };
    std::vector<Icon> icons;
    std::vector<Icon> switcherItems;
    std::string switcherSelected;
    bool switcherShown = false;
    kit::Point pointer;
    {
        auto l = desktop_.lock();
        for (auto& s : desktop_.screens()) screens.push_back(desktop_.toTopLeft(s.frame));
        const auto& stack = desktop_.stack();
        // The stack is walked from its back, so jobs holds back-to-front order; windows not on
        // screen are left out.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            auto* w = desktop_.window(*it);
            if (!w || !desktop_.isOnScreen(*w)) continue;
            jobs.push_back(WindowJob{*w, desktop_.parts(*w), w->pid == desktop_.activePid()});
        }
        dock = dockLayout(desktop_);
        menuBarState = menuBarPicture(desktop_);
        for (auto& item : dock.items) {
            auto* a = desktop_.app(item.pid);
            // A Dock item without an application record is drawn in opaque grey.
            Icon icon{a ? a->iconColor : 0xFF808080u, appName(desktop_, item.pid), std::nullopt};
            // A window item keeps a copy of the minimised window for its thumbnail, always drawn
            // inactive.
            if (item.kind == DockItem::Kind::window)
                if (auto* w = desktop_.window(item.window))
                    icon.window = WindowJob{*w, desktop_.parts(*w), false};
            icons.push_back(std::move(icon));
        }
        const auto& sw = desktop_.switcher();
        switcherShown = sw.shown;
        switcherSelected = sw.selectedName;
        // Switcher icons are the Dock's application items in Dock order, so they also pass
        // isRegularRunning.
        if (sw.shown)
            for (auto& item : dock.items)
                if (item.kind == DockItem::Kind::application)
                    if (auto* a = desktop_.app(item.pid))
                        switcherItems.push_back(Icon{a->iconColor, appName(desktop_, item.pid), std::nullopt});
        pointer = desktop_.toTopLeft(desktop_.pointer());
    }

    Rect area;
    if (screenIndex) {
        // An index past the last screen is refused with a message naming it.
        if (*screenIndex >= screens.size()) {
            if (error) *error = "no screen " + std::to_string(*screenIndex);
            return {};
        }
        area = screens[*screenIndex];
    } else {
        // The union may include space between screens, which stays black from the fill below.
        for (auto& s : screens) area = area.unionWith(s);
    }
    if (area.isEmpty()) {
        if (error) *error = "no screen";
        return {};
    }
    // One pixel per point, as a person sees the screens: a larger picture
    // than a bitmap may be is refused, not scaled.
    if (!kit::Bitmap::fits(area.width(), area.height())) {
        if (error) *error = kit::Bitmap::sizeError(area.width(), area.height());
        return {};
    }
    // Fractional sizes round up, so a 1279.5-point wide area gets 1280 pixels.
    kit::Bitmap out(int(std::ceil(area.width())), int(std::ceil(area.height())), area.size);
    GraphicsContext g(out, true);
    g.translate(-area.minX(), -area.minY());
    g.setFillColor(Color::black());
    g.fillRect(area);
    const auto look = appearance();

    // The desktop picture of each screen: a calm blue gradient with a soft band.
    for (auto& s : screens) {
        cairo_t* cr = g.cairo();
        cairo_save(cr);
        // The gradient runs from each screen's top-left corner to its bottom-right.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(s.minX(), s.minY(), s.maxX(), s.maxY());
        cairo_pattern_add_color_stop_rgb(gradient, 0, 0.23, 0.42, 0.70);
        cairo_pattern_add_color_stop_rgb(gradient, 0.55, 0.16, 0.28, 0.55);
        cairo_pattern_add_color_stop_rgb(gradient, 1, 0.30, 0.20, 0.45);
        cairo_rectangle(cr, s.minX(), s.minY(), s.width(), s.height());
        cairo_set_source(cr, gradient);
        cairo_fill(cr);
        cairo_pattern_destroy(gradient);
        cairo_restore(cr);
        g.setFillColor(Color(1, 1, 1, 0.06));
        // A faint white oval, 1.4 screen widths wide, starting 45% down the screen.
        g.fillOval(Rect(s.minX() - s.width() * 0.2, s.minY() + s.height() * 0.45, s.width() * 1.4, s.height()));
    }

    // The windows, back to front.
    for (auto& job : jobs) drawWindowJob(g, job, look, 1, true);

    // The menu bar of screen 0, with the open menu.
    drawMenuBar(g, menuBarState, look, clockText());

    // The Dock.
    if (!dock.frame.isEmpty()) {
        g.setFillColor(look == kit::Appearance::dark ? Color(0.15, 0.15, 0.17, 0.6) : Color(1, 1, 1, 0.35));
        // The band is 2 points shorter on each long side than the Dock's frame.
        const Rect band = dock.frame.insetBy(0, 2);
        g.fillRoundedRect(band, 14, 14);
        g.setStrokeColor(Color(1, 1, 1, 0.4));
        g.setLineWidth(1);
        g.strokeRoundedRect(band.insetBy(0.5, 0.5), 14, 14);
        if (!dock.divider.isEmpty()) {
            g.setFillColor(Color(1, 1, 1, 0.5));
            g.fillRect(dock.divider);
        }
        for (std::size_t i = 0; i < dock.items.size(); ++i) {
            const auto& item = dock.items[i];
            const auto& icon = icons[i];
            if (item.kind == DockItem::Kind::application) {
                drawAppIcon(g, item.frame.insetBy(2, 2), icon.color, icon.name);
                // Every application in the Dock is running: its dot.
                g.setFillColor(Color(0.1, 0.1, 0.1, 0.8));
                // The dot sits 1 point below the icon's frame, centred.
                g.fillOval(Rect(item.frame.midX() - 2, item.frame.maxY() + 1, 4, 4));
            } else if (icon.window) {
                // The window's picture fitted into the item, with its application's badge.
                const auto& fw = icon.window->window.frame;
                // The window is fitted into the item keeping its shape: an 800 × 600 window in a
                // 48-point item gives k = 0.06 and a 48 × 36 thumbnail.
                const double k = std::min(item.frame.width() / fw.width(), item.frame.height() / fw.height());
                const Rect thumb(item.frame.midX() - fw.width() * k / 2, item.frame.midY() - fw.height() * k / 2,
                                 fw.width() * k, fw.height() * k);
                // Drawn at the size it is shown at.
                auto picture = applicationWindowPicture(icon.window->window, icon.window->parts, false, look, k);
                g.drawBitmap(*picture, thumb);
                // The badge is an 18-point bare square in the item's bottom-right corner, with no
                // letter.
                drawAppIcon(g, Rect(item.frame.maxX() - 18, item.frame.maxY() - 18, 18, 18), icon.color, "");
            }
        }
    }

    // The application switcher.
    if (switcherShown && !screens.empty() && !switcherItems.empty()) {
        const Rect& s0 = screens.front();
        const double size = 64, gap = 16;
        // Three items give a panel 16 + 3 × 80 = 256 points wide, centred on the first screen.
        const double width = gap + double(switcherItems.size()) * (size + gap);
        const Rect panel(s0.midX() - width / 2, s0.midY() - 60, width, 120);
        g.setFillColor(Color(0.1, 0.1, 0.12, 0.7));
        g.fillRoundedRect(panel, 16, 16);
        for (std::size_t i = 0; i < switcherItems.size(); ++i) {
            const Rect r(panel.minX() + gap + double(i) * (size + gap), panel.minY() + 18, size, size);
            // Matched by name, so applications sharing a name are all highlighted and labelled.
            if (switcherItems[i].name == switcherSelected) {
                g.setFillColor(Color(1, 1, 1, 0.25));
                g.fillRoundedRect(r.insetBy(-6, -6), 10, 10);
                kit::TextAttributes attrs;
                attrs.color = Color::white();
                attrs.alignment = kit::TextAlignment::center;
                attrs.lineBreakMode = kit::LineBreakMode::truncatingTail;
                kit::drawText(g, switcherSelected, Rect(r.minX() - gap, r.maxY() + 10, size + 2 * gap, 18), attrs);
            }
            drawAppIcon(g, r, switcherItems[i].color, switcherItems[i].name);
        }
    }

    // The pointer is drawn last so it lies over everything else.
    drawPointer(g, pointer);
    g.flush();
    return out;
}

std::vector<std::uint8_t> Renderer::snapshotPng(std::optional<std::size_t> screenIndex) const {
    // Any error text is dropped here; an empty picture gives empty bytes.
    auto bitmap = snapshot(screenIndex);
    if (bitmap.isEmpty()) return {};
    return kit::PngCodec::encode(bitmap);
}

bool Renderer::writeSnapshot(const std::filesystem::path& path, std::optional<std::size_t> screenIndex,
                             std::string* error) const {
    // snapshot writes its reason for each empty result shown above; the generic message covers any
    // empty bitmap that comes back without one.
    std::string why;
    auto bitmap = snapshot(screenIndex, &why);
    if (bitmap.isEmpty()) {
        if (error) *error = why.empty() ? "the snapshot is empty" : why;
        return false;
    }
    // Encoding or writing failures are reported through error by writeFile.
    return kit::PngCodec::writeFile(bitmap, path, error);
}

}  // namespace sim
