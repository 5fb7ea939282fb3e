#pragma once
// Pictures of the simulated desktop, drawn with the kit's drawing layer
// (Cairo and Pango, font "DejaVu Sans"):
// - an application window: its title bar (active or inactive) with the three
//   coloured buttons and the centred title, a toolbar strip when it has one,
//   and its content colour with a pattern of text lines;
// - window images for WindowServer::createImage (one window, also off screen,
//   or the windows a list option selects over a rectangle, composed back to
//   front with their alpha; our own windows show their content);
// - snapshots of the screens as a person sees them: the desktop background,
//   the menu bar with the active application's name and menus, the windows in
//   stacking order, the Dock with an icon per regular application and the
//   minimised windows as thumbnails, the application switcher while it
//   shows, and the pointer.
// Application windows' pictures are kept between drawings while the windows
// do not change (WindowPictureCache).
//
// The layout of the menu bar and the Dock is shared with the event delivery,
// which routes clicks on them.
//
// Threads: main thread (our windows' content providers are called). Drawing
// never holds the desktop's lock while it calls a content provider.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Bitmap.h"
#include "kit/Color.h"
#include "kit/Geometry.h"
#include "platform/Identifiers.h"
#include "sim/Desktop.h"

namespace kit {
class GraphicsContext;
}

namespace sim {

// An item of the Dock: a running application's icon, or a minimised window.
struct DockItem {
    enum class Kind { application, window };
    Kind kind = Kind::application;
    pid_t pid = 0;
    platform::WindowNumber window = platform::kNullWindow;
    kit::Rect frame;  // global top-left coordinates
};

struct DockLayout {
    kit::Rect frame;  // the Dock's band (empty without a Dock), global top-left
    std::vector<DockItem> items;
    kit::Rect divider;  // between applications and windows (empty when no window)
};

class Renderer {
public:
    explicit Renderer(Desktop& desktop) : desktop_(desktop) {}

    // --- Layout (desktop lock held) ----------------------------------------
    // The Dock on screen 0 along the edge of its orientation: applications in
    // launch order (regular ones, the Dock itself left out), then the
    // minimised windows.
    static DockLayout dockLayout(const Desktop& desktop);
    // The menu bar along the top of screen 0 (global top-left).
    static kit::Rect menuBarFrame(const Desktop& desktop);

    // --- Drawing ---------------------------------------------------------
    // The picture of an application window, frame-sized in points at `scale`
    // pixels per point (fewer pixels for a frame too large for a bitmap at
    // `scale`, see kit::Bitmap::fittingPixels), drawn now.
    static kit::Bitmap drawApplicationWindow(const Window& window, const WindowParts& parts, bool active,
                                             kit::Appearance appearance, double scale = 1);
    // The same drawn into a transparent bitmap whose point size is the
    // frame's size (its pixel size sets the scale).
    static void drawApplicationWindow(kit::Bitmap& into, const Window& window, const WindowParts& parts, bool active,
                                      kit::Appearance appearance);
    // The same drawn into a context whose coordinates are global top-left
    // (y downwards); only what its clip lets through is drawn, so a window
    // of any size costs no more than the target it is drawn into.
    static void drawApplicationWindow(kit::GraphicsContext& into, const Window& window, const WindowParts& parts,
                                      bool active, kit::Appearance appearance);
    // The same picture, kept while the window does not change (see
    // WindowPictureCache): images, snapshots and the Dock draw these.
    static std::shared_ptr<const kit::Bitmap> applicationWindowPicture(const Window& window, const WindowParts& parts,
                                                                       bool active, kit::Appearance appearance,
                                                                       double scale = 1);

    // An application's icon as the Dock shows it: a rounded square in its
    // colour with the name's first character, 32 x 32 points at 2 pixels
    // per point.
    static std::shared_ptr<const kit::Bitmap> applicationIcon(std::uint32_t color, const std::string& name);
    // The icons the file manager shows for a folder (a blue folder with its
    // tab) and for a document (a white page with a folded corner and lines
    // of text), 32 x 32 points at 2 pixels per point.
    static std::shared_ptr<const kit::Bitmap> folderIcon();
    static std::shared_ptr<const kit::Bitmap> documentIcon();

    // WindowServer::createImage (see WindowServer.h); null for an empty
    // rectangle or when nothing is selected and no rectangle is given. The
    // image of one application window over exactly its frame at a whole
    // number of pixels is its kept picture itself.
    // With `pixelsPerPoint` the image is drawn at that scale instead of the
    // one the image options choose (WindowServer::createImageAtScale).
    std::shared_ptr<const kit::Bitmap> createImage(std::optional<kit::Rect> screenBounds, std::uint32_t listOptions,
                                                   platform::WindowNumber relativeTo, std::uint32_t imageOptions,
                                                   std::optional<double> pixelsPerPoint = std::nullopt) const;

    // The screens as a person sees them, one pixel per point: one screen, or
    // all of them in their arrangement (areas between screens black). Empty,
    // with the reason in `error`, when the screen does not exist or the
    // picture would be larger than a bitmap may be.
    kit::Bitmap snapshot(std::optional<std::size_t> screenIndex = std::nullopt, std::string* error = nullptr) const;
    // The same as PNG; empty when the screen does not exist.
    std::vector<std::uint8_t> snapshotPng(std::optional<std::size_t> screenIndex = std::nullopt) const;
    bool writeSnapshot(const std::filesystem::path& path, std::optional<std::size_t> screenIndex = std::nullopt,
                       std::string* error = nullptr) const;

    // Fills the desktop's imageMaker with createImage.
    static void install(const std::shared_ptr<Desktop>& desktop);

    // The appearance of the global setting "AppleInterfaceStyle" ("Dark").
    static kit::Appearance appearance();

    // Sizes.
    static constexpr double kDockIconSize = 48;
    static constexpr double kDockGap = 8;

private:
    Desktop& desktop_;
};

}  // namespace sim
