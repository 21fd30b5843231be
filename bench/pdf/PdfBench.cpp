// The PDF step for 1-bit TIFF G4 pages of growing size: wall time of one convert run and
// the peak memory of convert (largest resident set of the child processes so far; the
// cases run from the smallest page to the largest, so each figure is that case's).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ReportSink.h"
#include "server/PdfWriter.h"

namespace fs = std::filesystem;

namespace {

class LogToStderr : public platform::IReportSink {
public:
    void SetStatus(const std::string&) override {}
    void SetProgress(int) override {}
    void WriteLog(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
    void SetRawProgress(int) override {}
};

// A drawing-like page: a frame, a grid every 200 pixels and a diagonal, 3 pixels wide.
bool WritePage(const fs::path& file, std::uint32_t width, std::uint32_t height, std::uint32_t dpi) {
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (tif == nullptr) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 256);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row((width + 7) / 8);
    auto black = [&](std::uint32_t x) {
        if (x < width) {
            row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
    };
    bool ok = true;
    for (std::uint32_t y = 0; y < height && ok; ++y) {
        const bool full = y % 200 < 3 || y + 3 >= height;
        std::fill(row.begin(), row.end(), full ? 0xff : 0x00);
        if (!full) {
            for (std::uint32_t x = 0; x < width; x += 200) {
                black(x);
                black(x + 1);
                black(x + 2);
            }
            const auto d = static_cast<std::uint32_t>(std::uint64_t{y} * width / height);
            black(d);
            black(d + 1);
            black(d + 2);
            black(width - 1);
        }
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

long PeakChildKiB() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

void BM_PdfStep(benchmark::State& state) {
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const auto dpi = static_cast<std::uint32_t>(state.range(2));
    const fs::path folder =
        fs::temp_directory_path() / ("plotmill-pdf-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path page = folder / "page.tif";
    const fs::path out = folder / "page.pdf";
    if (!WritePage(page, width, height, dpi)) {
        state.SkipWithError("cannot write the page");
        return;
    }
    LogToStderr log;
    platform::RegisterReportSink(&log);
    CPdfWriter writer;
    writer.SleepPDF = 0;
    bool ok = true;
    for (auto _ : state) {
        ok = writer.ConvertFileToPdf(page, out) && ok;
    }
    platform::RegisterReportSink(nullptr);
    if (!ok) {
        state.SkipWithError("convert failed");
    }
    state.counters["megapixels"] = static_cast<double>(width) * height / 1e6;
    state.counters["page_KiB"] = static_cast<double>(fs::file_size(page)) / 1024;
    std::error_code ec;
    state.counters["pdf_KiB"] = static_cast<double>(fs::file_size(out, ec)) / 1024;
    state.counters["peak_MiB"] = static_cast<double>(PeakChildKiB()) / 1024;
    fs::remove_all(folder, ec);
}

}  // namespace

// A4 at 300 dpi, A0 at 300 dpi, 44 x 34 inches at 400 dpi, and the largest page that
// converted under our policy (60 x 50 inches at 400 dpi, 480 megapixels).
BENCHMARK(BM_PdfStep)
    ->Args({2480, 3508, 300})
    ->Args({9933, 14043, 300})
    ->Args({17600, 13600, 400})
    ->Args({24000, 20000, 400})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
