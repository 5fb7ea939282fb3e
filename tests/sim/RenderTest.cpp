#include "sim/Renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "InputFixture.h"
#include "kit/Color.h"
#include "kit/GraphicsContext.h"
#include "kit/PngCodec.h"
#include "platform/WindowServer.h"
#include "sim/SimMenuBar.h"
#include "sim/WindowPictureCache.h"

namespace {

using namespace simtest;
using kit::Bitmap;
using kit::Color;

// A pixel as "r,g,b,a" (straight colour), for readable failures.
std::string rgba(std::uint32_t pixel) {
    const auto c = Color::fromPixel(pixel);
    auto v = [](double x) { return std::to_string(int(x * 255 + 0.5)); };
    return v(c.red) + "," + v(c.green) + "," + v(c.blue) + "," + v(c.alpha);
}
std::string rgba(const Color& c) { return rgba(c.premultipliedPixel()); }

sim::Window smallWindow() {
    sim::Window w;
    w.number = 7;
    w.pid = kEditor;
    w.title = "T";
    w.frame = {10, 10, 200, 120};
    w.contentColor = 0xFF336699;
    return w;
}

class RenderTest : public InputFixture {};

TEST_F(RenderTest, AWindowPictureHasItsTitleBarButtonsAndContentColours) {
    start();
    struct Case {
        const char* name;
        bool active;
        kit::Appearance look;
        bool minimizeEnabled;
        Color bar, close, minimize;
    };
    const Color idleLight = Color::rgb255(208, 208, 208), idleDark = Color::rgb255(90, 90, 92);
    const Case cases[] = {
        {"active", true, kit::Appearance::light, true, Color::titleBar(true), Color::systemRed(),
         Color::systemYellow()},
        {"inactive", false, kit::Appearance::light, true, Color::titleBar(false), idleLight, idleLight},
        {"disabled button", true, kit::Appearance::light, false, Color::titleBar(true), Color::systemRed(),
         idleLight},
        {"dark", true, kit::Appearance::dark, true, Color::titleBar(true, kit::Appearance::dark),
         Color::systemRed(), Color::systemYellow()},
        {"dark inactive", false, kit::Appearance::dark, true, Color::titleBar(false, kit::Appearance::dark),
         idleDark, idleDark},
    };
    for (const auto& c : cases) {
        auto w = smallWindow();
        w.minimizeButton.enabled = c.minimizeEnabled;
        sim::WindowParts parts;
        {
            auto l = desktop->lock();
            parts = desktop->parts(w);
        }
        const auto picture = sim::Renderer::drawApplicationWindow(w, parts, c.active, c.look);
        ASSERT_EQ(picture.width(), 200) << c.name;
        ASSERT_EQ(picture.height(), 120) << c.name;
        // Title bar (27 points at OS 12), right of the title, left of the
        // full-screen button.
        EXPECT_EQ(rgba(picture.pixel(150, 4)), rgba(c.bar)) << c.name;
        // The centres of the 12-point buttons at x + 8 and x + 28.
        const int by = int(parts.closeButton.midY() - w.frame.minY());
        EXPECT_EQ(rgba(picture.pixel(14, by)), rgba(c.close)) << c.name;
        EXPECT_EQ(rgba(picture.pixel(34, by)), rgba(c.minimize)) << c.name;
        // Content between the lines of text, and a transparent rounded corner.
        EXPECT_EQ(rgba(picture.pixel(100, 30)), "51,102,153,255") << c.name;
        EXPECT_LT(Bitmap::alphaOf(picture.pixel(0, 0)), 10) << c.name;
    }
}

TEST_F(RenderTest, AToolbarStripsBelowTheTitleBarAndTheScaleMultipliesPixels) {
    start();
    auto w = smallWindow();
    w.toolbarHeight = 30;
    sim::WindowParts parts;
    {
        auto l = desktop->lock();
        parts = desktop->parts(w);
    }
    const auto picture = sim::Renderer::drawApplicationWindow(w, parts, true, kit::Appearance::light, 2);
    EXPECT_EQ(picture.width(), 400);
    EXPECT_EQ(picture.height(), 240);
    EXPECT_EQ(picture.pointSize(), (kit::Size{200, 120}));
    // In the toolbar, right of its buttons: the bar's colour (points 180, 40).
    EXPECT_EQ(rgba(picture.pixel(360, 80)), rgba(Color::titleBar(true)));
    // Below it, the content (points 100, 64, between text lines).
    EXPECT_EQ(rgba(picture.pixel(200, 128)), "51,102,153,255");
}

TEST_F(RenderTest, WindowImagesOfOneWindowAlsoOffScreen) {
    start();
    auto& server = *platform->windowServer;
    const auto options = platform::kWindowListOptionIncludingWindow;
    auto image = server.createImage(std::nullopt, options, kPhoto, platform::kWindowImageNominalResolution);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 500);
    EXPECT_EQ(image->height(), 400);
    // The viewer is not active: an inactive title bar.
    EXPECT_EQ(rgba(image->pixel(300, 4)), rgba(Color::titleBar(false)));
    // The same picture after it went to the Dock.
    desktop->minimizeWindow(kPhoto);
    auto minimised = server.createImage(std::nullopt, options, kPhoto, platform::kWindowImageNominalResolution);
    ASSERT_TRUE(minimised);
    EXPECT_EQ(*minimised, *image);
    // With the screen's rectangle: only that window, the rest transparent.
    auto wide = server.createImage(kit::Rect(700, 100, 700, 600), options, kPhoto,
                                   platform::kWindowImageNominalResolution);
    ASSERT_TRUE(wide);
    EXPECT_EQ(Bitmap::alphaOf(wide->pixel(10, 10)), 0);
    EXPECT_EQ(rgba(wide->pixel(400, 104)), rgba(Color::titleBar(false)));
    // Nothing to draw, or no area: no image.
    EXPECT_FALSE(server.createImage(std::nullopt, options, 9999, 0));
    EXPECT_FALSE(server.createImage(kit::Rect(0, 0, 0, 10), options, kPhoto, 0));
}

// Window images keep each window's picture between captures; whatever
// changes the picture makes the next capture draw it anew, and an image
// handed out earlier stays as it was.
TEST_F(RenderTest, AWindowChangedAfterACaptureIsCapturedAnew) {
    start();
    auto& server = *platform->windowServer;
    auto capture = [&] {
        return server.createImage(std::nullopt, platform::kWindowListOptionIncludingWindow, kNotes,
                                  platform::kWindowImageNominalResolution);
    };
    auto drawnNow = [&] {
        auto l = desktop->lock();
        const auto& w = *desktop->window(kNotes);
        return sim::Renderer::drawApplicationWindow(w, desktop->parts(w), w.pid == desktop->activePid(),
                                                    sim::Renderer::appearance());
    };
    auto raw = [&](std::function<void(sim::Window&)> change) {
        return [this, change] {
            auto l = desktop->lock();
            change(*desktop->window(kNotes));
        };
    };
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool changesPixels;
    };
    const Change changes[] = {
        {"title", [&] { desktop->retitleWindow(kNotes, "Notes 2.txt"); }, true},
        {"another title of the same length", [&] { desktop->retitleWindow(kNotes, "Notes 3.txt"); }, true},
        {"no title", [&] { desktop->retitleWindow(kNotes, std::nullopt); }, true},
        {"size", [&] { desktop->resizeWindow(kNotes, {580, 380}); }, true},
        {"half-point place", [&] { desktop->moveWindow(kNotes, {120.5, 100}); }, false},
        {"whole-point place", [&] { desktop->moveWindow(kNotes, {140, 130}); }, false},
        {"inactive", [&] { desktop->activate(kViewer); }, true},
        {"active again", [&] { desktop->activate(kEditor); }, true},
        {"disabled button", raw([](sim::Window& w) { w.zoomButton.enabled = false; }), true},
        {"no full-screen button", raw([](sim::Window& w) { w.fullScreenButton.present = false; }), true},
        {"content colour", raw([](sim::Window& w) { w.contentColor = 0xFF224466; }), true},
        {"toolbar", raw([](sim::Window& w) { w.toolbarHeight = 30; }), true},
        {"older system (22-point title bar)", [&] { desktop->setOSVersion({10, 13, 6}); }, true},
        {"dark appearance", [&] { desktop->setGlobalDefault("AppleInterfaceStyle", "Dark"); }, true},
    };
    for (const auto& c : changes) {
        const auto before = capture();
        ASSERT_TRUE(before) << c.name;
        const kit::Bitmap kept = *before;
        EXPECT_EQ(*capture(), kept) << c.name;
        c.apply();
        time.settle();
        const auto after = capture();
        ASSERT_TRUE(after) << c.name;
        EXPECT_EQ(*after, drawnNow()) << c.name;
        if (c.changesPixels) {
            EXPECT_NE(*after, kept) << c.name;
        }
        EXPECT_EQ(*before, kept) << c.name;
    }
}

// The kept pictures are the ones drawn now, also composed into wider images,
// at the screen's scale, and in snapshots drawn again.
TEST_F(RenderTest, KeptPicturesMatchPicturesDrawnNow) {
    auto description = smallDesktop();
    description.screens[0].backingScaleFactor = 2;
    start(description);
    auto& server = *platform->windowServer;
    const kit::Rect area(150, 250, 400, 300);
    for (std::uint32_t options : {platform::kWindowImageNominalResolution, platform::kWindowImageDefault}) {
        auto first = server.createImage(area, platform::kWindowListOptionOnScreenOnly, platform::kNullWindow, options);
        auto second = server.createImage(area, platform::kWindowListOptionOnScreenOnly, platform::kNullWindow, options);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(*first, *second);
        // One window over its frame at scale 2: its picture drawn at that scale.
        auto one = server.createImage(frameOf(kPhoto), platform::kWindowListOptionIncludingWindow, kPhoto, options);
        ASSERT_TRUE(one);
        auto l = desktop->lock();
        const auto& w = *desktop->window(kPhoto);
        EXPECT_EQ(*one, sim::Renderer::drawApplicationWindow(w, desktop->parts(w), false, kit::Appearance::light,
                                                             options == platform::kWindowImageDefault ? 2 : 1));
    }
    // Retitled and back: the pictures drawn in between take the place (and
    // the pixels) of the first one, which is drawn again as it was.
    sim::Renderer renderer(*desktop);
    const auto shot = renderer.snapshot(0);
    for (const char* title : {"Photo 2.png", "Photo 3.png", "Photo 4.png", "Photo.png"}) {
        desktop->retitleWindow(kPhoto, title);
        time.settle();
        const auto now = renderer.snapshot(0);
        if (std::string(title) == "Photo.png") {
            EXPECT_EQ(now, shot);
        } else {
            EXPECT_NE(now, shot) << title;
        }
    }
}

// A window larger than a bitmap may be: its images are made at the scale
// asked for, with the pixels that fit when that one does not; a picture at
// thumbnail scale never draws the window at its full size first.
TEST_F(RenderTest, ImagesOfWindowsTooLargeForABitmapFitTheBound) {
    auto description = smallDesktop();
    for (auto& w : description.windows) {
        if (w.number == kNotes) w.frame = {0, 100, 1000000, 1000000};
        if (w.number == kPhoto) w.frame = {0, 100, 1000000, 100};
    }
    start(description);
    auto& server = *platform->windowServer;
    const auto alone = platform::kWindowListOptionIncludingWindow;
    sim::WindowPictureCache::shared().clear();

    // At 0.0002 pixels per point: 200 x 200 pixels, and the only picture drawn.
    auto thumb = server.createImageAtScale(std::nullopt, alone, kNotes, 0.0002);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 200);
    EXPECT_EQ(thumb->height(), 200);
    EXPECT_EQ(thumb->pointSize(), (kit::Size{1000000, 1000000}));
    EXPECT_LE(sim::WindowPictureCache::shared().byteCount(), std::size_t(200 * 200 * 4));

    // One pixel per point would be 1000000 pixels wide: the side limit
    // across, the height kept, so its title bar still shows.
    auto band = server.createImage(std::nullopt, alone, kPhoto, platform::kWindowImageNominalResolution);
    ASSERT_TRUE(band);
    EXPECT_EQ(band->width(), 32766);
    EXPECT_EQ(band->height(), 100);
    EXPECT_EQ(rgba(band->pixel(16000, 10)), rgba(Color::titleBar(false)));
    EXPECT_EQ(band->pointSize(), (kit::Size{1000000, 100}));

    // A scale of nothing gives no image.
    EXPECT_FALSE(server.createImageAtScale(std::nullopt, alone, kNotes, 0));
}

// Drawn straight into a context, a window looks as its picture does, also
// where the context's clip cuts through its lines of text.
TEST_F(RenderTest, AWindowDrawnIntoAClippedContextMatchesItsPicture) {
    start();
    auto w = smallWindow();
    w.frame = {10, 10, 200, 300};
    sim::WindowParts parts;
    {
        auto l = desktop->lock();
        parts = desktop->parts(w);
    }
    const auto picture = sim::Renderer::drawApplicationWindow(w, parts, true, kit::Appearance::light);
    ASSERT_EQ(picture.height(), 300);
    // Clip tops on every point across more than two line periods (18 points).
    for (int top = 40; top < 90; ++top) {
        Bitmap direct(200, 300);
        {
            kit::GraphicsContext g(direct, true);
            g.translate(-10, -10);
            g.clipToRect({10, 10.0 + top, 200, 300.0 - top});
            sim::Renderer::drawApplicationWindow(g, w, parts, true, kit::Appearance::light);
        }
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 200; x += 3) {
                const std::uint32_t want = y < top ? 0u : picture.pixel(x, y);
                if (direct.pixel(x, y) != want) {
                    ADD_FAILURE() << "clip top " << top << ": pixel " << x << "," << y << " is "
                                  << rgba(direct.pixel(x, y)) << ", wanted " << rgba(want);
                    return;
                }
            }
    }
}

// A window whose picture would pass the bound is drawn straight into the
// snapshot: its title bar and content show where the screen shows them.
TEST_F(RenderTest, SnapshotsDrawWindowsTooLargeForAPictureOfTheirOwn) {
    auto description = smallDesktop();
    for (auto& w : description.windows)
        if (w.number == kNotes) w.frame = {0, 100, 1000000, 1000000};
    start(description);
    sim::WindowParts parts;
    {
        auto l = desktop->lock();
        parts = desktop->parts(*desktop->window(kNotes));
    }
    const auto shot = sim::Renderer(*desktop).snapshot(0);
    ASSERT_EQ(shot.width(), 1440);
    // The active editor's title bar, and white content left of the lines.
    EXPECT_EQ(rgba(shot.pixel(600, int(parts.titleBar.midY()))), rgba(Color::titleBar(true)));
    EXPECT_EQ(rgba(shot.pixel(5, 600)), "255,255,255,255");
    // Its first line of text (14 points into the content, 6 high, from 16
    // in) in the grey that a picture of a smaller window has there.
    sim::Window small;
    sim::WindowParts smallParts;
    {
        auto l = desktop->lock();
        small = *desktop->window(kNotes);
        small.frame = {0, 100, 400, 300};
        smallParts = desktop->parts(small);
    }
    const auto picture = sim::Renderer::drawApplicationWindow(small, smallParts, true, kit::Appearance::light);
    const int lineY = int(parts.content.minY() + 17);
    const auto grey = picture.pixel(100, lineY - 100);
    EXPECT_NE(rgba(grey), "255,255,255,255");
    EXPECT_EQ(rgba(shot.pixel(100, lineY)), rgba(grey));
}

// One pixel per point of screens wider than a bitmap may be: refused with
// the size, and nothing written.
TEST_F(RenderTest, SnapshotsLargerThanABitmapAreRefused) {
    auto description = smallDesktop();
    description.screens.push_back(platform::Screen{2, kit::Rect(1440, 0, 40000, 600), {}, 1, "Wall"});
    start(description);
    sim::Renderer renderer(*desktop);
    std::string error;
    EXPECT_TRUE(renderer.snapshot(std::nullopt, &error).isEmpty());
    EXPECT_NE(error.find("41440 × 900 pixels is larger"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(renderer.writeSnapshot(home.path() / "wall.png", std::nullopt, &error));
    EXPECT_NE(error.find("41440 × 900 pixels"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(home.path() / "wall.png"));
    EXPECT_TRUE(renderer.snapshotPng(1).empty());
    // The first screen alone fits.
    EXPECT_EQ(renderer.snapshot(0).width(), 1440);
}

TEST_F(RenderTest, ScreenImagesComposeBackToFrontWithAlpha) {
    auto description = smallDesktop();
    description.screens[0].backingScaleFactor = 2;
    start(description);
    auto& server = *platform->windowServer;
    // One of our windows: half-transparent red over the editor's content.
    platform::OwnWindowConfiguration config;
    config.frame = {200, 500, 100, 100};  // top-left (200, 300)
    config.alpha = 0.5;
    auto own = server.createWindow(config);
    int provided = 0;
    own->setContentProvider([&] {
        ++provided;
        auto red = std::make_shared<Bitmap>(10, 10, kit::Size{100, 100});
        red->fill(Color::rgb255(255, 0, 0).premultipliedPixel());
        return std::shared_ptr<const Bitmap>(red);
    });
    own->orderFront();

    const kit::Rect area(150, 250, 400, 300);
    auto image = server.createImage(area, platform::kWindowListOptionOnScreenOnly, platform::kNullWindow,
                                    platform::kWindowImageNominalResolution);
    ASSERT_TRUE(image);
    EXPECT_EQ(provided, 1);
    ASSERT_EQ(image->width(), 400);
    // (250, 350): our red at half alpha over the editor's white content.
    EXPECT_EQ(rgba(image->pixel(100, 100)), "255,127,127,255");
    // (160, 280): only the editor's content, between two of its text lines.
    EXPECT_EQ(rgba(image->pixel(10, 30)), "255,255,255,255");
    // At the screen's backing scale: twice the pixels.
    auto sharp = server.createImage(area, platform::kWindowListOptionOnScreenOnly, platform::kNullWindow,
                                    platform::kWindowImageDefault);
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->width(), 800);
    EXPECT_EQ(sharp->pointSize(), (kit::Size{400, 300}));

    // Over empty desktop: transparent, or white when asked to be opaque.
    const kit::Rect empty(10, 600, 50, 50);
    auto clear = server.createImage(empty, platform::kWindowListOptionOnScreenOnly, 0,
                                    platform::kWindowImageNominalResolution);
    auto opaque = server.createImage(empty, platform::kWindowListOptionOnScreenOnly, 0,
                                     platform::kWindowImageNominalResolution | platform::kWindowImageShouldBeOpaque);
    ASSERT_TRUE(clear && opaque);
    EXPECT_EQ(clear->pixel(5, 5), 0u);
    EXPECT_EQ(rgba(opaque->pixel(5, 5)), "255,255,255,255");
}

TEST_F(RenderTest, SnapshotsShowTheScreensAsAPersonSeesThem) {
    auto description = smallDesktop();
    description.screens.push_back(platform::Screen{2, kit::Rect(1440, 0, 800, 600), {}, 1, "Second"});
    start(description);
    user->moveTo({1000, 650});
    time.settle();
    sim::Renderer renderer(*desktop);
    const auto all = renderer.snapshot();
    EXPECT_EQ(all.width(), 2240);
    EXPECT_EQ(all.height(), 900);
    // Above the smaller second screen: nothing (black).
    EXPECT_EQ(rgba(all.pixel(1500, 100)), "0,0,0,255");
    const auto main = renderer.snapshot(0);
    ASSERT_EQ(main.width(), 1440);
    // The editor's active window, in front; the viewer's window, inactive.
    EXPECT_EQ(rgba(main.pixel(600, 104)), rgba(Color::titleBar(true)));
    EXPECT_EQ(rgba(main.pixel(1100, 204)), rgba(Color::titleBar(false)));
    EXPECT_EQ(rgba(main.pixel(114, 113)), rgba(Color::systemRed()));
    // The pointer's tip.
    EXPECT_EQ(rgba(main.pixel(1001, 655)), "0,0,0,255");
    // The Dock's icons: the Finder's colour in the middle of its icon.
    sim::DockLayout dock;
    {
        auto l = desktop->lock();
        dock = sim::Renderer::dockLayout(*desktop);
    }
    ASSERT_FALSE(dock.items.empty());
    const auto& finder = dock.items.front().frame;
    EXPECT_EQ(rgba(main.pixel(int(finder.minX() + 8), int(finder.minY() + 8))), "59,130,246,255");

    // As PNG.
    const auto png = renderer.snapshotPng(0);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    auto decoded = kit::PngCodec::decode(png.data(), png.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixel(600, 104), main.pixel(600, 104));
    std::string error;
    EXPECT_TRUE(renderer.writeSnapshot(home.path() / "all.png", std::nullopt, &error)) << error;
    EXPECT_FALSE(renderer.writeSnapshot(home.path() / "none.png", 5, &error));
    EXPECT_EQ(error, "no screen 5");
    EXPECT_TRUE(renderer.snapshotPng(5).empty());
}

// A template status image is drawn in the menu bar's text colour, dark on
// the light bar and light on the dark one; a plain image keeps its colours.
TEST_F(RenderTest, AStatusItemsTemplateImageFollowsTheAppearance) {
    start(smallDesktop());
    auto ui = std::dynamic_pointer_cast<sim::SimSystemUI>(platform->systemUI);
    ASSERT_TRUE(ui);
    auto black = std::make_shared<Bitmap>(16, 16);
    black->fill(Bitmap::premultiplied(255, 0, 0, 0));
    platform::StatusItemInfo info;
    info.image = black;
    info.isTemplate = true;
    info.length = platform::kSquareStatusItemLength;
    const int id = ui->addStatusItem(info);
    kit::Rect frame;
    {
        auto l = desktop->lock();
        auto layout = sim::menuBarLayout(*desktop);
        ASSERT_EQ(layout.statusItems.size(), 1u);
        frame = layout.statusItems[0].frame;
    }
    sim::Renderer renderer(*desktop);
    const int x = int(frame.midX()), y = int(frame.midY());
    // The label colour is a little translucent over the bar: dark, then light.
    auto grey = [&] {
        const auto c = Color::fromPixel(renderer.snapshot(0).pixel(x, y));
        return (c.red + c.green + c.blue) / 3;
    };
    EXPECT_LT(grey(), 0.2);
    desktop->setGlobalDefault("AppleInterfaceStyle", "Dark");
    EXPECT_GT(grey(), 0.8);
    info.isTemplate = false;
    auto red = std::make_shared<Bitmap>(16, 16);
    red->fill(Bitmap::premultiplied(255, 255, 0, 0));
    info.image = red;
    ui->updateStatusItem(id, info);
    EXPECT_EQ(rgba(renderer.snapshot(0).pixel(x, y)), "255,0,0,255");
    ui->removeStatusItem(id);
    auto l = desktop->lock();
    EXPECT_TRUE(sim::menuBarLayout(*desktop).statusItems.empty());
}

}  // namespace
