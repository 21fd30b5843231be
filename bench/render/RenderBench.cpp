// A 44 x 34 inch sheet at 400 dpi (17,600 x 13,600 pixels) rendered in bands and written as
// TIFF G4 and CALS: time, and the peak memory of the process while one sheet is rendered
// (the sheet itself is 30 MB as a bitmap; bands painted as their rows are written keep us far
// below that).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/BandRender.h"
#include "engine/Dwg.h"
#include "engine/Raster.h"
#include "engine/RasterRender.h"
#include "imaging/imgkit.h"

namespace {

constexpr int kWidth = 44 * 400;
constexpr int kHeight = 34 * 400;

// Peak resident memory of the process in bytes since the last reset.
long long PeakRss() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    return -1;
}

void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

class ResultRaster : public CRaster {
public:
    ResultRaster() { Reset(400, 0, kWidth, kHeight, 0, 0, 0); }
};

// A grid every inch and both diagonals with 5-pixel pens, drawn into each band in sheet
// pixels.
class GridPainter : public BandPainter {
public:
    bool Begin(int width, int height, int, platform::gdi::Rect& picture) override {
        width_ = width;
        height_ = height;
        picture = platform::gdi::Rect{0, 0, width, height};
        return true;
    }
    void Paint(platform::gdi::DeviceContext& dc, int, int) override {
        dc.SelectPen(
            platform::gdi::Pen{platform::gdi::PenStyle::Solid, 5, platform::gdi::Color::Black});
        const int right = width_ - 1, bottom = height_ - 1;
        for (int i = 0; i <= 44; ++i) {
            const int x = std::min(i * 400, right);
            dc.MoveTo(x, 0);
            dc.LineTo(x, bottom);
        }
        for (int j = 0; j <= 34; ++j) {
            const int y = std::min(j * 400, bottom);
            dc.MoveTo(0, y);
            dc.LineTo(right, y);
        }
        dc.MoveTo(0, 0);
        dc.LineTo(right, bottom);
        dc.MoveTo(0, bottom);
        dc.LineTo(right, 0);
    }

private:
    int width_ = 0;
    int height_ = 0;
};

void BM_SheetBands(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const std::string out =
        (std::filesystem::temp_directory_path() / "plotmill-bench-sheet").string();
    long long peak = 0;
    long long before = 0;
    for (auto _ : state) {
        ResultRaster raster;
        before = PeakRss();
        ResetPeakRss();
        GridPainter painter;
        const int rc =
            RenderBandsToFile(raster, painter, out, type, 0, RenderTexts{"bench", "bench"});
        peak = std::max(peak, PeakRss());
        if (rc != 0) {
            state.SkipWithError("render failed");
        }
    }
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
    state.counters["file_KB"] = double(std::filesystem::file_size(out)) / 1024;
    (void)before;
    std::filesystem::remove(out);
}
BENCHMARK(BM_SheetBands)->Arg(IMGTYPE_TIF_G4)->Arg(IMGTYPE_CAL)->Unit(benchmark::kMillisecond);

// The same sheet from a drawing through the toolkit: a grid of lines read from DXF.
void BM_SheetFromDrawing(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string dxf = (dir / "plotmill-bench-grid.dxf").string();
    const std::string out = (dir / "plotmill-bench-grid.tif").string();
    {
        CDwg build;
        build.NewDrawing();
        for (int i = 0; i <= 44; ++i) {
            build.AddLine(i, 0, i, 34, 1);
        }
        for (int j = 0; j <= 34; ++j) {
            build.AddLine(0, j, 44, j, 2);
        }
        build.AddLine(0, 0, 44, 34, 3);
        build.SaveAs(dxf, 6, 0);
    }
    CDwg dwg(0, dxf, "", nullptr, nullptr, 0, 1, 0, 0);
    if (!dwg.Handle) {
        state.SkipWithError("drawing not opened");
        return;
    }
    int widths[255];
    std::fill(std::begin(widths), std::end(widths), 5);
    dwg.PixelPenWidths = widths;
    long long peak = 0;
    for (auto _ : state) {
        ResultRaster raster;
        ResetPeakRss();
        const auto [w, h] = dwg.GetExtents();
        const int rc = RenderToFile(raster, dwg, w, h, out, IMGTYPE_TIF_G4, RenderWindow{}, 0,
                                    RenderTexts{"bench", "bench"});
        peak = std::max(peak, PeakRss());
        if (rc != 0) {
            state.SkipWithError("render failed");
        }
    }
    dwg.PixelPenWidths = nullptr;
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
    std::filesystem::remove(out);
    std::filesystem::remove(dxf);
}
BENCHMARK(BM_SheetFromDrawing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
