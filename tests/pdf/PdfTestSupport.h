// Helpers of the PDF tests: page files of every kind with the pixels they hold, PDF files
// read back by qpdf and poppler, a report recorder, a private temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ReportRecorder.h"

namespace pdftest {

// Pixels as red, green, blue bytes, rows from the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    bool operator==(const Pixels&) const = default;
};

// How a test page is stored in its TIFF file.
enum class Kind { Bilevel, Grey, Palette, Rgb, YCbCrJpeg };
struct TiffForm {
    Kind kind = Kind::Bilevel;
    std::uint16_t compression = 1;   // libtiff's COMPRESSION_ value
    std::uint16_t photometric = 0;   // bilevel and grey: 0 MinIsWhite, 1 MinIsBlack
    std::uint16_t fillOrder = 1;     // 1 MSB first, 2 LSB first
    std::uint32_t rowsPerStrip = 0;  // 0: one strip
};

// The pixels of a test page: a drawing of frames and lines for 1-bit pages, ramps for grey,
// colour bands for the others. seed varies the picture.
Pixels TestPixels(Kind kind, int width, int height, int seed);
// Writes pixels as a TIFF page (appended as a further page when append is set) and gives
// back what a reader must find in it (for JPEG: the decoded pixels).
bool WriteTiffPage(const std::filesystem::path& file, const Pixels& pixels, int dpi,
                   const TiffForm& form, Pixels& stored, bool append = false);

// Where two pictures differ ("" when they are the same): the count of differing pixels
// and the first of them.
std::string Difference(const Pixels& got, const Pixels& want);

// Points the first strip of a little-endian TIFF file past the file's end.
bool MoveStripPastTheEnd(const std::filesystem::path& file);

// Writes a 1-bit drawing page (TestPixels) in TIFF G4.
bool WriteG4Page(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                 std::uint32_t dpi);

// Output and success of a tool run.
struct ToolRun {
    bool ok = false;
    std::string output;
};
ToolRun RunTool(const std::vector<std::string>& argv);
// Whether qpdf, pdfinfo and pdftocairo are there.
bool HavePdfTools();

struct PdfInfo {
    int pages = -1;
    std::vector<std::pair<int, int>> sizes;  // points of the pages asked for
};
// pdfinfo of the first pages of a file.
PdfInfo ReadPdfInfo(const std::filesystem::path& file, int firstPages);
// Renders page (from 1) of a file at dpi, in grey or colour, with poppler's cairo renderer
// (pdftocairo), and crops it to width by height pixels. Empty pixels when that fails or
// the rendering is smaller. (pdftoppm's own renderer is of no use here: it draws an image
// placed pixel for pixel with a slight stretch and every level but 0 one lower, the same
// for files of libtiff's tiff2pdf.)
Pixels RenderPage(const std::filesystem::path& file, int page, int dpi, bool grey, int width,
                  int height, const std::filesystem::path& work);

std::string ReadAll(const std::filesystem::path& file);

// Writes a small valid PDF file of empty pages with the given sizes in points.
bool WriteBlankPdf(const std::filesystem::path& file,
                   const std::vector<std::pair<int, int>>& pageSizes);

using testsupport::ReportRecorder;

// A fresh folder that is also $TMPDIR while the object lives; removed at the end.
class TempDirScope {
public:
    TempDirScope();
    ~TempDirScope();
    const std::filesystem::path& root() const { return m_root; }
    // The folder used as $TMPDIR (inside root).
    std::filesystem::path tmp() const { return m_root / "tmp"; }
    // The folder for the test's own files (inside root).
    std::filesystem::path files() const { return m_root / "files"; }
    // Entries left in the $TMPDIR folder.
    std::vector<std::string> LeftInTmp() const;
    // Entries of the files folder.
    std::vector<std::string> InFiles() const;

private:
    std::filesystem::path m_root;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

}  // namespace pdftest
