// A 44 x 34 inch sheet at 400 dpi (17,600 x 13,600 pixels) rendered in bands and written as
// TIFF G4 and CALS: time, and the peak memory of the process while one sheet is rendered
// (the sheet itself is 30 MB as a bitmap; bands and spool keep us far below that).
#include <benchmark/benchmark.h>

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

// A drawing of 44 x 34 units: a grid every inch, both diagonals, with 5-pixel pens.
BandDrawer GridDrawer() {
    return [](platform::gdi::DeviceContext& dc, int width, int rows, int left, int top, int right,
              int bottom) {
        const double scale = std::min(width / double(right - left), rows / double(bottom - top));
        const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
        auto X = [&](double x) { return int(width / 2.0 + (x - cx) * scale); };
        auto Y = [&](double y) { return int(rows / 2.0 + (y - cy) * scale); };
        dc.SelectPen(
            platform::gdi::Pen{platform::gdi::PenStyle::Solid, 5, platform::gdi::Color::Black});
        const double unit = 10000000.0 / 44;
        for (int i = 0; i <= 44; ++i) {
            dc.MoveTo(X(i * unit), Y(0));
            dc.LineTo(X(i * unit), Y(34 * unit));
        }
        for (int j = 0; j <= 34; ++j) {
            dc.MoveTo(X(0), Y(j * unit));
            dc.LineTo(X(44 * unit), Y(j * unit));
        }
        dc.MoveTo(X(0), Y(0));
        dc.LineTo(X(44 * unit), Y(34 * unit));
        dc.MoveTo(X(0), Y(34 * unit));
        dc.LineTo(X(44 * unit), Y(0));
    };
}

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
        const int rc = RenderBandsToFile(raster, GridDrawer(), 10000000, 7727272, out, type,
                                         RenderWindow{}, 0, RenderTexts{"bench", "bench"});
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
