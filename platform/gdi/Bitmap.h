// A monochrome band bitmap: rows of one bit per pixel, most significant bit first, each row
// padded to a multiple of 16 bits, bit 1 = white. The bitmap can stand for a horizontal band
// of a larger sheet: `Top` is the sheet row its first row shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace platform::gdi {

class Bitmap {
public:
    // Largest bitmap we agree to allocate, in bytes.
    static constexpr size_t kMaxBytes = size_t{1} << 30;

    Bitmap() = default;
    // An all-white bitmap; an invalid size leaves it empty (see Create).
    Bitmap(int32_t width, int32_t height, int32_t top = 0);

    // (Re)creates an all-white bitmap of width x height pixels showing the sheet rows from
    // top on. Returns false (and leaves the bitmap empty) for a size that is not positive or
    // larger than kMaxBytes.
    bool Create(int32_t width, int32_t height, int32_t top = 0);
    bool Valid() const { return width_ > 0; }

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Top() const { return top_; }
    // Moves the band to another place on the sheet without touching its pixels.
    void SetTop(int32_t top) { top_ = top; }
    // Bytes of one row: ceil(width / 16) x 2.
    size_t RowBytes() const { return stride_; }
    size_t SizeBytes() const { return bits_.size(); }
    static size_t RowBytesFor(int32_t width) { return (static_cast<size_t>(width) + 15) / 16 * 2; }

    // Row y of the bitmap (0 = first row, not a sheet row); nullptr outside.
    const uint8_t* Row(int32_t y) const;
    uint8_t* Row(int32_t y);
    const uint8_t* Bits() const { return bits_.data(); }
    uint8_t* Bits() { return bits_.data(); }

    // Every pixel to one colour (the padding bits too).
    void Fill(Color color);
    // The colour of bitmap pixel (x, y); white outside the bitmap.
    Color Pixel(int32_t x, int32_t y) const;
    // Copies whole rows from the first on into out, at most maxBytes bytes; returns the bytes
    // copied.
    size_t CopyBits(uint8_t* out, size_t maxBytes) const;
    // Number of black pixels (padding not counted).
    uint64_t CountBlack() const;

private:
    std::vector<uint8_t> bits_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t top_ = 0;
    size_t stride_ = 0;
};

}  // namespace platform::gdi
