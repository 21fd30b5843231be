#include "VendorTestUtil.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vendortest {

namespace {
std::atomic<int> counter{0};
}

std::string TempPath(const std::string& ext) {
    const char* dir = std::getenv("TMPDIR");
    std::string base = dir && *dir ? dir : "/tmp";
    return base + "/vendortest_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
           "." + ext;
}

TempFile::TempFile(const Bytes& bytes, const std::string& ext) : path_(TempPath(ext)) {
    WriteAll(path_, bytes);
}

TempFile::~TempFile() {
    std::remove(path_.c_str());
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool RunCommand(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

bool HaveTool(const char* name) {
    return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1");
}

Decoded Decode(const Bytes& bytes, int page) {
    Decoded d;
    TempFile f(bytes);
    const int fd = open(f.path().c_str(), O_RDONLY);
    d.result = IMG_decompress_bitmap_fd(fd, 0, page);
    close(fd);
    if (d.result < 0) {
        return d;
    }
    IMGLOW_get_bitmap_header(d.result, &d.header);
    const int64_t rb = imgk_row_bytes(d.header.biWidth, d.header.biBitCount);
    for (int y = 0; y < d.header.biHeight; ++y) {
        Bytes row(static_cast<size_t>(rb));
        IMGLOW_get_row(d.result, y, row.data(), int(rb));
        d.rows.push_back(row);
    }
    IMG_delete_bitmap(d.result);
    return d;
}

int FileType(const Bytes& bytes) {
    TempFile f(bytes);
    return IMGLOW_get_filetype(f.path().c_str());
}

int Pages(const Bytes& bytes) {
    TempFile f(bytes);
    return IMGLOW_get_pages(f.path().c_str());
}

Pattern MakePattern(int width, int height) {
    Pattern p;
    p.width = width;
    p.height = height;
    const int rb = (width + 7) / 8;
    p.bits.assign(size_t(rb) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool black = ((x / 7 + y / 5) % 3 == 0) || x == y || (x * 3 + y * 5) % 97 == 0;
            if (!black) {
                p.bits[size_t(y) * size_t(rb) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
    return p;
}

bool SamePixels(const Decoded& d, const Pattern& p) {
    if (!d.ok() || d.header.biBitCount != 1 || d.header.biWidth < p.width ||
        d.header.biHeight != p.height) {
        return false;
    }
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (d.Bit(x, y) != p.Bit(x, y)) {
                return false;
            }
        }
    }
    return true;
}

Bytes LibtiffFax(const Pattern& p, bool g4, bool lsbFirst) {
    const std::string path = TempPath("tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
        return {};
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
    TIFFSetField(t, TIFFTAG_FILLORDER, lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    if (!g4) {
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
    }
    const int rb = (p.width + 7) / 8;
    Bytes row(static_cast<size_t>(rb));
    for (int y = 0; y < p.height; ++y) {
        for (int i = 0; i < rb; ++i) {
            row[size_t(i)] = uint8_t(~p.bits[size_t(y) * size_t(rb) + size_t(i)]);  // 1 = black
        }
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
    Bytes out;
    t = TIFFOpen(path.c_str(), "r");
    if (t) {
        const tmsize_t n = TIFFRawStripSize(t, 0);
        out.resize(size_t(n));
        TIFFReadRawStrip(t, 0, out.data(), n);
        TIFFClose(t);
    }
    std::remove(path.c_str());
    return out;
}

namespace {
int CountHeader(const ImgKitHeader*, void* c) {
    static_cast<SinkCounts*>(c)->headers++;
    return 0;
}
int CountRow(const uint8_t*, void* c, int, int) {
    static_cast<SinkCounts*>(c)->rows++;
    return 0;
}
}  // namespace

SinkCounts DecodeCounting(const Bytes& bytes, int page) {
    SinkCounts s;
    TempFile f(bytes);
    const int fd = open(f.path().c_str(), O_RDONLY);
    s.result = IMGLOW_decompress_bitmap(fd, 0, page, CountRow, &s, CountHeader);
    close(fd);
    return s;
}

}  // namespace vendortest
