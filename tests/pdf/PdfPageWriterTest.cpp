// PDF files written by our page writer and libqpdf, checked with qpdf, poppler's pdfinfo
// and pdftoppm: every kind of page comes back with its size in points and its pixels.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/imgkit.h"
#include "resources/StringTable.h"
#include "server/PdfPageWriter.h"
#include "server/PdfWriter.h"
#include "tests/pdf/PdfTestSupport.h"

namespace fs = std::filesystem;
using pdftest::Kind;
using pdftest::Pixels;
using pdftest::ReadAll;
using pdftest::TiffForm;

namespace {

// A page of the table: how it is stored and the size it gets.
struct PageCase {
    const char* name;
    TiffForm form;
    int width;
    int height;
    int dpi;
    std::pair<int, int> points;  // ceil(pixels x 72 / dpi)
    bool copiesStrip;            // the G4 strip goes into the PDF file as it is
};

const PageCase kPages[] = {
    {"g4 white",
     {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE},
     301,
     207,
     100,
     {217, 150},
     true},
    {"g4 black",
     {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK},
     233,
     150,
     72,
     {233, 150},
     true},
    {"g4 lsb",
     {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB},
     160,
     97,
     150,
     {77, 47},
     true},
    {"g4 strips",
     {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 40},
     250,
     131,
     200,
     {90, 48},
     false},
    {"packbits white",
     {Kind::Bilevel, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE, 1, 16},
     333,
     211,
     300,
     {80, 51},
     false},
    {"packbits black",
     {Kind::Bilevel, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 1, 16},
     17,
     9,
     96,
     {13, 7},
     false},
    {"grey",
     {Kind::Grey, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK},
     129,
     77,
     100,
     {93, 56},
     false},
    {"grey white",
     {Kind::Grey, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE},
     64,
     33,
     72,
     {64, 33},
     false},
    {"palette", {Kind::Palette, COMPRESSION_LZW}, 95, 61, 120, {57, 37}, false},
    {"rgb", {Kind::Rgb, COMPRESSION_PACKBITS}, 111, 53, 150, {54, 26}, false},
    {"jpeg", {Kind::YCbCrJpeg, COMPRESSION_JPEG}, 120, 80, 200, {44, 29}, false},
};

bool IsGreyKind(Kind kind) {
    return kind == Kind::Bilevel || kind == Kind::Grey;
}

class PdfPageWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pdftest::HavePdfTools()) {
            GTEST_SKIP() << "qpdf, pdfinfo or pdftoppm is not installed";
        }
        IMGLOW_reset();
        writer.SleepPDF = 0;
        writer.ProgressView = &view;
        fs::create_directories(dirs.root() / "render");
    }

    // Writes the page of a case and gives back its file and the pixels it holds.
    fs::path MakePage(const PageCase& c, int seed, Pixels& stored) {
        const fs::path page =
            dirs.files() / (std::string(c.name) + " " + std::to_string(seed) + ".tif");
        const Pixels pixels = pdftest::TestPixels(c.form.kind, c.width, c.height, seed);
        EXPECT_TRUE(pdftest::WriteTiffPage(page, pixels, c.dpi, c.form, stored)) << c.name;
        return page;
    }

    // qpdf finds no fault, and page (from 1) renders at the page's resolution to pixels.
    void ExpectPage(const fs::path& pdf, int page, const PageCase& c, const Pixels& stored) {
        const pdftest::ToolRun check = pdftest::RunTool({"qpdf", "--check", pdf.string()});
        EXPECT_TRUE(check.ok) << check.output;
        const Pixels rendered = pdftest::RenderPage(pdf, page, c.dpi, IsGreyKind(c.form.kind),
                                                    c.width, c.height, dirs.root() / "render");
        ASSERT_EQ(rendered.width, c.width) << "no rendering";
        EXPECT_EQ(pdftest::Difference(rendered, stored), "");
    }

    pdftest::TempDirScope dirs;
    pdftest::ReportRecorder reports;
    ConsoleProgressView view;
    CPdfWriter writer;
};

TEST_F(PdfPageWriterTest, EveryKindOfPageKeepsItsSizeAndPixels) {
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.name);
        Pixels stored;
        const fs::path page = MakePage(c, 0, stored);
        const fs::path pdf = dirs.files() / (std::string(c.name) + ".pdf");
        ASSERT_TRUE(writer.ConvertFileToPdf(page, c.width, c.height, c.dpi, pdf))
            << reports.AllLog();
        const pdftest::PdfInfo info = pdftest::ReadPdfInfo(pdf, 1);
        EXPECT_EQ(info.pages, 1);
        EXPECT_EQ(info.sizes, (std::vector<std::pair<int, int>>{c.points}));
        ExpectPage(pdf, 1, c, stored);
        // A G4 strip is handed on as it is: its bytes stand in the PDF file.
        if (c.copiesStrip) {
            TIFF* tif = TIFFOpen(page.c_str(), "r");
            ASSERT_NE(tif, nullptr);
            std::vector<char> strip(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
            TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
            TIFFClose(tif);
            if (c.form.fillOrder == FILLORDER_LSB2MSB) {
                TIFFReverseBits(reinterpret_cast<std::uint8_t*>(strip.data()),
                                static_cast<tmsize_t>(strip.size()));
            }
            EXPECT_NE(ReadAll(pdf).find(std::string(strip.begin(), strip.end())),
                      std::string::npos);
        }
    }
    EXPECT_TRUE(reports.log.empty()) << reports.AllLog();
    EXPECT_TRUE(dirs.LeftInTmp().empty());
}

// The pages as the jobs hand them: written by our own library in TIFF PackBits (and a
// 1-bit BMP, whose rows come from the bottom up), converted in place.
TEST_F(PdfPageWriterTest, PagesOfOurLibraryConvertInPlace) {
    const PageCase c = {"library", {Kind::Bilevel}, 203, 101, 200, {74, 37}, false};
    const Pixels pixels = pdftest::TestPixels(Kind::Bilevel, c.width, c.height, 3);
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biXPelsPerMeter = h.biYPelsPerMeter = c.dpi;
    h.palette[1] = {255, 255, 255, 0};
    const int image = IMG_create_bitmap(&h, 1);
    ASSERT_GE(image, 0);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(imgk_row_bytes(c.width, 1)));
    for (int y = 0; y < c.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < c.width; ++x) {
            if (pixels.rgb[(static_cast<std::size_t>(y) * c.width + x) * 3] != 0) {
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        IMGLOW_put_row(image, y, row.data(), static_cast<int>(row.size()));
    }
    for (const int type : {IMGTYPE_TIF_PACKBITS, IMGTYPE_BMP}) {
        SCOPED_TRACE(type);
        const fs::path page = dirs.files() / (std::to_string(type) + ".pdf");
        ASSERT_EQ(IMG_save_bitmap(image, page.c_str(), type), 0);
        ASSERT_TRUE(writer.ConvertFileToPdf(page, page)) << reports.AllLog();
        EXPECT_EQ(pdftest::ReadPdfInfo(page, 1).sizes,
                  (std::vector<std::pair<int, int>>{c.points}));
        ExpectPage(page, 1, c, pixels);
    }
    IMG_delete_bitmap(image);
    EXPECT_TRUE(reports.log.empty()) << reports.AllLog();
    EXPECT_EQ(dirs.InFiles(), (std::vector<std::string>{"1.pdf", "16.pdf"}));
}

// Pages of different sizes and kinds in one file, written in one run and in a grouped
// join; a page file of two pages gives both, the second in its own size.
TEST_F(PdfPageWriterTest, SeveralPagesInOneFileKeepTheirOrderAndSizes) {
    const PageCase& a = kPages[0];
    const PageCase& b = kPages[6];
    const PageCase& d = kPages[9];
    std::vector<fs::path> pages;
    std::vector<std::uint32_t> sizes;
    std::vector<const PageCase*> order;
    std::vector<Pixels> expected;
    for (const PageCase* c : {&b, &a, &d}) {
        Pixels stored;
        pages.push_back(MakePage(*c, 1, stored));
        sizes.insert(sizes.end(),
                     {static_cast<std::uint32_t>(c->width), static_cast<std::uint32_t>(c->height),
                      static_cast<std::uint32_t>(c->dpi)});
        order.push_back(c);
        expected.push_back(stored);
    }
    // The last page file holds a second page (a G4 page of its own size and resolution).
    Pixels second;
    ASSERT_TRUE(pdftest::WriteTiffPage(pages.back(),
                                       pdftest::TestPixels(Kind::Bilevel, a.width, a.height, 2),
                                       a.dpi, a.form, second, true));
    order.push_back(&a);
    expected.push_back(second);

    for (int perRun : {-1, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "pages per run " << perRun);
        const fs::path pdf = dirs.files() / ("joined " + std::to_string(perRun) + ".pdf");
        ASSERT_TRUE(writer.WritePdf(pages, sizes, pdf, perRun)) << reports.AllLog();
        const pdftest::PdfInfo info = pdftest::ReadPdfInfo(pdf, 4);
        EXPECT_EQ(info.pages, 4);
        std::vector<std::pair<int, int>> points;
        for (const PageCase* c : order) {
            points.push_back(c->points);
        }
        EXPECT_EQ(info.sizes, points);
        for (std::size_t i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "page " << i + 1);
            ExpectPage(pdf, static_cast<int>(i + 1), *order[i], expected[i]);
        }
        EXPECT_TRUE(dirs.LeftInTmp().empty());
    }
    EXPECT_TRUE(reports.log.empty()) << reports.AllLog();
}

// Pages past what the former converter took (wider than 64,000 pixels) are written; the
// progress bar moves and the window is served.
TEST_F(PdfPageWriterTest, VeryWidePageIsWritten) {
    const fs::path page = dirs.files() / "banner.tif";
    ASSERT_TRUE(pdftest::WriteG4Page(page, 70001, 24, 400));
    int pumps = 0;
    writer.PumpMessages = [&]() { ++pumps; };
    ASSERT_TRUE(writer.ConvertFileToPdf(page, page)) << reports.AllLog();
    EXPECT_EQ(pdftest::ReadPdfInfo(page, 1).sizes, (std::vector<std::pair<int, int>>{{12601, 5}}));
    EXPECT_TRUE(pdftest::RunTool({"qpdf", "--check", page.string()}).ok);
    EXPECT_GE(pumps, 2);
    ASSERT_FALSE(reports.progress.empty());
    EXPECT_EQ(reports.progress.back(), 100);
}

// A page that can not be read to its end fails the run: the output and the pages stay as
// they were, nothing is left beside them, and the log says which page failed and why.
TEST_F(PdfPageWriterTest, UnreadablePageChangesNothing) {
    const PageCase& c = kPages[4];
    Pixels stored;
    const fs::path good = MakePage(c, 0, stored);
    // A page whose one strip is said to start past the end of the file: its header reads,
    // its rows do not.
    const fs::path cut = dirs.files() / "cut.tif";
    Pixels unused;
    TiffForm oneStrip = c.form;
    oneStrip.rowsPerStrip = 0;
    ASSERT_TRUE(pdftest::WriteTiffPage(
        cut, pdftest::TestPixels(Kind::Bilevel, c.width, c.height, 0), c.dpi, oneStrip, unused));
    ASSERT_TRUE(pdftest::MoveStripPastTheEnd(cut));
    const fs::path text = dirs.files() / "notes.tif";
    std::ofstream(text) << "not a picture";
    const fs::path out = dirs.files() / "out.pdf";
    ASSERT_TRUE(pdftest::WriteBlankPdf(out, {{100, 100}}));
    const std::string before = ReadAll(out);
    const std::string cutBefore = ReadAll(cut);

    struct Case {
        fs::path bad;
        int perRun;
        const char* why;
    } const cases[] = {
        {cut, -1, "can not be read: "},
        {cut, 1, "can not be read: "},
        {text, -1, "can not be used: it is no raster file that can be read"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bad.string() + " per run " + std::to_string(k.perRun));
        reports.log.clear();
        const std::vector<fs::path> pages = {good, k.bad};
        const std::vector<std::uint32_t> sizes = {333, 211, 300, 333, 211, 300};
        EXPECT_FALSE(writer.WritePdf(pages, sizes, out, k.perRun));
        ASSERT_FALSE(reports.log.empty());
        EXPECT_EQ(
            reports.log[0].rfind(
                "Can not write " + out.string() + ": the page " + k.bad.string() + " " + k.why, 0),
            0u)
            << reports.AllLog();
        EXPECT_EQ(ReadAll(out), before);
        EXPECT_EQ(ReadAll(cut), cutBefore);
        EXPECT_TRUE(dirs.LeftInTmp().empty());
        EXPECT_EQ(dirs.InFiles(), (std::vector<std::string>{"cut.tif", "notes.tif", "out.pdf",
                                                            "packbits white 0.tif"}));
    }

    // Converted in place, the page does not stay behind under the PDF name.
    const fs::path inPlace = dirs.files() / "strip.pdf";
    fs::copy_file(cut, inPlace);
    EXPECT_FALSE(writer.ConvertFileToPdf(inPlace, 333, 211, 300, inPlace));
    EXPECT_FALSE(fs::exists(inPlace));
    EXPECT_EQ(ReadAll(dirs.files() / "strip.tif"), cutBefore);
}

// A single page goes straight into its file: a disk that takes nothing fails it with the
// reason, whether the page's strip is copied or its rows are coded.
TEST_F(PdfPageWriterTest, AFullDiskFailsASinglePage) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "/dev/full is not there";
    }
    for (const PageCase* c : {&kPages[0], &kPages[4]}) {
        SCOPED_TRACE(c->name);
        Pixels stored;
        const fs::path page = MakePage(*c, 0, stored);
        PdfSinglePage single;
        single.file = page;
        single.width = static_cast<std::uint32_t>(c->width);
        single.height = static_cast<std::uint32_t>(c->height);
        single.dpi = static_cast<std::uint32_t>(c->dpi);
        std::string error;
        EXPECT_FALSE(WritePdfPage(single, "/dev/full", nullptr, error));
        EXPECT_EQ(error, "the file can not be written: No space left on device");
    }
}

TEST_F(PdfPageWriterTest, AppendGivesTheSumOfPages) {
    const std::vector<std::pair<int, int>> sizes = {{596, 842}, {792, 612}, {500, 300}};
    const fs::path target = dirs.files() / "target.pdf";
    const fs::path source = dirs.files() / "source.pdf";
    ASSERT_TRUE(pdftest::WriteBlankPdf(target, {sizes[0], sizes[1]}));
    ASSERT_TRUE(pdftest::WriteBlankPdf(source, {sizes[2]}));
    ASSERT_TRUE(writer.AppendPdf(target, source)) << reports.AllLog();
    const pdftest::PdfInfo info = pdftest::ReadPdfInfo(target, 3);
    EXPECT_EQ(info.pages, 3);
    EXPECT_EQ(info.sizes, sizes);
    EXPECT_EQ(pdftest::ReadPdfInfo(source, 1).pages, 1);
    // Appending again adds the source once more.
    ASSERT_TRUE(writer.AppendPdf(target, source)) << reports.AllLog();
    EXPECT_EQ(pdftest::ReadPdfInfo(target, 1).pages, 4);
    EXPECT_TRUE(reports.log.empty()) << reports.AllLog();
    EXPECT_TRUE(dirs.LeftInTmp().empty());
}

TEST_F(PdfPageWriterTest, FailedAppendKeepsTheTargetAndLogs) {
    const fs::path target = dirs.files() / "target.pdf";
    const fs::path notPdf = dirs.files() / "page.tif";
    ASSERT_TRUE(pdftest::WriteBlankPdf(target, {{596, 842}}));
    ASSERT_TRUE(pdftest::WriteG4Page(notPdf, 100, 100, 100));
    const std::string before = ReadAll(target);
    const std::string page = ReadAll(notPdf);

    // The source is a TIFF page, not a PDF file.
    EXPECT_FALSE(writer.AppendPdf(target, notPdf));
    ASSERT_FALSE(reports.log.empty());
    EXPECT_EQ(reports.log[0], FormatResString(320, notPdf.string()));
    EXPECT_EQ(ReadAll(target), before);

    // The target is not a PDF file: it is not touched either.
    reports.log.clear();
    EXPECT_FALSE(writer.AppendPdf(notPdf, target));
    ASSERT_FALSE(reports.log.empty());
    EXPECT_EQ(reports.log[0], FormatResString(320, notPdf.string()));
    EXPECT_EQ(ReadAll(notPdf), page);

    // A missing source.
    reports.log.clear();
    const fs::path missing = dirs.files() / "missing.pdf";
    EXPECT_FALSE(writer.AppendPdf(target, missing));
    ASSERT_FALSE(reports.log.empty());
    EXPECT_EQ(reports.log[0], FormatResString(320, missing.string()));
    EXPECT_EQ(ReadAll(target), before);
    EXPECT_EQ(pdftest::ReadPdfInfo(target, 1).pages, 1);

    // Nothing was left beside the target or in the temporary folder.
    EXPECT_EQ(dirs.InFiles(), (std::vector<std::string>{"page.tif", "target.pdf"}));
    EXPECT_TRUE(dirs.LeftInTmp().empty());
}

}  // namespace
