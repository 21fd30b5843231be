// The costs a job pays on the platform layer: reading a program INI file of the usual size
// and a large parameter file key by key (as the settings and parameter jobs do), writing a
// key, replacing a result file, and starting a child.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/FileReplace.h"
#include "platform/Profile.h"
#include "platform/ProfileCache.h"

namespace {

struct IniFixture {
    IniFixture() {
        std::string tmpl = "/tmp/plmbenchXXXXXX";
        dir = mkdtemp(tmpl.data());
        file = dir / "Plotmill.ini";
        std::ofstream out(file, std::ios::binary);
        for (int s = 0; s < 5; ++s) {
            out << "[Section" << s << "]\r\n";
            for (int k = 0; k < 40; ++k) {
                out << "Key" << k << "=" << k * 37 << ".500000\r\n";
            }
            out << "\r\n";
        }
    }
    ~IniFixture() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::filesystem::path file;
};

// 200 keys read one by one: what loading the default settings costs.
void BM_ReadAllKeys(benchmark::State& state) {
    IniFixture ini;
    for (auto _ : state) {
        for (int s = 0; s < 5; ++s) {
            std::string section = "section" + std::to_string(s);
            for (int k = 0; k < 40; ++k) {
                benchmark::DoNotOptimize(
                    platform::GetProfileString(ini.file, section, "KEY" + std::to_string(k), ""));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_ReadAllKeys)->Unit(benchmark::kMillisecond);

// A parameter file with 3,000 keys in one section, read key by key as a parameter job
// reads its input list.
struct LargeSectionFixture {
    static constexpr int kKeys = 3000;
    LargeSectionFixture() {
        std::string tmpl = "/tmp/plmbenchXXXXXX";
        dir = mkdtemp(tmpl.data());
        file = dir / "LARGE.PAR";
        Write();
    }
    ~LargeSectionFixture() { std::filesystem::remove_all(dir); }
    void Write() const {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "[Work]\r\n";
        for (int k = 1; k <= kKeys; ++k) {
            out << "InFile" << k << "=/data/plots/sheet" << k << ".plt\r\n";
        }
    }
    void ReadAll() const {
        for (int k = 1; k <= kKeys; ++k) {
            benchmark::DoNotOptimize(
                platform::GetProfileString(file, "Work", "InFile" + std::to_string(k), ""));
        }
    }
    std::filesystem::path dir;
    std::filesystem::path file;
};

// The file was written moments ago (as a parameter file that has just arrived): its times
// cannot yet tell it from a next change, so every read compares its bytes once more.
void BM_Read3000KeysFreshFile(benchmark::State& state) {
    LargeSectionFixture par;
    for (auto _ : state) {
        state.PauseTiming();
        par.Write();
        state.ResumeTiming();
        par.ReadAll();
    }
    state.SetItemsProcessed(state.iterations() * LargeSectionFixture::kKeys);
}
BENCHMARK(BM_Read3000KeysFreshFile)->Unit(benchmark::kMillisecond);

// The file has not changed for a while: its status alone says it is the one parsed.
void BM_Read3000KeysSettledFile(benchmark::State& state) {
    LargeSectionFixture par;
    std::this_thread::sleep_for(platform::ProfileCache::kSettleTime +
                                std::chrono::milliseconds(100));
    for (auto _ : state) {
        par.ReadAll();
    }
    state.SetItemsProcessed(state.iterations() * LargeSectionFixture::kKeys);
}
BENCHMARK(BM_Read3000KeysSettledFile)->Unit(benchmark::kMillisecond);

// One key written into the same file (read, change one line, write beside, rename).
void BM_WriteOneKey(benchmark::State& state) {
    IniFixture ini;
    int n = 0;
    for (auto _ : state) {
        platform::WriteProfileString(ini.file, "Section2", "Key7", std::to_string(++n));
    }
}
BENCHMARK(BM_WriteOneKey)->Unit(benchmark::kMicrosecond);

// A result file of 1 MiB replaced as a whole (written beside, renamed over it), with and
// without the flush to the disk that result files get.
void BM_ReplaceFile(benchmark::State& state) {
    IniFixture ini;
    const std::string data(1 << 20, 'x');
    const auto flush = state.range(0) != 0 ? platform::FileReplacement::Flush::ToDisk
                                           : platform::FileReplacement::Flush::No;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::ReplaceFile(ini.dir / "result.tif", data, flush));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ReplaceFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Start, wait for and reap a program that does nothing.
void BM_RunTrue(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::RunChild({"/bin/true"}));
    }
}
BENCHMARK(BM_RunTrue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
