/*
 * Converts between Bitmap pixels and PNG bytes through Cairo's stream functions: readChunk feeds a
 * memory buffer to the decoder, and writeChunk collects the encoder's output. decode refuses
 * oversized or malformed input from the header bytes before Cairo sees it, then repaints Cairo's
 * result into a new ARGB32 Bitmap. readFile and writeFile wrap decode and encode with a
 * size-capped read and a temporary-then-rename write.
 */
#include "kit/PngCodec.h"

#include <cairo.h>
#include <fmt/format.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "kit/RegularFile.h"

namespace kit {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset = 0;
};

cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    // offset never passes size, so size - offset cannot wrap. Asking for more than is left is a
    // read error, which Cairo reports through the surface's status.
    if (length > r->size - r->offset) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->offset, length);
    r->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::vector<std::uint8_t> PngCodec::encode(const Bitmap& bitmap) {
    std::vector<std::uint8_t> out;
    if (bitmap.isEmpty()) return out;
    // The surface wraps the bitmap's own memory rather than a copy of it.
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(bitmap.data()),
                                                             CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height(),
                                                             bitmap.stride());
    // A failed write clears the output, so an empty vector stands for failure as well as for an
    // empty bitmap.
    if (cairo_surface_write_to_png_stream(s, writeChunk, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    cairo_surface_destroy(s);
    return out;
}

bool PngCodec::writeFile(const Bitmap& bitmap, const std::filesystem::path& path, std::string* error) {
    auto bytes = encode(bitmap);
    if (bytes.empty()) {
        setError(error, "nothing to write: the image is empty");
        return false;
    }
    // The bytes go to the path plus ".tmp" first. The rename then puts a complete file in place at
    // once, so the old file stays until a whole new one exists.
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) {
            setError(error, fmt::format("cannot write {}", tmp.string()));
            return false;
        }
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // flush pushes the buffer out now, so a full disk shows in the stream state here rather
        // than at close, where it would go unchecked.
        f.flush();
        if (!f) {
            setError(error, fmt::format("cannot write {}", tmp.string()));
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        setError(error, fmt::format("cannot rename {} to {}: {}", tmp.string(), path.string(), ec.message()));
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

std::shared_ptr<Bitmap> PngCodec::decode(const std::uint8_t* data, std::size_t size, std::string* error) {
    // 33 bytes is the least that can hold the 8-byte signature and a whole header chunk: 4 bytes
    // of length, 4 of type, 13 of data and 4 of CRC.
    if (!data || size < 33 || std::memcmp(data, kSignature, 8) != 0) {
        setError(error, "not a PNG file (bad signature or too short)");
        return nullptr;
    }
    if (size > kMaxFileSize) {
        setError(error, fmt::format("PNG data of {} bytes is over the limit of {}", size, kMaxFileSize));
        return nullptr;
    }
    // The first chunk must be the 13-byte image header.
    if (bigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) {
        setError(error, "PNG data does not start with an image header");
        return nullptr;
    }
    // Width and height are the header's first two big-endian words, at offsets 16 and 20 (8
    // signature + 4 length + 4 type).
    std::uint32_t w = bigEndian32(data + 16), h = bigEndian32(data + 20);
    // This is checked before Cairo allocates anything; for example, a 20000 by 10 image is refused
    // here.
    if (w == 0 || h == 0 || w > std::uint32_t(kMaxDimension) || h > std::uint32_t(kMaxDimension)) {
        setError(error, fmt::format("PNG image of {}x{} pixels is empty or over the limit of {}", w, h, kMaxDimension));
        return nullptr;
    }
    if (!Bitmap::fits(w, h)) {
        setError(error, "PNG image: " + Bitmap::sizeError(w, h));
        return nullptr;
    }
    Reader reader{data, size};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readChunk, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        setError(error, fmt::format("PNG data cannot be decoded: {}", cairo_status_to_string(cairo_surface_status(s))));
        cairo_surface_destroy(s);
        return nullptr;
    }
    int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    auto bitmap = std::make_shared<Bitmap>(width, height);
    // Whatever format Cairo chose, paint it into premultiplied ARGB32.
    cairo_surface_t* target = cairo_image_surface_create_for_data(bitmap->data(), CAIRO_FORMAT_ARGB32, width, height,
                                                                  bitmap->stride());
    cairo_t* cr = cairo_create(target);
    // SOURCE replaces the target's pixels, alpha included, with the image's own instead of
    // blending onto them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The flush makes sure Cairo's drawing is in the bitmap's memory before the wrapping surface
    // goes.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(s);
    return bitmap;
}

std::shared_ptr<Bitmap> PngCodec::readFile(const std::filesystem::path& path, std::string* error) {
    const RegularFile file = readRegularFile(path, kMaxFileSize);
    // Too large is told apart from other failures so that the message can name the limit.
    if (file.status == RegularFile::Status::tooLarge) {
        setError(error, fmt::format("{} is over the limit of {}: {}", path.string(), kMaxFileSize, file.error));
        return nullptr;
    }
    if (!file) {
        setError(error, fmt::format("cannot read {}: {}", path.string(), file.error));
        return nullptr;
    }
    std::string why;
    auto bitmap = decode(file.data().data(), file.bytes.size(), &why);
    if (!bitmap) setError(error, fmt::format("{}: {}", path.string(), why));
    return bitmap;
}

}  // namespace kit
