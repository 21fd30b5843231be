// A 44 x 34 inch sheet at 400 dpi (1 bit) through imgkit: TIFF G4 save and load, a
// quarter turn, and the streamed save the banded renderer uses.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/imgkit.h"

namespace {

constexpr int kWidth = 17600;
constexpr int kHeight = 13600;

// A drawing-like sheet: frame, grid every 400 pixels, a diagonal.
void DrawRow(uint8_t* row, int y) {
    const int bytes = static_cast<int>(imgk_row_bytes(kWidth, 1));
    std::memset(row, 0xFF, static_cast<size_t>(bytes));
    auto ink = [&](int x) { row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7))); };
    if (y < 8 || y >= kHeight - 8 || y % 400 == 0) {
        std::memset(row, 0, static_cast<size_t>(kWidth / 8));
    }
    for (int x = 0; x < kWidth; x += 400) {
        ink(x);
    }
    ink(static_cast<int>(int64_t{y} * kWidth / kHeight));
}

int Sheet() {
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 400;
    h.palette[1] = {255, 255, 255, 0};
    const int img = IMG_create_bitmap(&h, 0xFF);
    std::vector<uint8_t> row(static_cast<size_t>(imgk_row_bytes(kWidth, 1)));
    for (int y = 0; y < kHeight; ++y) {
        DrawRow(row.data(), y);
        IMGLOW_put_row(img, y, row.data(), static_cast<int>(row.size()));
    }
    return img;
}

std::string TempPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/imgkit_bench_sheet.tif";
}

void BM_SaveSheetTiffG4(benchmark::State& state) {
    IMGLOW_reset();
    const int img = Sheet();
    const std::string path = TempPath();
    for (auto _ : state) {
        std::remove(path.c_str());
        benchmark::DoNotOptimize(IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF_G4));
    }
    std::remove(path.c_str());
    IMGLOW_reset();
}
BENCHMARK(BM_SaveSheetTiffG4)->Unit(benchmark::kMillisecond);

void BM_LoadSheetTiffG4(benchmark::State& state) {
    IMGLOW_reset();
    const int img = Sheet();
    const std::string path = TempPath();
    std::remove(path.c_str());
    IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF_G4);
    for (auto _ : state) {
        const int back = IMG_decompress_bitmap(path.c_str());
        benchmark::DoNotOptimize(back);
        IMG_delete_bitmap(back);
    }
    std::remove(path.c_str());
    IMGLOW_reset();
}
BENCHMARK(BM_LoadSheetTiffG4)->Unit(benchmark::kMillisecond);

int StreamRow(void*, uint8_t* buffer, int row, int) {
    DrawRow(buffer, row);
    return 0;
}

void BM_StreamedSaveTiffG4(benchmark::State& state) {
    IMGLOW_reset();
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 400;
    const std::string path = TempPath();
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        benchmark::DoNotOptimize(IMGLOW_save_bitmap(fd, &h, IMGTYPE_TIF_G4, StreamRow, nullptr));
        close(fd);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_StreamedSaveTiffG4)->Unit(benchmark::kMillisecond);

void BM_RotateSheet90(benchmark::State& state) {
    IMGLOW_reset();
    const int img = Sheet();
    for (auto _ : state) {
        benchmark::DoNotOptimize(IMG_rotate_bitmap(img, 9000));
    }
    IMGLOW_reset();
}
BENCHMARK(BM_RotateSheet90)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
