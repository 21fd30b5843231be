// A 44 x 34 inch sheet at 400 dpi (17,600 x 13,600 pixels) with 200,000 line segments of
// widths 1 to 8 and 1,000 filled polygons, drawn in bands by our canvas and by cairo (A1
// surface, no anti-aliasing) in the same run. Our canvas gets every primitive for every band;
// cairo only those whose bounding box meets the band.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "platform/gdi/DeviceContext.h"

namespace {

using platform::gdi::Bitmap;
using platform::gdi::Brush;
using platform::gdi::BrushStyle;
using platform::gdi::Color;
using platform::gdi::DeviceContext;
using platform::gdi::Pen;
using platform::gdi::PenStyle;
using platform::gdi::Point;

constexpr int32_t kWidth = 17600;
constexpr int32_t kHeight = 13600;

struct Segment {
    Point a, b;
    int32_t width;
    int32_t top, bottom;  // rows the stroke may reach
};

struct Polygon {
    std::vector<Point> points;
    int32_t top, bottom;
};

struct Scene {
    std::vector<Segment> segments;
    std::vector<Polygon> polygons;
};

const Scene& TheScene() {
    static const Scene scene = [] {
        Scene s;
        std::mt19937 rng(2026);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < 200000; ++i) {
            Segment g;
            g.a =
                Point{static_cast<int32_t>(rng() % kWidth), static_cast<int32_t>(rng() % kHeight)};
            const double angle = unit(rng) * 2 * M_PI;
            const double length = 10 + unit(rng) * 390;
            g.b = Point{g.a.x + static_cast<int32_t>(std::lround(length * std::cos(angle))),
                        g.a.y + static_cast<int32_t>(std::lround(length * std::sin(angle)))};
            g.width = 1 + static_cast<int32_t>(rng() % 8);
            g.top = std::min(g.a.y, g.b.y) - g.width;
            g.bottom = std::max(g.a.y, g.b.y) + g.width;
            s.segments.push_back(g);
        }
        for (int i = 0; i < 1000; ++i) {
            Polygon p;
            const double cx = unit(rng) * kWidth, cy = unit(rng) * kHeight;
            const double radius = 50 + unit(rng) * 550;
            const int n = 5 + static_cast<int>(rng() % 26);
            const int turns = 1 + static_cast<int>(rng() % 2);
            p.top = kHeight;
            p.bottom = 0;
            for (int k = 0; k < n; ++k) {
                const double a = 2 * M_PI * turns * k / n;
                const double r = radius * (0.5 + 0.5 * unit(rng));
                const Point q{static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
                              static_cast<int32_t>(std::lround(cy + r * std::sin(a)))};
                p.points.push_back(q);
                p.top = std::min(p.top, q.y);
                p.bottom = std::max(p.bottom, q.y);
            }
            s.polygons.push_back(std::move(p));
        }
        return s;
    }();
    return scene;
}

// Draws the sheet band by band with our canvas; each band is read out as the spool would.
uint64_t DrawOurs(const Scene& scene, int32_t bandRows, std::vector<uint8_t>& spoolRow,
                  size_t* bandBytes) {
    Bitmap band(kWidth, bandRows);
    *bandBytes = band.SizeBytes();
    DeviceContext dc(&band);
    dc.SelectBrush(Brush{BrushStyle::Solid, Color::Black});
    uint64_t black = 0;
    for (int32_t top = 0; top < kHeight; top += bandRows) {
        const int32_t rows = std::min(bandRows, kHeight - top);
        band.SetTop(top);
        band.Fill(Color::White);
        dc.SetClipRect(platform::gdi::Rect{0, top, kWidth, top + rows});
        for (const Segment& g : scene.segments) {
            dc.SelectPen(Pen{PenStyle::Solid, g.width, Color::Black});
            dc.MoveTo(g.a.x, g.a.y);
            dc.LineTo(g.b.x, g.b.y);
        }
        dc.SelectPen(Pen{PenStyle::Null, 1, Color::Black});
        for (const Polygon& p : scene.polygons) {
            dc.Polygon(p.points.data(), p.points.size());
        }
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* row = band.Row(y);
            std::copy(row, row + band.RowBytes(), spoolRow.begin());
            for (size_t i = 0; i < spoolRow.size(); ++i) {
                black += 8 - std::popcount(static_cast<unsigned>(spoolRow[i]));
            }
        }
    }
    return black;
}

uint64_t DrawCairo(const Scene& scene, int32_t bandRows, size_t* bandBytes) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, kWidth, bandRows);
    *bandBytes = static_cast<size_t>(cairo_image_surface_get_stride(surface)) * bandRows;
    uint64_t black = 0;
    for (int32_t top = 0; top < kHeight; top += bandRows) {
        const int32_t rows = std::min(bandRows, kHeight - top);
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_rectangle(cr, 0, 0, kWidth, rows);
        cairo_clip(cr);
        cairo_translate(cr, 0, -top);
        for (const Segment& g : scene.segments) {
            if (g.bottom < top || g.top >= top + rows) {
                continue;
            }
            cairo_set_line_width(cr, g.width);
            if (g.width <= 1) {
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            }
            cairo_move_to(cr, g.a.x + 0.5, g.a.y + 0.5);
            cairo_line_to(cr, g.b.x + 0.5, g.b.y + 0.5);
            cairo_stroke(cr);
            if (g.width <= 1) {
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            }
        }
        for (const Polygon& p : scene.polygons) {
            if (p.bottom < top || p.top >= top + rows) {
                continue;
            }
            cairo_move_to(cr, p.points[0].x, p.points[0].y);
            for (size_t k = 1; k < p.points.size(); ++k) {
                cairo_line_to(cr, p.points[k].x, p.points[k].y);
            }
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int32_t y = 0; y < rows; ++y) {
            for (int i = 0; i < stride; ++i) {
                black += std::popcount(static_cast<unsigned>(data[y * stride + i]));
            }
        }
    }
    cairo_surface_destroy(surface);
    return black;
}

void BM_SheetInBands(benchmark::State& state) {
    const Scene& scene = TheScene();
    const int32_t bandRows = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> spoolRow(Bitmap::RowBytesFor(kWidth));
    double ours = 0, theirs = 0;
    uint64_t ourBlack = 0, cairoBlack = 0;
    size_t ourBytes = 0, cairoBytes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ourBlack = DrawOurs(scene, bandRows, spoolRow, &ourBytes);
        const auto t1 = std::chrono::steady_clock::now();
        cairoBlack = DrawCairo(scene, bandRows, &cairoBytes);
        const auto t2 = std::chrono::steady_clock::now();
        ours = std::chrono::duration<double>(t1 - t0).count();
        theirs = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(ours);
    }
    state.counters["canvas_s"] = ours;
    state.counters["cairo_s"] = theirs;
    state.counters["ratio"] = ours / theirs;
    state.counters["band_bytes"] = static_cast<double>(ourBytes);
    state.counters["cairo_band_bytes"] = static_cast<double>(cairoBytes);
    state.counters["black_diff_pct"] =
        100.0 * (static_cast<double>(ourBlack) - static_cast<double>(cairoBlack)) /
        static_cast<double>(cairoBlack);
}

// Our canvas alone, for profiling.
void BM_CanvasOnly(benchmark::State& state) {
    const Scene& scene = TheScene();
    std::vector<uint8_t> spoolRow(Bitmap::RowBytesFor(kWidth));
    size_t bytes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            DrawOurs(scene, static_cast<int32_t>(state.range(0)), spoolRow, &bytes));
    }
}
BENCHMARK(BM_CanvasOnly)->Arg(4000000 / kWidth)->Unit(benchmark::kMillisecond);

// 227 rows: the engine's band of 4,000,000 pixels; 1024 rows: fewer, larger bands.
BENCHMARK(BM_SheetInBands)
    ->Arg(4000000 / kWidth)
    ->Arg(1024)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
