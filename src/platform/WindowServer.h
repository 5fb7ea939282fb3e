#pragma once
// The window server: every window of every process (ours included), front to
// back; window images; hit-testing; and the registration of our own windows.
//
// Order: windows stand by level (higher in front), and within a level in the
// order they were last ordered in. The window list runs front to back over all
// windows: on-screen ones first, then the off-screen ones (ordered out,
// minimised, hidden applications' windows, windows of other spaces).
//
// Threads: windowList(), windowNumbers() and windowNumberAt() may be called
// from any thread. createImage() and createWindow() are for the main thread
// (an image may ask our windows' content providers for their pixels).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/Bitmap.h"
#include "kit/Geometry.h"
#include "platform/Identifiers.h"
#include "platform/OwnWindow.h"
#include "platform/WindowInfo.h"

namespace platform {

// Options of the window list and of window images, with the platform's bits.
inline constexpr std::uint32_t kWindowListOptionAll = 0;  // every window; the relative window is ignored
inline constexpr std::uint32_t kWindowListOptionOnScreenOnly = 1;
// On-screen windows in front of (behind) the relative window, not including
// it; with relative window 0, every on-screen window.
inline constexpr std::uint32_t kWindowListOptionOnScreenAboveWindow = 2;
inline constexpr std::uint32_t kWindowListOptionOnScreenBelowWindow = 4;
// The relative window itself: alone, just that window (on screen or not);
// with the above/below options, added to their list.
inline constexpr std::uint32_t kWindowListOptionIncludingWindow = 8;
// Leave out the desktop elements (levels up to kMaximumDesktopElementLevel).
inline constexpr std::uint32_t kWindowListExcludeDesktopElements = 16;

inline constexpr std::uint32_t kWindowImageDefault = 0;  // at the screen's backing resolution
inline constexpr std::uint32_t kWindowImageBoundsIgnoreFraming = 1;
inline constexpr std::uint32_t kWindowImageShouldBeOpaque = 2;  // no transparent pixels: white behind
inline constexpr std::uint32_t kWindowImageOnlyShadows = 4;
inline constexpr std::uint32_t kWindowImageBestResolution = 8;
inline constexpr std::uint32_t kWindowImageNominalResolution = 16;  // one pixel per point

// Options of windowNumbers(), with the platform's bits.
inline constexpr std::uint32_t kWindowNumberListAllSpaces = 16;
inline constexpr std::uint32_t kWindowNumberListAllApplications = 256;

class WindowServer {
public:
    virtual ~WindowServer() = default;

    // The windows that the options select, front to back (see the option
    // bits). Empty when none is selected or the list is not available.
    virtual std::vector<WindowInfo> windowList(std::uint32_t options, WindowNumber relativeTo) const = 0;

    // The numbers of the visible (ordered-in) windows, front to back: ours
    // only, or every application's with kWindowNumberListAllApplications; on
    // the current space only, or on every space with kWindowNumberListAllSpaces.
    // Empty when the list is not available.
    virtual std::vector<WindowNumber> windowNumbers(std::uint32_t options) const = 0;

    // An image of the windows that the list options select (relative to a
    // window, as windowList()), composed back to front with their alpha, over
    // a rectangle in global top-left coordinates; without a rectangle, the
    // smallest one that holds the selected windows. Areas without a window are
    // transparent. The point size is the rectangle's size; the pixel size
    // follows the image options. A window chosen alone by
    // kWindowListOptionIncludingWindow is drawn even when it is off screen
    // (its last contents). Null when the rectangle is empty or no image can be
    // made. An image too large for a bitmap at its resolution is made with
    // the pixels that fit (kit::Bitmap::fittingPixels): coarser, with the
    // same point size.
    virtual std::shared_ptr<const kit::Bitmap> createImage(std::optional<kit::Rect> screenBounds,
                                                           std::uint32_t listOptions, WindowNumber relativeTo,
                                                           std::uint32_t imageOptions) = 0;
    // The same image at `pixelsPerPoint` pixels per point (at most: it fits
    // as above), whatever the screens' backing scale: a picture made at the
    // size it is shown at, such as a thumbnail of a large window.
    virtual std::shared_ptr<const kit::Bitmap> createImageAtScale(std::optional<kit::Rect> screenBounds,
                                                                  std::uint32_t listOptions, WindowNumber relativeTo,
                                                                  double pixelsPerPoint) = 0;

    // The frontmost on-screen window under a point (global bottom-left
    // coordinates), by level and order, skipping windows that ignore mouse
    // events; with belowWindow set, only windows behind that one count.
    // kNullWindow when there is none.
    virtual WindowNumber windowNumberAt(kit::Point point, WindowNumber belowWindow) const = 0;

    // Registers one of our own windows (ordered out, transparent until it has
    // content). Its number is assigned at once.
    virtual std::shared_ptr<OwnWindow> createWindow(const OwnWindowConfiguration& configuration) = 0;
};

}  // namespace platform
