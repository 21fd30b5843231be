#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <limits>

namespace platform::gdi {

Bitmap* DeviceContext::SelectBitmap(Bitmap* bitmap) {
    Bitmap* before = bitmap_;
    bitmap_ = bitmap;
    return before;
}

Pen DeviceContext::SelectPen(const Pen& pen, uint32_t tag) {
    const Pen before = pen_;
    pen_ = pen;
    if (pen_.width < 0) {
        pen_.width = 0;
    }
    penTag_ = tag;
    return before;
}

Brush DeviceContext::SelectBrush(const Brush& brush, uint32_t tag) {
    const Brush before = brush_;
    brush_ = brush;
    brushTag_ = tag;
    return before;
}

Surface DeviceContext::Target(Color color) const {
    if (bitmap_ == nullptr) {
        return Surface{};
    }
    int64_t cx0 = std::numeric_limits<int32_t>::min(), cy0 = cx0;
    int64_t cx1 = std::numeric_limits<int32_t>::max(), cy1 = cx1;
    if (clip_) {
        cx0 = clip_->left;
        cy0 = clip_->top;
        cx1 = int64_t{clip_->right} - 1;
        cy1 = int64_t{clip_->bottom} - 1;
    }
    return Surface::For(*bitmap_, cx0, cy0, cx1, cy1, color == Color::Black);
}

bool DeviceContext::PenDraws() const {
    return pen_.style != PenStyle::Null;
}

const PenTip& DeviceContext::Tip() {
    const int32_t width = pen_.width;
    if (width > kKeptTips) {
        if (wideTip_.Width() != width) {
            wideTip_ = PenTip(width);
        }
        return wideTip_;
    }
    if (tips_.empty()) {
        tips_.resize(kKeptTips + 1);
    }
    PenTip& tip = tips_[static_cast<size_t>(width)];
    if (tip.Width() != width) {
        tip = PenTip(width);
    }
    return tip;
}

void DeviceContext::StrokeSegment(const Surface& s, int64_t x0, int64_t y0, int64_t x1,
                                  int64_t y1) {
    if (pen_.width <= 1) {
        RasterThinLine(s, x0, y0, x1, y1);
    } else {
        RasterWideSegment(s, x0, y0, x1, y1, Tip());
    }
}

FillMode DeviceContext::SetPolyFillMode(FillMode mode) {
    const FillMode before = fillMode_;
    fillMode_ = mode;
    return before;
}

Point DeviceContext::MoveTo(int32_t x, int32_t y) {
    const Point before = position_;
    position_ = Point{x, y};
    return before;
}

void DeviceContext::LineTo(int32_t x, int32_t y) {
    const Point from = position_;
    position_ = Point{x, y};
    if (!PenDraws()) {
        return;
    }
    const Surface s = Target(pen_.color);
    if (!s.Empty()) {
        StrokeSegment(s, from.x, from.y, x, y);
    }
}

void DeviceContext::Polyline(const Point* points, size_t count) {
    if (points == nullptr || count < 2 || !PenDraws()) {
        return;
    }
    const Surface s = Target(pen_.color);
    if (s.Empty()) {
        return;
    }
    for (size_t i = 1; i < count; ++i) {
        StrokeSegment(s, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    }
}

void DeviceContext::Polygon(const Point* points, size_t count) {
    if (points == nullptr || count == 0 ||
        count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return;
    }
    const int32_t n = static_cast<int32_t>(count);
    PolyPolygon(points, count, &n, 1);
}

bool DeviceContext::PolyPolygon(const Point* points, size_t pointCount, const int32_t* counts,
                                size_t contours) {
    if (contours == 0) {
        return true;
    }
    if (counts == nullptr) {
        return false;
    }
    size_t total = 0;
    for (size_t c = 0; c < contours; ++c) {
        if (counts[c] < 0) {
            return false;
        }
        total += static_cast<size_t>(counts[c]);
        if (total > pointCount) {
            return false;
        }
    }
    if (total == 0) {
        return true;
    }
    if (points == nullptr) {
        return false;
    }
    if (brush_.style != BrushStyle::Null) {
        const Surface s = Target(brush_.color);
        RasterPolygonFill(s, points, counts, contours, fillMode_, scratch_);
    }
    if (PenDraws()) {
        const Surface s = Target(pen_.color);
        if (s.Empty()) {
            return true;
        }
        size_t base = 0;
        for (size_t c = 0; c < contours; ++c) {
            const size_t n = static_cast<size_t>(counts[c]);
            for (size_t i = 0; i < n; ++i) {
                const Point& a = points[base + i];
                const Point& b = points[base + (i + 1 == n ? 0 : i + 1)];
                StrokeSegment(s, a.x, a.y, b.x, b.y);
            }
            base += n;
        }
    }
    return true;
}

void DeviceContext::SetPixel(int32_t x, int32_t y, Color color) {
    const Surface s = Target(color);
    if (x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1) {
        s.Pixel(x, y);
    }
}

void DeviceContext::FillRect(const Rect& rect, Color color) {
    if (rect.Empty()) {
        return;
    }
    const Surface s = Target(color);
    const int64_t ya = std::max<int64_t>(rect.top, s.y0);
    const int64_t yb = std::min<int64_t>(int64_t{rect.bottom} - 1, s.y1);
    for (int64_t y = ya; y <= yb; ++y) {
        s.ClippedSpan(y, rect.left, int64_t{rect.right} - 1);
    }
}

void DeviceContext::FillRect(const Rect& rect, const Brush& brush) {
    if (brush.style != BrushStyle::Null) {
        FillRect(rect, brush.color);
    }
}

}  // namespace platform::gdi
