// PDF output with the real convert (under our policy) and libqpdf, checked with poppler's
// pdfinfo.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "resources/StringTable.h"
#include "server/PdfWriter.h"
#include "tests/pdf/PdfTestSupport.h"

namespace fs = std::filesystem;
using pdftest::ReadAll;

namespace {

struct PdfInfo {
    int pages = -1;
    std::vector<std::pair<int, int>> sizes;  // points of the first pages
};

PdfInfo ReadPdfInfo(const fs::path& file, int firstPages) {
    PdfInfo info;
    platform::ChildOptions options;
    options.timeout = std::chrono::seconds(60);
    platform::ChildResult result = platform::RunChild(
        {"pdfinfo", "-f", "1", "-l", std::to_string(firstPages), file.string()}, options);
    if (!result.Succeeded()) {
        return info;
    }
    std::size_t start = 0;
    while (start < result.output.size()) {
        std::size_t end = result.output.find('\n', start);
        if (end == std::string::npos) {
            end = result.output.size();
        }
        const std::string line = result.output.substr(start, end - start);
        start = end + 1;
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

class PdfConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (FindConvertProgram().empty() || platform::FindProgram("pdfinfo").empty()) {
            GTEST_SKIP() << "ImageMagick's convert or poppler's pdfinfo is not installed";
        }
        writer.SleepPDF = 0;
        writer.ProgressView = &view;
    }

    // Three G4 pages of different sizes (small, so the runs stay short): A4 at 75 dpi, US
    // letter landscape at 50 dpi and a page at 72 dpi.
    void MakeThreePages(std::vector<fs::path>& pages, std::vector<std::uint32_t>& sizes) {
        const std::uint32_t triples[3][3] = {{620, 877, 75}, {550, 425, 50}, {500, 300, 72}};
        for (int i = 0; i < 3; ++i) {
            const fs::path page = dirs.files() / ("sheet " + std::to_string(i + 1) + ".tif");
            ASSERT_TRUE(pdftest::WriteG4Page(page, triples[i][0], triples[i][1], triples[i][2]));
            pages.push_back(page);
            sizes.insert(sizes.end(), {triples[i][0], triples[i][1], triples[i][2]});
        }
    }

    const std::vector<std::pair<int, int>> kThreeSizes = {{596, 842}, {792, 612}, {500, 300}};

    pdftest::TempDirScope dirs;
    pdftest::ReportRecorder reports;
    ConsoleProgressView view;
    CPdfWriter writer;
};

TEST_F(PdfConvertTest, PolicyLiftsCapsAndAllowsPdf) {
    ASSERT_FALSE(writer.PolicyFolder.empty());
    EXPECT_TRUE(writer.ExtractConvertTools()) << reports.AllLog();
    platform::ChildOptions options;
    options.env = writer.ConvertEnvironment();
    options.timeout = std::chrono::seconds(60);
    platform::ChildResult result =
        platform::RunChild({writer.ConvertProgram.string(), "-list", "resource"}, options);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    EXPECT_NE(result.output.find("Width: 64KP"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Height: 64KP"), std::string::npos) << result.output;

    CPdfWriter unprepared;
    unprepared.PolicyFolder.clear();
    EXPECT_FALSE(unprepared.ExtractConvertTools());
    unprepared.ConvertProgram = dirs.files() / "convert";
    EXPECT_FALSE(unprepared.ExtractConvertTools());
    EXPECT_TRUE(dirs.LeftInTmp().empty());
}

TEST_F(PdfConvertTest, ThreePagesOfDifferentSizesInOneFile) {
    std::vector<fs::path> pages;
    std::vector<std::uint32_t> sizes;
    MakeThreePages(pages, sizes);
    for (int perRun : {-1}) {
        SCOPED_TRACE(testing::Message() << "pages per run " << perRun);
        const fs::path out = dirs.files() / ("three " + std::to_string(perRun) + ".pdf");
        ASSERT_TRUE(writer.WritePdf(pages, sizes, out, perRun)) << reports.AllLog();
        const PdfInfo info = ReadPdfInfo(out, 3);
        EXPECT_EQ(info.pages, 3);
        EXPECT_EQ(info.sizes, kThreeSizes);
        EXPECT_TRUE(dirs.LeftInTmp().empty());
    }
    for (const fs::path& page : pages) {
        PdfPageSize size;
        EXPECT_TRUE(ReadRasterPageSize(page, size)) << page;
    }
}

TEST_F(PdfConvertTest, PageOverTheLimitFailsAndStaysIntact) {
    // 64,001 pixels wide: one more than the policy allows.
    const fs::path page = dirs.files() / "banner.tif";
    ASSERT_TRUE(pdftest::WriteG4Page(page, 64001, 16, 400));
    const std::string before = ReadAll(page);
    const fs::path out = dirs.files() / "banner.pdf";
    EXPECT_FALSE(writer.ConvertFileToPdf(page, out));
    EXPECT_TRUE(reports.Logged("width or height exceeds limit")) << reports.AllLog();
    EXPECT_TRUE(reports.Logged(page.string())) << reports.AllLog();
    EXPECT_EQ(ReadAll(page), before);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(dirs.LeftInTmp().empty());

    // Converted in place, the page does not stay behind under the PDF name.
    const fs::path inPlace = dirs.files() / "strip.pdf";
    fs::copy_file(page, inPlace);
    EXPECT_FALSE(writer.ConvertFileToPdf(inPlace, inPlace));
    EXPECT_FALSE(fs::exists(inPlace));
    EXPECT_EQ(ReadAll(dirs.files() / "strip.tif"), before);

    // A blank strip makes a file smaller than one of its rows, which convert would take
    // for a truncated file; it converts all the same.
    const fs::path strip = dirs.files() / "blank strip.tif";
    ASSERT_TRUE(pdftest::WriteG4Page(strip, 8000, 8, 400));
    ASSERT_LT(fs::file_size(strip), 8000u / 8 / 2);
    reports.log.clear();
    EXPECT_TRUE(writer.ConvertFileToPdf(strip, strip)) << reports.AllLog();
    EXPECT_EQ(ReadPdfInfo(strip, 1).sizes, (std::vector<std::pair<int, int>>{{1440, 2}}));
    EXPECT_TRUE(dirs.LeftInTmp().empty());
}

TEST_F(PdfConvertTest, TimedOutRunFailsAndLeavesNothing) {
    const fs::path page = dirs.files() / "a4.tif";
    ASSERT_TRUE(pdftest::WriteG4Page(page, 2480, 3508, 300));
    const std::string before = ReadAll(page);
    writer.ConvertTimeout = std::chrono::milliseconds(1);
    EXPECT_FALSE(writer.ConvertFileToPdf(page, page));
    EXPECT_TRUE(reports.Logged("did not finish")) << reports.AllLog();
    EXPECT_EQ(ReadAll(dirs.files() / "a4.tif"), before);
    EXPECT_TRUE(dirs.LeftInTmp().empty());
}

TEST_F(PdfConvertTest, AppendGivesTheSumOfPages) {
    const fs::path target = dirs.files() / "target.pdf";
    const fs::path source = dirs.files() / "source.pdf";
    ASSERT_TRUE(pdftest::WriteBlankPdf(target, {kThreeSizes[0], kThreeSizes[1]}));
    ASSERT_TRUE(pdftest::WriteBlankPdf(source, {kThreeSizes[2]}));
    ASSERT_TRUE(writer.AppendPdf(target, source)) << reports.AllLog();
    const PdfInfo info = ReadPdfInfo(target, 3);
    EXPECT_EQ(info.pages, 3);
    EXPECT_EQ(info.sizes, kThreeSizes);
    EXPECT_EQ(ReadPdfInfo(source, 1).pages, 1);
    // Appending again adds the source once more.
    ASSERT_TRUE(writer.AppendPdf(target, source)) << reports.AllLog();
    EXPECT_EQ(ReadPdfInfo(target, 1).pages, 4);
    EXPECT_TRUE(reports.log.empty()) << reports.AllLog();
    EXPECT_TRUE(dirs.LeftInTmp().empty());
}

TEST_F(PdfConvertTest, FailedAppendKeepsTheTargetAndLogs) {
    const fs::path target = dirs.files() / "target.pdf";
    const fs::path notPdf = dirs.files() / "page.tif";
    ASSERT_TRUE(pdftest::WriteBlankPdf(target, {kThreeSizes[0]}));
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
    EXPECT_EQ(ReadPdfInfo(target, 1).pages, 1);

    // Nothing was left beside the target or in the temporary folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dirs.files())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2);
    EXPECT_TRUE(dirs.LeftInTmp().empty());
}

}  // namespace
