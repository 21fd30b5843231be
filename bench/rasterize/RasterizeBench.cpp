// Large HPGL plots (44 x 34 inch, scenes A and B) rendered at 400 dpi into TIFF G4 through
// the conversion job with 0.2 mm pens, against hp2xx on the same file with matching
// settings, in one run: wall time and peak memory of each, and their ratios. Each side runs
// in a process of its own so its peak memory is its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HpglScene.h"
#include "engine/Rasterize.h"
#include "imaging/imgkit.h"
#include "platform/TempFile.h"

extern char** environ;

namespace {

constexpr const char* kHp2xx = "/usr/bin/hp2xx";
constexpr int kDpi = 400;

struct Run {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a program with its arguments and waits for it: wall time, peak resident memory.
Run Measure(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            r.peakKb = usage.ru_maxrss;
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

// The conversion job's side, in the child: pen file, HPGL file, render to TIFF G4.
int ConvertOne(const char* plot, const char* pens, const char* out) {
    CRasterize job;
    job.SetInputFile(plot);
    job.SetPenFile(pens);
    job.SetOutputFile(out);
    job.Dpi = kDpi;
    job.Format = IMGTYPE_TIF_G4;
    const auto t0 = std::chrono::steady_clock::now();
    if (!job.LoadPenFile() || job.LoadVectorFile(kRasterizeHpgl, "") < 1) {
        return 2;
    }
    const auto t1 = std::chrono::steady_clock::now();
    const int rc = job.Rasterize();
    const auto t2 = std::chrono::steady_clock::now();
    // The two steps apart, for a run by hand (the benchmark drops this output).
    std::fprintf(stderr, "load %.3f s, render and save %.3f s\n",
                 std::chrono::duration<double>(t1 - t0).count(),
                 std::chrono::duration<double>(t2 - t1).count());
    return rc == 0 ? 0 : 3;
}

std::string g_self;

void Scene(benchmark::State& state, const rasterize_bench::SceneCounts& counts, const char* name) {
    const auto dir =
        platform::TempFolder() / ("plotmill-bench-rasterize-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string plot = (dir / (std::string(name) + ".plt")).string();
    const std::string pens = (dir / "pens.pen").string();
    const std::string ours = (dir / "plotmill.tif").string();
    const std::string theirs = (dir / "hp2xx.tif").string();
    {
        std::ofstream(plot, std::ios::binary)
            << rasterize_bench::SceneWriter(20261214).Write(counts);
        std::ofstream(pens) << "20\n";  // 0.2 mm, every pen
    }
    Run a, b;
    for (auto _ : state) {
        a = Measure({g_self, "--convert", plot, pens, ours});
        b = Measure({kHp2xx, "-m", "tiff", "-S", "4", "-d", "400", "-D", "400", "-t", "-p",
                     "22222222", "-q", "-f", theirs, plot});
        state.SetIterationTime(a.seconds);
    }
    if (!a.ok || !b.ok) {
        state.SkipWithError(!a.ok ? "the conversion job failed" : "hp2xx failed or is missing");
    }
    state.counters["plotmill_s"] = a.seconds;
    state.counters["hp2xx_s"] = b.seconds;
    state.counters["time_ratio"] = b.seconds > 0 ? a.seconds / b.seconds : 0;
    state.counters["plotmill_MiB"] = a.peakKb / 1024.0;
    state.counters["hp2xx_MiB"] = b.peakKb / 1024.0;
    state.counters["mem_ratio"] = b.peakKb > 0 ? double(a.peakKb) / b.peakKb : 0;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void BM_SceneA(benchmark::State& state) {
    Scene(state, rasterize_bench::SceneA(), "sceneA");
}
void BM_SceneB(benchmark::State& state) {
    Scene(state, rasterize_bench::SceneB(), "sceneB");
}
BENCHMARK(BM_SceneA)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--convert") == 0) {
        return ConvertOne(argv[2], argv[3], argv[4]);
    }
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
