#include "platform/gdi/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::gdi {

Bitmap::Bitmap(int32_t width, int32_t height, int32_t top) {
    Create(width, height, top);
}

bool Bitmap::Create(int32_t width, int32_t height, int32_t top) {
    bits_.clear();
    width_ = height_ = top_ = 0;
    stride_ = 0;
    if (width <= 0 || height <= 0) {
        return false;
    }
    const size_t stride = RowBytesFor(width);
    if (static_cast<size_t>(height) > kMaxBytes / stride) {
        return false;
    }
    bits_.assign(stride * static_cast<size_t>(height), 0xFF);
    width_ = width;
    height_ = height;
    top_ = top;
    stride_ = stride;
    return true;
}

const uint8_t* Bitmap::Row(int32_t y) const {
    if (y < 0 || y >= height_) {
        return nullptr;
    }
    return bits_.data() + static_cast<size_t>(y) * stride_;
}

uint8_t* Bitmap::Row(int32_t y) {
    if (y < 0 || y >= height_) {
        return nullptr;
    }
    return bits_.data() + static_cast<size_t>(y) * stride_;
}

void Bitmap::Fill(Color color) {
    std::fill(bits_.begin(), bits_.end(), color == Color::White ? 0xFF : 0x00);
}

Color Bitmap::Pixel(int32_t x, int32_t y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) {
        return Color::White;
    }
    const uint8_t byte = bits_[static_cast<size_t>(y) * stride_ + static_cast<size_t>(x >> 3)];
    return (byte & (0x80 >> (x & 7))) ? Color::White : Color::Black;
}

size_t Bitmap::CopyBits(uint8_t* out, size_t maxBytes) const {
    if (stride_ == 0 || out == nullptr) {
        return 0;
    }
    const size_t bytes = std::min(maxBytes / stride_ * stride_, bits_.size());
    std::memcpy(out, bits_.data(), bytes);
    return bytes;
}

uint64_t Bitmap::CountBlack() const {
    uint64_t black = 0;
    const size_t fullBytes = static_cast<size_t>(width_) / 8;
    const int tailBits = width_ & 7;
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* row = Row(y);
        for (size_t i = 0; i < fullBytes; ++i) {
            black += 8 - std::popcount(static_cast<unsigned>(row[i]));
        }
        if (tailBits) {
            const unsigned mask = (0xFF00u >> tailBits) & 0xFF;
            black += std::popcount(~static_cast<unsigned>(row[fullBytes]) & mask);
        }
    }
    return black;
}

}  // namespace platform::gdi
