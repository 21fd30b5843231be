// A memory device context over a band bitmap: the selected pen and brush, a clip rectangle and
// the current position, with the drawing calls of the canvas. Coordinates are sheet
// coordinates: the bitmap shows the rows from its Top() on, so one scene can be drawn band by
// band by moving the bitmap down the sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Rasterizers.h"

namespace platform::gdi {

class DeviceContext {
public:
    DeviceContext() = default;
    explicit DeviceContext(Bitmap* bitmap) : bitmap_(bitmap) {}

    // Selects the bitmap drawn into (nullptr: none, drawing does nothing); returns the one
    // selected before.
    Bitmap* SelectBitmap(Bitmap* bitmap);
    Bitmap* SelectedBitmap() const { return bitmap_; }

    // Select a pen or brush; returns the one selected before. A negative pen width counts as 0. The
    // context keeps its own copy, so the caller may drop its object at any time. `tag` is an
    // optional handle the caller wants back from the next selection of the same kind (see
    // ObjectTable).
    Pen SelectPen(const Pen& pen, uint32_t tag = 0);
    Brush SelectBrush(const Brush& brush, uint32_t tag = 0);
    const Pen& SelectedPen() const { return pen_; }
    const Brush& SelectedBrush() const { return brush_; }
    uint32_t SelectedPenTag() const { return penTag_; }
    uint32_t SelectedBrushTag() const { return brushTag_; }

    // Clip rectangle in sheet coordinates (right and bottom outside); drawing never leaves the
    // bitmap either way.
    void SetClipRect(const Rect& clip) { clip_ = clip; }
    void RemoveClip() { clip_.reset(); }
    std::optional<Rect> ClipRect() const { return clip_; }

    // Sets the current position; returns the one before.
    Point MoveTo(int32_t x, int32_t y);
    Point CurrentPosition() const { return position_; }
    // A line with the selected pen from the current position to (x, y), which becomes the
    // current position. One-pixel pens leave the end point out.
    void LineTo(int32_t x, int32_t y);
    // Lines through the points with the selected pen (one-pixel pens leave the last point out);
    // the current position is neither used nor changed.
    void Polyline(const Point* points, size_t count);
    // How Polygon and PolyPolygon fill; Winding unless set otherwise.
    FillMode SetPolyFillMode(FillMode mode);
    FillMode PolyFillMode() const { return fillMode_; }

    // Fills the closed polygon with the selected brush (by the fill mode), then outlines it with
    // the selected pen.
    void Polygon(const Point* points, size_t count);
    // Several closed contours filled together (the fill mode over all of them), then
    // outlined. Returns false, drawing nothing, when a count is negative or the counts add up
    // to more than pointCount.
    bool PolyPolygon(const Point* points, size_t pointCount, const int32_t* counts,
                     size_t contours);
    // One pixel, clipped.
    void SetPixel(int32_t x, int32_t y, Color color);
    // Fills the rectangle (right and bottom outside), clipped.
    void FillRect(const Rect& rect, Color color);
    void FillRect(const Rect& rect, const Brush& brush);

private:
    // The target for one colour cut to the bitmap and the clip rectangle.
    Surface Target(Color color) const;
    void StrokeSegment(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    bool PenDraws() const;
    // The tip of the selected pen (wide pens only), made once per width.
    const PenTip& Tip();

    Bitmap* bitmap_ = nullptr;
    Pen pen_{};
    Brush brush_{};
    uint32_t penTag_ = 0;
    uint32_t brushTag_ = 0;
    std::optional<Rect> clip_;
    FillMode fillMode_ = FillMode::Winding;
    Point position_{};
    PolygonScratch scratch_;
    static constexpr int32_t kKeptTips = 256;
    std::vector<PenTip> tips_;  // by width up to kKeptTips
    PenTip wideTip_;            // the last wider one
};

}  // namespace platform::gdi
