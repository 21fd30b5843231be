/*
 * Fills a PdfPageSize from the imaging library's header of a file's first page, and fails when the
 * header cannot be read or its width or height is not positive.
 */
#include "server/PdfPageSize.h"

#include "imaging/imgkit.h"

bool ReadRasterPageSize(const std::filesystem::path& file, PdfPageSize& size) {
    ImgKitHeader header{};
    if (IMGLOW_get_fileinfo(file.c_str(), &header) < 0 || header.biWidth <= 0 ||
        header.biHeight <= 0) {
        return false;
    }
    // Both casts keep their values, since the check above has already proved them positive.
    size.width = static_cast<std::uint32_t>(header.biWidth);
    size.height = static_cast<std::uint32_t>(header.biHeight);
    // The header's resolution fields hold dots per inch.
    size.dpi = header.biXPelsPerMeter > 0 ? static_cast<std::uint32_t>(header.biXPelsPerMeter) : 0;
    return true;
}
