/*
 * Images pair a shared, immutable bitmap with a size in points, and they draw through
 * GraphicsContext::drawImage. Named images are looked up first as PNG resources of the main
 * bundle, then as built-in drawings. The cache stores every name, including the ones that found
 * nothing, under one mutex. Every derived image (drawn, scaled, reduced, tinted) is made by
 * drawing into a fresh bitmap through drawn(), and reduced copies halve large bitmaps first.
 */
#include "kit/Image.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

#include "kit/Bundle.h"
#include "kit/Diagnostics.h"
#include "kit/PngCodec.h"

namespace kit {

namespace {

// The bitmap at half its width and height, each pixel the mean of four
// (premultiplied values average correctly).
std::shared_ptr<const Bitmap> halved(const Bitmap& b) {
    // Integer halving drops an odd last column or row.
    const int w = b.width() / 2, h = b.height() / 2;
    // The point size halves with the pixels, so the pixel density stays the same.
    auto out = std::make_shared<Bitmap>(w, h, Size{b.pointSize().width / 2, b.pointSize().height / 2});
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* top = b.data() + std::size_t(2 * y) * std::size_t(b.stride());
        const std::uint8_t* bottom = top + b.stride();
        std::uint8_t* row = out->data() + std::size_t(y) * std::size_t(out->stride());
        for (int x = 0; x < w; ++x) {
            // Each output pixel reads two neighbouring 4-byte input pixels, hence 8 bytes per x.
            const std::size_t i = std::size_t(8 * x);
            for (int c = 0; c < 4; ++c) {
                const unsigned sum = unsigned(top[i + c]) + top[i + 4 + c] + bottom[i + c] + bottom[i + 4 + c];
                // Adding 2 rounds to the nearest value. For example, 1+2+3+4 = 10 gives 12/4 = 3.
                row[4 * x + c] = std::uint8_t((sum + 2) / 4);
            }
        }
    }
    return out;
}

std::mutex gNamedMutex;
// Misses are stored as nullopt, so a missing name is not searched again. std::less<> lets find
// take a string_view.
std::map<std::string, std::optional<Image>, std::less<>> gNamed;

// Built-in drawings in an unflipped context, so y grows upwards from the bottom-left. Unknown
// names give an empty Image.
Image systemImage(std::string_view name) {
    const Color ink = Color::rgb255(90, 90, 95);
    const Color blue = Color::rgb255(88, 160, 230);
    if (name == kImageNameComputer)
        return Image::drawn({32, 32}, [&](GraphicsContext& g) {
            g.setFillColor(ink);
            g.fillRoundedRect({3, 9, 26, 19}, 2, 2);
            g.setFillColor(blue);
            g.fillRect({5, 11, 22, 15});
            g.setFillColor(ink);
            g.fillRect({13, 5, 6, 4});
            g.fillRoundedRect({8, 3, 16, 2}, 1, 1);
        });
    if (name == kImageNameNetwork)
        return Image::drawn({32, 32}, [&](GraphicsContext& g) {
            g.setFillColor(blue);
            g.fillOval({3, 3, 26, 26});
            g.setStrokeColor(Color::white());
            g.setLineWidth(1.5);
            g.strokeOval({10, 3, 12, 26});
            g.strokeLine({3, 16}, {29, 16});
            g.strokeLine({6, 23}, {26, 23});
            g.strokeLine({6, 9}, {26, 9});
        });
    // Both folder names share the shape; only the smart variant adds the magnifier.
    if (name == kImageNameFolder || name == kImageNameFolderSmart)
        return Image::drawn({32, 32}, [&](GraphicsContext& g) {
            g.setFillColor(Color::rgb255(110, 180, 240));
            g.fillRoundedRect({2, 22, 12, 4}, 1.5, 1.5);
            g.setFillColor(Color::rgb255(130, 195, 245));
            g.fillRoundedRect({2, 5, 28, 19}, 2, 2);
            if (name == kImageNameFolderSmart) {
                g.setFillColor(Color::rgb255(60, 120, 190));
                g.fillRect({10, 13, 12, 2});
                g.setStrokeColor(Color::rgb255(60, 120, 190));
                g.setLineWidth(2);
                g.strokeOval({11, 11, 8, 8});
                g.strokeLine({18, 12}, {23, 7});
            }
        });
    if (name == kImageNameApplicationIcon)
        return Image::drawn({32, 32}, [&](GraphicsContext& g) {
            g.setFillColor(Color::rgb255(70, 130, 200));
            g.fillRoundedRect({2, 2, 28, 28}, 6, 6);
            g.setFillColor(Color::white());
            g.fillRoundedRect({8, 8, 16, 16}, 3, 3);
        });
    if (name == kImageNameMenuMixedState) {
        Image i = Image::drawn({10, 10}, [&](GraphicsContext& g) {
            g.setFillColor(Color::black());
            g.fillRect({2, 4, 6, 2});
        });
        // The menu state marks are template images, which tinted leaves unchanged.
        i.setTemplate(true);
        return i;
    }
    if (name == kImageNameMenuOnState) {
        Image i = Image::drawn({10, 10}, [&](GraphicsContext& g) {
            g.setStrokeColor(Color::black());
            g.setLineWidth(1.5);
            Path p;
            p.moveTo({1.5, 5});
            p.lineTo({4, 2});
            p.lineTo({8.5, 8.5});
            p.setLineWidth(1.5);
            g.stroke(p);
        });
        i.setTemplate(true);
        return i;
    }
    return {};
}

std::optional<Image> loadNamed(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const Bundle& bundle = Bundle::main();
    std::filesystem::path asGiven(name);
    std::vector<std::pair<std::string, std::string>> candidates;
    std::string ext = asGiven.extension().string();
    // Example: "icon.png" tries ("icon.png",""), then ("icon","png"), then ("icon.png","png"). A
    // plain "icon" tries ("icon","png") twice.
    if (ext == ".png" || ext == ".PNG") candidates.emplace_back(std::string(name), "");
    candidates.emplace_back(asGiven.stem().string(), "png");
    if (ext.empty() || ext == ".png") candidates.emplace_back(std::string(name), "png");
    for (auto& [base, type] : candidates) {
        if (base.empty()) continue;
        auto path = bundle.pathForResource(base, type);
        if (!path) continue;
        std::string error;
        auto bitmap = PngCodec::readFile(*path, &error);
        // A resource that fails to decode is reported and the next candidate is tried.
        if (!bitmap) {
            reportDiagnostic("image \"" + std::string(name) + "\": " + error);
            continue;
        }
        return Image(bitmap);
    }
    // Built-in drawings are checked only after every bundle candidate has failed.
    Image system = systemImage(name);
    if (!system.isEmpty()) return system;
    return std::nullopt;
}

}  // namespace

Image::Image(std::shared_ptr<const Bitmap> bitmap) : bitmap_(std::move(bitmap)) {
    // A null bitmap keeps the default size.
    if (bitmap_) size_ = bitmap_->pointSize();
}

Image::Image(std::shared_ptr<const Bitmap> bitmap, Size size) : bitmap_(std::move(bitmap)), size_(size) {}

Image Image::drawn(Size size, const std::function<void(GraphicsContext&)>& drawing, double pixelsPerPoint) {
    // A size too large for a bitmap at this scale is drawn coarser.
    const auto pixels = Bitmap::fittingPixels(size, pixelsPerPoint);
    const int w = pixels.width, h = pixels.height;
    auto bitmap = std::make_shared<Bitmap>(w, h, size);
    {
        // The inner scope ends the context, whose destructor flushes, before the bitmap is
        // wrapped. A null drawing leaves the new bitmap as created.
        GraphicsContext g(*bitmap);
        if (drawing) drawing(g);
    }
    return Image(bitmap, size);
}

std::optional<Image> Image::named(std::string_view name) {
    // The lock is held while loading, so lookups of any name wait for a load in progress. The
    // caller gets a copy of the cached optional.
    std::lock_guard lock(gNamedMutex);
    auto it = gNamed.find(name);
    if (it == gNamed.end()) {
        auto image = loadNamed(name);
        // Only images that were found record the name they were asked for.
        if (image) image->name_ = std::string(name);
        it = gNamed.emplace(std::string(name), std::move(image)).first;
    }
    return it->second;
}

std::optional<Image> Image::fromFile(const std::string& path, std::string* error) {
    auto bitmap = PngCodec::readFile(path, error);
    if (!bitmap) return std::nullopt;
    return Image(bitmap);
}

void Image::clearNamedCache() {
    std::lock_guard lock(gNamedMutex);
    gNamed.clear();
}

void Image::draw(GraphicsContext& context, const Rect& destination, std::optional<Rect> source,
                 CompositingOperation op, double alpha) const {
    // An empty image draws nothing.
    if (isEmpty()) return;
    context.drawImage(*this, destination, source, op, alpha);
}

void Image::draw(GraphicsContext& context, Point at, CompositingOperation op, double alpha) const {
    // Drawn at its own point size, with no scaling.
    draw(context, Rect{at, size_}, std::nullopt, op, alpha);
}

Image Image::scaledCopy(Size size, double pixelsPerPoint) const {
    // The copy redraws the whole image into the new size; only the template flag is carried over.
    Image copy = drawn(size, [&](GraphicsContext& g) { draw(g, Rect{{0, 0}, size}); }, pixelsPerPoint);
    copy.template_ = template_;
    return copy;
}

Image Image::reducedCopy(double pixelsPerPoint) const {
    const double targetWidth = size_.width * pixelsPerPoint;
    const double targetHeight = size_.height * pixelsPerPoint;
    // The image comes back unchanged when it has no pixels, when the target is under one pixel, or
    // when the bitmap already has the target pixel size.
    if (!bitmap_ || bitmap_->isEmpty() || targetWidth < 1 || targetHeight < 1 ||
        (double(bitmap_->width()) == targetWidth && double(bitmap_->height()) == targetHeight))
        return *this;
    auto reduced = bitmap_;
    while (reduced->width() / 2 >= targetWidth && reduced->height() / 2 >= targetHeight) reduced = halved(*reduced);
    return Image(reduced, size_).scaledCopy(size_, pixelsPerPoint);
}

Image Image::tinted(const Color& color, CompositingOperation op) const {
    // Template images and empty images are returned as they are.
    if (template_ || isEmpty()) return *this;
    // k keeps the copy at the bitmap's own horizontal pixel density.
    double k = size_.width > 0 ? bitmap_->width() / size_.width : 1;
    Image copy = drawn(size_, [&](GraphicsContext& g) {
        // The image is drawn first, then its whole rectangle is filled with the colour under op,
        // which decides how the colour combines with the drawn pixels.
        draw(g, Rect{{0, 0}, size_});
        g.setFillColor(color);
        g.setCompositingOperation(op);
        g.fillRect(Rect{{0, 0}, size_});
    }, k);
    return copy;
}

}  // namespace kit
