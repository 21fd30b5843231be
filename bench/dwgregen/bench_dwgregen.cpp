// Regenerating a large drawing (mixed kinds, text included) through the toolkit's callbacks
// onto the 1-bit canvas at 400 dpi on a 44 x 34 in sheet, against python3-ezdxf's drawing
// add-on rendering the same DXF file with matplotlib (Agg) to PNG once in the same run.
//
// Three ways of ours: one canvas for the whole sheet; bands of at most four million pixels
// (the engine's band size), each regenerating the drawing with its own view; and one
// regeneration recorded into per-band lists that each band is drawn from (as the engine
// draws now).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DrawingGenerator.h"
#include "dwgkit/DwgKit.h"
#include "dwgkit/DxfWriter.h"
#include "platform/gdi/Canvas.h"

extern char** environ;

namespace {

using namespace platform::gdi;

constexpr double kSheetW = 44, kSheetH = 34;  // inches
constexpr int kDpi = 400;
constexpr double kUnitsW = 1100, kUnitsH = 850;  // drawing units on the sheet
constexpr std::size_t kEntities = 240000;
constexpr int kPixelsW = static_cast<int>(kSheetW * kDpi),
              kPixelsH = static_cast<int>(kSheetH * kDpi);
const std::string kPath = "/tmp/plotmill_bench_dwgregen.dxf";
const std::string kPng = "/tmp/plotmill_bench_dwgregen_ezdxf.png";

struct Ezdxf {
    double wall = -1, cpu = -1, read = -1, draw = -1, save = -1;
} g_ez;

double CpuSeconds(const struct rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// ---- the host: primitives in black on the canvas ----
struct Host {
    DeviceContext* dc = nullptr;
    int flip = 0;
    long lines = 0, polygons = 0;
    std::vector<Point> scratch;
} g_host;

void MoveTo(int x, int y) {
    g_host.dc->MoveTo(x, g_host.flip - y);
}
void LineTo(int x, int y) {
    ++g_host.lines;
    g_host.dc->LineTo(x, g_host.flip - y);
}
void PolygonCb(const DwgKitPolygonRange* r, const int* p) {
    if (!r || r->last < r->first)
        return;
    ++g_host.polygons;
    g_host.scratch.clear();
    for (int i = r->first; i <= r->last; ++i)
        g_host.scratch.push_back({p[2 * i], g_host.flip - p[2 * i + 1]});
    g_host.dc->Polygon(g_host.scratch.data(), g_host.scratch.size());
}

// Draws the view (x0, y0)-(x1, y1) into the bitmap (its whole size).
bool Regen(DwgKitDrawing* d, Bitmap& bm, double x0, double y0, double x1, double y1) {
    DeviceContext dc(&bm);
    dc.SelectPen(Pen{PenStyle::Solid, 0, Color::Black});
    dc.SelectBrush(Brush{BrushStyle::Solid, Color::Black});
    g_host.dc = &dc;
    g_host.flip = bm.Height();
    DwgKitView v;
    v.centerX = (x0 + x1) / 2, v.centerY = (y0 + y1) / 2, v.width = x1 - x0, v.height = y1 - y0;
    const int window[4] = {0, 0, bm.Width(), bm.Height()};
    const bool ok = DwgKitSetupView(d, &v, window) == 1 && DwgKitRegenAll(d) == 1;
    g_host.dc = nullptr;
    return ok;
}

void MakeFile() {
    auto d = dwgregen_bench::MakeDrawing(20261214, kEntities, kUnitsW, kUnitsH);
    if (!dwgkit::SaveDxfFile(*d, kPath, {10, false}))
        std::fprintf(stderr, "cannot write %s\n", kPath.c_str());
}

void RunEzdxfOnce() {
    const std::string w = std::to_string(kSheetW), h = std::to_string(kSheetH),
                      dpi = std::to_string(kDpi), x1 = std::to_string(kUnitsW),
                      y1 = std::to_string(kUnitsH);
    const std::string script = PLOTMILL_SOURCE_DIR "/bench/dwgregen/ezdxf_render.py";
    std::vector<const char*> argv{
        "/usr/bin/python3", script.c_str(), kPath.c_str(), kPng.c_str(), w.c_str(),
        h.c_str(),          dpi.c_str(),    "0",           "0",          x1.c_str(),
        y1.c_str(),         nullptr};
    int fds[2];
    if (pipe(fds) != 0)
        return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc =
        posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    if (rc != 0)
        return;
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ezdxf failed (status %d)\n", status);
        return;
    }
    g_ez.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_ez.cpu = CpuSeconds(ru);
    std::sscanf(out.c_str(), "read %lf draw %lf save %lf", &g_ez.read, &g_ez.draw, &g_ez.save);
}

struct DrawingHolder {
    DwgKitDrawing* d = nullptr;
    double readSeconds = 0;
    DrawingHolder() {
        const auto t0 = std::chrono::steady_clock::now();
        d = DwgKitOpenFile(kPath.c_str(), 1, 1);
        readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        DwgKitSetMoveToCallback(&MoveTo);
        DwgKitSetLineToCallback(&LineTo);
        DwgKitSetPolygonCallback(&PolygonCb);
    }
    ~DrawingHolder() { DwgKitFreeDrawing(d); }
};
DrawingHolder& Held() {
    static DrawingHolder h;
    return h;
}

void Report(benchmark::State& state, double ours, double oursCpu, std::uint64_t black) {
    const double n = static_cast<double>(state.iterations());
    ours /= n, oursCpu /= n;
    state.counters["ours_s"] = ours;
    state.counters["ours_read_s"] = Held().readSeconds;
    state.counters["black_Mpx"] = static_cast<double>(black) / 1e6;
    state.counters["lines"] = static_cast<double>(g_host.lines) / n;
    state.counters["polygons"] = static_cast<double>(g_host.polygons) / n;
    state.counters["ezdxf_draw_save_s"] = g_ez.draw + g_ez.save;
    state.counters["ezdxf_total_s"] = g_ez.wall;
    if (g_ez.draw > 0 && ours > 0) {
        // Rendering against rendering (both without reading the file), and the whole run of
        // each (reading included) by wall clock; then processor time of the whole run.
        state.counters["ezdxf_over_ours"] = (g_ez.draw + g_ez.save) / ours;
        state.counters["ezdxf_over_ours_with_read"] = g_ez.wall / (ours + Held().readSeconds);
        if (g_ez.cpu > 0)
            state.counters["ezdxf_over_ours_cpu"] = g_ez.cpu / (oursCpu + Held().readSeconds);
    }
}

void BM_RegenSheetOneCanvas(benchmark::State& state) {
    DwgKitDrawing* d = Held().d;
    if (!d) {
        state.SkipWithError("cannot read the drawing");
        return;
    }
    double total = 0, cpu = 0;
    std::uint64_t black = 0;
    g_host.lines = g_host.polygons = 0;
    for (auto _ : state) {
        struct rusage r0 {
        }, r1{};
        getrusage(RUSAGE_SELF, &r0);
        const auto t0 = std::chrono::steady_clock::now();
        Bitmap sheet(kPixelsW, kPixelsH);
        Regen(d, sheet, 0, 0, kUnitsW, kUnitsH);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        getrusage(RUSAGE_SELF, &r1);
        cpu += CpuSeconds(r1) - CpuSeconds(r0);
        black = sheet.CountBlack();
    }
    Report(state, total, cpu, black);
}
BENCHMARK(BM_RegenSheetOneCanvas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RegenSheetInBands(benchmark::State& state) {
    DwgKitDrawing* d = Held().d;
    if (!d) {
        state.SkipWithError("cannot read the drawing");
        return;
    }
    const int rows = static_cast<int>(4000000 / kPixelsW);  // the engine's band limit
    double total = 0, cpu = 0;
    std::uint64_t black = 0;
    g_host.lines = g_host.polygons = 0;
    const double unitsPerPixel = kUnitsH / kPixelsH;
    for (auto _ : state) {
        struct rusage r0 {
        }, r1{};
        getrusage(RUSAGE_SELF, &r0);
        const auto t0 = std::chrono::steady_clock::now();
        Bitmap band(kPixelsW, rows);
        black = 0;
        for (int top = 0; top < kPixelsH; top += rows) {
            const int n = std::min(rows, kPixelsH - top);
            if (n != band.Height())
                band.Create(kPixelsW, n);
            else
                band.Fill(Color::White);
            const double yTop = kUnitsH - top * unitsPerPixel;
            Regen(d, band, 0, yTop - n * unitsPerPixel, kUnitsW, yTop);
            black += band.CountBlack();
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        getrusage(RUSAGE_SELF, &r1);
        cpu += CpuSeconds(r1) - CpuSeconds(r0);
    }
    state.counters["bands"] = (kPixelsH + rows - 1) / rows;
    Report(state, total, cpu, black);
}
BENCHMARK(BM_RegenSheetInBands)->Unit(benchmark::kMillisecond)->Iterations(1);

// The engine's way since it records: one regeneration of the whole sheet whose lines and
// polygons are sorted into the bands they reach (sheet coordinates), then each band drawn
// from its own list.
struct BandLists {
    int rows = 1;
    std::vector<std::vector<std::int32_t>> ops;  // per band: 1 x0 y0 x1 y1 | 2 n x y ...
    int penX = 0, penY = 0;
} g_lists;

void RecordMove(int x, int y) {
    g_lists.penX = x, g_lists.penY = kPixelsH - y;
}
void RecordLine(int x, int y) {
    ++g_host.lines;
    y = kPixelsH - y;
    const int b0 = std::max(0, std::min(g_lists.penY, y) / g_lists.rows);
    const int b1 = std::min(static_cast<int>(g_lists.ops.size()) - 1,
                            std::max(g_lists.penY, y) / g_lists.rows);
    for (int b = b0; b <= b1; ++b)
        g_lists.ops[static_cast<std::size_t>(b)].insert(
            g_lists.ops[static_cast<std::size_t>(b)].end(), {1, g_lists.penX, g_lists.penY, x, y});
    g_lists.penX = x, g_lists.penY = y;
}
void RecordPolygon(const DwgKitPolygonRange* r, const int* p) {
    if (!r || r->last < r->first)
        return;
    ++g_host.polygons;
    int lo = kPixelsH, hi = 0;
    for (int i = r->first; i <= r->last; ++i)
        lo = std::min(lo, kPixelsH - p[2 * i + 1]), hi = std::max(hi, kPixelsH - p[2 * i + 1]);
    const int b0 = std::max(0, lo / g_lists.rows);
    const int b1 = std::min(static_cast<int>(g_lists.ops.size()) - 1, hi / g_lists.rows);
    for (int b = b0; b <= b1; ++b) {
        auto& ops = g_lists.ops[static_cast<std::size_t>(b)];
        ops.push_back(2);
        ops.push_back(r->last - r->first + 1);
        for (int i = r->first; i <= r->last; ++i)
            ops.insert(ops.end(), {p[2 * i], kPixelsH - p[2 * i + 1]});
    }
}

void BM_RegenOnceDrawBands(benchmark::State& state) {
    DwgKitDrawing* d = Held().d;
    if (!d) {
        state.SkipWithError("cannot read the drawing");
        return;
    }
    const int rows = static_cast<int>(4000000 / kPixelsW);  // the engine's band limit
    const int bands = (kPixelsH + rows - 1) / rows;
    double total = 0, cpu = 0;
    std::uint64_t black = 0;
    g_host.lines = g_host.polygons = 0;
    std::vector<Point> pts;
    for (auto _ : state) {
        struct rusage r0 {
        }, r1{};
        getrusage(RUSAGE_SELF, &r0);
        const auto t0 = std::chrono::steady_clock::now();
        g_lists.rows = rows;
        g_lists.ops.assign(static_cast<std::size_t>(bands), {});
        DwgKitSetMoveToCallback(&RecordMove);
        DwgKitSetLineToCallback(&RecordLine);
        DwgKitSetPolygonCallback(&RecordPolygon);
        DwgKitView v;
        v.centerX = kUnitsW / 2, v.centerY = kUnitsH / 2, v.width = kUnitsW, v.height = kUnitsH;
        const int window[4] = {0, 0, kPixelsW, kPixelsH};
        DwgKitSetupView(d, &v, window);
        DwgKitRegenAll(d);
        DwgKitSetMoveToCallback(&MoveTo);
        DwgKitSetLineToCallback(&LineTo);
        DwgKitSetPolygonCallback(&PolygonCb);
        Bitmap band(kPixelsW, rows);
        DeviceContext dc(&band);
        dc.SelectPen(Pen{PenStyle::Solid, 0, Color::Black});
        dc.SelectBrush(Brush{BrushStyle::Solid, Color::Black});
        black = 0;
        for (int b = 0; b < bands; ++b) {
            const int top = b * rows, n = std::min(rows, kPixelsH - top);
            if (n != band.Height())
                band.Create(kPixelsW, n);
            else
                band.Fill(Color::White);
            band.SetTop(top);
            const auto& ops = g_lists.ops[static_cast<std::size_t>(b)];
            for (std::size_t i = 0; i < ops.size();) {
                if (ops[i] == 1) {
                    dc.MoveTo(ops[i + 1], ops[i + 2]);
                    dc.LineTo(ops[i + 3], ops[i + 4]);
                    i += 5;
                } else {
                    const auto count = static_cast<std::size_t>(ops[i + 1]);
                    pts.clear();
                    for (std::size_t k = 0; k < count; ++k)
                        pts.push_back({ops[i + 2 + 2 * k], ops[i + 3 + 2 * k]});
                    dc.Polygon(pts.data(), pts.size());
                    i += 2 + 2 * count;
                }
            }
            black += band.CountBlack();
        }
        g_lists.ops.clear();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        getrusage(RUSAGE_SELF, &r1);
        cpu += CpuSeconds(r1) - CpuSeconds(r0);
    }
    state.counters["bands"] = bands;
    Report(state, total, cpu, black);
}
BENCHMARK(BM_RegenOnceDrawBands)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MakeFile();
    std::fprintf(stderr, "rendering %s with python3-ezdxf's drawing add-on once ...\n",
                 kPath.c_str());
    // PLOTMILL_EZDXF_SECONDS="read draw save wall cpu" takes ezdxf's figures of an earlier
    // run of this same (seeded) file instead of rendering it again, which takes minutes.
    if (const char* given = std::getenv("PLOTMILL_EZDXF_SECONDS")) {
        std::sscanf(given, "%lf %lf %lf %lf %lf", &g_ez.read, &g_ez.draw, &g_ez.save, &g_ez.wall,
                    &g_ez.cpu);
    } else {
        RunEzdxfOnce();
    }
    std::fprintf(stderr,
                 "ezdxf: read %.1f s, draw %.1f s, save %.1f s, %.1f s in all, %.1f s cpu\n",
                 g_ez.read, g_ez.draw, g_ez.save, g_ez.wall, g_ez.cpu);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(kPng.c_str());
    return 0;
}
