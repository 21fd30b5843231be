// Embedded raster images for the host: a BMP file decoded and handed on as image records
// (a header, then per row its device start and end, pixel count and step, and the pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dwgkit {

// Record tags, four bytes each (host byte order).
constexpr std::int32_t kImageTagHeader = 0x1000000;
constexpr std::int32_t kImageTagRow = 0x2000000;
// Pixel kinds: one bit per pixel (set = white), else red, green, blue bytes.
constexpr std::int32_t kImageKindBits = 2;
constexpr std::int32_t kImageKindRgb = 3;

struct DecodedImage {
    int width = 0, height = 0;
    bool bilevel = false;
    std::vector<std::uint8_t> rgb;  // rows top first, 3 bytes a pixel
};

// Reads an uncompressed BMP of 1, 4, 8, 24 or 32 bits; false when the bytes are no such
// file or claim more than they hold.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedImage& out);

// Device placement: the top-left corner of the image, and the device step of one pixel
// along a row (u) and down a column (down).
struct ImagePlacement {
    double x0 = 0, y0 = 0, ux = 1, uy = 0, downX = 0, downY = -1;
};

// Calls emit(bytes, count) with the header, then once per row with its record and pixels.
template <class Emit>
void EmitImageRecords(const DecodedImage& img, const ImagePlacement& p, Emit&& emit);

std::vector<std::uint8_t> ImageHeaderRecord(const DecodedImage& img);
std::vector<std::uint8_t> ImageRowRecord(const DecodedImage& img, const ImagePlacement& p, int row);

template <class Emit>
void EmitImageRecords(const DecodedImage& img, const ImagePlacement& p, Emit&& emit) {
    const auto h = ImageHeaderRecord(img);
    emit(h.data(), static_cast<int>(h.size()));
    for (int r = 0; r < img.height; ++r) {
        const auto rec = ImageRowRecord(img, p, r);
        emit(rec.data(), static_cast<int>(rec.size()));
    }
}

}  // namespace dwgkit
