#include "engine/DwgRenderState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"

namespace {

using platform::Le32;
using platform::LeDouble;

// A device coordinate from a double: NaN and values beyond the canvas range are put far
// outside, where the canvas clips them, never wrapped.
long long ToDevice(double v) {
    if (!std::isfinite(v)) {
        return -(1LL << 40);
    }
    if (v > 1e12) {
        return 1LL << 40;
    }
    if (v < -1e12) {
        return -(1LL << 40);
    }
    return static_cast<long long>(std::trunc(v));
}

int32_t Clamp32(long long v) {
    return static_cast<int32_t>(v < -(1LL << 30)  ? -(1LL << 30)
                                : v > (1LL << 30) ? (1LL << 30)
                                                  : v);
}

}  // namespace

void ImageRowDecoder::Pixel(bool white, platform::gdi::DeviceContext& dc, const int window[4],
                            int flipBase) {
    if (!white && !skipRow_ && x_ >= window[0] && x_ <= window[2]) {
        const long long px = ToDevice(x_);
        const long long py = ToDevice(flipBase - y_);
        if (!havePlotted_ || px != lastX_ || py != lastY_) {
            const long long size = std::max(std::llround(dx_), std::llround(dy_));
            if (size <= 1) {
                dc.SetPixel(Clamp32(px), Clamp32(py), platform::gdi::Color::Black);
            } else {
                const long long side = std::min<long long>(size + 3, 1 << 20);
                dc.FillRect(platform::gdi::Rect{Clamp32(px), Clamp32(py), Clamp32(px + side),
                                                Clamp32(py + side)},
                            platform::gdi::Color::Black);
            }
            havePlotted_ = true;
            lastX_ = px;
            lastY_ = py;
        }
    }
    x_ += dx_;
    y_ += dy_;
}

void ImageRowDecoder::Feed(const uint8_t* data, size_t count, platform::gdi::DeviceContext& dc,
                           const int window[4], int flipBase) {
    size_t i = 0;
    while (i < count) {
        if (pending_ > 0) {
            if (kind_ == 2) {
                const uint8_t byte = data[i];
                while (pending_ > 0) {
                    Pixel((byte & mask_) != 0, dc, window, flipBase);
                    --pending_;
                    mask_ = static_cast<uint8_t>(mask_ >> 1);
                    if (mask_ == 0 || pending_ == 0) {
                        mask_ = 128;
                        break;
                    }
                }
                ++i;
            } else {
                partial_.push_back(data[i++]);
                if (partial_.size() == 3) {
                    const bool white =
                        partial_[0] == 255 && partial_[1] == 255 && partial_[2] == 255;
                    partial_.clear();
                    Pixel(white, dc, window, flipBase);
                    --pending_;
                }
            }
            continue;
        }
        // A record: its tag first, then as many bytes as the tag wants.
        partial_.push_back(data[i++]);
        if (partial_.size() < 4) {
            continue;
        }
        const uint32_t tag = Le32(partial_.data());
        const size_t want = tag == kTagHeader ? kHeaderBytes : tag == kTagRow ? kRowBytes : 4;
        if (partial_.size() < want) {
            continue;
        }
        const uint8_t* r = partial_.data();
        if (tag == kTagHeader) {
            width_ = static_cast<int>(Le32(r + 4));
            height_ = static_cast<int>(Le32(r + 8));
            kind_ = static_cast<int>(Le32(r + 12));
            mask_ = 128;
        } else if (tag == kTagRow) {
            double a[6], b[6];
            for (int k = 0; k < 6; ++k) {
                a[k] = LeDouble(r + 4 + 8 * k);
                b[k] = LeDouble(r + 52 + 8 * k);
            }
            const uint32_t n = Le32(r + 100);
            dx_ = LeDouble(r + 104);
            dy_ = LeDouble(r + 112);
            pending_ = n;
            mask_ = 128;
            x_ = (1 - a[4]) * dx_ + a[0];
            y_ = (1 - a[4]) * dy_ + a[1];
            skipRow_ =
                (a[1] > window[3] && b[1] > window[3]) || (a[1] < window[1] && b[1] < window[1]) ||
                (a[0] > window[2] && b[0] > window[2]) || (a[0] < window[0] && b[0] < window[0]);
        }
        partial_.clear();
    }
}

DwgRenderState& RenderState() {
    static DwgRenderState state;
    return state;
}

void ResetRenderState() {
    RenderState() = DwgRenderState();
}
