// Pixels of packed palette rows as the library keeps them: 1, 4 or 8 bits a pixel, the
// leftmost pixel in the most significant bits of its byte. The one place that knows where
// a pixel's index sits, for the image operations and every codec.
#pragma once

#include <cstdint>

namespace imgkit {

// The palette index of pixel x (8 and more bits: the byte at x).
inline unsigned PixelIndex(const uint8_t* row, int x, int bits) {
    switch (bits) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4:
            return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
        default:
            return row[x];
    }
}

// Sets the palette index of pixel x, keeping the other pixels of its byte.
inline void SetPixelIndex(uint8_t* row, int x, int bits, unsigned v) {
    switch (bits) {
        case 1: {
            const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
            row[x >> 3] = static_cast<uint8_t>(v ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask));
            break;
        }
        case 4:
            if (x & 1) {
                row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (v & 0x0F));
            } else {
                row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
            }
            break;
        default:
            row[x] = static_cast<uint8_t>(v);
    }
}

}  // namespace imgkit
