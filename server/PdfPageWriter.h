// Writing page files as the pages of one PDF file, with libqpdf, and single pages as PDF
// files of their own, written straight into their file. Each page's image is coded from its
// rows as they are read (see PdfPageImage), so the memory needed stays near one coded page
// whatever the page's size; a single page holds none of it beyond a write buffer.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Page size in points for a page of pixels at dpi: ceil(pixels x 72 / dpi). False when
// dpi is 0 or the size does not fit.
bool PdfPagePoints(std::uint32_t pixels, std::uint32_t dpi, int& points);

// A page file with the size it is given: width and height in pixels and the horizontal
// resolution in dots per inch.
struct PdfPageFile {
    std::filesystem::path file;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 0;
};

// A page written as a PDF file of its own: the first page of a page file (file), drawn at
// the size it is given, or the rectangle left, top, width x height of an image the imaging
// library holds (image >= 0; the whole image when width or height is 0; file then only
// names the page in messages), at dpi.
struct PdfSinglePage {
    std::filesystem::path file;
    int image = -1;
    int left = 0;
    int top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 0;
};

// Told the rows written so far and the rows of all pages.
using PdfProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The longest stretch of work between two calls of a PdfProgress.
constexpr std::chrono::milliseconds kPdfProgressInterval{250};

// Writes every page of the page files, in order, as one PDF file. The first page of a
// file takes the size it is given: its page is ceil(width x 72 / dpi) by
// ceil(height x 72 / dpi) points and its image is drawn at width x 72 / dpi by
// height x 72 / dpi points from the top left corner. Further pages of a file take their
// own size and resolution (the given dpi when they have none). The file is written under a
// temporary name beside target and renamed over target only when it is complete; on
// failure target is left as it was and error says why. progress is called at least every
// kPdfProgressInterval while pages are coded.
bool WritePdfPages(const std::vector<PdfPageFile>& pages, const std::filesystem::path& target,
                   const PdfProgress& progress, std::string& error);
// Writes one page as a PDF file into file, a new file of the caller's, which puts it in
// place once it is complete: a page file as WritePdfPages writes its first page, an image
// held in memory coded once from its rows. False with error set when the page could not be
// written whole (file then holds nothing of use).
bool WritePdfPage(const PdfSinglePage& page, const std::filesystem::path& file,
                  const PdfProgress& progress, std::string& error);
// Whether the first page of a page file is a TIFF page in CCITT G4 that goes into a PDF
// file as its code stands (PdfPageImage::IsG4Page).
bool IsPdfReadyG4Page(const std::filesystem::path& file);
