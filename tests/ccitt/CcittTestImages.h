// Test images for the CCITT coder tests: packed 1-bit rows, a set bit is white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ccitt_test {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::vector<uint8_t> px;

    Bitmap(int w, int h) : width(w), height(h), stride((w + 7) / 8), px(stride * h, 0xFF) {}
    uint8_t* Row(int y) { return px.data() + stride * y; }
    const uint8_t* Row(int y) const { return px.data() + stride * y; }
    bool White(int x, int y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void Set(int x, int y, bool white) {
        uint8_t& b = Row(y)[x >> 3];
        const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
        b = white ? (b | m) : (b & ~m);
    }
};

enum class Content { White, Black, Stripes, Bars, Random, Sparse, Checker, LongRuns };

inline const char* ContentName(Content c) {
    switch (c) {
        case Content::White:
            return "white";
        case Content::Black:
            return "black";
        case Content::Stripes:
            return "stripes";
        case Content::Bars:
            return "bars";
        case Content::Random:
            return "random";
        case Content::Sparse:
            return "sparse";
        case Content::Checker:
            return "checker";
        case Content::LongRuns:
            return "longruns";
    }
    return "?";
}

inline Bitmap MakeImage(int width, int height, Content c, unsigned seed = 1) {
    Bitmap b(width, height);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool white = true;
            switch (c) {
                case Content::White:
                    white = true;
                    break;
                case Content::Black:
                    white = false;
                    break;
                // Vertical stripes of growing widths, shifted per row (diagonal edges).
                case Content::Stripes:
                    white = ((x + y / 3) / (1 + (x % 97) / 7)) % 2 == 0;
                    break;
                // Horizontal bars of varying heights.
                case Content::Bars:
                    white = (y / (1 + y % 5)) % 2 == 0;
                    break;
                case Content::Random:
                    white = (rng() & 1) != 0;
                    break;
                case Content::Sparse:
                    white = (rng() % 61) != 0;
                    break;
                case Content::Checker:
                    white = ((x + y) & 1) == 0;
                    break;
                // Runs long enough to need several make-up codes.
                case Content::LongRuns:
                    white = ((x + 37 * y) / 2700) % 2 == 0;
                    break;
            }
            b.Set(x, y, white);
        }
    }
    return b;
}

// Compares the pixels (pad bits ignored); returns "" or a description of the first mismatch.
inline std::string Diff(const Bitmap& a, const uint8_t* rows, std::size_t stride, int height) {
    if (height != a.height) {
        return "height " + std::to_string(height) + " != " + std::to_string(a.height);
    }
    const std::size_t full = static_cast<std::size_t>(a.width / 8);
    const uint8_t tailMask = static_cast<uint8_t>(0xFF00 >> (a.width & 7));
    for (int y = 0; y < height; ++y) {
        const uint8_t* r = rows + stride * y;
        const uint8_t* e = a.Row(y);
        bool same = std::memcmp(r, e, full) == 0;
        if (same && (a.width & 7)) {
            same = ((r[full] ^ e[full]) & tailMask) == 0;
        }
        if (!same) {
            for (int x = 0; x < a.width; ++x) {
                const bool w = (r[x >> 3] >> (7 - (x & 7))) & 1;
                if (w != a.White(x, y)) {
                    return "pixel " + std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
    }
    return "";
}

}  // namespace ccitt_test
