// The PDF writer's runs, joins and appends with a fake page writer and a fake appender.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "resources/StringTable.h"
#include "server/PdfWriter.h"
#include "tests/pdf/PdfTestSupport.h"

namespace fs = std::filesystem;
using pdftest::ReadAll;

namespace {

// A fake PDF file: a header and the number of pages it stands for.
void WriteFakePdf(const fs::path& file, int pages) {
    std::ofstream(file, std::ios::binary) << "%PDF-fake " << pages;
}

int FakePdfPages(const fs::path& file) {
    const std::string text = ReadAll(file);
    if (text.rfind("%PDF-fake ", 0) != 0) {
        return -1;
    }
    return std::stoi(text.substr(10));
}

// Stands in for the page writer: records each call and writes a fake PDF with one page
// per page file into the file it is given.
struct FakePageWriter {
    struct Call {
        std::vector<PdfPageFile> pages;
        fs::path file;
    };
    std::vector<Call> calls;
    std::set<int> failing;  // call numbers from 0 that fail
    int progressCalls = 2;  // progress calls made by each call

    bool operator()(const std::vector<PdfPageFile>& pages, const fs::path& file,
                    const PdfProgress& progress, std::string& error) {
        const int number = static_cast<int>(calls.size());
        calls.push_back({pages, file});
        for (int i = 1; i <= progressCalls; ++i) {
            progress(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(progressCalls));
        }
        if (failing.count(number) != 0) {
            error = "the page " + pages[0].file.string() + " can not be read: it ends early";
            return false;
        }
        WriteFakePdf(file, static_cast<int>(pages.size()));
        return true;
    }
};

class FakeAppender : public IPdfAppender {
public:
    bool IsAvailable() override { return available; }
    PdfAppendStatus Append(const fs::path& target, const fs::path& source,
                           std::string& detail) override {
        appends.push_back({target, source});
        if (status != PdfAppendStatus::Ok) {
            detail = "fake failure";
            return status;
        }
        WriteFakePdf(target, FakePdfPages(target) + FakePdfPages(source));
        return PdfAppendStatus::Ok;
    }
    int CountPages(const fs::path& file) override { return FakePdfPages(file); }

    bool available = true;
    PdfAppendStatus status = PdfAppendStatus::Ok;
    std::vector<std::pair<fs::path, fs::path>> appends;
};

class RecordingView : public IProgressView {
public:
    bool Open() override { return true; }
    void Close() override { ++closes; }
    bool IsOwnerEnabled() override { return true; }
    void EnableOwner(bool) override {}
    void ShowCaption(const std::string& text) override { caption = text; }
    void ShowRange(int lower, int upper) override { range = {lower, upper}; }
    void ShowPosition(int) override {}
    void ShowPercent(int, const std::string& text) override { percents.push_back(text); }
    void PumpMessages() override {}
    std::string caption;
    std::pair<int, int> range;
    std::vector<std::string> percents;
    int closes = 0;
};

class PdfWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        writer.SleepPDF = 0;
        writer.ProgressView = &view;
    }

    // Page files with their size triples (A4 at 300 dpi).
    void MakePages(int count, std::vector<fs::path>& pages, std::vector<std::uint32_t>& sizes) {
        for (int i = 0; i < count; ++i) {
            const fs::path page = dirs.files() / ("page" + std::to_string(i) + ".tif");
            std::ofstream(page) << "TIFF page " << i;
            pages.push_back(page);
            sizes.insert(sizes.end(), {2480, 3508, 300});
        }
    }

    pdftest::TempDirScope dirs;
    pdftest::ReportRecorder reports;
    FakePageWriter pageWriter;
    FakeAppender appender;
    RecordingView view;
    CPdfWriter writer{std::ref(pageWriter), &appender};
};

TEST(PdfPagePoints, TableOfSizes) {
    struct Case {
        std::uint32_t pixels, dpi;
        bool ok;
        int points;
    } const cases[] = {
        {2480, 300, true, 596},  // 595.2 rounds up
        {3508, 300, true, 842},  // 841.92 rounds up
        {2200, 200, true, 792},  // whole number stays
        {1700, 200, true, 612},     {1, 300, true, 1},        {0, 300, true, 0},
        {300, 72, true, 300},       {17600, 400, true, 3168}, {13600, 400, true, 2448},
        {9933, 300, true, 2384},    {14043, 300, true, 3371}, {100, 0, false, 0},
        {4294967295u, 1, false, 0},
    };
    for (const Case& c : cases) {
        int points = -1;
        EXPECT_EQ(PdfPagePoints(c.pixels, c.dpi, points), c.ok) << c.pixels << " at " << c.dpi;
        if (c.ok) {
            EXPECT_EQ(points, c.points) << c.pixels << " at " << c.dpi;
        }
    }
}

TEST_F(PdfWriterTest, OneRunHandsEveryPageWithItsSizeAndServesTheWindow) {
    std::vector<fs::path> pages;
    std::vector<std::uint32_t> sizes;
    MakePages(1, pages, sizes);
    pages.push_back(dirs.files() / "odd name [1] *.tif");
    std::ofstream(pages.back()) << "TIFF";
    sizes.insert(sizes.end(), {2200, 1700, 200});
    const fs::path out = dirs.files() / "out.pdf";
    int pumps = 0;
    writer.PumpMessages = [&]() { ++pumps; };
    pageWriter.progressCalls = 4;

    ASSERT_TRUE(writer.WritePdf(pages, sizes, out, -1)) << reports.AllLog();
    ASSERT_EQ(pageWriter.calls.size(), 1u);
    const FakePageWriter::Call& call = pageWriter.calls[0];
    EXPECT_EQ(call.file, out);
    ASSERT_EQ(call.pages.size(), 2u);
    EXPECT_EQ(call.pages[0].file, pages[0]);
    EXPECT_EQ(call.pages[1].file, pages[1]);
    EXPECT_EQ(
        (std::vector<std::uint32_t>{call.pages[0].width, call.pages[0].height, call.pages[0].dpi,
                                    call.pages[1].width, call.pages[1].height, call.pages[1].dpi}),
        sizes);
    // Every progress call serves the window and moves the progress bar.
    EXPECT_EQ(pumps, 4);
    EXPECT_EQ(reports.progress, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(FakePdfPages(out), 2);
    EXPECT_TRUE(dirs.LeftInTmp().empty());
    EXPECT_TRUE(reports.log.empty()) << reports.AllLog();
}

struct JoinCase {
    int pages;
    int perRun;
    bool canAppend;
    std::size_t runs;
    std::size_t appends;
    std::vector<std::string> percents;
};

TEST_F(PdfWriterTest, JoinTable) {
    const JoinCase cases[] = {
        {3, 1, true, 3, 2, {"0%", "33%", "66%"}},
        {3, 1, false, 1, 0, {}},
        {3, 5, false, 1, 0, {}},
        {3, 2, true, 2, 1, {"0%", "66%"}},
        {5, 2, true, 3, 2, {"0%", "40%", "80%"}},
        {1, 1, true, 1, 0, {}},
        {3, -1, true, 1, 0, {}},
        {3, 0, true, 1, 0, {}},
        {3, 3, true, 1, 0, {}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, " << c.perRun << " per run, "
                                        << (c.canAppend ? "with" : "without") << " appending");
        pageWriter.calls.clear();
        appender.appends.clear();
        appender.available = c.canAppend;
        reports.progress.clear();
        view.percents.clear();
        view.caption.clear();
        std::vector<fs::path> pages;
        std::vector<std::uint32_t> sizes;
        MakePages(c.pages, pages, sizes);
        const fs::path out = dirs.files() / "joined.pdf";

        ASSERT_TRUE(writer.WritePdf(pages, sizes, out, c.perRun)) << reports.AllLog();
        EXPECT_EQ(pageWriter.calls.size(), c.runs);
        EXPECT_EQ(appender.appends.size(), c.appends);
        EXPECT_EQ(view.percents, c.percents);
        if (!c.percents.empty()) {
            EXPECT_EQ(view.caption, LoadResString(324));
            EXPECT_EQ(view.range, std::make_pair(0, c.pages));
            // A grouped join's window shows where it stands; the rows of its runs do not
            // move the progress bar besides it.
            EXPECT_TRUE(reports.progress.empty());
        }
        // Page order: the runs take the pages in order, the groups are appended in order.
        std::vector<fs::path> order;
        for (const FakePageWriter::Call& call : pageWriter.calls) {
            for (const PdfPageFile& page : call.pages) {
                order.push_back(page.file);
            }
        }
        EXPECT_EQ(order, pages);
        for (std::size_t i = 0; i < appender.appends.size(); ++i) {
            EXPECT_EQ(appender.appends[i].second, pageWriter.calls[i + 1].file);
            EXPECT_EQ(appender.appends[i].first, pageWriter.calls[0].file);
        }
        EXPECT_EQ(FakePdfPages(out), c.pages);
        EXPECT_TRUE(dirs.LeftInTmp().empty());
        for (const fs::path& page : pages) {
            EXPECT_TRUE(fs::exists(page));
        }
        EXPECT_TRUE(reports.log.empty()) << reports.AllLog();
    }
}

TEST_F(PdfWriterTest, FailedRunsLeaveOutputAndPagesAlone) {
    struct Case {
        int failingCall;
        int perRun;
    } const cases[] = {{0, -1}, {0, 1}, {1, 1}, {2, 1}, {1, 2}};
    std::vector<fs::path> pages;
    std::vector<std::uint32_t> sizes;
    MakePages(3, pages, sizes);
    const fs::path out = dirs.files() / "existing.pdf";
    WriteFakePdf(out, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "call " << c.failingCall << " per run " << c.perRun);
        pageWriter.calls.clear();
        pageWriter.failing = {c.failingCall};
        reports.log.clear();
        EXPECT_FALSE(writer.WritePdf(pages, sizes, out, c.perRun));
        EXPECT_EQ(pageWriter.calls.size(), static_cast<std::size_t>(c.failingCall + 1));
        // The message names the output and the writer's reason.
        ASSERT_EQ(reports.log.size(), 1u) << reports.AllLog();
        EXPECT_EQ(reports.log[0], "Can not write " + out.string() + ": " + "the page " +
                                      pageWriter.calls.back().pages[0].file.string() +
                                      " can not be read: it ends early!");
        EXPECT_EQ(FakePdfPages(out), 7);
        EXPECT_TRUE(dirs.LeftInTmp().empty());
        EXPECT_EQ(dirs.InFiles(), (std::vector<std::string>{"existing.pdf", "page0.tif",
                                                            "page1.tif", "page2.tif"}));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(ReadAll(pages[i]), "TIFF page " + std::to_string(i));
        }
    }
}

TEST_F(PdfWriterTest, BadPageListsFailWithoutRun) {
    std::vector<fs::path> pages;
    std::vector<std::uint32_t> sizes;
    const fs::path out = dirs.files() / "out.pdf";
    EXPECT_FALSE(writer.WritePdf(pages, sizes, out, 1));  // no pages
    MakePages(2, pages, sizes);
    std::vector<std::uint32_t> shortSizes(sizes.begin(), sizes.end() - 1);
    EXPECT_FALSE(writer.WritePdf(pages, shortSizes, out, -1));
    EXPECT_FALSE(writer.WritePdf(pages, shortSizes, out, 1));
    std::vector<std::uint32_t> noDpi = sizes;
    noDpi[5] = 0;
    EXPECT_FALSE(writer.WritePdf(pages, noDpi, out, -1));
    std::vector<fs::path> missing = pages;
    missing[1] = dirs.files() / "gone.tif";
    EXPECT_FALSE(writer.WritePdf(missing, sizes, out, -1));
    EXPECT_TRUE(reports.Logged("gone.tif")) << reports.AllLog();
    EXPECT_TRUE(pageWriter.calls.empty());
    EXPECT_EQ(reports.log.size(), 5u) << reports.AllLog();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(dirs.LeftInTmp().empty());
}

TEST_F(PdfWriterTest, FailedAppendFailsTheJoin) {
    std::vector<fs::path> pages;
    std::vector<std::uint32_t> sizes;
    MakePages(3, pages, sizes);
    const fs::path out = dirs.files() / "joined.pdf";
    appender.status = PdfAppendStatus::CannotInsert;
    EXPECT_FALSE(writer.WritePdf(pages, sizes, out, 1));
    EXPECT_EQ(appender.appends.size(), 1u);
    EXPECT_EQ(pageWriter.calls.size(), 2u);
    ASSERT_FALSE(reports.log.empty());
    EXPECT_EQ(reports.log[0].rfind("Acrobat Exchange can't add pages from ", 0), 0u)
        << reports.AllLog();
    EXPECT_NE(reports.log[0].find(" to " + out.string() + "!"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(dirs.LeftInTmp().empty());
    EXPECT_EQ(dirs.InFiles(), (std::vector<std::string>{"page0.tif", "page1.tif", "page2.tif"}));
    EXPECT_EQ(view.closes, 1);
}

TEST_F(PdfWriterTest, AppendMessages) {
    const fs::path target = dirs.files() / "target.pdf";
    const fs::path source = dirs.files() / "source.pdf";
    WriteFakePdf(target, 2);
    WriteFakePdf(source, 1);
    const std::string p319 = LoadResString(319);
    struct Case {
        bool available;
        PdfAppendStatus status;
        std::string line;
    } const cases[] = {
        {false, PdfAppendStatus::Ok, p319 + "(#1)"},
        {true, PdfAppendStatus::CannotCreateTarget, p319 + "(#1)"},
        {true, PdfAppendStatus::CannotOpenTarget, FormatResString(320, target.string())},
        {true, PdfAppendStatus::CannotCreateSource, p319 + "(#2)"},
        {true, PdfAppendStatus::CannotOpenSource, FormatResString(320, source.string())},
        {true, PdfAppendStatus::CannotInsert,
         FormatResString(321, source.string(), target.string())},
        {true, PdfAppendStatus::CannotSave, FormatResString(322, target.string())},
    };
    for (const Case& c : cases) {
        appender.available = c.available;
        appender.status = c.status;
        reports.log.clear();
        EXPECT_FALSE(writer.AppendPdf(target, source));
        ASSERT_FALSE(reports.log.empty());
        EXPECT_EQ(reports.log[0], c.line);
    }
    EXPECT_EQ(p319,
              "Can not communicate with Acrobat Exchange! The Append command requires that  "
              "Acrobat Exchange is installed!");
    appender.available = true;
    appender.status = PdfAppendStatus::Ok;
    reports.log.clear();
    EXPECT_TRUE(writer.AppendPdf(target, source));
    EXPECT_EQ(FakePdfPages(target), 3);
    EXPECT_TRUE(reports.log.empty());
}

TEST_F(PdfWriterTest, InPlaceConversion) {
    const fs::path page = dirs.files() / "drawing.pdf";  // TIFF content under the PDF name
    std::ofstream(page) << "TIFF page";
    ASSERT_TRUE(writer.ConvertFileToPdf(page, 2480, 3508, 300, page)) << reports.AllLog();
    EXPECT_EQ(FakePdfPages(page), 1);

    std::ofstream(page) << "TIFF page";
    pageWriter.failing = {1};
    EXPECT_FALSE(writer.ConvertFileToPdf(page, 2480, 3508, 300, page));
    // The TIFF does not stay under the PDF name; it is kept whole beside it.
    EXPECT_FALSE(fs::exists(page));
    EXPECT_EQ(ReadAll(dirs.files() / "drawing.tif"), "TIFF page");
    EXPECT_TRUE(reports.Logged((dirs.files() / "drawing.tif").string())) << reports.AllLog();
    EXPECT_TRUE(dirs.LeftInTmp().empty());

    // A second failure does not overwrite the page kept before.
    std::ofstream(page) << "TIFF page 2";
    pageWriter.failing = {2};
    EXPECT_FALSE(writer.ConvertFileToPdf(page, 2480, 3508, 300, page));
    EXPECT_EQ(ReadAll(dirs.files() / "drawing.tif"), "TIFF page");
    EXPECT_EQ(ReadAll(dirs.files() / "drawing-1.tif"), "TIFF page 2");
}

TEST_F(PdfWriterTest, PageSizeFromFile) {
    const fs::path page = dirs.files() / "a4.tif";
    ASSERT_TRUE(pdftest::WriteG4Page(page, 2480, 3508, 300));
    PdfPageSize size;
    ASSERT_TRUE(ReadRasterPageSize(page, size));
    EXPECT_EQ(size.width, 2480u);
    EXPECT_EQ(size.height, 3508u);
    EXPECT_EQ(size.dpi, 300u);
    EXPECT_FALSE(ReadRasterPageSize(dirs.files() / "none.tif", size));
    std::ofstream(dirs.files() / "text.tif") << "not a TIFF";
    EXPECT_FALSE(ReadRasterPageSize(dirs.files() / "text.tif", size));

    ASSERT_TRUE(writer.ConvertFileToPdf(page, dirs.files() / "a4.pdf"));
    ASSERT_EQ(pageWriter.calls.size(), 1u);
    ASSERT_EQ(pageWriter.calls[0].pages.size(), 1u);
    const PdfPageFile& given = pageWriter.calls[0].pages[0];
    EXPECT_EQ((std::vector<std::uint32_t>{given.width, given.height, given.dpi}),
              (std::vector<std::uint32_t>{2480, 3508, 300}));
}

TEST_F(PdfWriterTest, ToolsNeedNothingWritten) {
    EXPECT_TRUE(writer.ExtractConvertTools());
    EXPECT_TRUE(writer.RemoveConvertTools());
    EXPECT_TRUE(pageWriter.calls.empty());
    EXPECT_TRUE(dirs.LeftInTmp().empty());
    EXPECT_TRUE(reports.log.empty());
}

}  // namespace
