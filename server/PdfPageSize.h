// The size triple of a page file that PDF output needs: width and height in pixels and the
// horizontal resolution in dots per inch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

struct PdfPageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 0;  // 0 when the file gives none
};

// Reads the size of the first page of a file; false when it cannot be read.
using PdfPageSizeReader = std::function<bool(const std::filesystem::path&, PdfPageSize&)>;

// Reader for any page file the imaging library reads: only the header of the first page
// is read, no pixels.
bool ReadRasterPageSize(const std::filesystem::path& file, PdfPageSize& size);
