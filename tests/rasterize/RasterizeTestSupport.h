// Helpers of the conversion job tests: a report recorder, a scratch folder that is also the
// folder of temporary files, Calcomp plots built byte by byte, decoded result images and
// the output of independent tools.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "imaging/imgkit.h"
#include "tests/support/ReportRecorder.h"

namespace rasterize_test {

using testsupport::ReportRecorder;

// A fresh folder for one test, made the folder of temporary files while it lives, so a
// test sees every temporary file the job leaves behind.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) {
        path_ = std::filesystem::temp_directory_path() /
                ("plotmill-rasterize-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_ / "tmp");
        const char* old = std::getenv("TMPDIR");
        hadTmp_ = old != nullptr;
        oldTmp_ = old ? old : "";
        ::setenv("TMPDIR", (path_ / "tmp").c_str(), 1);
    }
    ~ScratchDir() {
        if (hadTmp_) {
            ::setenv("TMPDIR", oldTmp_.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    // Files left in the temporary folder.
    int TempFiles() const {
        int n = 0;
        // Files at any depth: the work folder the program keeps there is none.
        for (const auto& e : std::filesystem::recursive_directory_iterator(path_ / "tmp")) {
            n += e.is_directory() ? 0 : 1;
        }
        return n;
    }

private:
    std::filesystem::path path_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A Calcomp plot: optional text lines before the data, blanks, a sync run, the bias byte,
// the initialisation bytes and then the given values, each raised by the bias.
struct CalcompPlot {
    std::string header;
    char sync = '!';
    std::uint8_t bias = 0x20;
    std::vector<int> init = {1, 0, 0, 1};
    std::string bytes;

    CalcompPlot& Values(std::initializer_list<int> values) {
        for (int v : values) {
            bytes.push_back(static_cast<char>((v + bias) & 0xFF));
        }
        return *this;
    }
    CalcompPlot& Init(std::initializer_list<int> values) {
        init.assign(values);
        return *this;
    }
    CalcompPlot& Raw(const std::string& raw) {
        bytes += raw;
        return *this;
    }
    std::string Build() const {
        std::string out = header + "  " + std::string(3, sync);
        out.push_back(static_cast<char>(bias));
        for (int v : init) {
            out.push_back(static_cast<char>((v + bias) & 0xFF));
        }
        return out + bytes;
    }
};

// A decoded 1-bit image: black pixels by row.
struct Pixels {
    int width = 0;
    int height = 0;
    int dpi = 0;
    std::vector<std::vector<bool>> black;  // [y][x]
    bool Black(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               black[static_cast<size_t>(y)][static_cast<size_t>(x)];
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
    // Black pixels in the rectangle [x0, x1) x [y0, y1).
    long long CountIn(int x0, int y0, int x1, int y1) const {
        long long n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += Black(x, y) ? 1 : 0;
            }
        }
        return n;
    }
};

// Decodes a result file through the imaging library; width 0 when it cannot be read.
inline Pixels Decode(const std::string& path) {
    Pixels p;
    const int image = IMG_decompress_bitmap(path.c_str());
    if (image < 0) {
        return p;
    }
    ImgKitHeader h{};
    IMGLOW_get_bitmap_header(image, &h);
    if (h.biBitCount != 1) {
        IMG_delete_bitmap(image);
        return p;
    }
    p.width = h.biWidth;
    p.height = h.biHeight;
    p.dpi = h.biXPelsPerMeter;
    const bool zeroIsBlack = h.palette[0].red + h.palette[0].green + h.palette[0].blue <
                             h.palette[1].red + h.palette[1].green + h.palette[1].blue;
    std::vector<uint8_t> row(static_cast<size_t>((p.width + 31) / 32 * 4));
    p.black.assign(static_cast<size_t>(p.height), std::vector<bool>(static_cast<size_t>(p.width)));
    for (int y = 0; y < p.height; ++y) {
        IMGLOW_get_row(image, y, row.data(), static_cast<int>(row.size()));
        for (int x = 0; x < p.width; ++x) {
            const bool bit = (row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
            p.black[static_cast<size_t>(y)][static_cast<size_t>(x)] = zeroIsBlack ? !bit : bit;
        }
    }
    IMG_delete_bitmap(image);
    return p;
}

// The standard output of a test command (its words are test constants and paths of the
// scratch folder); empty when it cannot run or fails.
inline std::string RunTool(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) {
        return out;
    }
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) {
        out.append(buf.data(), n);
    }
    return ::pclose(p) == 0 ? out : std::string();
}

inline bool HaveTool(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace rasterize_test
