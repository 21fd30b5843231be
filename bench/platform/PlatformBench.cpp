// The costs a job pays on the platform layer: reading a program INI file of the usual size
// key by key (every read opens the file afresh, as the settings do), and starting a child.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ChildProcess.h"
#include "platform/Profile.h"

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

// One key written into the same file (read, change one line, write beside, rename).
void BM_WriteOneKey(benchmark::State& state) {
    IniFixture ini;
    int n = 0;
    for (auto _ : state) {
        platform::WriteProfileString(ini.file, "Section2", "Key7", std::to_string(++n));
    }
}
BENCHMARK(BM_WriteOneKey)->Unit(benchmark::kMicrosecond);

// Start, wait for and reap a program that does nothing.
void BM_RunTrue(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::RunChild({"/bin/true"}));
    }
}
BENCHMARK(BM_RunTrue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
