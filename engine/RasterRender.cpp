#include "engine/RasterRender.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/BandRecorder.h"
#include "engine/Dwg.h"
#include "engine/DwgRenderCallbacks.h"
#include "engine/DwgRenderState.h"
#include "engine/Raster.h"

namespace {

// Draws a drawing band by band. The drawing is regenerated once for the whole sheet and its
// primitives recorded into the bands they reach; each band is then drawn from its record.
// A record that cannot be kept (no memory, or no file for what does not fit in memory)
// leaves each band to a regeneration straight into it. Both ways give the same pixels: the
// view is the same whole-sheet view, and only the band's rows are drawn.
class DwgBandPainter : public BandPainter {
public:
    DwgBandPainter(CDwg& drawing, int extW, int extH, const RenderWindow& window,
                   const RecordLimits& limits)
        : drawing_(drawing), limits_(limits) {
        source_ = window;
        if (window.left == 0 && window.top == 0 && window.right == 0 && window.bottom == 0) {
            source_ = RenderWindow{0, 0, extW, extH};
        }
    }

    bool Begin(int width, int height, int bandHeight, platform::gdi::Rect& picture) override {
        const double sw = static_cast<double>(source_.right) - source_.left;
        const double sh = static_cast<double>(source_.bottom) - source_.top;
        if (!(sw > 0) || !(sh > 0) || width <= 0 || height <= 0 || bandHeight <= 0) {
            return false;
        }
        width_ = width;
        height_ = height;
        bandHeight_ = bandHeight;
        bands_ = (height + bandHeight - 1) / bandHeight;
        // The source is fitted onto the pixel centres of the result, from the first to the
        // last row and column, so that lines on its edges fall on the edge pixels. The
        // toolkit keeps the aspect, except that it fills both axes when they differ by no
        // more than the rounding of the pixel size (two pixels along the shorter side).
        // Where the aspect is kept the picture is centred, and nothing of the drawing
        // outside the source is drawn beside it.
        deviceRight_ = std::max(1, width - 1);
        deviceBottom_ = std::max(1, height - 1);
        const double dw = deviceRight_, dh = deviceBottom_;
        const double sx = dw / sw, sy = dh / sh;
        const double slack = std::fabs(sx - sy) * (dw <= dh ? sw : sh);
        const double scaleX = slack <= 2.0 ? sx : std::min(sx, sy);
        const double scaleY = slack <= 2.0 ? sy : std::min(sx, sy);
        const double x0 = dw / 2 - sw / 2 * scaleX, x1 = dw / 2 + sw / 2 * scaleX;
        const double y0 = dh / 2 - sh / 2 * scaleY, y1 = dh / 2 + sh / 2 * scaleY;
        // Widened by a hair, so that an edge point rounded either way stays inside.
        auto lo = [](double v, int limit) {
            return static_cast<int32_t>(std::clamp(std::floor(v + 0.5 - 1e-6), 0.0, 1.0 * limit));
        };
        auto hi = [](double v, int limit) {
            return static_cast<int32_t>(
                std::clamp(std::floor(v + 0.5 + 1e-6) + 1, 0.0, 1.0 * limit));
        };
        picture = platform::gdi::Rect{lo(x0, width), lo(y0, height), hi(x1, width), hi(y1, height)};
        // Rows a wide pen reaches beyond its centre line.
        int widest = 1;
        if (drawing_.PixelPenWidths) {
            for (int n = 0; n < 255; ++n) {
                widest = std::max(widest, drawing_.PixelPenWidths[n]);
            }
        }
        margin_ = widest / 2 + 2;
        return true;
    }

    // Records the bands from band on the first time it is asked; when the record cannot be
    // kept, each band is drawn by a regeneration of its own.
    int Prepare(int band) override {
        if (!recorder_) {
            Record(band);
        }
        return Covers(band) ? recorder_->EndBand() : band;
    }

    void Paint(platform::gdi::DeviceContext& dc, int top, int) override {
        const int band = top / bandHeight_;
        if (Prepare(band) > band) {
            Replay(dc, band);
        } else {
            Regenerate(&dc);
        }
    }

private:
    bool Covers(int band) const {
        return recorder_ && band >= first_ && band < recorder_->EndBand();
    }

    // The whole sheet's view into dc (or, without dc, to the recorder).
    void Regenerate(platform::gdi::DeviceContext* dc) {
        drawing_.Draw(dc, 0, 0, deviceRight_, deviceBottom_, source_.left, source_.top,
                      source_.right, source_.bottom);
    }

    void Record(int band) {
        BandRecorder::Layout layout;
        layout.flipBase = deviceBottom_;
        layout.bandHeight = bandHeight_;
        layout.firstBand = band;
        layout.bandCount = bands_ - band;
        layout.margin = margin_;
        layout.capBytes = limits_.memory;
        layout.spillFolder = limits_.spillFolder;
        auto recorder = std::make_unique<BandRecorder>(layout);
        {
            BandRecorder::Recording recording(*recorder);
            Regenerate(nullptr);
        }
        first_ = band;
        recorder_ = std::move(recorder);
    }

    // What a regeneration into dc would set up, then the band's record; on a render state
    // of the band's own, so that bands can be drawn on several threads at once.
    void Replay(platform::gdi::DeviceContext& dc, int band) {
        const DwgRenderState& shared = RenderState();
        if (!shared.objects || !shared.pens) {
            return;
        }
        DwgRenderState s;
        s.flipBase = shared.flipBase;
        s.objects = shared.objects;
        s.pens = shared.pens;
        s.brushes = shared.brushes;
        s.fillMode = shared.fillMode;
        std::copy(shared.window, shared.window + 4, s.window);
        s.dc = &dc;
        dc.SetPolyFillMode(platform::gdi::FillMode::Winding);
        s.objects->SelectObject(dc, (*s.pens)[0]);
        StateSink sink(s);
        recorder_->Replay(band, sink);
    }

    // A band's record drawn as the drawing callbacks draw, on a given render state.
    class StateSink final : public BandRecorder::Sink {
    public:
        explicit StateSink(DwgRenderState& s) : s_(s) {}
        void SelectColor(int index) override { dwgrender::DrawSelectColor(s_, index); }
        void MoveTo(int x, int y) override { dwgrender::DrawMoveTo(s_, x, y); }
        void LineTo(int x, int y) override { dwgrender::DrawLineTo(s_, x, y); }
        void Polygon(const int* points, int count) override {
            dwgrender::DrawPolygon(s_, points, 0, count - 1);
        }
        void Fill(const int* counts, int rings, const int* points, int flags) override {
            dwgrender::DrawFill(s_, counts, rings, points, flags);
        }
        void ImageRecords(const unsigned char* data, int count) override {
            dwgrender::DrawImageRows(s_, data, count);
        }

    private:
        DwgRenderState& s_;
    };

    CDwg& drawing_;
    RecordLimits limits_;
    RenderWindow source_;
    int width_ = 0, height_ = 0, bandHeight_ = 1, bands_ = 0, margin_ = 0;
    int deviceRight_ = 1, deviceBottom_ = 1;  // the toolkit's device window: pixel centres
    std::unique_ptr<BandRecorder> recorder_;
    int first_ = 0;
};

}  // namespace

int RenderToFile(CRaster& raster, CDwg& drawing, int extW, int extH, const std::string& outPath,
                 int type, const RenderWindow& window, int rotation, const RenderTexts& texts,
                 const RecordLimits& limits, int painters) {
    DwgBandPainter painter(drawing, extW, extH, window, limits);
    return RenderBandsToFile(raster, painter, outPath, type, rotation, texts, painters);
}
