// The target every rasterizer writes to: a band bitmap seen in sheet coordinates, an
// inclusive clip box (already cut to the band) and the colour being painted. Spans and pixels
// handed to it must lie inside the clip box.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/gdi/Bitmap.h"

namespace platform::gdi {

struct Surface {
    uint8_t* bits = nullptr;
    int64_t stride = 0;
    int64_t top = 0;  // sheet row of the bitmap's first row
    // Inclusive clip box in sheet coordinates; empty when x0 > x1 or y0 > y1.
    int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool black = true;

    // A surface over the whole bitmap cut to clip (inclusive sheet coordinates); empty when
    // the bitmap is not valid.
    static Surface For(Bitmap& bitmap, int64_t cx0, int64_t cy0, int64_t cx1, int64_t cy1,
                       bool black) {
        Surface s;
        if (!bitmap.Valid()) {
            return s;
        }
        s.bits = bitmap.Bits();
        s.stride = static_cast<int64_t>(bitmap.RowBytes());
        s.top = bitmap.Top();
        s.x0 = cx0 > 0 ? cx0 : 0;
        s.x1 = cx1 < bitmap.Width() - 1 ? cx1 : bitmap.Width() - 1;
        s.y0 = cy0 > s.top ? cy0 : s.top;
        const int64_t bottom = s.top + bitmap.Height() - 1;
        s.y1 = cy1 < bottom ? cy1 : bottom;
        s.black = black;
        return s;
    }

    bool Empty() const { return x0 > x1 || y0 > y1; }

    uint8_t* RowPtr(int64_t y) const { return bits + (y - top) * stride; }

    // Pixels xa..xb (inclusive) of sheet row y.
    void Span(int64_t y, int64_t xa, int64_t xb) const {
        uint8_t* row = RowPtr(y);
        const int64_t ba = xa >> 3;
        const int64_t bb = xb >> 3;
        if (bb - ba < 8 && ba + 8 <= stride) {
            // One word: pixels xa..xb of the 64 from byte ba on, the first in the top bit.
            const int shift = static_cast<int>(xa & 7);
            const int count = static_cast<int>(xb - xa) + 1;
            const uint64_t mask = (~uint64_t{0} << (64 - count)) >> shift;
            uint64_t word;
            std::memcpy(&word, row + ba, sizeof word);
            word = __builtin_bswap64(word);
            word = black ? word & ~mask : word | mask;
            word = __builtin_bswap64(word);
            std::memcpy(row + ba, &word, sizeof word);
            return;
        }
        const uint8_t left = static_cast<uint8_t>(0xFFu >> (xa & 7));
        const uint8_t right = static_cast<uint8_t>(0xFF00u >> ((xb & 7) + 1));
        if (ba == bb) {
            Apply(row + ba, left & right);
            return;
        }
        Apply(row + ba, left);
        if (bb > ba + 1) {
            std::memset(row + ba + 1, black ? 0x00 : 0xFF, static_cast<size_t>(bb - ba - 1));
        }
        Apply(row + bb, right);
    }

    // Same as Span, but clips xa..xb to the box first (row y must be inside).
    void ClippedSpan(int64_t y, int64_t xa, int64_t xb) const {
        if (xa < x0) {
            xa = x0;
        }
        if (xb > x1) {
            xb = x1;
        }
        if (xa <= xb) {
            Span(y, xa, xb);
        }
    }

    void Pixel(int64_t x, int64_t y) const {
        Apply(RowPtr(y) + (x >> 3), static_cast<uint8_t>(0x80u >> (x & 7)));
    }

    void Apply(uint8_t* byte, uint8_t mask) const {
        if (black) {
            *byte = static_cast<uint8_t>(*byte & ~mask);
        } else {
            *byte = static_cast<uint8_t>(*byte | mask);
        }
    }
};

}  // namespace platform::gdi
