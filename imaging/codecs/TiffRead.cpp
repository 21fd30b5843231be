// TIFF reader: bilevel, grey, palette and RGB images in strips or tiles, every
// compression libtiff decodes; other layouts through libtiff's RGBA interface.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/ImgKitState.h"
#include "imaging/PackedPixels.h"
#include "imaging/codecs/TiffIo.h"

namespace imgkit::tiff {

namespace {

// How a directory's pixels reach the caller; Classify picks the kind, and ConvertRow and the
// readers act on it.
enum class Kind {
    Bilevel,  // 1 bit grey: rows are made 0 = black, 1 = white
    Grey,     // 4 or 8 bits grey
    Palette,  // 1, 4 or 8 bits with a colour map
    Rgb,      // 8-bit samples, 3 or more per pixel
    Rgba,     // anything else: libtiff's RGBA interface
};

// The defaults describe the Rgba fallback, which Classify keeps whenever no specific kind matches.
struct Layout {
    Kind kind = Kind::Rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t spp = 1;
    uint16_t bps = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    int bits = 24;  // bit count of the image handed out
};

Layout Classify(TIFF* tif) {
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
        // Without a Photometric tag, three or more samples are taken as RGB and anything else as
        // min-is-white grey.
        l.photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    }
    // Separate sample planes go to the RGBA interface unless there is only one sample, where plane
    // layout makes no difference.
    const bool contig = planar == PLANARCONFIG_CONTIG || l.spp == 1;
    if (!contig) {
        return l;
    }
    const bool grey =
        l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK;
    // The checks run in order and the first match wins. For example, 2-bit grey or 16-bit RGB
    // matches nothing and stays Rgba.
    if (grey && l.spp == 1 && l.bps == 1) {
        l.kind = Kind::Bilevel;
        l.bits = 1;
    } else if (grey && l.spp == 1 && (l.bps == 4 || l.bps == 8)) {
        l.kind = Kind::Grey;
        l.bits = l.bps;
    } else if (l.photometric == PHOTOMETRIC_PALETTE && l.spp == 1 &&
               (l.bps == 1 || l.bps == 4 || l.bps == 8)) {
        l.kind = Kind::Palette;
        l.bits = l.bps;
    } else if (l.photometric == PHOTOMETRIC_RGB && l.spp >= 3 && l.bps == 8) {
        l.kind = Kind::Rgb;
        l.bits = 24;
    }
    return l;
}

// False when a palette image has no usable colour map.
bool FillPalette(TIFF* tif, const Layout& l, ImgKitHeader* h) {
    // n is the number of palette entries for the handed-out bit count: 2, 16 or 256.
    const int n = 1 << l.bits;
    if (l.kind == Kind::Grey) {
        for (int i = 0; i < n; ++i) {
            // Builds an evenly spaced grey ramp, flipped for min-is-white. Example: for 4 bits,
            // index 5 gives 5*255/15 = 85, or 170 when min-is-white.
            int v = i * 255 / (n - 1);
            if (l.photometric == PHOTOMETRIC_MINISWHITE) {
                v = 255 - v;
            }
            const auto b = static_cast<uint8_t>(v);
            h->palette[i] = {b, b, b, 0};
        }
    } else if (l.kind == Kind::Palette) {
        uint16_t* r = nullptr;
        uint16_t* g = nullptr;
        uint16_t* b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) {
            return false;
        }
        // Colour map values are 16-bit. If every entry fits in 8 bits, they are used as they are;
        // otherwise the high byte is taken, so 65535 becomes 255.
        bool eightBit = true;
        for (int i = 0; i < n; ++i) {
            if (r[i] > 255 || g[i] > 255 || b[i] > 255) {
                eightBit = false;
            }
        }
        const int shift = eightBit ? 0 : 8;
        for (int i = 0; i < n; ++i) {
            // Entries are written blue, green, red, matching the order the rows use.
            h->palette[i] = {static_cast<uint8_t>(b[i] >> shift),
                             static_cast<uint8_t>(g[i] >> shift),
                             static_cast<uint8_t>(r[i] >> shift), 0};
        }
    }
    return true;
}

// Turns one decoded scanline into a row of the image.
void ConvertRow(const Layout& l, const uint8_t* in, int64_t inBytes, uint8_t* out,
                int64_t outBytes) {
    switch (l.kind) {
        // Min-is-white rows are inverted so that 0 is black and 1 is white whatever the file
        // stored; min-is-black rows already have that meaning.
        case Kind::Bilevel: {
            const int64_t n = std::min(inBytes, outBytes);
            if (l.photometric == PHOTOMETRIC_MINISWHITE) {
                for (int64_t i = 0; i < n; ++i) {
                    out[i] = static_cast<uint8_t>(~in[i]);
                }
            } else {
                std::memcpy(out, in, static_cast<size_t>(n));
            }
            break;
        }
        case Kind::Grey:
        case Kind::Palette:
            std::memcpy(out, in, static_cast<size_t>(std::min(inBytes, outBytes)));
            break;
        case Kind::Rgb: {
            // Any samples past the third, such as alpha, are skipped by stepping spp bytes per
            // pixel. The loop stops at whichever buffer ends first, and red and blue are swapped
            // into blue, green, red order.
            const int64_t pixels = std::min<int64_t>(l.width, inBytes / l.spp);
            for (int64_t x = 0; x < pixels && 3 * x + 2 < outBytes; ++x) {
                const uint8_t* p = in + x * l.spp;
                out[3 * x] = p[2];
                out[3 * x + 1] = p[1];
                out[3 * x + 2] = p[0];
            }
            break;
        }
        // Rgba images never pass through here; ReadRgba converts them itself.
        case Kind::Rgba:
            break;
    }
}

// Scanlines are read one by one from row 0 in increasing order, the order libtiff needs for
// compressed strips.
int ReadStrips(TIFF* tif, const Layout& l, int64_t rowBytes, ImgKitRowSink sink, void* ctx) {
    const tmsize_t scan = TIFFScanlineSize(tif);
    if (scan <= 0) {
        return IMGERR_READ;
    }
    std::vector<uint8_t> in(static_cast<size_t>(scan));
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes), 0);
    for (uint32_t y = 0; y < l.height; ++y) {
        if (TIFFReadScanline(tif, in.data(), y, 0) < 0) {
            return IMGERR_READ;
        }
        ConvertRow(l, in.data(), scan, out.data(), rowBytes);
        const int r = sink(out.data(), ctx, static_cast<int>(y), static_cast<int>(rowBytes));
        if (r < 0) {
            return r;
        }
    }
    return 0;
}

// For each band of tile-height rows, reads every tile across the image, copies its rows into a
// band buffer a full scanline wide, and then hands the band out row by row.
int ReadTiles(TIFF* tif, const Layout& l, int64_t rowBytes, ImgKitRowSink sink, void* ctx) {
    uint32_t tw = 0;
    uint32_t th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tileBytes = TIFFTileSize(tif);
    const tmsize_t tileRow = TIFFTileRowSize(tif);
    const tmsize_t scan = TIFFScanlineSize(tif);
    // A tile row times the tile height must fit within the tile's size; this keeps the copies
    // below inside the tile buffer.
    if (tw == 0 || th == 0 || tileBytes <= 0 || tileRow <= 0 || scan <= 0 ||
        tileRow * static_cast<int64_t>(th) > tileBytes) {
        return IMGERR_READ;
    }
    const int64_t bitsPerPixel = int64_t{l.bps} * l.spp;
    // Each tile must start on a byte within the scanline; for example, 1-bit tiles need a width
    // that is a multiple of 8.
    if ((int64_t{tw} * bitsPerPixel) % 8 != 0) {
        return IMGERR_UNSUPPORTED;
    }
    const int64_t bandRows = std::min<uint32_t>(th, l.height);
    // Limits the band buffer to the state's bitmap limit before allocating it.
    if (scan > State().maxBitmapBytes / bandRows) {
        return IMGERR_NOMEM;
    }
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    std::vector<uint8_t> band(static_cast<size_t>(scan * bandRows));
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes), 0);
    for (uint32_t y0 = 0; y0 < l.height; y0 += th) {
        // Clears the band so that bytes no tile covers are 0 rather than left over from the
        // previous band.
        std::fill(band.begin(), band.end(), 0);
        // The last band can be shorter: a height of 600 with 256-row tiles gives bands of 256, 256
        // and 88 rows.
        const uint32_t rows = std::min(th, l.height - y0);
        for (uint32_t x0 = 0; x0 < l.width; x0 += tw) {
            if (TIFFReadTile(tif, tile.data(), x0, y0, 0, 0) < 0) {
                return IMGERR_READ;
            }
            const int64_t at = int64_t{x0} * bitsPerPixel / 8;
            // Clips the rightmost tile at the image edge. Example: width 600, 24-bit pixels,
            // 256-wide tiles: at x0 = 512, at is 1536 and scan is 1800, so 264 of the 768 tile-row
            // bytes are copied.
            const int64_t n = std::min<int64_t>(tileRow, scan - at);
            for (uint32_t r = 0; r < rows && n > 0; ++r) {
                std::memcpy(band.data() + int64_t{r} * scan + at,
                            tile.data() + int64_t{r} * tileRow, static_cast<size_t>(n));
            }
        }
        for (uint32_t r = 0; r < rows; ++r) {
            ConvertRow(l, band.data() + int64_t{r} * scan, scan, out.data(), rowBytes);
            const int s =
                sink(out.data(), ctx, static_cast<int>(y0 + r), static_cast<int>(rowBytes));
            if (s < 0) {
                return s;
            }
        }
    }
    return 0;
}

// Decodes the whole image into one 32-bit-per-pixel raster, already turned top-left by libtiff,
// then writes each row as blue, green, red.
int ReadRgba(TIFF* tif, const Layout& l, int64_t rowBytes, ImgKitRowSink sink, void* ctx) {
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message)) {
        return IMGERR_UNSUPPORTED;
    }
    const int64_t pixels = int64_t{l.width} * l.height;
    // The raster takes 4 bytes per pixel, so the pixel count is held to a quarter of the bitmap
    // limit.
    if (pixels > State().maxBitmapBytes / 4) {
        return IMGERR_NOMEM;
    }
    std::vector<uint32_t> raster(static_cast<size_t>(pixels));
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        return IMGERR_READ;
    }
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes), 0);
    for (uint32_t y = 0; y < l.height; ++y) {
        const uint32_t* p = raster.data() + int64_t{y} * l.width;
        for (uint32_t x = 0; x < l.width; ++x) {
            out[3 * x] = static_cast<uint8_t>(TIFFGetB(p[x]));
            out[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(p[x]));
            out[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(p[x]));
        }
        const int s = sink(out.data(), ctx, static_cast<int>(y), static_cast<int>(rowBytes));
        if (s < 0) {
            return s;
        }
    }
    return 0;
}

// Rows of a page stored bottom-up or right-to-left (Orientation 2 to 4) turned upright
// on their way to the caller's sink.
struct Upright {
    // sink and context keep the caller's own sink and context while UprightSink stands in front of
    // them.
    ImgKitRowSink sink = nullptr;
    void* context = nullptr;
    int width = 0;
    int height = 0;
    int bits = 1;
    bool mirror = false;
    bool bottomUp = false;
    std::vector<uint8_t> row;
};

// Mirrored rows are rebuilt in the scratch row. Whole-byte pixels are copied as blocks and packed
// pixels go index by index. A bottom-up index is flipped: with height 100, row 0 goes out as 99.
int UprightSink(const uint8_t* row, void* context, int index, int bytes) {
    auto* u = static_cast<Upright*>(context);
    const uint8_t* out = row;
    if (u->mirror) {
        std::fill(u->row.begin(), u->row.end(), 0);
        const int w = u->width;
        if (u->bits >= 8) {
            const int bpp = u->bits / 8;
            for (int x = 0; x < w; ++x) {
                std::memcpy(u->row.data() + int64_t{x} * bpp, row + int64_t{w - 1 - x} * bpp,
                            static_cast<size_t>(bpp));
            }
        } else {
            for (int x = 0; x < w; ++x) {
                SetPixelIndex(u->row.data(), x, u->bits, PixelIndex(row, w - 1 - x, u->bits));
            }
        }
        out = u->row.data();
    }
    return u->sink(out, u->context, u->bottomUp ? u->height - 1 - index : index, bytes);
}

// Splits the reader's first argument into the image's start and the page.
void Locate(uint32_t first, ImgKitFile* file, Handle* handle, int* page) {
    // With the page flag set, the TIFF starts at the file's current position and the low bits give
    // the page. Otherwise first is the TIFF's absolute offset and the page is 0.
    handle->file = file;
    if (first & IMGK_PAGE_FLAG) {
        handle->base = imgk_seek(file, 0, 1);
        *page = static_cast<int>(first & ~IMGK_PAGE_FLAG);
    } else {
        handle->base = first;
        *page = 0;
    }
    // A failed position query gives a negative value, which is clamped to offset 0.
    if (handle->base < 0) {
        handle->base = 0;
    }
}

// Opens the TIFF and selects the page, classifies it, and builds, fills and checks the header.
// Only after the header sink accepts the header are rows sent, through the RGBA, tile or strip
// path.
int TiffRead(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
             ImgKitFile* file) {
    Handle handle;
    int page = 0;
    Locate(first, file, &handle, &page);
    try {
        // The "m" in the mode keeps libtiff from memory-mapping the file.
        Tiff tiff(&handle, "rm");
        if (!tiff) {
            return IMGERR_READ;
        }
        TIFF* tif = tiff.get();
        // Page 0 is the directory libtiff opens on, so only later pages need selecting.
        if (page > 0 && !TIFFSetDirectory(tif, static_cast<tdir_t>(page))) {
            return IMGERR_NOPAGE;
        }
        const Layout l = Classify(tif);
        // Dimensions must fit an int, since the header and sinks take int.
        if (l.width == 0 || l.height == 0 || l.width > 0x7FFFFFFF || l.height > 0x7FFFFFFF) {
            return IMGERR_READ;
        }
        ImgKitHeader h;
        imgk_init_header(&h, static_cast<int>(l.width), static_cast<int>(l.height), l.bits,
                         Dpi(tif, TIFFTAG_XRESOLUTION), Dpi(tif, TIFFTAG_YRESOLUTION));
        // A file with only a horizontal resolution is given the same vertical one.
        if (h.biYPelsPerMeter == 0) {
            h.biYPelsPerMeter = h.biXPelsPerMeter;
        }
        if (!FillPalette(tif, l, &h)) {
            return IMGERR_READ;
        }
        const int check = imgk_check_header(&h);
        if (check < 0) {
            return check;
        }
        const int r = headerSink(&h, context);
        if (r < 0) {
            return r;
        }
        const int64_t rowBytes = imgk_row_bytes(l.width, l.bits);
        // The RGBA path returns before the orientation step because TIFFReadRGBAImageOriented
        // already delivers upright rows.
        if (l.kind == Kind::Rgba) {
            return ReadRgba(tif, l, rowBytes, rowSink, context);
        }
        uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
        Upright upright;
        // Only orientations 2 to 4 are corrected; 1 and the transposed orientations 5 to 8 go out
        // as stored.
        if (orientation >= ORIENTATION_TOPRIGHT && orientation <= ORIENTATION_BOTLEFT) {
            upright.sink = rowSink;
            upright.context = context;
            upright.width = static_cast<int>(l.width);
            upright.height = static_cast<int>(l.height);
            upright.bits = l.bits;
            upright.mirror =
                orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT;
            upright.bottomUp =
                orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT;
            upright.row.assign(static_cast<size_t>(rowBytes), 0);
            rowSink = UprightSink;
            context = &upright;
        }
        if (TIFFIsTiled(tif)) {
            return ReadTiles(tif, l, rowBytes, rowSink, context);
        }
        return ReadStrips(tif, l, rowBytes, rowSink, context);
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
}

// The file queries below look at the TIFF that starts at the file's position.
int TiffPages(ImgKitFile* file) {
    // These queries use no page flag or offset; the TIFF is taken to start where the file is
    // positioned.
    Handle handle{file, imgk_seek(file, 0, 1)};
    Tiff tiff(&handle, "rm");
    if (!tiff) {
        return IMGERR_READ;
    }
    const tdir_t n = TIFFNumberOfDirectories(tiff.get());
    // The directory count is capped at the largest int, and 0 directories count as a read error.
    return n > 0 ? static_cast<int>(std::min<tdir_t>(n, 0x7FFFFFFF)) : IMGERR_READ;
}

int TiffTiled(ImgKitFile* file) {
    Handle handle{file, imgk_seek(file, 0, 1)};
    Tiff tiff(&handle, "rm");
    if (!tiff) {
        return IMGERR_READ;
    }
    return TIFFIsTiled(tiff.get()) ? 1 : 0;
}

int TiffSubtype(ImgKitFile* file) {
    Handle handle{file, imgk_seek(file, 0, 1)};
    Tiff tiff(&handle, "rm");
    if (!tiff) {
        return IMGERR_READ;
    }
    TIFF* tif = tiff.get();
    uint16_t compression = COMPRESSION_NONE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    switch (compression) {
        case COMPRESSION_CCITTRLE:
            return IMGTYPE_TIF_HUFFMAN;
        // Group 3 files with the 2-D option report a distinct subtype from one-dimensional ones.
        case COMPRESSION_CCITTFAX3: {
            uint32_t options = 0;
            TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
            return (options & GROUP3OPT_2DENCODING) ? IMGTYPE_TIF_2D : IMGTYPE_TIF_G3;
        }
        case COMPRESSION_CCITTFAX4:
            // For Group 4, fill order separates the LSB-first subtype from the plain one.
            return fillOrder == FILLORDER_LSB2MSB ? IMGTYPE_TIF_G4_FO : IMGTYPE_TIF_G4;
        case COMPRESSION_LZW:
            return IMGTYPE_TIF_LZW;
        case COMPRESSION_PACKBITS:
            return IMGTYPE_TIF_PACKBITS;
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            return IMGTYPE_TIF_JPEG;
        default:
            return IMGTYPE_TIF;
    }
}

// Registers the reader without a signature test or orientation query; the page, tiling and subtype
// queries are the functions above.
const ImgKitRegisterFormat kTiffFormat({.ext = "tif",
                                        .test = nullptr,
                                        .read = TiffRead,
                                        .pages = TiffPages,
                                        .orientation = nullptr,
                                        .tiled = TiffTiled,
                                        .subtype = TiffSubtype});

}  // namespace

}  // namespace imgkit::tiff
