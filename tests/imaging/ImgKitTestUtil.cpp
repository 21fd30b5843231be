/*
 * Builds and inspects imaging-library bitmaps for the tests, and runs outside programs.
 * MakePattern creates a bitmap and fills it row by row through IMGLOW_get_row and IMGLOW_put_row.
 * PixelColour reads one row back and turns a pixel into 0xRRGGBB, either through the header's
 * palette or from the pixel's raw bytes; MaxDifference and WritePpm walk every pixel through it.
 * Run forks a child whose stdout and stderr feed one pipe, and HaveTool asks a shell through Run.
 * ScratchDir owns a temporary folder that its destructor deletes with all its contents.
 */
#include "ImgKitTestUtil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace imgtest {

ScratchDir::ScratchDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/imgkitXXXXXX";
    // mkdtemp writes into its argument, so the name is copied into a writable buffer with its own
    // terminator.
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder; on failure dir_ stays
    // empty, which the destructor takes as nothing to remove.
    dir_ = mkdtemp(name.data()) ? name.data() : "";
}

ScratchDir::~ScratchDir() {
    // The error_code overload of remove_all reports failure in ec instead of throwing, so the
    // destructor does not throw here.
    std::error_code ec;
    if (!dir_.empty()) {
        std::filesystem::remove_all(dir_, ec);
    }
}

int MakePattern(int width, int height, int bits, int dpi) {
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bits);
    h.biXPelsPerMeter = dpi;
    h.biYPelsPerMeter = dpi;
    if (bits == 1) {
        h.palette[0] = {0, 0, 0, 0};
        h.palette[1] = {255, 255, 255, 0};
    } else if (bits <= 8) {
        // Each of the 2^bits entries gets channels that wrap through the uint8_t casts: entry 7
        // gets 259 wrapped to 3, then 178, then 679 wrapped to 167.
        const int n = 1 << bits;
        for (int i = 0; i < n; ++i) {
            h.palette[i] = {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11),
                            static_cast<uint8_t>(i * 97), 0};
        }
    }
    const int img = IMG_create_bitmap(&h, bits == 1 ? 0xFF : 0);
    // A negative result is passed straight back as the error code.
    if (img < 0) {
        return img;
    }
    ImgKitHeader got{};
    IMGLOW_get_bitmap_header(img, &got);
    // Each row is read first and only the pixel's own bits or bytes are overwritten, so row
    // padding and neighbouring pixels in a shared byte keep their values.
    const int rowBytes = static_cast<int>(imgk_row_bytes(width, bits));
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < height; ++y) {
        IMGLOW_get_row(img, y, row.data(), rowBytes);
        for (int x = 0; x < width; ++x) {
            // Ink marks the diagonal, every seventh row, columns with x % 11 == 3 and a grid of
            // blocks; at x=3, y=1 the column rule holds, so the pixel takes index 0, black in the
            // 1-bit palette.
            const bool ink = x == y || y % 7 == 0 || x % 11 == 3 || ((x / 5 + y / 3) % 4 == 0);
            unsigned v = 0;
            if (bits == 1) {
                v = ink ? 0 : 1;
                // Pixel x sits in byte x/8 with the leftmost pixel in the top bit: x=10 gives byte
                // 1 and mask 0x20.
                const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
                row[x >> 3] =
                    static_cast<uint8_t>(v ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask));
            } else if (bits == 4) {
                v = static_cast<unsigned>((x / 3 + y / 2) % 16);
                uint8_t& b = row[x >> 1];
                // Even x goes in the high nibble and odd x in the low nibble: x=5, y=4 gives
                // v=(1+2)%16=3 in the low nibble of byte 2.
                b = static_cast<uint8_t>((x & 1) ? ((b & 0xF0) | v) : ((b & 0x0F) | (v << 4)));
            } else if (bits == 8) {
                row[x] = static_cast<uint8_t>((x * 3 + y * 5) % 256);
            } else {
                // Wider pixels take bits/8 bytes each; byte 0 ramps with x and byte 1 with y, so
                // for width 45, x=44 gives 255.
                const int bpp = bits / 8;
                uint8_t* p = row.data() + x * bpp;
                // Smooth ramps, so that JPEG round trips stay close.
                p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
                p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
                p[2] = static_cast<uint8_t>(128 + (x - y) / 4);
                if (bpp == 4) {
                    p[3] = 255;
                }
            }
        }
        IMGLOW_put_row(img, y, row.data(), rowBytes);
    }
    return img;
}

uint32_t PixelColour(int image, int x, int y) {
    ImgKitHeader h{};
    if (IMGLOW_get_bitmap_header(image, &h) != 0) {
        // 0xFFFFFFFF has its top byte set, so no 0xRRGGBB colour can equal it.
        return 0xFFFFFFFF;
    }
    const int rowBytes = static_cast<int>(imgk_row_bytes(h.biWidth, h.biBitCount));
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    // Neither x nor y is checked against the header, so callers must keep both inside the image.
    IMGLOW_get_row(image, y, row.data(), rowBytes);
    unsigned index = 0;
    switch (h.biBitCount) {
        case 1:
            index = (row[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
            break;
        case 8:
            index = row[x];
            break;
        default: {
            // Pixels wider than 8 bits carry their colour directly, with byte 2 as red and byte 0
            // as blue; any fourth byte is ignored.
            const uint8_t* p = row.data() + x * (h.biBitCount / 8);
            return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
    }
    // Indexed pixels are looked up in the header's palette, so the result is the displayed colour,
    // not the index.
    const ImgKitRgbQuad& q = h.palette[index];
    return (uint32_t{q.red} << 16) | (uint32_t{q.green} << 8) | q.blue;
}

int MaxDifference(int a, int b) {
    ImgKitHeader ha{}, hb{};
    if (IMGLOW_get_bitmap_header(a, &ha) != 0 || IMGLOW_get_bitmap_header(b, &hb) != 0 ||
        ha.biWidth != hb.biWidth || ha.biHeight != hb.biHeight) {
        return -1;
    }
    int worst = 0;
    for (int y = 0; y < ha.biHeight; ++y) {
        for (int x = 0; x < ha.biWidth; ++x) {
            const uint32_t ca = PixelColour(a, x, y);
            const uint32_t cb = PixelColour(b, x, y);
            // Comparing through PixelColour lets images of different bit counts be compared; s
            // steps through blue, green and red. For example, 0x102030 against 0x10202A gives 6.
            for (int s = 0; s < 24; s += 8) {
                const int d = std::abs(static_cast<int>((ca >> s) & 0xFF) -
                                       static_cast<int>((cb >> s) & 0xFF));
                worst = std::max(worst, d);
            }
        }
    }
    return worst;
}

int Run(const std::vector<std::string>& argv, std::string* out) {
    int pipefd[2];
    if (pipe(pipefd) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        // In the child, stdout and stderr both go to the pipe's write end, and both pipe
        // descriptors are then closed so that only fds 1 and 2 hold it.
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        // execvp searches PATH and returns only on failure; the child then leaves with 127 through
        // _exit, which skips stdio flushing and atexit handlers.
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its write end, or read would never see end of file while the parent
    // itself still holds the pipe open.
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    ssize_t n = 0;
    // All output is drained before waitpid, so a child that writes more than the pipe holds is not
    // left blocked.
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) {
        *out = text;
    }
    // A child killed by a signal gives -1, as do pipe and fork failures.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) {
    // command -v exits with 0 only when the shell finds the name as a builtin, function or program
    // on PATH.
    return Run({"sh", "-c", "command -v " + name}) == 0;
}

bool WritePpm(int image, const std::string& path) {
    ImgKitHeader h{};
    if (IMGLOW_get_bitmap_header(image, &h) != 0) {
        return false;
    }
    std::ofstream f(path, std::ios::binary);
    // The P6 header holds the magic, the width and height, and a maximum sample of 255; raw red,
    // green and blue bytes follow per pixel, starting with row 0.
    f << "P6\n" << h.biWidth << " " << h.biHeight << "\n255\n";
    for (int y = 0; y < h.biHeight; ++y) {
        for (int x = 0; x < h.biWidth; ++x) {
            const uint32_t c = PixelColour(image, x, y);
            const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8),
                                 static_cast<char>(c)};
            f.write(rgb, 3);
        }
    }
    // The stream state is checked after all writes, so a file that failed to open also returns
    // false.
    return static_cast<bool>(f);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Every byte of the file is read; a file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // Returns false when the file could not be opened or the write failed.
    return static_cast<bool>(f);
}

}  // namespace imgtest
