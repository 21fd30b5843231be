// Large HPGL plots (scenes A and B) rendered at 400 dpi into TIFF G4 with 0.2 mm pens,
// against hp2xx on the same file with matching settings, in one run. Each side runs as a
// process of its own, so its times and peak memory are its own:
//
// - Scene*:     the conversion job alone (this program again, in-process library calls),
//               with the load and render times apart on its standard error;
// - EndToEnd*:  as a user runs it, the program on a parameter file, at two plot sizes (the
//               44 x 34 inch sheet and one at half its linear size) and with 1, 4 and 16
//               times the elements, to show how cost grows with the sheet and the drawing.
//
// Runs are paired (ours, hp2xx, ours, hp2xx, ...; --pairs=N, 5 by default) and the medians
// reported: wall time, processor time and peak memory of each, and the ratios. A busy
// machine skews single runs; the load average is printed with the results. To measure on
// two cores, pin the whole benchmark (its children inherit it): taskset -c 0,1 bench_rasterize
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

namespace fs = std::filesystem;

constexpr const char* kHp2xx = "/usr/bin/hp2xx";
constexpr int kDpi = 400;
int g_pairs = 5;

struct Run {
    double seconds = 0;
    double cpu = 0;
    long peakKb = 0;
    bool ok = false;
};

double CpuSeconds(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Runs a program with its arguments (and env entries added to ours) and waits for it: wall
// time, processor time and peak resident memory of the process.
Run Measure(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp(env.size());
    std::transform(env.begin(), env.end(), envp.begin(),
                   [](const std::string& e) { return const_cast<char*>(e.c_str()); });
    for (char** e = environ; *e; ++e) {
        envp.push_back(*e);
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            r.peakKb = usage.ru_maxrss;
            r.cpu = CpuSeconds(usage);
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
    if (!job.LoadPenFile() || job.LoadVectorFile(kVectorHpgl, "") < 1) {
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

double Median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double MedianSeconds(const std::vector<Run>& runs) {
    std::vector<double> v;
    for (const Run& r : runs) {
        v.push_back(r.seconds);
    }
    return Median(v);
}

// A folder of its own for one benchmark, removed at the end.
struct WorkFolder {
    fs::path dir;
    explicit WorkFolder(const std::string& name)
        : dir(platform::TempFolder() /
              ("plotmill-bench-rasterize-" + std::to_string(getpid()) + "-" + name)) {
        fs::create_directories(dir);
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string operator/(const std::string& file) const { return (dir / file).string(); }
};

std::vector<std::string> Hp2xxArgs(const std::string& plot, const std::string& out) {
    return {kHp2xx, "-m", "tiff", "-S",       "4",  "-d", "400", "-D",
            "400",  "-t", "-p",   "22222222", "-q", "-f", out,   plot};
}

// The medians of paired runs, ours and hp2xx's, as the benchmark's counters.
void Report(benchmark::State& state, const std::vector<Run>& ours, const std::vector<Run>& theirs,
            double plotBytes) {
    std::vector<double> ws, hs, ratios, cpu, hcpu, mem, hmem, memRatios;
    bool ok = !ours.empty();
    for (size_t i = 0; i < ours.size(); ++i) {
        ok = ok && ours[i].ok && theirs[i].ok;
        ws.push_back(ours[i].seconds);
        hs.push_back(theirs[i].seconds);
        ratios.push_back(theirs[i].seconds > 0 ? ours[i].seconds / theirs[i].seconds : 0);
        cpu.push_back(ours[i].cpu);
        hcpu.push_back(theirs[i].cpu);
        mem.push_back(ours[i].peakKb / 1024.0);
        hmem.push_back(theirs[i].peakKb / 1024.0);
        memRatios.push_back(theirs[i].peakKb > 0 ? double(ours[i].peakKb) / theirs[i].peakKb : 0);
    }
    if (!ok) {
        state.SkipWithError("a run failed (the program, or hp2xx, failed or is missing)");
        return;
    }
    state.counters["plotmill_s"] = Median(ws);
    state.counters["hp2xx_s"] = Median(hs);
    state.counters["time_ratio"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["plotmill_cpu_s"] = Median(cpu);
    state.counters["hp2xx_cpu_s"] = Median(hcpu);
    state.counters["plotmill_MiB"] = Median(mem);
    state.counters["hp2xx_MiB"] = Median(hmem);
    state.counters["mem_ratio"] = Median(memRatios);
    state.counters["plot_MiB"] = plotBytes / (1 << 20);
}

void Scene(benchmark::State& state, const rasterize_bench::SceneCounts& counts, const char* name) {
    WorkFolder work(name);
    const std::string plot = work / (std::string(name) + ".plt");
    const std::string pens = work / "pens.pen";
    {
        std::ofstream(plot, std::ios::binary)
            << rasterize_bench::SceneWriter(20261214).Write(counts);
        std::ofstream(pens) << "20\n";  // 0.2 mm, every pen
    }
    std::vector<Run> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < g_pairs; ++i) {
            ours.push_back(Measure({g_self, "--convert", plot, pens, work / "plotmill.tif"}));
            theirs.push_back(Measure(Hp2xxArgs(plot, work / "hp2xx.tif")));
        }
        state.SetIterationTime(MedianSeconds(ours));
    }
    Report(state, ours, theirs, static_cast<double>(fs::file_size(plot)));
}

BENCHMARK_CAPTURE(Scene, A, rasterize_bench::SceneA(), "sceneA")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scene, B, rasterize_bench::SceneB(), "sceneB")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The program as a user runs it: `plotmill job.par` in a program folder of its own.
void EndToEnd(benchmark::State& state, const rasterize_bench::SceneCounts& base, const char* name) {
    const int times = static_cast<int>(state.range(0));
    const double size = static_cast<double>(state.range(1)) / 100.0;
    const std::string tag =
        std::string(name) + "-" + std::to_string(times) + "x-" + std::to_string(state.range(1));
    WorkFolder work(tag);
    const std::string plot = work / "plot.plt";
    const std::string pens = work / "pens.pen";
    const std::string out = work / "plotmill.tif";
    const fs::path home = work.dir / "home";
    fs::create_directories(home);
    {
        std::ofstream(plot, std::ios::binary) << rasterize_bench::SceneWriter(20261214, size)
                                                     .Write(rasterize_bench::Times(base, times));
        std::ofstream(pens) << "20\n";
    }
    const std::string par = work / "job.par";
    const std::string job = "[Work]\nIsHPGL=1\nDpi=" + std::to_string(kDpi) +
                            "\nFormat=" + std::to_string(IMGTYPE_TIF_G4) +
                            "\nOverWrite=1\nPenFile=" + pens + "\nInFile=" + plot +
                            "\nOutFile=" + out + "\n";
    const std::vector<std::string> env = {"PLOTMILL_HOME=" + home.string()};
    std::vector<Run> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < g_pairs; ++i) {
            // A successful job deletes its parameter file.
            std::ofstream(par) << job;
            ours.push_back(Measure({PLOTMILL_PROGRAM, par}, env));
            theirs.push_back(Measure(Hp2xxArgs(plot, work / "hp2xx.tif")));
        }
        state.SetIterationTime(MedianSeconds(ours));
    }
    Report(state, ours, theirs, static_cast<double>(fs::file_size(plot)));
}

// {times the elements, linear size in percent}
BENCHMARK_CAPTURE(EndToEnd, A, rasterize_bench::SceneA(), "A")
    ->ArgNames({"times", "size_pct"})
    ->ArgsProduct({{1, 4, 16}, {100, 50}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EndToEnd, B, rasterize_bench::SceneB(), "B")
    ->ArgNames({"times", "size_pct"})
    ->Args({1, 100})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--convert") == 0) {
        return ConvertOne(argv[2], argv[3], argv[4]);
    }
    // For profiling by hand: --write-plot FILE [TIMES [SIZE_PCT]] writes scene A's plot.
    if (argc >= 3 && std::strcmp(argv[1], "--write-plot") == 0) {
        const int times = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
        const double size = argc > 4 ? std::atoi(argv[4]) / 100.0 : 1.0;
        std::ofstream(argv[2], std::ios::binary)
            << rasterize_bench::SceneWriter(20261214, size)
                   .Write(rasterize_bench::Times(rasterize_bench::SceneA(), times));
        return 0;
    }
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--pairs=", 8) == 0) {
            g_pairs = std::max(1, std::atoi(argv[i] + 8));
        } else {
            args.push_back(argv[i]);
        }
    }
    int n = static_cast<int>(args.size());
    g_self = fs::canonical("/proc/self/exe").string();
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::fprintf(stderr, "%d pairs per benchmark, %d cores to run on\n", g_pairs, cores);
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
