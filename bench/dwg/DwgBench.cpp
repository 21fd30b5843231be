// The time a DWG file costs over its DXF twin: opening the R14 fixture as DWG (LibreDWG in
// a Node.js child process, then our DXF reader) against opening its DXF twin directly,
// and each later version as DWG (2004 through the fallback writer, its DXF built from
// LibreDWG's database). The "added_ms" counter of a DWG run is its time per open
// minus that of the DXF twin measured first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "dwgkit/DwgConvert.h"
#include "dwgkit/DwgKit.h"

namespace {

const std::string kFixtures = PLOTMILL_SOURCE_DIR "/../shared/fixtures/dwg/";
double g_dxfMs = 0;  // time per open of the DXF twin, from BM_OpenDxfTwin

double OpenOnce(benchmark::State& state, const std::string& path) {
    const auto t0 = std::chrono::steady_clock::now();
    DwgKitDrawing* d = DwgKitOpenFile(path.c_str(), 1, 1);
    const auto t1 = std::chrono::steady_clock::now();
    if (!d) {
        state.SkipWithError(("cannot open " + path + ": " + dwgkit::LastDwgMessage()).c_str());
        return 0;
    }
    DwgKitFreeDrawing(d);
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void BM_OpenDxfTwin(benchmark::State& state) {
    const std::string path = kFixtures + "libredwg_example_r14.dxf";
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("fixture folder ../shared/fixtures/dwg is absent");
        return;
    }
    double total = 0;
    for (auto _ : state)
        total += OpenOnce(state, path);
    g_dxfMs = state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(BM_OpenDxfTwin)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenDwg(benchmark::State& state, const char* file) {
    const std::string path = kFixtures + file;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("fixture folder ../shared/fixtures/dwg is absent");
        return;
    }
    if (const dwgkit::DwgConverterCheck check = dwgkit::CheckDwgConverter(); !check.usable) {
        state.SkipWithError(("no usable DWG converter: " + check.reason).c_str());
        return;
    }
    double total = 0;
    for (auto _ : state)
        total += OpenOnce(state, path);
    if (state.iterations())
        state.counters["added_ms"] = total / static_cast<double>(state.iterations()) - g_dxfMs;
}
BENCHMARK_CAPTURE(BM_OpenDwg, R14, "libredwg_example_r14.dwg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenDwg, 2004_fallback, "libredwg_example_2004.dwg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenDwg, 2007, "libredwg_example_2007.dwg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenDwg, 2010, "libredwg_example_2010.dwg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenDwg, 2013, "libredwg_example_2013.dwg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenDwg, 2018, "libredwg_example_2018.dwg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
