#include "server/PdfPageSize.h"

#include <tiffio.h>

#include <cmath>
#include <cstdarg>

namespace {

// Reading a page size reports nothing on the console: a bad file is just a false result.
int QuietTiffHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

}  // namespace

bool ReadTiffPageSize(const std::filesystem::path& file, PdfPageSize& size) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffHandler, nullptr);
    TIFF* tif = TIFFOpenExt(file.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    bool ok = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
              TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 && width > 0 && height > 0;
    float xres = 0;
    uint16_t unit = RESUNIT_INCH;
    std::uint32_t dpi = 0;
    if (ok && TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) == 1 && std::isfinite(xres) &&
        xres > 0) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        double perInch = unit == RESUNIT_CENTIMETER ? xres * 2.54 : xres;
        if (unit != RESUNIT_NONE && perInch >= 1 && perInch < 1e6) {
            dpi = static_cast<std::uint32_t>(std::lround(perInch));
        }
    }
    TIFFClose(tif);
    if (!ok) {
        return false;
    }
    size.width = width;
    size.height = height;
    size.dpi = dpi;
    return true;
}
