// Random primitives and coordinates (the whole int32 range) for the canvas. Each input is
// drawn on a whole bitmap and again in two bands split at a row taken from the input; the
// bands must hold exactly the rows of the whole drawing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/DeviceContext.h"

namespace {

using namespace platform::gdi;

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int32_t Coord() {
        // Mostly near the bitmap, sometimes anywhere in the int32 range.
        const uint8_t kind = Byte();
        if (kind < 160) {
            return static_cast<int32_t>(Byte()) - 40;
        }
        if (kind < 220) {
            return static_cast<int32_t>(static_cast<int16_t>(Byte() | (Byte() << 8)));
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | Byte();
        }
        int32_t r;
        std::memcpy(&r, &v, sizeof r);
        return r;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void Draw(DeviceContext& dc, const uint8_t* data, size_t size) {
    Input in(data, size);
    in.Byte();
    in.Byte();
    in.Byte();
    std::vector<Point> points;
    std::vector<int32_t> counts;
    for (int op = 0; op < 200 && !in.Done(); ++op) {
        switch (in.Byte() % 10) {
            case 0: {
                const uint8_t w = in.Byte();
                const int32_t width = w < 250 ? w % 12 : in.Coord();
                dc.SelectPen(Pen{w % 7 == 0 ? PenStyle::Null : PenStyle::Solid, width,
                                 w & 1 ? Color::White : Color::Black});
                break;
            }
            case 1: {
                const uint8_t b = in.Byte();
                dc.SetPolyFillMode(b & 4 ? FillMode::Alternate : FillMode::Winding);
                dc.SelectBrush(Brush{b & 2 ? BrushStyle::Null : BrushStyle::Solid,
                                     b & 1 ? Color::White : Color::Black});
                break;
            }
            case 2:
                dc.MoveTo(in.Coord(), in.Coord());
                break;
            case 3:
                dc.LineTo(in.Coord(), in.Coord());
                break;
            case 4:
            case 5: {
                points.clear();
                counts.clear();
                const int contours = 1 + in.Byte() % 3;
                for (int c = 0; c < contours; ++c) {
                    const int n = in.Byte() % 12;
                    for (int k = 0; k < n; ++k) {
                        points.push_back(Point{in.Coord(), in.Coord()});
                    }
                    counts.push_back(n);
                }
                if (in.Byte() & 1) {
                    dc.PolyPolygon(points.data(), points.size(), counts.data(), counts.size());
                } else {
                    dc.Polyline(points.data(), points.size());
                }
                break;
            }
            case 6:
                dc.SetPixel(in.Coord(), in.Coord(), in.Byte() & 1 ? Color::White : Color::Black);
                break;
            case 7:
                dc.FillRect(Rect{in.Coord(), in.Coord(), in.Coord(), in.Coord()},
                            in.Byte() & 1 ? Color::White : Color::Black);
                break;
            case 8:
                dc.SetClipRect(Rect{in.Coord(), in.Coord(), in.Coord(), in.Coord()});
                break;
            default:
                dc.RemoveClip();
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const int32_t w = 1 + data[0] % 96;
    const int32_t h = 1 + data[1] % 64;
    const int32_t split = data[2] % h;
    Bitmap whole(w, h);
    DeviceContext dc(&whole);
    Draw(dc, data, size);

    int32_t top = 0;
    for (const int32_t rows : {split, h - split}) {
        if (rows == 0) {
            continue;
        }
        Bitmap band(w, rows, top);
        DeviceContext bandDc(&band);
        Draw(bandDc, data, size);
        for (int32_t y = 0; y < rows; ++y) {
            if (std::memcmp(band.Row(y), whole.Row(top + y), band.RowBytes()) != 0) {
                std::abort();
            }
        }
        top += rows;
    }
    return 0;
}
