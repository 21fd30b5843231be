#include "imaging/ImgKitSignatures.h"

#include <cstring>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/ByteOrder.h"

namespace imgkit::sig {

namespace {

bool Starts(const uint8_t* b, std::string_view s) {
    return std::memcmp(b, s.data(), s.size()) == 0;
}

bool StartsNoCase(const uint8_t* b, std::string_view s) {
    return platform::StartsWithNoCase(std::string_view(reinterpret_cast<const char*>(b), s.size()),
                                      s);
}

using platform::Be32;
using platform::Le32;

// Reads n bytes at offset; false when the file is shorter.
bool ReadAt(ImgKitFile* f, int64_t offset, uint8_t* out, int64_t n) {
    if (!f || imgk_seek(f, offset, 0) != offset) {
        return false;
    }
    return imgk_read(f, out, n) == n;
}

}  // namespace

int Tif(const uint8_t* b, ImgKitFile*) {
    return Starts(b, std::string_view("II*\0", 4)) || Starts(b, std::string_view("MM\0*", 4)) ||
           Starts(b, std::string_view("II+\0", 4)) || Starts(b, std::string_view("MM\0+", 4));
}

int Gif(const uint8_t* b, ImgKitFile*) {
    return Starts(b, "GIF87a") || Starts(b, "GIF89a");
}

int Bmp(const uint8_t* b, ImgKitFile*) {
    return Starts(b, "BM");
}

int Eps(const uint8_t* b, ImgKitFile*) {
    return Starts(b, "%!PS") || (b[0] == 0xC5 && b[1] == 0xD0 && b[2] == 0xD3 && b[3] == 0xC6);
}

int Pdf(const uint8_t* b, ImgKitFile*) {
    return Starts(b, "%PDF-");
}

int Dcx(const uint8_t* b, ImgKitFile*) {
    return Le32(b) == 987654321u;
}

int Jpg(const uint8_t* b, ImgKitFile*) {
    return b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

int Wpg(const uint8_t* b, ImgKitFile*) {
    return b[0] == 0xFF && Starts(b + 1, "WPC");
}

int Cal(const uint8_t* b, ImgKitFile*) {
    return StartsNoCase(b, "srcdocid:") || StartsNoCase(b, "rtype: ") ||
           StartsNoCase(b, "dstdocid:");
}

int Png(const uint8_t* b, ImgKitFile*) {
    static const uint8_t kMagic[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return std::memcmp(b, kMagic, 8) == 0;
}

int Iff(const uint8_t* b, ImgKitFile*) {
    return Starts(b, "FORM") && (Starts(b + 8, "IL") || Starts(b + 8, "PB"));
}

int Fpx(const uint8_t* b, ImgKitFile*) {
    static const uint8_t kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return std::memcmp(b, kMagic, 8) == 0;
}

int Pcx(const uint8_t* b, ImgKitFile*) {
    return b[0] == 0x0A && (b[1] == 0 || (b[1] >= 2 && b[1] <= 5)) && b[2] <= 1 &&
           (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8);
}

int Ico(const uint8_t* b, ImgKitFile*) {
    return b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0 &&
           platform::Le16(b + 4) > 0 && b[9] == 0;
}

int Tga(const uint8_t* b, ImgKitFile*) {
    const int mapType = b[1];
    const int imageType = b[2];
    const bool mapped = imageType == 1 || imageType == 9 || imageType == 32 || imageType == 33;
    const bool other = imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
    if (mapType == 1) {
        return (mapped || other) && (b[7] == 15 || b[7] == 16 || b[7] == 24 || b[7] == 32);
    }
    if (mapType == 0) {
        return other && b[3] == 0 && b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 0;
    }
    return 0;
}

int Wmf(const uint8_t* b, ImgKitFile*) {
    if (b[0] == 0xD7 && b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A) {
        return 1;
    }
    return (b[0] == 1 || b[0] == 2) && b[1] == 0 && b[2] == 9 && b[3] == 0 && b[4] == 0 &&
           (b[5] == 1 || b[5] == 3);
}

int Ica(const uint8_t* b, ImgKitFile*) {
    // An IOCA image segment: Begin Segment (0x70) and Begin Image Content (0x91).
    return b[0] == 0x70 && (b[1] == 0 || b[1] == 4) && b[2 + b[1]] == 0x91;
}

int Mca(const uint8_t* b, ImgKitFile*) {
    // A MO:DCA structured field: 0x5A, length, then the D3 A8 class of a Begin field.
    return b[0] == 0x5A && b[3] == 0xD3 && b[4] == 0xA8;
}

int Xbm(const uint8_t*, ImgKitFile* f) {
    uint8_t buf[512];
    if (!f || imgk_seek(f, 0, 0) != 0) {
        return 0;
    }
    int64_t n = imgk_read(f, buf, sizeof buf);
    if (n < 8) {
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text.substr(start, 7) != "#define") {
        return 0;
    }
    return text.find("_width") != std::string_view::npos;
}

int Xpm(const uint8_t* b, ImgKitFile*) {
    return Starts(b, "/* XPM */");
}

int Xwd(const uint8_t* b, ImgKitFile*) {
    return (Be32(b + 4) == 7 && Be32(b) >= 100 && Be32(b) < 65536) ||
           (Le32(b + 4) == 7 && Le32(b) >= 100 && Le32(b) < 65536);
}

int Ras(const uint8_t* b, ImgKitFile*) {
    return b[0] == 0x59 && b[1] == 0xA6 && b[2] == 0x6A && b[3] == 0x95;
}

int Txt(const uint8_t* b, ImgKitFile*) {
    for (int i = 0; i < 10; ++i) {
        if (!(std::isprint(b[i]) || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) {
            return 0;
        }
    }
    return 1;
}

int Psd(const uint8_t* b, ImgKitFile*) {
    return Starts(b, "8BPS") && b[4] == 0 && (b[5] == 1 || b[5] == 2);
}

int Pct(const uint8_t*, ImgKitFile* f) {
    // A 512-byte preamble, the picture size and frame, then the version opcode.
    uint8_t v[4];
    if (!ReadAt(f, 522, v, 4)) {
        return 0;
    }
    return (v[0] == 0x00 && v[1] == 0x11 && v[2] == 0x02 && v[3] == 0xFF) ||
           (v[0] == 0x11 && v[1] == 0x01);
}

int Mac(const uint8_t*, ImgKitFile* f) {
    uint8_t head[128];
    if (!ReadAt(f, 0, head, 128)) {
        return 0;
    }
    if (head[0] == 0 && Starts(head + 65, "PNTG")) {
        return 1;  // MacBinary wrapper
    }
    const uint32_t version = Be32(head);
    const int64_t length = imgk_file_length(f);
    // 512-byte header, then at most 720 packed rows of 72 bytes (worst case 73 each).
    return (version == 0 || version == 2 || version == 3) && length > 512 + 720 &&
           length <= 512 + 720 * 73;
}

int Dcm(const uint8_t*, ImgKitFile* f) {
    uint8_t m[4];
    return ReadAt(f, 128, m, 4) && Starts(m, "DICM");
}

}  // namespace imgkit::sig
