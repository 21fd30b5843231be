// Raster jobs that make PDF files, with the real engine and the real page writer: the page
// that poppler renders shows the input's pixels (turned where the job turns them). A G4
// input whose pixels stay as they are goes in as its own code; any other page is coded
// once from the image in memory.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/imgkit.h"
#include "server/MainDlg.h"
#include "server/RasterizeAdapter.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/server/ServerTestSupport.h"

using pdftest::Kind;
using pdftest::Pixels;
using pdftest::TiffForm;

namespace {

// The raw bytes of the one strip of a TIFF page, in the order PDF's CCITT filter reads them.
std::string StripAsPdfReadsIt(const fs::path& file) {
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (tif == nullptr) {
        return {};
    }
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    std::string strip(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)), '\0');
    TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(tif);
    if (fillOrder == FILLORDER_LSB2MSB) {
        TIFFReverseBits(reinterpret_cast<std::uint8_t*>(strip.data()),
                        static_cast<tmsize_t>(strip.size()));
    }
    return strip;
}

// Files left in the temporary folder besides the test's own program folder.
std::vector<std::string> LeftBehind(const pdftest::TempDirScope& dirs) {
    std::vector<std::string> left;
    for (const std::string& name : dirs.LeftInTmp()) {
        if (name.rfind("server-", 0) != 0) {
            left.push_back(name);
        }
    }
    return left;
}

// The pixels turned clockwise by a quarter.
Pixels TurnedClockwise(const Pixels& p) {
    Pixels t{p.height, p.width, std::vector<std::uint8_t>(p.rgb.size())};
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            const std::size_t from = (static_cast<std::size_t>(p.height - 1 - x) * p.width + y) * 3;
            const std::size_t to = (static_cast<std::size_t>(y) * t.width + x) * 3;
            std::copy_n(&p.rgb[from], 3, &t.rgb[to]);
        }
    }
    return t;
}

// The rectangle left, top, width x height of the pixels.
Pixels Window(const Pixels& p, int left, int top, int width, int height) {
    Pixels w{width, height,
             std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        std::copy_n(&p.rgb[(static_cast<std::size_t>(top + y) * p.width + left) * 3], width * 3,
                    &w.rgb[static_cast<std::size_t>(y) * width * 3]);
    }
    return w;
}

class PdfRasterJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pdftest::HavePdfTools()) {
            GTEST_SKIP() << "qpdf, pdfinfo or pdftocairo is not installed";
        }
        IMGLOW_reset();
        fs::create_directories(dirs.root() / "render");
    }

    // Plotmill.ini making PDF files (Ext PDF) with the given [Defaults] lines besides.
    void WriteIni(const std::string& defaults) const {
        ServerHome::WriteFile(home.Ini(), "[Polling]\nDir=" + home.In().string() +
                                              "/\n[Defaults]\nOutDir=" + home.Out().string() +
                                              "/\nExt=PDF\nFormat=59\nSleepPDF=0\nOverWrite=1\n" +
                                              defaults);
    }

    // Runs the raster job on name in the polling folder; true when it completed.
    bool RunJob(const std::string& name) {
        CMainDlg dlg(MakeRasterizeJob);
        dlg.StepPauseMs = 0;
        const bool done = dlg.ProcessRaster(home.In().string() + "/", name) == 1;
        log = dlg.Report().LogText();
        return done;
    }

    // The page renders at dpi to want, and qpdf finds no fault in the file.
    void ExpectPage(const fs::path& pdf, int dpi, const Pixels& want) {
        const pdftest::ToolRun check = pdftest::RunTool({"qpdf", "--check", pdf.string()});
        EXPECT_TRUE(check.ok) << check.output;
        const Pixels rendered =
            pdftest::RenderPage(pdf, 1, dpi, true, want.width, want.height, dirs.root() / "render");
        ASSERT_EQ(rendered.width, want.width) << "no rendering of " << pdf;
        EXPECT_EQ(pdftest::Difference(rendered, want), "");
    }

    pdftest::TempDirScope dirs;
    ServerHome home;
    std::string log;
};

TEST_F(PdfRasterJobTest, TheInputsPixelsComeBackFromThePdfPage) {
    struct Case {
        const char* name;
        TiffForm form;
        int rotate;
        bool ownCode;  // the input's G4 strip stands in the PDF file as it is
    };
    const Case cases[] = {
        {"g4 one strip", {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE}, 0, true},
        {"g4 min is black",
         {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK},
         0,
         true},
        {"g4 fill order 2",
         {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB},
         0,
         true},
        {"g4 many strips",
         {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 16},
         0,
         false},
        {"g4 turned", {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE}, 90, false},
        {"g4 min is black turned",
         {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, FILLORDER_LSB2MSB, 16},
         90,
         false},
        {"packbits",
         {Kind::Bilevel, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 1, 16},
         0,
         false},
        {"grey", {Kind::Grey, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK}, 0, false},
    };
    constexpr int kWidth = 301;
    constexpr int kHeight = 173;
    constexpr int kDpi = 100;
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni("Rotate=" + std::to_string(c.rotate) + "\n");
        const std::string name = "PAGE" + std::to_string(++seed) + ".TIF";
        const fs::path input = home.In() / name;
        Pixels stored;
        ASSERT_TRUE(pdftest::WriteTiffPage(
            input, pdftest::TestPixels(c.form.kind, kWidth, kHeight, seed), kDpi, c.form, stored));
        const std::string strip = StripAsPdfReadsIt(input);
        ASSERT_TRUE(RunJob(name)) << log;
        const fs::path pdf = home.Out() / ("PAGE" + std::to_string(seed) + ".PDF");
        EXPECT_FALSE(fs::exists(input));
        const pdftest::PdfInfo info = pdftest::ReadPdfInfo(pdf, 1);
        EXPECT_EQ(info.pages, 1);
        // ceil(301 x 72 / 100) by ceil(173 x 72 / 100) points, turned with the page.
        const std::pair<int, int> points =
            c.rotate == 90 ? std::pair{125, 217} : std::pair{217, 125};
        EXPECT_EQ(info.sizes, (std::vector<std::pair<int, int>>{points}));
        ExpectPage(pdf, kDpi, c.rotate == 90 ? TurnedClockwise(stored) : stored);
        if (c.form.compression == COMPRESSION_CCITTFAX4) {
            EXPECT_EQ(pdftest::ReadAll(pdf).find(strip) != std::string::npos, c.ownCode);
        }
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    }
    // No page file stays behind, in the work folder or beside the results.
    EXPECT_EQ(LeftBehind(dirs), std::vector<std::string>{});
    for (const auto& entry : fs::directory_iterator(home.Out())) {
        EXPECT_EQ(entry.path().extension(), ".PDF") << entry.path();
    }
}

// Split parts are PDF files each, of the part's window of the image.
TEST_F(PdfRasterJobTest, SplitPartsAreThePartsWindows) {
    // 300 x 120 pixels at 254 dpi, tiles of 100 pixels overlapping by 10: columns 0-100,
    // 90-190, 180-280 and 200-300, rows 0-100 and 90-120.
    WriteIni("[Split]\nActive=1\nWidth=10\nHeight=10\nOverlap=1\n");
    Pixels stored;
    ASSERT_TRUE(pdftest::WriteTiffPage(
        home.In() / "SHEET.TIF", pdftest::TestPixels(Kind::Bilevel, 300, 120, 5), 254,
        {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE}, stored));
    ASSERT_TRUE(RunJob("SHEET.TIF")) << log;
    const int lefts[] = {0, 90, 180, 200};
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const fs::path part = home.Out() / ("SHEET" + std::to_string(n) + ".PDF");
        // Parts go down each column first.
        const bool upper = (n - 1) % 2 == 0;
        ExpectPage(part, 254,
                   Window(stored, lefts[(n - 1) / 2], upper ? 0 : 90, 100, upper ? 100 : 30));
    }
    EXPECT_EQ(LeftBehind(dirs), std::vector<std::string>{});
}

// A drawing split into parts makes every part a PDF file of its own, the earlier parts too.
TEST_F(PdfRasterJobTest, SplitDrawingPartsAreEachAPdfFile) {
    // A 40 x 20 mm frame, drawn at 1 : 1, in parts of 10 mm: 4 x 2 parts.
    const fs::path pen = home.Root() / "pens.pen";
    ServerHome::WriteFile(pen, "25\n");
    WriteIni("Dpi=100\nScale1=1\nScale2=1\nPenFile=" + pen.string() +
             "\n[Split]\nActive=1\nWidth=10\nHeight=10\n");
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    const int corners[][2] = {{0, 0}, {40, 0}, {40, 20}, {0, 20}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        dxf += "0\nLINE\n8\n0\n10\n" + std::to_string(corners[i][0]) + "\n20\n" +
               std::to_string(corners[i][1]) + "\n11\n" + std::to_string(corners[i + 1][0]) +
               "\n21\n" + std::to_string(corners[i + 1][1]) + "\n";
    }
    ServerHome::WriteOld(home.In() / "FRAME.DXF", dxf + "0\nENDSEC\n0\nEOF\n");
    CMainDlg dlg(MakeRasterizeJob);
    dlg.StepPauseMs = 0;
    ASSERT_EQ(dlg.ProcessDWG(home.In().string() + "/", "FRAME.DXF"), 1) << dlg.Report().LogText();
    int parts = 0;
    for (const auto& entry : fs::directory_iterator(home.Out())) {
        SCOPED_TRACE(entry.path().filename().string());
        ++parts;
        EXPECT_EQ(pdftest::ReadAll(entry.path()).rfind("%PDF-", 0), 0u);
        const pdftest::ToolRun check = pdftest::RunTool({"qpdf", "--check", entry.path().string()});
        EXPECT_TRUE(check.ok) << check.output;
    }
    EXPECT_GT(parts, 1) << dlg.Report().LogText();
    EXPECT_EQ(LeftBehind(dirs), std::vector<std::string>{});
}

// A G4 input whose code does not give its rows whole is not handed on as it is: the job
// reads it as any input (the imaging library makes what it can of it) and codes it anew.
TEST_F(PdfRasterJobTest, AG4InputWithADamagedCodeIsNotHandedOn) {
    WriteIni("");
    Pixels stored;
    const fs::path input = home.In() / "CUT.TIF";
    ASSERT_TRUE(pdftest::WriteTiffPage(
        input, pdftest::TestPixels(Kind::Bilevel, 301, 173, 2), 100,
        {Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE}, stored));
    // Zeros in the middle of the code: no code word of T.6 holds more than eleven.
    std::string bytes = ServerHome::ReadFile(input);
    const std::string strip = StripAsPdfReadsIt(input);
    const std::size_t at = bytes.find(strip);
    ASSERT_NE(at, std::string::npos);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + strip.size() / 2), 4, '\0');
    ServerHome::WriteFile(input, bytes);
    const std::string damaged = StripAsPdfReadsIt(input);
    if (!RunJob("CUT.TIF")) {
        // Where the library can not read it either, the job fails as for any bad input.
        EXPECT_TRUE(fs::exists(home.In() / "CUT.TIF.ERR"));
        EXPECT_FALSE(fs::exists(home.Out() / "CUT.PDF"));
        return;
    }
    const fs::path pdf = home.Out() / "CUT.PDF";
    const pdftest::ToolRun check = pdftest::RunTool({"qpdf", "--check", pdf.string()});
    EXPECT_TRUE(check.ok) << check.output;
    EXPECT_EQ(pdftest::ReadAll(pdf).find(damaged), std::string::npos);
}

}  // namespace
