// Embedded raster images for the host: a BMP file decoded and handed on as image records
// (a header, then per row its device start and end, pixel count and step, and the pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dwgkit/Entities.h"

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

// The part of an image that shows: a polygon in the entity's pixel coordinates ((0, 0) the
// centre of the top-left pixel, y down), filled even-odd; a pixel shows when its centre lies
// inside (outside when inverted), a centre on the boundary counting as inside on the left
// and top sides, outside on the right and bottom ones. No polygon: the whole image.
struct ImageClip {
    std::vector<double> polygon;  // x, y pairs
    bool inverted = false;
    double scaleX = 1, scaleY = 1;  // entity pixels a file pixel
};

// The clip of an IMAGE entity for its decoded file: its boundary when clipping is on (two
// points are opposite corners of a rectangle, three or more a polygon).
ImageClip ImageClipOf(const ImageGeom& g, const DecodedImage& img);

// Which file pixels of a row show (true), and whether any does.
bool ImageRowVisible(const DecodedImage& img, const ImageClip& clip, int row,
                     std::vector<bool>& shown);

// Calls emit(bytes, count) with the header, then once per row with its record and pixels.
// With a clip, rows that show nothing are left out, the others cut to their first and last
// shown pixel, and the hidden pixels between handed on as white.
template <class Emit>
void EmitImageRecords(const DecodedImage& img, const ImagePlacement& p, const ImageClip& clip,
                      Emit&& emit);
template <class Emit>
void EmitImageRecords(const DecodedImage& img, const ImagePlacement& p, Emit&& emit) {
    EmitImageRecords(img, p, ImageClip{}, emit);
}

std::vector<std::uint8_t> ImageHeaderRecord(const DecodedImage& img);
// The record of row `row` from pixel `first` on, count pixels; pixels not shown are white.
std::vector<std::uint8_t> ImageRowRecord(const DecodedImage& img, const ImagePlacement& p, int row,
                                         int first = 0, int count = -1,
                                         const std::vector<bool>* shown = nullptr);

template <class Emit>
void EmitImageRecords(const DecodedImage& img, const ImagePlacement& p, const ImageClip& clip,
                      Emit&& emit) {
    const auto h = ImageHeaderRecord(img);
    emit(h.data(), static_cast<int>(h.size()));
    std::vector<bool> shown;
    for (int r = 0; r < img.height; ++r) {
        if (clip.polygon.empty()) {
            const auto rec = ImageRowRecord(img, p, r);
            emit(rec.data(), static_cast<int>(rec.size()));
            continue;
        }
        if (!ImageRowVisible(img, clip, r, shown))
            continue;
        int first = 0, last = img.width - 1;
        while (!shown[static_cast<std::size_t>(first)])
            ++first;
        while (!shown[static_cast<std::size_t>(last)])
            --last;
        const auto rec = ImageRowRecord(img, p, r, first, last - first + 1, &shown);
        emit(rec.data(), static_cast<int>(rec.size()));
    }
}

}  // namespace dwgkit
