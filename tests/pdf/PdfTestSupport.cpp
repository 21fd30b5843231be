/*
 * Provides the helpers for the PDF tests: it makes test images, stores them as TIFF pages through
 * libtiff, runs the PDF command-line tools as child processes and reads their results back. Data
 * usually flows from TestPixels into WriteTiffPage, whose stored output is the image the page
 * really holds. The job under test then makes a PDF, RenderPage turns it back into pixels, and
 * Difference compares the two. TempDirScope points TMPDIR at its own folder for its whole
 * lifetime, so it must be built before anything makes temporary files, and its destructor puts
 * TMPDIR back. LeftInTmp then lists what stayed behind there.
 */
#include "tests/pdf/PdfTestSupport.h"

#include <png.h>
#include <stdlib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/ChildProcess.h"

namespace fs = std::filesystem;

namespace pdftest {

// Fills width x height RGB triples row by row. Every kind except Palette and Rgb sets r = g = b,
// so readers may take red as the grey level. The seed shifts the pattern, so successive test pages
// differ.
Pixels TestPixels(Kind kind, int width, int height, int seed) {
    Pixels p{width, height,
             std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t r = 0;
            std::uint8_t g = 0;
            std::uint8_t b = 0;
            switch (kind) {
                case Kind::Bilevel: {
                    // A black frame two pixels thick on every side; for width 301 the right edge
                    // covers x = 299 and x = 300.
                    const bool frame = x < 2 || y < 2 || x + 2 >= width || y + 2 >= height;
                    // Vertical lines every seventh column plus one diagonal; for 301 x 173 the row
                    // y = 100 is black at x = 30100 / 173 = 173.
                    const bool line = (x + seed) % 7 == 0 || x == y * width / height;
                    // A checkerboard in the lower right quarter gives the coder single-pixel
                    // detail.
                    const bool patch = x > width / 2 && y > height / 2 && (x + y) % 2 == 0;
                    r = g = b = frame || line || patch ? 0 : 255;
                    break;
                }
                case Kind::Grey:
                    r = g = b = static_cast<std::uint8_t>((x * 7 + y * 3 + seed * 31) % 256);
                    break;
                case Kind::Palette: {
                    // At most 200 distinct indices, hence at most 200 colours, which stays under
                    // the 256 that WriteTiffPage accepts for a palette.
                    const int i = (x / 3 + y * 5 + seed) % 200;
                    r = static_cast<std::uint8_t>(i * 37 % 256);
                    g = static_cast<std::uint8_t>(i * 91 % 256);
                    b = static_cast<std::uint8_t>(i * 53 % 256);
                    break;
                }
                case Kind::Rgb:
                case Kind::YCbCrJpeg:
                    // max(1, ...) keeps a one-pixel-wide or one-pixel-high image from dividing by
                    // zero.
                    r = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
                    g = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
                    b = static_cast<std::uint8_t>((x * y / 8 + seed * 40) % 256);
                    break;
            }
            std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            px[0] = r;
            px[1] = g;
            px[2] = b;
        }
    }
    return p;
}

namespace {

// The pixels of the last page of a TIFF file as libtiff's RGBA reader decodes them.
bool ReadLastPage(const fs::path& file, Pixels& pixels) {
    // The pixels argument must already carry its width and height and a buffer of that size,
    // because the raster is read at exactly those dimensions. The rgb bytes are only overwritten
    // when the read succeeds.
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (tif == nullptr) {
        return false;
    }
    // The last directory is the page just appended, so a multi-page file is compared on its newest
    // page.
    bool ok = TIFFSetDirectory(tif, static_cast<tdir_t>(TIFFNumberOfDirectories(tif) - 1));
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(pixels.width) * pixels.height);
    // TOPLEFT orientation gives rows in the same top-down order as Pixels; stopOnError 0 lets
    // libtiff go on past a bad strip.
    ok = ok && TIFFReadRGBAImageOriented(tif, static_cast<std::uint32_t>(pixels.width),
                                         static_cast<std::uint32_t>(pixels.height), raster.data(),
                                         ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    for (std::size_t i = 0; ok && i < raster.size(); ++i) {
        pixels.rgb[3 * i] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
        pixels.rgb[3 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
        pixels.rgb[3 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
    }
    return ok;
}

}  // namespace

// Writes pixels as one TIFF page in the given form, or adds a page to the file when append is set.
// It fails if the file does not open, if a palette image has more than 256 colours, or if a
// scanline or the directory cannot be written. stored receives the pixels the page actually holds.
bool WriteTiffPage(const fs::path& file, const Pixels& pixels, int dpi, const TiffForm& form,
                   Pixels& stored, bool append) {
    TIFF* tif = TIFFOpen(file.c_str(), append ? "a" : "w");
    if (tif == nullptr) {
        return false;
    }
    const auto w = static_cast<std::uint32_t>(pixels.width);
    const auto h = static_cast<std::uint32_t>(pixels.height);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_FILLORDER, form.fillOrder);
    if (append) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    }
    // Each distinct colour is keyed by its packed 0xRRGGBB value; the map's sorted order fixes its
    // palette index.
    std::vector<std::uint16_t> map[3];
    std::map<std::uint32_t, int> index;
    const auto colour = [&](std::size_t i) {
        return (std::uint32_t{pixels.rgb[3 * i]} << 16) |
               (std::uint32_t{pixels.rgb[3 * i + 1]} << 8) | pixels.rgb[3 * i + 2];
    };
    switch (form.kind) {
        case Kind::Bilevel:
        case Kind::Grey:
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, form.kind == Kind::Bilevel ? 1 : 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, form.photometric);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, form.compression);
            break;
        case Kind::Palette:
            for (std::size_t i = 0; i < pixels.rgb.size() / 3; ++i) {
                index.emplace(colour(i), 0);
            }
            if (index.size() > 256) {
                TIFFClose(tif);
                return false;
            }
            for (auto& [rgb, at] : index) {
                at = static_cast<int>(map[0].size());
                // 8-bit channels widen to the 16-bit colour map by multiplying by 257, so 255
                // becomes 65535.
                map[0].push_back(static_cast<std::uint16_t>((rgb >> 16) * 257));
                map[1].push_back(static_cast<std::uint16_t>(((rgb >> 8) & 0xff) * 257));
                map[2].push_back(static_cast<std::uint16_t>((rgb & 0xff) * 257));
            }
            // An 8-bit palette image needs a map of all 256 entries, so the unused ones are filled
            // with black.
            for (auto& m : map) {
                m.resize(256, 0);
            }
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
            TIFFSetField(tif, TIFFTAG_COMPRESSION, form.compression);
            break;
        case Kind::Rgb:
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, form.compression);
            break;
        case Kind::YCbCrJpeg:
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 80);
            break;
    }
    // JPEG pages always use strips of 16 rows. Otherwise 0 means one strip for the whole image;
    // for example, 16 rows per strip over 173 rows gives 11 strips.
    const std::uint32_t strip =
        form.kind == Kind::YCbCrJpeg ? 16 : (form.rowsPerStrip == 0 ? h : form.rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, strip);
    // A bilevel row packs eight pixels per byte, rounded up: 301 pixels take 38 bytes, with three
    // padding bits.
    const std::size_t rowBytes = form.kind == Kind::Bilevel ? (w + 7) / 8
                                 : form.kind == Kind::Grey || form.kind == Kind::Palette
                                     ? w
                                     : 3 * std::size_t{w};
    std::vector<std::uint8_t> row(rowBytes);
    bool ok = true;
    for (std::uint32_t y = 0; y < h && ok; ++y) {
        // The row is cleared for each line because bilevel pixels are only ORed in.
        std::fill(row.begin(), row.end(), 0);
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t{y} * w + x;
            // Only the red channel is read as grey, which relies on r = g = b for the Bilevel and
            // Grey kinds.
            const std::uint8_t grey = pixels.rgb[3 * i];
            switch (form.kind) {
                case Kind::Bilevel: {
                    // MinIsWhite: a set bit is black; MinIsBlack: a set bit is white.
                    const bool set =
                        form.photometric == PHOTOMETRIC_MINISWHITE ? grey == 0 : grey != 0;
                    if (set) {
                        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                    }
                    break;
                }
                case Kind::Grey:
                    row[x] = form.photometric == PHOTOMETRIC_MINISWHITE ? 255 - grey : grey;
                    break;
                case Kind::Palette:
                    row[x] = static_cast<std::uint8_t>(index[colour(i)]);
                    break;
                // Rgb and YCbCrJpeg copy the three bytes as they are; with JPEGCOLORMODE_RGB
                // libtiff does the YCbCr conversion itself.
                default:
                    std::memcpy(&row[3 * x], &pixels.rgb[3 * i], 3);
                    break;
            }
        }
        // A failed scanline ends the loop; the directory is still written so that the file is
        // closed in an orderly state.
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    ok = TIFFWriteDirectory(tif) && ok;
    TIFFClose(tif);
    stored = pixels;
    // JPEG is lossy, so stored is replaced by what libtiff decodes from the page just written.
    if (ok && form.kind == Kind::YCbCrJpeg) {
        ok = ReadLastPage(file, stored);
    }
    return ok;
}

// Returns an empty string when both images are equal. A size mismatch is reported alone; otherwise
// the message gives the count of differing pixels and the first one, for example index 305 at
// width 301 is (4, 1).
std::string Difference(const Pixels& got, const Pixels& want) {
    if (got.width != want.width || got.height != want.height) {
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) +
               " instead of " + std::to_string(want.width) + "x" + std::to_string(want.height);
    }
    std::size_t count = 0;
    std::string first;
    for (std::size_t i = 0; i < got.rgb.size() / 3; ++i) {
        if (std::memcmp(&got.rgb[3 * i], &want.rgb[3 * i], 3) == 0) {
            continue;
        }
        if (count++ == 0) {
            char text[160];
            std::snprintf(text, sizeof text, "first at (%zu, %zu): %d %d %d instead of %d %d %d",
                          i % got.width, i / got.width, got.rgb[3 * i], got.rgb[3 * i + 1],
                          got.rgb[3 * i + 2], want.rgb[3 * i], want.rgb[3 * i + 1],
                          want.rgb[3 * i + 2]);
            first = text;
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ, " + first;
}

// Handles only little-endian classic TIFF. It reads the first IFD offset from bytes 4 to 7 and
// scans its 12-byte entries. For a StripOffsets entry of type LONG, it overwrites the entry's
// inline value, the field that holds the offset itself when there is one strip, with a point 1000
// bytes past the end of the file. It returns false for a short or big-endian file, or when there
// is no such entry.
bool MoveStripPastTheEnd(const fs::path& file) {
    std::string bytes = ReadAll(file);
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at])) |
               static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
    };
    if (bytes.size() < 8 || bytes.compare(0, 2, "II") != 0) {
        return false;
    }
    // The 32-bit offset is built from two 16-bit halves, low half first.
    const std::size_t ifd = u16(4) | static_cast<std::size_t>(u16(6)) << 16;
    if (ifd + 2 > bytes.size()) {
        return false;
    }
    const unsigned entries = u16(ifd);
    // The bound stops the scan at the last entry that lies wholly inside the file, even when the
    // stored entry count claims more.
    for (unsigned i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t at = ifd + 2 + 12 * i;
        if (u16(at) == TIFFTAG_STRIPOFFSETS && u16(at + 2) == TIFF_LONG) {
            // For example, a 5000-byte file gets the strip offset 6000.
            const std::uint32_t past = static_cast<std::uint32_t>(bytes.size()) + 1000;
            for (int b = 0; b < 4; ++b) {
                bytes[at + 8 + b] = static_cast<char>(past >> (8 * b));
            }
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
            return true;
        }
    }
    return false;
}

// ok means the child process succeeded within two minutes; its output is returned either way for
// the failure messages.
ToolRun RunTool(const std::vector<std::string>& argv) {
    platform::ChildOptions options;
    options.timeout = std::chrono::seconds(120);
    const platform::ChildResult r = platform::RunChild(argv, options);
    return {r.Succeeded(), r.output};
}

// Every one of the three tools must be found, or the caller skips its tests.
bool HavePdfTools() {
    for (const char* tool : {"qpdf", "pdfinfo", "pdftocairo"}) {
        if (platform::FindProgram(tool).empty()) {
            return false;
        }
    }
    return true;
}

// Asks pdfinfo for pages 1 to firstPages and parses the page count and each page size in points.
// Sizes are truncated to int, so 216.72 would read as 216. When pdfinfo fails, info is returned as
// default-constructed.
PdfInfo ReadPdfInfo(const fs::path& file, int firstPages) {
    PdfInfo info;
    const ToolRun run =
        RunTool({"pdfinfo", "-f", "1", "-l", std::to_string(firstPages), file.string()});
    if (!run.ok) {
        return info;
    }
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        int pages = 0;
        int number = 0;
        double width = 0;
        double height = 0;
        if (std::sscanf(line.c_str(), "Pages: %d", &pages) == 1) {
            info.pages = pages;
        } else if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &number, &width,
                               &height) == 3) {
            info.sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
        }
    }
    return info;
}

namespace {

// A PNG file as red, green, blue.
bool ReadPng(const fs::path& file, Pixels& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        return false;
    }
    // The format is set after the header is read, so every PNG comes out as three bytes per pixel
    // whatever its own format.
    image.format = PNG_FORMAT_RGB;
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    pixels.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace

// Renders one page at dpi with pdftocairo into the work folder and crops it to its top-left width
// x height. The rendering can be wider than the source image, because the page size in points is
// rounded up: 217 pt at 100 dpi is about 301.4 pixels. On any failure, or when the rendering is
// smaller than asked, it returns an empty Pixels whose width a caller can check.
Pixels RenderPage(const fs::path& file, int page, int dpi, bool grey, int width, int height,
                  const fs::path& work) {
    // -singlefile makes pdftocairo write exactly prefix.png, with no page-number suffix.
    const fs::path prefix = work / ("render" + std::to_string(page));
    std::vector<std::string> argv = {"pdftocairo", "-png",
                                     "-r",         std::to_string(dpi),
                                     "-f",         std::to_string(page),
                                     "-l",         std::to_string(page),
                                     "-singlefile"};
    if (grey) {
        argv.push_back("-gray");
    }
    argv.insert(argv.end(), {file.string(), prefix.string()});
    Pixels full;
    if (!RunTool(argv).ok || !ReadPng(prefix.string() + ".png", full) || full.width < width ||
        full.height < height) {
        return {};
    }
    Pixels crop{width, height,
                std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        std::memcpy(&crop.rgb[static_cast<std::size_t>(y) * width * 3],
                    &full.rgb[static_cast<std::size_t>(y) * full.width * 3],
                    static_cast<std::size_t>(width) * 3);
    }
    return crop;
}

// A seed-0 bilevel page coded as single-strip MinIsWhite G4; the stored pixels are discarded.
bool WriteG4Page(const fs::path& file, std::uint32_t width, std::uint32_t height,
                 std::uint32_t dpi) {
    Pixels stored;
    return WriteTiffPage(
        file, TestPixels(Kind::Bilevel, static_cast<int>(width), static_cast<int>(height), 0),
        static_cast<int>(dpi), {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE},
        stored);
}

// The whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Builds a minimal PDF by hand. Objects are numbered in the order they are added: the catalog is
// 1, the page tree is 2, and the pages run from 3 upward. Each offset is recorded before its
// object so that the xref table can point at it. For two pages, Kids is "3 0 R 4 0 R " and Size is
// 5, counting the free object 0.
bool WriteBlankPdf(const fs::path& file, const std::vector<std::pair<int, int>>& pageSizes) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pageSizes.size(); ++i) {
        kids += std::to_string(i + 3) + " 0 R ";
    }
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageSizes.size()) +
           " >>");
    for (const auto& [width, height] : pageSizes) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
               std::to_string(height) + "] >>");
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[32];
        // Every xref entry must be exactly 20 bytes: ten digits, a space, five digits, a space, n,
        // a space and a newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream out(file, std::ios::binary);
    out << pdf;
    return static_cast<bool>(out);
}

TempDirScope::TempDirScope() {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, nul-terminated copy of the
    // name.
    std::string name = (fs::temp_directory_path() / "pdftestXXXXXX").string();
    std::vector<char> buffer(name.begin(), name.end() + 1);
    m_root = ::mkdtemp(buffer.data());
    fs::create_directories(tmp());
    fs::create_directories(files());
    // The old TMPDIR is kept so that the destructor can restore it, or unset it when there was
    // none.
    if (const char* old = std::getenv("TMPDIR")) {
        m_hadTmp = true;
        m_oldTmp = old;
    }
    ::setenv("TMPDIR", tmp().c_str(), 1);
}

TempDirScope::~TempDirScope() {
    if (m_hadTmp) {
        ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    // Errors are swallowed, because a destructor must not throw on a tree it cannot remove.
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

// Top-level names only, sorted so that comparisons with expected lists do not depend on directory
// order; a missing folder gives an empty list.
static std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempDirScope::LeftInTmp() const {
    // Files at any depth: the work folder the program keeps there is no leftover.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(tmp(), ec)) {
        if (!entry.is_directory()) {
            // Names are relative to tmp(), so a nested file shows up with its folder, for example
            // sub/name.
            names.push_back(entry.path().lexically_relative(tmp()).string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempDirScope::InFiles() const {
    return Entries(files());
}

}  // namespace pdftest
