/*
 * Test helpers for the codec tests. MakePatternImage and MakeBilevelImage build library images
 * from row buffers. HeaderOf, PixelColor and PixelsOf turn images back into RGB pixels through the
 * header and palette, and MaxColorDifference, MeanColorDifference and ExpectSamePicture compare
 * them, against each other or against a PNM file read by ReadPnm. TempDir creates one scratch
 * directory on first use and removes it at program exit, TempFile names files in it, and RunTool
 * runs an external program by its full path.
 */
#include "tests/imgcodecs/CodecTestUtil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace codectest {

namespace {

// Bands of 7 rows repeat every 21 rows. In the first band of each group, the index steps every 37
// columns. For example, with 16 colours, y = 3 and x = 80 give (2 + 0) % 16 = 2. The other rows
// carry the diagonal, a 24 × 24 checker in the corner, and a sparse hashed scatter.
int PatternIndex(int x, int y, int colors) {
    // Long runs in bands, a diagonal, a checker patch and a hash spread.
    if ((y / 7) % 3 == 0) {
        return (x / 37 + y / 7) % colors;
    }
    if (x == y || x == y + 1) {
        return colors - 1;
    }
    if (x < 24 && y < 24) {
        return (x + y) % 2 ? colors - 1 : 0;
    }
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    h ^= h >> 13;
    // About one pixel in eleven takes a hashed index. The rest are index 0 on rows where y % 5 ==
    // 1, and the last index elsewhere.
    return (h % 11 == 0) ? int(h >> 7) % colors : (y % 5 == 1 ? 0 : colors - 1);
}

}  // namespace

// The image is built row by row. Depths of 8 bits or fewer get a palette and the index pattern,
// and deeper images get direct colour bytes. It returns the library's negative code if creation
// fails.
int MakePatternImage(int width, int height, int bits, int dpi) {
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bits);
    h.biSizeImage = uint32_t(imgk_row_bytes(width, bits) * height);
    h.biXPelsPerMeter = dpi;
    h.biYPelsPerMeter = dpi;
    // 1, 4 and 8 bits give 2, 16 and 256 palette entries. Direct-colour depths get no palette.
    const int colors = bits <= 8 ? 1 << bits : 0;
    for (int i = 0; i < colors; ++i) {
        if (bits == 1) {
            uint8_t v = i ? 255 : 0;
            h.palette[i] = {v, v, v, 0};
        } else {
            h.palette[i] = {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 97 + 13), 0};
        }
    }
    int image = IMG_create_bitmap(&h, 0);
    if (image < 0) {
        return image;
    }
    const int rowBytes = int(imgk_row_bytes(width, bits));
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            if (bits >= 24) {
                // Pixels take bits / 8 bytes each. PixelColor reads byte 2 as red and byte 0 as
                // blue.
                int step = bits / 8;
                uint32_t h2 = uint32_t(x * 7 + y * 13);
                row[size_t(x * step)] = uint8_t((x * 5 + y) & 0xff);
                row[size_t(x * step + 1)] = uint8_t((y * 3) & 0xff);
                row[size_t(x * step + 2)] = uint8_t(((x / 16) * 40 + (h2 % 3) * 20) & 0xff);
                continue;
            }
            int v = PatternIndex(x, y, colors);
            if (bits == 1) {
                // At 1 bit, pixel 0 is the top bit of byte 0. At 4 bits, even x takes the high
                // nibble, so x = 3 is the low nibble of byte 1.
                row[size_t(x / 8)] |= uint8_t(v << (7 - x % 8));
            } else if (bits == 4) {
                row[size_t(x / 2)] |= uint8_t(v << (x % 2 ? 0 : 4));
            } else {
                row[size_t(x)] = uint8_t(v);
            }
        }
        IMGLOW_put_row(image, y, row.data(), rowBytes);
    }
    return image;
}

// The return value of IMGLOW_get_bitmap_header is not checked, so a failed call yields a zeroed
// header.
ImgKitHeader HeaderOf(int image) {
    ImgKitHeader h{};
    IMGLOW_get_bitmap_header(image, &h);
    return h;
}

// Reads row y and returns the pixel's colour. Direct pixels are stored blue, green, red, and
// indexed pixels are looked up in the palette.
Rgb PixelColor(int image, int x, int y) {
    ImgKitHeader h = HeaderOf(image);
    const int bits = h.biBitCount;
    std::vector<uint8_t> row(size_t(imgk_row_bytes(h.biWidth, bits)));
    IMGLOW_get_row(image, y, row.data(), int(row.size()));
    if (bits >= 24) {
        int step = bits / 8;
        return Rgb{row[size_t(x * step + 2)], row[size_t(x * step + 1)], row[size_t(x * step)]};
    }
    int idx = bits == 1   ? (row[size_t(x / 8)] >> (7 - x % 8)) & 1
              : bits == 4 ? (x % 2 ? row[size_t(x / 2)] & 15 : row[size_t(x / 2)] >> 4)
                          : row[size_t(x)];
    const ImgKitRgbQuad& q = h.palette[idx];
    return Rgb{q.red, q.green, q.blue};
}

int MaxColorDifference(int a, int b) {
    ImgKitHeader ha = HeaderOf(a), hb = HeaderOf(b);
    if (ha.biWidth != hb.biWidth || ha.biHeight != hb.biHeight) {
        // 1000 exceeds any real channel difference of 0 to 255, so it reports a size mismatch.
        return 1000;
    }
    return MaxDifference(PixelsOf(a), PixelsOf(b));
}

double MeanColorDifference(int a, int b) {
    ImgKitHeader ha = HeaderOf(a), hb = HeaderOf(b);
    if (ha.biWidth != hb.biWidth || ha.biHeight != hb.biHeight) {
        return 1000;
    }
    std::vector<Rgb> pa = PixelsOf(a), pb = PixelsOf(b);
    double sum = 0;
    for (size_t i = 0; i < pa.size(); ++i) {
        sum +=
            std::abs(pa[i].r - pb[i].r) + std::abs(pa[i].g - pb[i].g) + std::abs(pa[i].b - pb[i].b);
    }
    // The mean is over all three channels. For example, two pixels with one differing by (3, 0, 0)
    // give 3 / 6 = 0.5. An empty image gives 0.
    return pa.empty() ? 0 : sum / (3.0 * double(pa.size()));
}

void WritePpm(const std::filesystem::path& path, int width, int height,
              const std::vector<Rgb>& px) {
    // Writes a binary P6 file with maximum value 255. px must hold width × height pixels in row
    // order.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (const Rgb& p : px) {
        out.put(char(p.r)).put(char(p.g)).put(char(p.b));
    }
}

std::vector<Rgb> PixelsOf(int image) {
    ImgKitHeader h = HeaderOf(image);
    const int bits = h.biBitCount;
    std::vector<uint8_t> row(size_t(imgk_row_bytes(h.biWidth, bits)));
    std::vector<Rgb> px;
    px.reserve(size_t(h.biWidth) * size_t(h.biHeight));
    for (int y = 0; y < h.biHeight; ++y) {
        IMGLOW_get_row(image, y, row.data(), int(row.size()));
        for (int x = 0; x < h.biWidth; ++x) {
            if (bits >= 24) {
                const int step = bits / 8;
                px.push_back(Rgb{row[size_t(x * step + 2)], row[size_t(x * step + 1)],
                                 row[size_t(x * step)]});
                continue;
            }
            int idx = bits == 1   ? (row[size_t(x / 8)] >> (7 - x % 8)) & 1
                      : bits == 4 ? (x % 2 ? row[size_t(x / 2)] & 15 : row[size_t(x / 2)] >> 4)
                                  : row[size_t(x)];
            const ImgKitRgbQuad& q = h.palette[idx];
            px.push_back(Rgb{q.red, q.green, q.blue});
        }
    }
    return px;
}

int MaxDifference(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    if (a.size() != b.size()) {
        return 1000;
    }
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max({worst, std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g),
                          std::abs(a[i].b - b[i].b)});
    }
    return worst;
}

std::filesystem::path TempDir() {
    // The directory is made once, on the first call. If mkdtemp fails, the unexpanded template
    // path is used as it stands.
    static std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "imgcodecs-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        std::filesystem::path p = made ? made : tmpl;
        // A static object destroyed at program exit removes the directory and its contents,
        // ignoring errors.
        static struct Cleanup {
            std::filesystem::path p;
            ~Cleanup() {
                std::error_code ec;
                std::filesystem::remove_all(p, ec);
            }
        } cleanup{p};
        return p;
    }();
    return dir;
}

std::filesystem::path TempFile(const std::string& name) {
    return TempDir() / name;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Checks that this exact path is executable, with no PATH search. This matches RunTool, whose
// execv also takes argv[0] as a path.
bool HaveTool(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// The child sends stdout to outPath, or to /dev/null when outPath is empty, and stderr to
// /dev/null. If exec fails, the child exits with 127. The caller gets the exit status, or -1 if
// fork or waitpid fails or the child was killed by a signal.
int RunTool(const std::vector<std::string>& argv, const std::string& outPath) {
    pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        if (!outPath.empty()) {
            int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
            }
        } else if (devnull >= 0) {
            dup2(devnull, 1);
        }
        if (devnull >= 0) {
            dup2(devnull, 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Skips whitespace and '#' comments to the end of their line, then collects characters up to the
// next whitespace without consuming it. It returns false when input ends before a token.
bool NextToken(std::istream& in, std::string& tok) {
    tok.clear();
    int c;
    while ((c = in.get()) != EOF) {
        if (c == '#') {
            while ((c = in.get()) != EOF && c != '\n') {
            }
            continue;
        }
        if (!std::isspace(c)) {
            tok.push_back(char(c));
            break;
        }
    }
    while ((c = in.peek()) != EOF && !std::isspace(c)) {
        tok.push_back(char(in.get()));
    }
    return !tok.empty();
}

}  // namespace

// Reads P1 to P6 files and scales every sample to 0–255. For example, with a maximum value of 15,
// a sample of 8 becomes 8 × 255 / 15 = 136. Bilevel kinds map 1 to black.
bool ReadPnm(const std::filesystem::path& path, int& width, int& height, std::vector<Rgb>& px) {
    std::ifstream in(path, std::ios::binary);
    std::string magic, tok;
    if (!NextToken(in, magic) || magic.size() != 2 || magic[0] != 'P') {
        return false;
    }
    const int kind = magic[1] - '0';
    if (!NextToken(in, tok)) {
        return false;
    }
    width = std::stoi(tok);
    if (!NextToken(in, tok)) {
        return false;
    }
    height = std::stoi(tok);
    int maxv = 1;
    // P1 and P4 headers carry no maximum value.
    if (kind != 1 && kind != 4) {
        if (!NextToken(in, tok)) {
            return false;
        }
        maxv = std::stoi(tok);
    }
    // The raster of the binary kinds starts right after this one byte.
    in.get();  // the single blank after the header
    px.assign(size_t(width) * size_t(height), Rgb{});
    auto scale = [&](int v) { return maxv == 255 ? v : v * 255 / maxv; };
    for (int y = 0; y < height; ++y) {
        if (kind == 4) {
            std::vector<uint8_t> row(size_t((width + 7) / 8));
            in.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size()));
            for (int x = 0; x < width; ++x) {
                int v = (row[size_t(x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255;
                px[size_t(y) * width + x] = Rgb{v, v, v};
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            Rgb& p = px[size_t(y) * width + x];
            if (kind == 5 || kind == 6) {
                const int n = kind == 5 ? 1 : 3;
                // Samples above a maximum of 255 take two bytes, most significant first.
                const int bytes = maxv > 255 ? 2 : 1;
                int v[3] = {0, 0, 0};
                for (int k = 0; k < n; ++k) {
                    int hi = in.get();
                    v[k] = bytes == 2 ? ((hi << 8) | in.get()) * 255 / maxv : scale(hi);
                }
                p = n == 1 ? Rgb{v[0], v[0], v[0]} : Rgb{v[0], v[1], v[2]};
            } else {
                const int n = kind == 3 ? 3 : 1;
                int v[3] = {0, 0, 0};
                for (int k = 0; k < n; ++k) {
                    NextToken(in, tok);
                    v[k] = std::stoi(tok);
                }
                if (kind == 1) {
                    int g = v[0] ? 0 : 255;
                    p = Rgb{g, g, g};
                } else {
                    p = n == 1 ? Rgb{scale(v[0]), scale(v[0]), scale(v[0])}
                               : Rgb{scale(v[0]), scale(v[1]), scale(v[2])};
                }
            }
        }
    }
    // Reaching end of file counts as success, so a raster ending exactly at the file's end is
    // accepted.
    return bool(in) || in.eof();
}

// Requires the PNM file and the image to have the same size and exactly the same colours.
void ExpectSamePicture(const std::filesystem::path& pnm, int image) {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    ASSERT_TRUE(ReadPnm(pnm, w, h, px)) << pnm;
    const ImgKitHeader header = HeaderOf(image);
    EXPECT_EQ(w, header.biWidth);
    EXPECT_EQ(h, header.biHeight);
    EXPECT_EQ(MaxDifference(px, PixelsOf(image)), 0);
}

// Palette 0 stays zero, which is black, and palette 1 is white. Rows start all white, and each
// pixel for which ink returns true has its bit cleared. It returns the library's negative code if
// creation fails.
int MakeBilevelImage(int width, int height, int dpi, const std::function<bool(int x, int y)>& ink) {
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biXPelsPerMeter = h.biYPelsPerMeter = dpi;
    h.palette[1] = {255, 255, 255, 0};
    const int image = IMG_create_bitmap(&h, 0xFF);
    if (image < 0) {
        return image;
    }
    const int rowBytes = int(imgk_row_bytes(width, 1));
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0xFF);
        for (int x = 0; x < width; ++x) {
            if (ink(x, y)) {
                row[size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
            }
        }
        IMGLOW_put_row(image, y, row.data(), rowBytes);
    }
    return image;
}

}  // namespace codectest
