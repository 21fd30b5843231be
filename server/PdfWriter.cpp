#include "server/PdfWriter.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <system_error>
#include <thread>

#include "platform/AsciiText.h"
#include "platform/ReportSink.h"
#include "platform/WaitCursor.h"
#include "resources/StringTable.h"
#include "server/PdfDocumentModule.h"
#include "server/PdfTempFiles.h"

namespace fs = std::filesystem;

namespace {

// Texts of the failures that the PDF step reports besides the appending messages.
constexpr const char* kNoPages = "No pages to write into %1!";
constexpr const char* kSizeMismatch = "Can not write %1: the page list and its sizes differ!";
constexpr const char* kBadPageSize = "Can not write %1: the page %2 has no usable size!";
constexpr const char* kPageMissing = "Can not write %1: the page %2 does not exist!";
constexpr const char* kNoTempFile = "Can not write %1: no temporary file!";
constexpr const char* kCannotWrite = "Can not write %1: %2!";
constexpr const char* kCannotPlace = "Can not save %1: %2";
constexpr const char* kPageKept = "The page of %1 was kept as %2.";

// The longest pause after a run or an append (a setting may hold any number).
constexpr int kMaxPauseMs = 60000;

void Log(const std::string& line) {
    platform::ReportSink().WriteLog(platform::OneLogLine(line));
}

bool IsSameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) {
        return true;
    }
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

bool HasPdfExtension(const fs::path& file) {
    return platform::EqualsNoCase(file.extension().string(), ".pdf");
}

// A free name for a page kept after a failed in-place conversion: the name with ".tif",
// then with "-1.tif", "-2.tif", ...
fs::path FreeTiffName(const fs::path& file) {
    std::error_code ec;
    fs::path candidate = fs::path(file).replace_extension(".tif");
    for (int n = 1; fs::exists(candidate, ec) && n < 1000; ++n) {
        candidate = file.parent_path() / (file.stem().string() + "-" + std::to_string(n) + ".tif");
    }
    return fs::exists(candidate, ec) ? fs::path() : candidate;
}

fs::path FolderOf(const fs::path& file) {
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

}  // namespace

CPdfWriter::CPdfWriter() : CPdfWriter(WritePdfPages, nullptr) {
    m_ownAppender = std::make_unique<ModuleAppender>();
    m_appender = m_ownAppender.get();
}

CPdfWriter::CPdfWriter(PageWriter pageWriter, IPdfAppender* appender)
    : ReadPageSize(ReadRasterPageSize), m_pageWriter(std::move(pageWriter)), m_appender(appender) {}

CPdfWriter::~CPdfWriter() = default;

void CPdfWriter::Pause() const {
    const int ms = std::clamp(SleepPDF, 0, kMaxPauseMs);
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

bool CPdfWriter::ExtractConvertTools() {
    return true;
}

bool CPdfWriter::RemoveConvertTools() {
    return true;
}

PdfProgress CPdfWriter::Progress(IProgressView* joinView) {
    // Between stretches of work the window is served; a join's own window shows where the
    // join stands, else the progress bar shows the share of rows written.
    return [this, joinView](std::uint64_t done, std::uint64_t total) {
        if (PumpMessages) {
            PumpMessages();
        }
        if (joinView != nullptr) {
            joinView->PumpMessages();
        } else if (total > 0) {
            platform::ReportSink().SetProgress(
                static_cast<int>(std::min(done, total) * 100 / total));
        }
    };
}

bool CPdfWriter::WritePage(const PdfSinglePage& page, const fs::path& file, const fs::path& output,
                           bool quiet) {
    const platform::WaitCursor wait;
    std::string error;
    const bool written = WriteSinglePage && WriteSinglePage(page, file, Progress(nullptr), error);
    if (!written && quiet) {
        return false;
    }
    Pause();
    if (!written) {
        Log(FormatText(kCannotWrite, output.string(), error.empty() ? "no page writer" : error));
    }
    return written;
}

bool CPdfWriter::RunConvert(const std::vector<fs::path>& pages,
                            const std::vector<std::uint32_t>& sizes, const fs::path& output) {
    return RunNamed(pages, sizes, output, output, nullptr);
}

bool CPdfWriter::RunNamed(const std::vector<fs::path>& pages,
                          const std::vector<std::uint32_t>& sizes, const fs::path& file,
                          const fs::path& output, IProgressView* joinView) {
    const platform::WaitCursor wait;
    if (pages.empty()) {
        Log(FormatText(kNoPages, output.string()));
        return false;
    }
    if (sizes.size() != pages.size() * 3) {
        Log(FormatText(kSizeMismatch, output.string()));
        return false;
    }
    std::vector<PdfPageFile> files;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PdfPageFile page{pages[i], sizes[3 * i], sizes[3 * i + 1], sizes[3 * i + 2]};
        int points = 0;
        if (page.width == 0 || page.height == 0 || !PdfPagePoints(page.width, page.dpi, points) ||
            !PdfPagePoints(page.height, page.dpi, points)) {
            Log(FormatText(kBadPageSize, output.string(), pages[i].string()));
            return false;
        }
        std::error_code ec;
        if (!fs::is_regular_file(pages[i], ec)) {
            Log(FormatText(kPageMissing, output.string(), pages[i].string()));
            return false;
        }
        files.push_back(page);
    }

    std::string error;
    const bool written = m_pageWriter && m_pageWriter(files, file, Progress(joinView), error);
    Pause();
    if (!written) {
        Log(FormatText(kCannotWrite, output.string(), error.empty() ? "no page writer" : error));
        return false;
    }
    return true;
}

bool CPdfWriter::ConvertFileToPdf(const fs::path& page, int width, int height, int dpi,
                                  const fs::path& output) {
    const std::vector<std::uint32_t> sizes = {static_cast<std::uint32_t>(std::max(width, 0)),
                                              static_cast<std::uint32_t>(std::max(height, 0)),
                                              static_cast<std::uint32_t>(std::max(dpi, 0))};
    if (RunConvert({page}, sizes, output)) {
        return true;
    }
    // A page converted in place is still the TIFF page: it must not stay under the PDF
    // name, where it would pass for the PDF file.
    std::error_code ec;
    if (HasPdfExtension(output) && fs::exists(page, ec) && IsSameFile(page, output)) {
        KeepPageAsTiff(page, output);
    }
    return false;
}

bool CPdfWriter::KeepPageAsTiff(const fs::path& page, const fs::path& output) {
    const fs::path kept = FreeTiffName(output);
    std::string error;
    if (kept.empty() || !pdftemp::MoveIntoPlace(page, kept, error)) {
        return false;
    }
    Log(FormatText(kPageKept, output.string(), kept.string()));
    return true;
}

bool CPdfWriter::ConvertFileToPdf(const fs::path& page, const fs::path& output) {
    PdfPageSize size;
    if (!ReadPageSize || !ReadPageSize(page, size)) {
        Log(FormatText(kBadPageSize, output.string(), page.string()));
        return false;
    }
    return ConvertFileToPdf(page, static_cast<int>(std::min<std::uint32_t>(size.width, INT_MAX)),
                            static_cast<int>(std::min<std::uint32_t>(size.height, INT_MAX)),
                            static_cast<int>(std::min<std::uint32_t>(size.dpi, INT_MAX)), output);
}

bool CPdfWriter::WritePdf(const std::vector<fs::path>& pages,
                          const std::vector<std::uint32_t>& sizes, const fs::path& output,
                          int pagesPerRun) {
    const bool canAppend = IsAcrobatAvailable();
    const int count = static_cast<int>(std::min<std::size_t>(pages.size(), INT_MAX));
    const int n = pagesPerRun;
    if (!(canAppend && n >= 1 && n < count)) {
        return RunConvert(pages, sizes, output);
    }
    if (sizes.size() != pages.size() * 3) {
        Log(FormatText(kSizeMismatch, output.string()));
        return false;
    }

    // The pages are joined in a file of our own beside the output, which replaces the
    // output only when every group made it; a failure leaves the output as it was.
    pdftemp::ScopedRemove joined(pdftemp::MakeTempFile(FolderOf(output), ".tmp"));
    pdftemp::ScopedRemove group(pdftemp::MakeTempFile(pdftemp::TempFolder(), ".pdf"));
    if (joined.path().empty() || group.path().empty()) {
        Log(FormatText(kNoTempFile, output.string()));
        return false;
    }

    const platform::WaitCursor wait;
    ConsoleProgressView console;
    IProgressView& view = ProgressView != nullptr ? *ProgressView : console;
    CProgressModel progress(view);
    progress.Create();
    progress.SetCaption(LoadResString(324));
    progress.SetRange(0, count);

    for (int h = 0; h < count; h += n) {
        progress.SetPos(h);
        const int end = std::min(h + n, count);
        std::vector<fs::path> groupPages(pages.begin() + h, pages.begin() + end);
        std::vector<std::uint32_t> groupSizes(sizes.begin() + 3 * h, sizes.begin() + 3 * end);
        const fs::path& into = h == 0 ? joined.path() : group.path();
        if (!RunNamed(groupPages, groupSizes, into, output, &view)) {
            return false;
        }
        if (h > 0 && !AppendNamed(joined.path(), group.path(), output)) {
            return false;
        }
    }
    progress.DestroyWindow();

    std::string error;
    if (!pdftemp::MoveIntoPlace(joined.path(), output, error)) {
        Log(FormatText(kCannotPlace, output.string(), error));
        return false;
    }
    joined.Release();
    return true;
}

bool CPdfWriter::AppendPdf(const fs::path& target, const fs::path& source) {
    return AppendNamed(target, source, target);
}

bool CPdfWriter::AppendNamed(const fs::path& target, const fs::path& source,
                             const fs::path& targetName) {
    std::string line;
    std::string detail;
    if (m_appender == nullptr || !m_appender->IsAvailable()) {
        line = LoadResString(319) + "(#1)";
    } else {
        switch (m_appender->Append(target, source, detail)) {
            case PdfAppendStatus::Ok:
                Pause();
                return true;
            case PdfAppendStatus::CannotCreateTarget:
                line = LoadResString(319) + "(#1)";
                break;
            case PdfAppendStatus::CannotOpenTarget:
                line = FormatResString(320, targetName.string());
                break;
            case PdfAppendStatus::CannotCreateSource:
                line = LoadResString(319) + "(#2)";
                break;
            case PdfAppendStatus::CannotOpenSource:
                line = FormatResString(320, source.string());
                break;
            case PdfAppendStatus::CannotInsert:
                line = FormatResString(321, source.string(), targetName.string());
                break;
            case PdfAppendStatus::CannotSave:
                line = FormatResString(322, targetName.string());
                break;
        }
    }
    Log(line);
    if (!detail.empty()) {
        Log(detail);
    }
    return false;
}

bool CPdfWriter::IsAcrobatAvailable() {
    return m_appender != nullptr && m_appender->IsAvailable();
}
