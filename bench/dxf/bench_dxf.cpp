// Reading a ~50 MB DXF file: our reader building the whole drawing, against two readers of
// the same file in the same run, each run as a process of its own: dxflib (C++, reading into
// a list of its entities; three runs, the median counts) and python3-ezdxf (once). The file
// is written once into /tmp by our own writer (mixed entities).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dwgkit/DxfReader.h"
#include "dwgkit/DxfWriter.h"

extern char** environ;

namespace {

using namespace dwgkit;

const std::string kPath = "/tmp/plotmill_bench_dxf_50mb.dxf";

double CpuSeconds(const struct rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// One run of another reader as a whole process.
struct PeerRun {
    double seconds = -1, cpu = -1;
    double peakMiB = -1;
};
PeerRun g_ezdxf, g_dxflib;

PeerRun RunPeer(const std::vector<const char*>& args) {
    std::vector<char*> argv;
    for (const char* a : args) {
        argv.push_back(const_cast<char*>(a));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    PeerRun run;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
        return run;
    }
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.cpu = CpuSeconds(ru);
    run.peakMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;
    return run;
}

// The median run (by wall time) of n.
PeerRun MedianRun(const std::vector<const char*>& args, int n) {
    std::vector<PeerRun> runs;
    for (int i = 0; i < n; ++i) {
        runs.push_back(RunPeer(args));
        if (runs.back().seconds < 0) {
            return runs.back();
        }
    }
    std::sort(runs.begin(), runs.end(),
              [](const PeerRun& a, const PeerRun& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

void MakeFile() {
    std::error_code ec;
    if (std::filesystem::exists(kPath, ec) && std::filesystem::file_size(kPath, ec) > 40000000) {
        return;
    }
    auto d = Drawing::CreateDefault(kVersion2000);
    Block* ms = d->modelSpace();
    const Handle layers[4] = {d->layerHandle("WALLS"), d->layerHandle("DOORS"),
                              d->layerHandle("TEXT"), d->layerHandle("0")};
    Block* door = d->addBlock("DOOR");
    {
        Entity e;
        e.type = kEntLine;
        ResetGeometry(e);
        e.handle = d->allocHandle();
        e.as<LineGeom>().end = {1, 0, 0};
        door->entities.add(e);
    }
    std::size_t approx = 0;
    for (int i = 0; approx < 50'000'000; ++i) {
        Entity e;
        e.type = static_cast<std::int16_t>((const int[]){kEntLine, kEntLine, kEntCircle, kEntArc,
                                                         kEntLwPolyline, kEntText, kEntInsert,
                                                         kEntLine}[i % 8]);
        ResetGeometry(e);
        e.handle = d->allocHandle();
        e.layer = layers[i % 4];
        e.color = static_cast<std::int16_t>(i % 7 + 1);
        const double x = std::fmod(i * 1.37, 5000.0), y = std::fmod(i * 0.71, 3000.0);
        approx += 190;
        if (auto* l = e.get<LineGeom>()) {
            l->start = {x, y, 0};
            l->end = {x + 12.5, y + 3.25, 0};
        } else if (auto* c = e.get<CircleGeom>()) {
            c->center = {x, y, 0};
            c->radius = 2.5 + i % 10;
        } else if (auto* a = e.get<ArcGeom>()) {
            a->center = {x, y, 0};
            a->radius = 4;
            a->startAngle = 0.5;
            a->endAngle = 2.5;
        } else if (auto* p = e.get<LwPolylineGeom>()) {
            for (int k = 0; k < 8; ++k)
                p->vertices.push_back({x + k, y + (k % 2), 0, 0, k == 3 ? 0.5 : 0});
            approx += 8 * 40;
        } else if (auto* t = e.get<TextGeom>()) {
            t->insert = {x, y, 0};
            t->height = 2.5;
            t->text = "Label " + std::to_string(i);
        } else if (auto* ins = e.get<InsertGeom>()) {
            ins->block = "DOOR";
            ins->insert = {x, y, 0};
            ins->rotation = 0.3;
        }
        ms->entities.add(std::move(e));
    }
    SaveDxfFile(*d, kPath, {kVersion2000, false});
}

void BM_ReadDxf50MB(benchmark::State& state) {
    double total = 0, cpu = 0;
    std::size_t entities = 0;
    for (auto _ : state) {
        struct rusage r0 {
        }, r1{};
        getrusage(RUSAGE_SELF, &r0);
        const auto t0 = std::chrono::steady_clock::now();
        DxfReadResult r = ReadDxfFile(kPath);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        getrusage(RUSAGE_SELF, &r1);
        cpu += CpuSeconds(r1) - CpuSeconds(r0);
        entities = r.drawing ? r.drawing->modelSpace()->entities.size() : 0;
        benchmark::DoNotOptimize(r);
    }
    const double ours = total / static_cast<double>(state.iterations());
    const double oursCpu = cpu / static_cast<double>(state.iterations());
    state.counters["entities"] = static_cast<double>(entities);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(kPath)) / 1e6;
    state.counters["ours_s"] = ours;
    state.counters["ours_cpu_s"] = oursCpu;
    // Wall-clock ratios, and the processor-time ratios that a busy machine does not skew.
    const auto peer = [&](const char* name, const PeerRun& run) {
        if (run.seconds < 0) {
            return;
        }
        const std::string n = name;
        state.counters[n + "_s"] = run.seconds;
        state.counters[n + "_cpu_s"] = run.cpu;
        state.counters[n + "_MiB"] = run.peakMiB;
        state.counters[n + "_over_ours"] = run.seconds / ours;
        state.counters[n + "_over_ours_cpu"] = run.cpu / oursCpu;
    };
    peer("dxflib", g_dxflib);
    peer("ezdxf", g_ezdxf);
}
BENCHMARK(BM_ReadDxf50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MakeFile();
#ifdef PLOTMILL_DXFLIB_READ
    std::fprintf(stderr, "timing dxflib on %s three times ...\n", kPath.c_str());
    g_dxflib = MedianRun({PLOTMILL_DXFLIB_READ, kPath.c_str()}, 3);
#else
    std::fprintf(stderr, "dxflib is not installed (tools/setup.sh --bench): not compared\n");
#endif
    std::fprintf(stderr, "timing python3-ezdxf on %s once ...\n", kPath.c_str());
    g_ezdxf = RunPeer({"/usr/bin/python3", "-c", "import sys, ezdxf; ezdxf.readfile(sys.argv[1])",
                       kPath.c_str()});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
