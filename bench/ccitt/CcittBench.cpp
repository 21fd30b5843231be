// T.6 (G4) coding of a 44 x 34 inch sheet at 400 dpi (17,600 x 13,600 pixels): our coder
// against libtiff's, both ways, on one drawing-like image; prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/ccitt/CcittCoder.h"

namespace {

constexpr int kWidth = 17600;
constexpr int kHeight = 13600;
constexpr std::size_t kStride = (kWidth + 7) / 8;

// A packed 1-bit sheet, a set bit is white.
struct Sheet {
    std::vector<uint8_t> px = std::vector<uint8_t>(kStride * kHeight, 0xFF);

    void Black(int x, int y) {
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) {
            px[kStride * y + (x >> 3)] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        }
    }
    void Box(int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, kWidth);
        y1 = std::min(y1, kHeight);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                Black(x, y);
            }
        }
    }
    // A line of the given pen width in pixels.
    void Line(double x0, double y0, double x1, double y1, int pen) {
        const double len = std::hypot(x1 - x0, y1 - y0);
        const int steps = std::max(1, static_cast<int>(len));
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const int x = static_cast<int>(x0 + (x1 - x0) * t);
            const int y = static_cast<int>(y0 + (y1 - y0) * t);
            for (int dy = 0; dy < pen; ++dy) {
                for (int dx = 0; dx < pen; ++dx) {
                    Black(x + dx, y + dy);
                }
            }
        }
    }
    void Disc(int cx, int cy, int r) {
        for (int y = -r; y <= r; ++y) {
            const int w = static_cast<int>(std::sqrt(static_cast<double>(r * r - y * y)));
            for (int x = -w; x <= w; ++x) {
                Black(cx + x, cy + y);
            }
        }
    }
};

// A drawing: a frame and title block, a grid of thin lines, lines at many angles, circles,
// filled areas and rows of text-like glyphs. Seeded, so every run codes the same sheet.
const Sheet& Drawing() {
    static const Sheet sheet = [] {
        Sheet s;
        std::mt19937 rng(20261214);
        auto uni = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
        // Frame and title block.
        s.Box(100, 100, kWidth - 100, 110);
        s.Box(100, kHeight - 110, kWidth - 100, kHeight - 100);
        s.Box(100, 100, 110, kHeight - 100);
        s.Box(kWidth - 110, 100, kWidth - 100, kHeight - 100);
        s.Box(kWidth - 5000, kHeight - 1600, kWidth - 100, kHeight - 1596);
        s.Box(kWidth - 5000, kHeight - 1600, kWidth - 4996, kHeight - 100);
        // A light grid.
        for (int x = 400; x < kWidth - 400; x += 800) {
            s.Box(x, 300, x + 1, kHeight - 300);
        }
        for (int y = 400; y < kHeight - 400; y += 800) {
            s.Box(300, y, kWidth - 300, y + 1);
        }
        // Lines at many angles, one to four pixels wide.
        for (int i = 0; i < 2500; ++i) {
            const double x = uni(200, kWidth - 200);
            const double y = uni(200, kHeight - 200);
            const double a = (rng() % 3600) * 3.14159265358979 / 1800.0;
            const double len = uni(50, 4000);
            s.Line(x, y, x + std::cos(a) * len, y + std::sin(a) * len, uni(1, 4));
        }
        // Circles (outlines) and filled discs.
        for (int i = 0; i < 300; ++i) {
            const int cx = uni(500, kWidth - 500);
            const int cy = uni(500, kHeight - 500);
            const int r = uni(20, 400);
            for (int k = 0; k < 720; ++k) {
                const double a = k * 3.14159265358979 / 360.0;
                s.Line(cx + r * std::cos(a), cy + r * std::sin(a), cx + r * std::cos(a + 0.0088),
                       cy + r * std::sin(a + 0.0088), 2);
            }
        }
        for (int i = 0; i < 60; ++i) {
            s.Disc(uni(500, kWidth - 500), uni(500, kHeight - 500), uni(10, 120));
        }
        // Filled areas (hatched walls, solid blocks).
        for (int i = 0; i < 80; ++i) {
            const int x = uni(200, kWidth - 1500);
            const int y = uni(200, kHeight - 1500);
            s.Box(x, y, x + uni(20, 1200), y + uni(20, 600));
        }
        // Text: lines of glyph cells made of a few strokes each.
        for (int line = 0; line < 400; ++line) {
            const int x0 = uni(300, kWidth - 6000);
            const int y0 = uni(300, kHeight - 300);
            const int h = uni(20, 60);
            const int chars = uni(10, 80);
            for (int c = 0; c < chars; ++c) {
                const int gx = x0 + c * h * 3 / 4;
                const int strokes = uni(2, 5);
                for (int k = 0; k < strokes; ++k) {
                    s.Line(gx + uni(0, h / 2), y0 + uni(0, h), gx + uni(0, h / 2), y0 + uni(0, h),
                           h > 40 ? 3 : 2);
                }
            }
        }
        return s;
    }();
    return sheet;
}

// ---------------------------------------------------------------------------------------
// An in-memory file for libtiff.
struct MemFile {
    std::vector<uint8_t> data;
    toff_t pos = 0;
};

tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    const toff_t avail = f->pos < f->data.size() ? f->data.size() - f->pos : 0;
    const toff_t k = std::min<toff_t>(avail, static_cast<toff_t>(n));
    std::memcpy(buf, f->data.data() + f->pos, k);
    f->pos += k;
    return static_cast<tsize_t>(k);
}
tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    if (f->pos + n > f->data.size()) {
        f->data.resize(f->pos + n);
    }
    std::memcpy(f->data.data() + f->pos, buf, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemFile*>(h);
    if (whence == SEEK_SET) {
        f->pos = off;
    } else if (whence == SEEK_CUR) {
        f->pos += off;
    } else {
        f->pos = f->data.size() + off;
    }
    return f->pos;
}
int MemClose(thandle_t) {
    return 0;
}
toff_t MemSize(thandle_t h) {
    return static_cast<MemFile*>(h)->data.size();
}
int MemMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void MemUnmap(thandle_t, tdata_t, toff_t) {}

TIFF* MemOpen(MemFile& f, const char* mode) {
    f.pos = 0;
    return TIFFClientOpen("sheet", mode, &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                          MemUnmap);
}

// The sheet as libtiff wants it for its fax coder (a zero bit is white).
const std::vector<uint8_t>& Inverted() {
    static const std::vector<uint8_t> inv = [] {
        std::vector<uint8_t> v = Drawing().px;
        for (uint8_t& b : v) {
            b = static_cast<uint8_t>(~b);
        }
        return v;
    }();
    return inv;
}

void LibtiffWrite(MemFile& f) {
    TIFF* t = MemOpen(f, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(Inverted().data()),
                          static_cast<tmsize_t>(Inverted().size()));
    TIFFClose(t);
}

// libtiff's G4 file of the sheet and its raw strip (the bytes both decoders read).
struct Coded {
    MemFile file;
    std::vector<uint8_t> strip;
};

const Coded& LibtiffCoded() {
    static const Coded c = [] {
        Coded c;
        LibtiffWrite(c.file);
        TIFF* t = MemOpen(c.file, "r");
        uint64_t* counts = nullptr;
        TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
        c.strip.resize(counts[0]);
        TIFFReadRawStrip(t, 0, c.strip.data(), static_cast<tmsize_t>(c.strip.size()));
        TIFFClose(t);
        return c;
    }();
    return c;
}

ccitt::Options G4() {
    ccitt::Options o;
    o.scheme = ccitt::Scheme::T6;
    return o;
}

void SetCounters(benchmark::State& state, std::size_t codedBytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kStride * kHeight));
    state.counters["coded_bytes"] = static_cast<double>(codedBytes);
}

void BM_Encode_Ours(benchmark::State& state) {
    const Sheet& s = Drawing();
    std::size_t n = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out = ccitt::EncodeImage(s.px.data(), kWidth, kHeight, kStride, G4());
        n = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, n);
}

void BM_Encode_Libtiff(benchmark::State& state) {
    Inverted();
    std::size_t n = 0;
    for (auto _ : state) {
        MemFile f;
        f.data.reserve(8 << 20);
        LibtiffWrite(f);
        n = f.data.size();
        benchmark::DoNotOptimize(f.data.data());
    }
    SetCounters(state, n);
}

void BM_Decode_Ours(benchmark::State& state) {
    const Coded& c = LibtiffCoded();
    std::vector<uint8_t> rows(kStride * kHeight);
    int done = 0;
    for (auto _ : state) {
        const int r = ccitt::DecodeImage(c.strip.data(), c.strip.size(), kWidth, kHeight, kStride,
                                         G4(), rows.data(), &done);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(rows.data());
    }
    if (done != kHeight || rows != Drawing().px) {
        state.SkipWithError("our decoder did not give the sheet back");
    }
    SetCounters(state, c.strip.size());
}

void BM_Decode_Libtiff(benchmark::State& state) {
    Coded& c = const_cast<Coded&>(LibtiffCoded());
    std::vector<uint8_t> rows(kStride * kHeight);
    for (auto _ : state) {
        TIFF* t = MemOpen(c.file, "r");
        const tmsize_t n =
            TIFFReadEncodedStrip(t, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
        TIFFClose(t);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows != Inverted()) {
        state.SkipWithError("libtiff did not give the sheet back");
    }
    SetCounters(state, c.strip.size());
}

BENCHMARK(BM_Encode_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Encode_Libtiff)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Decode_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Decode_Libtiff)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Console output plus a note of each benchmark's time, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                const std::string name = r.benchmark_name();
                times[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Build the sheet and libtiff's coding of it before any timing starts.
    LibtiffCoded();
    {
        const std::vector<uint8_t> ours =
            ccitt::EncodeImage(Drawing().px.data(), kWidth, kHeight, kStride, G4());
        std::size_t black = 0;
        for (uint8_t b : Drawing().px) {
            black += 8 - __builtin_popcount(b);
        }
        const bool same = ours == LibtiffCoded().strip;
        std::printf("sheet %d x %d, %.2f%% black; G4 bytes: ours %zu, libtiff %zu%s\n", kWidth,
                    kHeight, 100.0 * black / (double(kWidth) * kHeight), ours.size(),
                    LibtiffCoded().strip.size(), same ? " (identical)" : " (they differ)");
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* theirs, const char* what) {
        const auto a = reporter.times.find(ours);
        const auto b = reporter.times.find(theirs);
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0) {
            std::printf("%s: ours/libtiff time = %.3f (ours %.1f ms, libtiff %.1f ms)%s\n", what,
                        a->second / b->second, a->second, b->second,
                        a->second <= b->second ? "" : "  << slower than libtiff");
        }
    };
    ratio("BM_Encode_Ours", "BM_Encode_Libtiff", "G4 encode");
    ratio("BM_Decode_Ours", "BM_Decode_Libtiff", "G4 decode");
    benchmark::Shutdown();
    return 0;
}
