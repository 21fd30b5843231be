#include "CanvasHost.h"

#include <cstdio>
#include <vector>

namespace dwgkit_ezdxf_test {

namespace {

using namespace platform::gdi;

// The regeneration callbacks are plain functions: they reach the canvas through this.
struct Host {
    DeviceContext* dc = nullptr;
    int flip = 0;
    std::vector<Point> scratch;
};
Host g_host;

void MoveTo(int x, int y) {
    g_host.dc->MoveTo(x, g_host.flip - y);
}
void LineTo(int x, int y) {
    g_host.dc->LineTo(x, g_host.flip - y);
}
void Polygon(const DwgKitPolygonRange* r, const int* p) {
    if (!r || r->last < r->first)
        return;
    g_host.scratch.clear();
    for (int i = r->first; i <= r->last; ++i)
        g_host.scratch.push_back({p[2 * i], g_host.flip - p[2 * i + 1]});
    g_host.dc->Polygon(g_host.scratch.data(), g_host.scratch.size());
}

void Fill(const int* counts, int rings, const int* p, int flags) {
    g_host.scratch.clear();
    std::vector<int32_t> sizes;
    std::size_t k = 0;
    for (int r = 0; r < rings; ++r) {
        sizes.push_back(counts[r]);
        for (int i = 0; i < counts[r]; ++i, ++k)
            g_host.scratch.push_back({p[2 * k], g_host.flip - p[2 * k + 1]});
    }
    DeviceContext& dc = *g_host.dc;
    dc.SetPolyFillMode(flags & kDwgKitFillEvenOdd ? FillMode::Alternate : FillMode::Winding);
    if (flags & kDwgKitFillBackground) {
        const Pen pen = dc.SelectPen(Pen{PenStyle::Null});
        const Brush brush = dc.SelectBrush(Brush{BrushStyle::Solid, Color::White});
        dc.PolyPolygon(g_host.scratch.data(), g_host.scratch.size(), sizes.data(), sizes.size());
        dc.SelectPen(pen);
        dc.SelectBrush(brush);
    } else {
        dc.PolyPolygon(g_host.scratch.data(), g_host.scratch.size(), sizes.data(), sizes.size());
    }
    dc.SetPolyFillMode(FillMode::Winding);
}

}  // namespace

bool RenderSquare(DwgKitDrawing* d, double cx, double cy, double size, int pixels, Bitmap& out) {
    if (!out.Create(pixels, pixels))
        return false;
    DeviceContext dc(&out);
    dc.SelectPen(Pen{PenStyle::Solid, 0, Color::Black});
    dc.SelectBrush(Brush{BrushStyle::Solid, Color::Black});
    g_host.dc = &dc;
    g_host.flip = pixels;
    DwgKitSetMoveToCallback(&MoveTo);
    DwgKitSetLineToCallback(&LineTo);
    DwgKitSetPolygonCallback(&Polygon);
    DwgKitSetFillCallback(&Fill);
    DwgKitSetSelectColorCallback(nullptr);
    DwgKitSetEntityCallback(nullptr);
    DwgKitView view;
    view.centerX = cx, view.centerY = cy, view.width = size, view.height = size;
    const int window[4] = {0, 0, pixels, pixels};
    const bool ok = DwgKitSetupView(d, &view, window) == 1 && DwgKitRegenAll(d) == 1;
    DwgKitSetMoveToCallback(nullptr);
    DwgKitSetLineToCallback(nullptr);
    DwgKitSetPolygonCallback(nullptr);
    DwgKitSetFillCallback(nullptr);
    g_host = Host{};
    return ok;
}

bool WritePbm(const Bitmap& bm, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P4\n%d %d\n", bm.Width(), bm.Height());
    const std::size_t bytes = (static_cast<std::size_t>(bm.Width()) + 7) / 8;
    std::vector<unsigned char> row(bytes);
    for (int y = 0; y < bm.Height(); ++y) {
        // PBM: 1 is black; the canvas: 1 is white.
        const std::uint8_t* r = bm.Row(y);
        for (std::size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<unsigned char>(~r[i]);
        std::fwrite(row.data(), 1, bytes, f);
    }
    return std::fclose(f) == 0;
}

}  // namespace dwgkit_ezdxf_test
