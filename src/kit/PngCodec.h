#pragma once
// PNG files: writing bitmaps (window renderings, snapshots) and reading
// images (bundle resources, icons). Encoding and decoding go through Cairo.
//
// Reading is bounded: files over kMaxFileSize bytes and images over
// kMaxDimension pixels in either direction, or larger than a Bitmap may be,
// are refused before anything is decoded. Failures answer null (or false) and say why in `error`.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/Bitmap.h"

namespace kit {

class PngCodec {
public:
    static constexpr int kMaxDimension = 16384;
    static constexpr std::size_t kMaxFileSize = std::size_t(64) << 20;

    // The PNG form of a bitmap (straight alpha, 8 bits per channel). Empty for
    // an empty bitmap.
    static std::vector<std::uint8_t> encode(const Bitmap& bitmap);
    // Writes the PNG form to a file, through a temporary file and a rename.
    static bool writeFile(const Bitmap& bitmap, const std::filesystem::path& path, std::string* error = nullptr);

    // A bitmap (premultiplied ARGB32, point size = pixel size) from PNG data.
    static std::shared_ptr<Bitmap> decode(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
    static std::shared_ptr<Bitmap> readFile(const std::filesystem::path& path, std::string* error = nullptr);
};

}  // namespace kit
