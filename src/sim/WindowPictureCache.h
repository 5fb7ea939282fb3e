#pragma once
// The drawn pictures of application windows, kept so that a window that has
// not changed is not drawn again: window images, snapshots and the Dock's
// thumbnails ask here instead of drawing.
//
// A picture is kept under everything that decides its pixels: the window's
// number (the pattern of its text lines), frame, title, content colour, the
// enabled state of its buttons, its parts (title-bar height of the system
// version, buttons present, toolbar), whether it is drawn active, the
// appearance and the scale. Any change of these is another key, so a changed
// window is drawn anew and nothing needs to be told of changes; the pixels of
// a kept picture are never changed while anyone else holds it.
//
// Memory stays bounded: at most `variantsPerWindow` pictures per window
// number (an active and an inactive one), `maxEntries` pictures and
// `maxBytes` of pixels, the least recently used going first. A picture that
// goes and that nobody else holds lends its pixels to the next picture of the
// same pixel size, so that redrawing a changed window touches no fresh memory.
//
// Threads: any thread; one mutex, never held while drawing.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/Bitmap.h"
#include "kit/Color.h"
#include "kit/Geometry.h"
#include "sim/Desktop.h"

namespace sim {

class WindowPictureCache {
public:
    struct Limits {
        std::size_t maxBytes = std::size_t(64) << 20;
        std::size_t maxEntries = 256;
        std::size_t variantsPerWindow = 2;
    };

    WindowPictureCache() : WindowPictureCache(Limits{}) {}
    explicit WindowPictureCache(Limits limits) : limits_(limits) {}
    WindowPictureCache(const WindowPictureCache&) = delete;
    WindowPictureCache& operator=(const WindowPictureCache&) = delete;

    // The one the renderer uses.
    static WindowPictureCache& shared();

    // The picture Renderer::drawApplicationWindow draws for these arguments:
    // the kept one, or drawn now and kept. Never null (empty for an empty frame).
    // A frame too large for a bitmap at `scale` is drawn with fewer pixels
    // (Bitmap::fittingPixels); the point size is the frame's all the same.
    std::shared_ptr<const kit::Bitmap> picture(const Window& window, const WindowParts& parts, bool active,
                                               kit::Appearance appearance, double scale = 1);

    // What is kept.
    std::size_t size() const;
    std::size_t byteCount() const;
    void clear();

private:
    struct Key {
        WindowNumber number = platform::kNullWindow;
        kit::Rect frame;
        std::optional<std::string> title;
        std::uint32_t contentColor = 0;
        bool closeEnabled = false, minimizeEnabled = false, zoomEnabled = false;
        kit::Rect titleBar, titleText, closeButton, minimizeButton, zoomButton, fullScreenButton, toolbar, content;
        bool active = false;
        kit::Appearance appearance = kit::Appearance::light;
        double scale = 1;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Entry {
        Key key;
        std::shared_ptr<kit::Bitmap> bitmap;
    };

    static Key keyOf(const Window& window, const WindowParts& parts, bool active, kit::Appearance appearance,
                     double scale);
    // Under the lock: forgets an entry, keeping in `spare` (when given and
    // still empty) its pixels if they have that size and nobody else holds them.
    void drop(std::list<Entry>::iterator it, int width, int height, std::shared_ptr<kit::Bitmap>* spare);

    Limits limits_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    std::size_t bytes_ = 0;
};

}  // namespace sim
