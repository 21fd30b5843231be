// Reading a 2 MB HPGL/2 plot (CAD plot driver style: encoded polylines, plotted lines,
// polygons, arcs and labels) into a drawing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/hpgl/HpglConvert.h"

namespace {

std::string PeNumber(long long v) {
    unsigned long long u = v < 0 ? (static_cast<unsigned long long>(-v) << 1) | 1
                                 : static_cast<unsigned long long>(v) << 1;
    std::string r;
    while (u > 63) {
        r += static_cast<char>(63 + (u & 63));
        u >>= 6;
    }
    r += static_cast<char>(191 + u);
    return r;
}

std::string MakePlot(std::size_t size) {
    std::string s = "\x1b%-12345X@PJL ENTER LANGUAGE=HPGL2\r\n\x1b%-1BBP;IN;PS33600,23760;SP1;";
    unsigned seed = 1;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    int k = 0;
    while (s.size() < size) {
        switch (k++ % 5) {
            case 0: {  // encoded polyline of 40 short segments
                s += "PE<=" + PeNumber(rnd(30000)) + PeNumber(rnd(20000));
                for (int i = 0; i < 40; ++i) {
                    s += PeNumber(rnd(200) - 100) + PeNumber(rnd(200) - 100);
                }
                s += ";";
                break;
            }
            case 1: {  // plotted polyline
                s += "PU" + std::to_string(rnd(30000)) + "," + std::to_string(rnd(20000)) + ";PD";
                for (int i = 0; i < 20; ++i) {
                    if (i) {
                        s += ',';
                    }
                    s += std::to_string(rnd(30000));
                    s += ',';
                    s += std::to_string(rnd(20000));
                }
                s += ";";
                break;
            }
            case 2:  // a filled polygon
                s += "PU1000,1000;PM0;PD2000,1000,2000,2000,1000,2000;PM2;FP;";
                break;
            case 3:  // arcs and circles
                s += "PU5000,5000;PD;AA5500,5000,90;PU;CI250;";
                break;
            default:  // a label and a pen change
                s += "SP" + std::to_string(1 + rnd(8)) + ";PU100,100;LBPART-" + std::to_string(k) +
                     "\x03";
                break;
        }
        s += "\n";
    }
    return s + "PU;SP0;\x1b%-12345X";
}

void BM_HpglConvertFile(benchmark::State& state) {
    const std::string plot = MakePlot(2 * 1024 * 1024);
    char path[] = "/tmp/PLMbenchXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, plot.data(), plot.size()) != static_cast<ssize_t>(plot.size())) {
        state.SkipWithError("cannot write the plot");
        return;
    }
    close(fd);
    HpglGlobalState().echoErrors = false;
    for (auto _ : state) {
        int error = 0;
        DwgKitDrawing* d = HpglConvertFile(path, nullptr, &error);
        if (!d) {
            state.SkipWithError("conversion failed");
            break;
        }
        DwgKitFreeDrawing(d);
    }
    std::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(plot.size()));
}
BENCHMARK(BM_HpglConvertFile)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The interpreter alone: entities are counted, not stored.
class CountingOutput : public HpglOutput {
public:
    long count = 0;
    void Line(const HpglPoint3&, const HpglPoint3&, int) override { ++count; }
    void Arc(const HpglPoint3&, double, double, double, int) override { ++count; }
    void Circle(const HpglPoint3&, double, int) override { ++count; }
    void Text(const HpglPoint3&, const std::string&, double, const std::string&, double, int, bool,
              int) override {
        ++count;
    }
    void Hatch(const HpglPolygonBuffer&, int) override { ++count; }
    void NewPage(const std::string&) override {}
};

void BM_HpglInterpretOnly(benchmark::State& state) {
    const std::string plot = MakePlot(2 * 1024 * 1024);
    HpglState s;
    s.echoErrors = false;
    long entities = 0;
    for (auto _ : state) {
        std::FILE* f = fmemopen(const_cast<char*>(plot.data()), plot.size(), "rb");
        CountingOutput out;
        HpglConvertStream(s, f, static_cast<std::int64_t>(plot.size()), out, nullptr);
        std::fclose(f);
        entities = out.count;
    }
    state.counters["entities"] = static_cast<double>(entities);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(plot.size()));
}
BENCHMARK(BM_HpglInterpretOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
