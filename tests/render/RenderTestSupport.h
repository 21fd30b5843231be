// Helpers of the rendering tests: a report recorder, a scratch folder and pixel access to
// result files through the imaging library.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/imgkit.h"
#include "tests/support/ReportRecorder.h"

namespace render_test {

using testsupport::ReportRecorder;

// Each test gets a folder under the system temp folder, named after the test and the process id.
// Leftover files from an earlier run with the same name are removed when the folder is made. The
// folder is removed again in the destructor, which passes an error_code so a failed removal does
// not throw. Copying is disabled, so only one object ever deletes the folder.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) {
        path_ = std::filesystem::temp_directory_path() /
                ("plotmill-render-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // Gives the full path of a file inside the folder, as a string for the imaging calls.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Returns the whole file as bytes. A missing file gives an empty vector.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A decoded 1-bit image: black pixels by row.
struct Pixels {
    int width = 0;
    int height = 0;
    int dpi = 0;
    std::vector<std::vector<bool>> black;  // [y][x]
    // Returns false outside the image, so callers may probe past its edges.
    bool Black(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               black[static_cast<size_t>(y)][static_cast<size_t>(x)];
    }
    // Black pixels in the row, left to right.
    std::vector<int> BlackIn(int y) const {
        std::vector<int> xs;
        for (int x = 0; x < width; ++x) {
            if (Black(x, y)) {
                xs.push_back(x);
            }
        }
        return xs;
    }
    long long Count() const {
        long long n = 0;
        for (const auto& row : black) {
            for (bool b : row) {
                n += b ? 1 : 0;
            }
        }
        return n;
    }
};

// Pixel box of the ink inside a window of pixels.
struct Ink {
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    long long count = 0;
};
// The window's bounds are inclusive and clamped to the image. With no ink, count is 0 and the box
// keeps its INT_MAX and INT_MIN start values.
inline Ink InkIn(const Pixels& p, int x0, int y0, int x1, int y1) {
    Ink k;
    for (int y = std::max(0, y0); y <= std::min(p.height - 1, y1); ++y) {
        for (int x = std::max(0, x0); x <= std::min(p.width - 1, x1); ++x) {
            if (p.Black(x, y)) {
                k.minX = std::min(k.minX, x), k.maxX = std::max(k.maxX, x);
                k.minY = std::min(k.minY, y), k.maxY = std::max(k.maxY, y);
                ++k.count;
            }
        }
    }
    return k;
}

// Decodes a result file; width 0 when it cannot be read. A pixel is black when its palette
// entry is dark.
inline Pixels Decode(const std::string& path) {
    Pixels p;
    const int image = IMG_decompress_bitmap(path.c_str());
    if (image < 0) {
        return p;
    }
    ImgKitHeader h{};
    IMGLOW_get_bitmap_header(image, &h);
    // Only 1-bit images are decoded; any other depth gives width 0.
    if (h.biBitCount != 1) {
        IMG_delete_bitmap(image);
        return p;
    }
    p.width = h.biWidth;
    p.height = h.biHeight;
    // The value of biXPelsPerMeter is taken as dpi unchanged; the density test reads 400 back
    // here.
    p.dpi = h.biXPelsPerMeter;
    // The palette entry with the smaller channel sum is the ink. For palette[0] = 0,0,0 and
    // palette[1] = 255,255,255, 0 < 765, so bit 0 is black.
    const bool zeroIsBlack = h.palette[0].red + h.palette[0].green + h.palette[0].blue <
                             h.palette[1].red + h.palette[1].green + h.palette[1].blue;
    // Each row is padded to whole 32-bit words: a width of 40 gives (40 + 31) / 32 * 4 = 8 bytes.
    std::vector<uint8_t> row(static_cast<size_t>((p.width + 31) / 32 * 4));
    p.black.assign(static_cast<size_t>(p.height), std::vector<bool>(static_cast<size_t>(p.width)));
    for (int y = 0; y < p.height; ++y) {
        IMGLOW_get_row(image, y, row.data(), static_cast<int>(row.size()));
        for (int x = 0; x < p.width; ++x) {
            // The most significant bit comes first: x = 5 reads bit 2 of byte 0.
            const bool bit = (row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
            p.black[static_cast<size_t>(y)][static_cast<size_t>(x)] = zeroIsBlack ? !bit : bit;
        }
    }
    IMG_delete_bitmap(image);
    return p;
}

}  // namespace render_test
