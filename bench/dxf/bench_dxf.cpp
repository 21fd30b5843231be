// Reading a ~50 MB DXF file: our reader against python3-ezdxf reading the same file once
// in the same run. The file is written once into /tmp by our own writer (mixed entities).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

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
double g_ezdxfSeconds = -1, g_ezdxfCpu = -1;

double CpuSeconds(const struct rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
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

double RunEzdxfOnce() {
    const char* argv[] = {"/usr/bin/python3", "-c",
                          "import sys, ezdxf; ezdxf.readfile(sys.argv[1])", kPath.c_str(), nullptr};
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        return -1;
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    g_ezdxfCpu = CpuSeconds(ru);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
    state.counters["entities"] = static_cast<double>(entities);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(kPath)) / 1e6;
    state.counters["ours_s"] = ours;
    state.counters["ezdxf_s"] = g_ezdxfSeconds;
    const double oursCpu = cpu / static_cast<double>(state.iterations());
    state.counters["ours_cpu_s"] = oursCpu;
    state.counters["ezdxf_cpu_s"] = g_ezdxfCpu;
    // Wall-clock ratio, and the processor-time ratio that a busy machine does not skew.
    if (g_ezdxfSeconds > 0) {
        state.counters["ezdxf_over_ours"] = g_ezdxfSeconds / ours;
        state.counters["ezdxf_over_ours_cpu"] = g_ezdxfCpu / oursCpu;
    }
}
BENCHMARK(BM_ReadDxf50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MakeFile();
    std::fprintf(stderr, "timing python3-ezdxf on %s once ...\n", kPath.c_str());
    g_ezdxfSeconds = RunEzdxfOnce();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
