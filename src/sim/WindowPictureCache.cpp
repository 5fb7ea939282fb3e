/*
 * Looks up, draws and keeps window pictures in one list ordered most recently used first, guarded
 * by one mutex. picture() searches under the lock for an equal key and moves a hit to the front.
 * On a miss it makes room and may take back the pixels of a dropped picture of the same pixel size
 * as a spare. It then draws outside the lock into the spare or a fresh bitmap, and locks again to
 * insert the picture unless another thread inserted that key meanwhile. drop() is the one path
 * that removes an entry, and it keeps bytes_ in step.
 */
#include "sim/WindowPictureCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

#include "sim/Renderer.h"

namespace sim {

namespace {

// Whether the cache's reference is the only one. Another thread's last reads
// of the pixels happen before it lets go of them, and nobody can take a new
// reference without the cache's lock.
bool heldByNobodyElse(const std::shared_ptr<kit::Bitmap>& bitmap) {
    // A count of 1 means only the cache's entry holds the bitmap; the acquire fence orders other
    // holders' earlier reads before the memset that reuses the pixels.
    if (bitmap.use_count() != 1) return false;
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
    return true;
}

}  // namespace

WindowPictureCache& WindowPictureCache::shared() {
    // A function-local static, constructed once on the first call even when several threads call
    // at the same time.
    static WindowPictureCache cache;
    return cache;
}

WindowPictureCache::Key WindowPictureCache::keyOf(const Window& w, const WindowParts& p, bool active,
                                                  kit::Appearance appearance, double scale) {
    Key k;
    k.number = w.number;
    k.frame = w.frame;
    k.title = w.title;
    k.contentColor = w.contentColor;
    k.closeEnabled = w.closeButton.enabled;
    k.minimizeEnabled = w.minimizeButton.enabled;
    k.zoomEnabled = w.zoomButton.enabled;
    k.titleBar = p.titleBar;
    k.titleText = p.titleText;
    k.closeButton = p.closeButton;
    k.minimizeButton = p.minimizeButton;
    k.zoomButton = p.zoomButton;
    k.fullScreenButton = p.fullScreenButton;
    k.toolbar = p.toolbar;
    k.content = p.content;
    k.active = active;
    k.appearance = appearance;
    k.scale = scale;
    return k;
}

std::shared_ptr<const kit::Bitmap> WindowPictureCache::picture(const Window& window, const WindowParts& parts,
                                                               bool active, kit::Appearance appearance,
                                                               double scale) {
    Key key = keyOf(window, parts, active, appearance, scale);
    // A window too large for a picture at this scale gets a coarser one.
    const auto pixels = kit::Bitmap::fittingPixels(window.frame.size, scale);
    const int width = pixels.width, height = pixels.height;
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    // False when this picture alone exceeds maxBytes or any limit is zero; it is then drawn and
    // returned but never stored. With the default 64 MiB, a 4096 by 4096 picture (67,108,864
    // bytes) is still kept, and one pixel row more is not.
    const bool keeps = bytes <= limits_.maxBytes && limits_.maxEntries > 0 && limits_.variantsPerWindow > 0;

    std::shared_ptr<kit::Bitmap> bitmap;
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            // The number is compared first as a cheap filter before the full key with its title
            // string and rects.
            if (it->key.number != key.number || !(it->key == key)) continue;
            // The hit moves to the front without copying, so the back of the list stays the least
            // recently used.
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().bitmap;
        }
        if (keeps) {
            // Room for the new picture: the window's oldest variant beyond its
            // share, then the least recently used pictures.
            std::size_t variants = 0;
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->key.number == key.number) {
                    ++variants;
                    oldest = it;
                }
            // Because the list is most recent first, the last match is the window's least recently
            // used variant; with two variants allowed and both kept, that one goes to make room.
            if (variants >= limits_.variantsPerWindow) drop(oldest, width, height, &bitmap);
            // Drops from the back until one more entry and its bytes fit within both limits.
            while (!entries_.empty() &&
                   (entries_.size() + 1 > limits_.maxEntries || bytes_ + bytes > limits_.maxBytes))
                drop(std::prev(entries_.end()), width, height, &bitmap);
        }
    }

    // Reused pixels are zeroed before drawing. The point size is set again because drop() matched
    // only the pixel size, and that size can come from another frame at another scale.
    if (bitmap) {
        std::memset(bitmap->data(), 0, bitmap->byteCount());
        bitmap->setPointSize(window.frame.size);
    } else {
        bitmap = std::make_shared<kit::Bitmap>(width, height, window.frame.size);
    }
    // Drawn without the lock, so other threads can read and fill the cache meanwhile.
    Renderer::drawApplicationWindow(*bitmap, window, parts, active, appearance);
    if (!keeps) return bitmap;

    std::lock_guard lock(mutex_);
    // Drawn meanwhile on another thread: the first one stays.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->key.number == key.number && it->key == key) return it->bitmap;
    entries_.push_front(Entry{std::move(key), bitmap});
    bytes_ += bitmap->byteCount();
    std::size_t variants = 0;
    // Counts the new window's other variants from the second entry on. With variantsPerWindow 2,
    // the first older variant makes the count 1 and stays; a second makes it 2 and is dropped.
    for (auto it = std::next(entries_.begin()); it != entries_.end();) {
        auto next = std::next(it);
        if (it->key.number == entries_.front().key.number && ++variants >= limits_.variantsPerWindow)
            drop(it, 0, 0, nullptr);
        it = next;
    }
    // The new entry always stays, even when it alone is over a limit; evicted pixels are freed,
    // not kept.
    while (entries_.size() > 1 && (entries_.size() > limits_.maxEntries || bytes_ > limits_.maxBytes))
        drop(std::prev(entries_.end()), 0, 0, nullptr);
    return bitmap;
}

void WindowPictureCache::drop(std::list<Entry>::iterator it, int width, int height,
                              std::shared_ptr<kit::Bitmap>* spare) {
    bytes_ -= it->bitmap->byteCount();
    // Pixels are taken only when the size matches and nobody else holds them, because the memset
    // would otherwise change a picture another holder still reads.
    if (spare && !*spare && width > 0 && height > 0 && it->bitmap->width() == width &&
        it->bitmap->height() == height && heldByNobodyElse(it->bitmap))
        *spare = std::move(it->bitmap);
    entries_.erase(it);
}

std::size_t WindowPictureCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t WindowPictureCache::byteCount() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

void WindowPictureCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    bytes_ = 0;
}

}  // namespace sim
