// The steps every conversion job shares: the start and the two ends of a job, the
// parameters set from the job settings, rendering, saving and the checks of a result.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "engine/Raster.h"
#include "imaging/imgkit.h"
#include "platform/FileReplace.h"
#include "platform/InputClaim.h"
#include "platform/Paths.h"
#include "platform/ReportSink.h"
#include "platform/StopRequest.h"
#include "resources/StringTable.h"
#include "server/FailureReasons.h"
#include "server/HeaderTexts.h"
#include "server/JobSteps.h"
#include "server/MainDlg.h"
#include "server/OutputTypes.h"
#include "server/PdfWriter.h"

namespace fs = std::filesystem;

std::string OutFolder(const std::string& dir) {
    return dir.empty() ? dir
                       : platform::EnsureTrailingSeparator(platform::NormalizeSeparators(dir));
}

std::string FormatScale(double s) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", s);
    return text;
}

JobContext CMainDlg::OpenJob(const CJobSettings& settings, const std::string& dir,
                             const std::string& name) {
    return JobContext(settings, m_report, CurrentRun(), dir, name, StepPauseMs);
}

void CMainDlg::Log(const std::string& text) {
    m_report.WriteLog(platform::OneLogLine(text));
}

void CMainDlg::BeginJob(const JobContext& ctx) {
    m_busy = 1;
    m_report.SetProgress(0);
    ctx.Announce(ctx.Input());
}

int CMainDlg::FailJob(JobContext& ctx) {
    ctx.DropPages();
    m_busy = 0;
    if (platform::StopRequested()) {
        // The step failed because the program is stopping: the input is not at fault.
        ctx.Log("The job was stopped; " + ctx.Input() + " is kept for the next run");
        ctx.LogClosingLines();
        m_report.SetStatusWaiting();
        return 0;
    }
    RenameProblemFile(ctx.dir, ctx.name);
    // Whatever kept the input from being moved aside, a failed input is not taken again.
    std::error_code ec;
    const fs::path input(ctx.Input());
    if (fs::exists(input, ec)) {
        m_leftAlone.insert(input);
    }
    ctx.LogClosingLines();
    m_report.SetStatusWaiting();
    return 0;
}

void CMainDlg::DeleteInput(const std::string& input) {
    const fs::path path(input);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        return;
    }
    // A writer came back while it was converted: the input stays, to be taken again whole.
    if (InputChangedInJob(input)) {
        return;
    }
    platform::MakeWritable(path);
    if (!fs::remove(path, ec) || ec) {
        Log("* * * ERROR * * * - The converted file " + input + " could not be deleted (" +
            ec.message() + "); it is left in place and not converted again");
        m_leftAlone.insert(path);
    }
}

bool CMainDlg::ResultIsInput(const std::string& result, const std::string& input) {
    std::error_code ec1;
    std::error_code ec2;
    const fs::path a = fs::weakly_canonical(fs::path(result), ec1);
    const fs::path b = fs::weakly_canonical(fs::path(input), ec2);
    if (ec1 || ec2 || a != b) {
        return false;
    }
    Log("* * * ERROR * * * - The result file would replace its own input: " + result);
    return true;
}

bool CMainDlg::NotRegularTarget(const std::string& file, const char* what) {
    // The name itself counts, never what a link names: a result is written in its own
    // folder only.
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        return false;  // a new name, or a file
    }
    Log(std::string("* * * ERROR * * * - The ") + what + " " +
        platform::RefusalText(file, S_ISLNK(st.st_mode)
                                        ? platform::FileReplacement::Refusal::Link
                                        : platform::FileReplacement::Refusal::NotRegular));
    return true;
}

bool CMainDlg::OverwriteRefused(const std::string& result, int overWrite) {
    if (NotRegularTarget(result, "result file")) {
        return true;
    }
    std::error_code ec;
    if (overWrite == 0 && fs::exists(fs::path(result), ec)) {
        m_report.WriteLog(LoadResString(115));
        return true;
    }
    return false;
}

void CMainDlg::LogReason(const std::string& why) {
    if (!why.empty()) {
        Log("* * * ERROR * * * - " + why);
    }
}

void CMainDlg::LogLoadFailure(int loaded, const std::string& input, const IRasterJob& job,
                              const std::string& kindReason) {
    Log(loaded == -1 ? FormatResString(108, input) : LoadResString(109));
    LogReason(kindReason.empty() ? job.FailureText() : kindReason);
}

bool CMainDlg::PenFileLoaded(const JobContext& ctx, IRasterJob& job, const std::string& pen) {
    job.SetPenFile(pen);
    if (job.LoadPenFile()) {
        return true;
    }
    ctx.Log(FormatResString(107, pen));
    LogReason(PenFileReason(pen));
    return false;
}

bool CMainDlg::RasterLoaded(const JobContext& ctx, IRasterJob& job, const std::string& kindReason,
                            bool whole) {
    m_report.SetStatus(LoadResString(136));
    const bool headerOnly =
        !whole && ctx.ToPdf() && ctx.settings.InFiles.size() <= 1 && job.Params().Rotate % 360 == 0;
    const int loaded = headerOnly ? job.LoadRasterHeader() : job.LoadRasterFile();
    if (loaded == 0) {
        return true;
    }
    ctx.Log(FormatResString(135, std::to_string(loaded)));
    LogReason(kindReason.empty() ? job.FailureText() : kindReason);
    return false;
}

void CMainDlg::NoteSkippedCommands(JobContext& ctx, const IRasterJob& job,
                                   const std::string& input) {
    std::string line = SkippedCommandsLine(job.SkippedCommands());
    if (line.empty()) {
        return;
    }
    if (ctx.settings.InFiles.size() > 1) {
        line += " in " + input;
    }
    ctx.closingLines.push_back(line);
}

void CMainDlg::LogLoadNote(const IRasterJob& job) {
    const std::string note = job.LoadNoteText();
    if (!note.empty()) {
        m_report.WriteLog(note);
    }
}

void CMainDlg::ConvertToPdf(const JobContext& ctx, IRasterJob& job, CResultFile& result) {
    std::unique_ptr<CPdfWriter> writer = NewPdfWriter(ctx.settings.SleepPDF);
    // The finished page under its temporary name becomes the PDF file under the result's
    // name; the PDF writer puts that in place whole.
    const fs::path page(result.WorkPath());
    const fs::path file(result.Target());
    CRaster* raster = job.GetRaster();
    bool converted = false;
    if (raster != nullptr && job.Params().WindowRelative == 0 && raster->Image >= 0) {
        const auto [w, h] = raster->GetSize();
        converted = writer->ConvertFileToPdf(page, w, h, raster->GetResolution(), file);
    } else {
        converted = writer->ConvertFileToPdf(page, file);
    }
    if (!converted) {
        // The page is kept as the TIFF file it is, beside the PDF name.
        writer->KeepPageAsTiff(page, file);
    }
    result.Abandon();
}

bool CMainDlg::WritePdfResult(JobContext& ctx, IRasterJob& job,
                              std::unique_ptr<CResultFile>& file) {
    const RasterizeParams& p = job.Params();
    std::unique_ptr<CPdfWriter> writer = NewPdfWriter(ctx.settings.SleepPDF);
    const fs::path work(file->WorkPath());
    const fs::path target(file->Target());
    CRaster* raster = job.GetRaster();
    if (raster->Image < 0 && raster->Header && p.WindowRelative == 0 && p.Rotate % 360 == 0 &&
        IsPdfReadyG4Page(raster->FileName)) {
        // The pixels stay as they are: the input's own G4 code becomes the page. Should it
        // not do (a fault in the code), the page is read and coded again below.
        const auto [w, h] = raster->GetSize();
        PdfSinglePage page;
        page.file = raster->FileName;
        page.width = static_cast<std::uint32_t>(w);
        page.height = static_cast<std::uint32_t>(h);
        page.dpi = static_cast<std::uint32_t>(std::max(raster->GetResolution(), 0));
        if (writer->WritePage(page, work, target, true)) {
            ctx.openResultIsPdf = true;
            return true;
        }
    }
    if (raster->Image < 0 && !RasterLoaded(ctx, job, {}, true)) {
        return false;
    }
    if (const int turned = job.TurnRaster(); turned < 0) {
        ctx.Log(FormatResString(137, std::to_string(turned)));
        LogReason(job.FailureText());
        return false;
    }
    raster = job.GetRaster();
    PdfSinglePage page;
    page.file = ctx.Input();
    page.image = raster->Image;
    if (p.WindowRelative != 0) {
        page.left = p.X1;
        page.top = p.Y1;
        page.width = static_cast<std::uint32_t>(std::max(p.X2 - p.X1, 0));
        page.height = static_cast<std::uint32_t>(std::max(p.Y2 - p.Y1, 0));
    }
    page.dpi = static_cast<std::uint32_t>(std::max(raster->GetResolution(), 0));
    if (writer->WritePage(page, work, target)) {
        ctx.openResultIsPdf = true;
        return true;
    }
    // The page is kept as the TIFF file it is, beside the PDF name.
    if (const int saved = job.SaveRasterResult(); saved < 0) {
        ctx.Log(FormatResString(137, std::to_string(saved)));
        LogReason(job.FailureText());
        return false;
    }
    writer->KeepPageAsTiff(work, target);
    file->Abandon();
    file.reset();
    return true;
}

bool CMainDlg::WriteResult(JobContext& ctx, IRasterJob& job, ResultKind kind) {
    const std::string result = job.GetOutputFile();
    // An output type that can only be read says so whatever else the engine knows.
    const auto logReason = [&]() {
        const std::string readOnly = ReadOnlyFormatReason(job.Params().Format);
        LogReason(readOnly.empty() ? job.FailureText() : readOnly);
    };
    // A part before this one is put in place before this one is begun, made into PDF as the
    // last part is when the output is PDF.
    if (!PlaceResult(ctx, job, true)) {
        return false;
    }
    // Page files are the job's own temporary files; a result is written under a temporary
    // name beside its own and put in place when the job is done with it.
    std::unique_ptr<CResultFile> file;
    if (std::find(ctx.pages.begin(), ctx.pages.end(), result) == ctx.pages.end()) {
        NoteResultFolder(result);
        file = std::make_unique<CResultFile>(result);
        if (!file->Valid()) {
            ctx.Log(FormatResString(137, result));
            LogReason(file->Error());
            return false;
        }
        job.SetOutputFile(file->WorkPath());
    }
    int rc = 0;
    if (kind == ResultKind::Image) {
        ctx.Step(138);
        // Saving onto an existing multi-page file of a parameter job adds a page: the new
        // file starts as a copy of the earlier one. A PDF result is written from the image
        // itself, whole.
        if (file && ctx.ToPdf() && job.GetRaster() != nullptr) {
            if (!WritePdfResult(ctx, job, file)) {
                rc = -1;
            }
        } else if (file && ctx.addsPages && IsMultiPageFormat(ctx.OutputType()) &&
                   !file->StartFromTarget()) {
            ctx.Log(FormatResString(137, result));
            LogReason(file->Error());
            rc = -1;
        } else if ((rc = job.SaveRasterResult()) < 0) {
            ctx.Log(FormatResString(137, std::to_string(rc)));
            logReason();
        }
    } else {
        const int rendered = job.Rasterize();
        if (rendered == -1 || rendered == -2) {
            ctx.Log(rendered == -1 ? LoadResString(123) : FormatResString(137, result));
            logReason();
            m_report.SetProgress(0);
            rc = -1;
        }
    }
    job.SetOutputFile(result);
    if (rc < 0) {
        return false;  // the temporary file goes with file
    }
    ctx.openResult = std::move(file);
    return true;
}

bool CMainDlg::PlaceResult(JobContext& ctx, IRasterJob& job, bool pdf) {
    std::unique_ptr<CResultFile> file = std::move(ctx.openResult);
    const bool isPdf = std::exchange(ctx.openResultIsPdf, false);
    if (!file) {
        return true;
    }
    if (pdf && ctx.ToPdf() && !isPdf) {
        ConvertToPdf(ctx, job, *file);
        return true;  // the PDF step's outcome does not change the job's
    }
    if (!file->Commit()) {
        ctx.Log(FormatResString(137, file->Target()));
        LogReason(file->Error());
        return false;
    }
    return true;
}

int CMainDlg::CompleteJob(JobContext& ctx, std::unique_ptr<IRasterJob>& job) {
    if (InputChangedInJob(ctx.Input())) {
        return KeepChangedInput(ctx);
    }
    if (!PlaceResult(ctx, *job, true)) {
        return FailJob(ctx);
    }
    job.reset();
    DeleteInput(ctx.Input());
    m_report.SetStatusWaiting();
    ctx.LogStamped(LoadResString(116));
    ctx.LogClosingLines();
    m_busy = 0;
    return 1;
}

void CMainDlg::SetImageParams(const JobContext& ctx, IRasterJob& job, const std::string& input) {
    const CJobSettings& s = ctx.settings;
    RasterizeParams& p = job.Params();
    p.Dpi = s.Dpi;
    // The pages of several inputs are read back before they are joined.
    p.Format = s.InFiles.size() > 1 ? JoinPageFormat(ctx.OutputType()) : ctx.OutputType();
    p.Rotate = s.Rotate;
    job.SetInputFile(input);
    p.MaxWidth = s.MaxWidth;
    p.MaxHeight = s.MaxHeight;
    p.DwgEnlarge = s.DwgEnlarge;
}

void CMainDlg::SetDrawingParams(const JobContext& ctx, IRasterJob& job, const std::string& input) {
    SetImageParams(ctx, job, input);
    const CJobSettings& s = ctx.settings;
    RasterizeParams& p = job.Params();
    p.IgnoreConstantWidth = s.IgnoreConstantWidth;
    p.NoAttr = s.NoAttr;
    p.DWGView = s.DWGView;
    p.DrawingLimits.maxPrimitives = s.MaxPrimitives;
    p.DrawingLimits.maxDepth = s.MaxBlockDepth;
    p.DrawingLimits.maxInsertCells = s.MaxInsertCells;
}

bool CMainDlg::RefusedJoin(const JobContext& ctx) {
    const CJobSettings& job = ctx.settings;
    if (job.InFiles.size() < 2 || IsMultiPageFormat(job.Format) || ctx.run.collect) {
        return false;
    }
    ctx.Log("* * * ERROR * * * - " + std::to_string(job.InFiles.size()) +
            " input files can not be joined into one file of output type " +
            std::to_string(job.Format) + ", which holds a single page");
    return true;
}

void CMainDlg::AddPageSize(JobContext& ctx, IRasterJob& job) {
    CRaster* raster = job.GetRaster();
    const auto size = raster != nullptr ? raster->GetSize() : std::pair<int, int>{0, 0};
    ctx.sizes.push_back(static_cast<std::uint32_t>(size.first));
    ctx.sizes.push_back(static_cast<std::uint32_t>(size.second));
    ctx.sizes.push_back(
        static_cast<std::uint32_t>(raster != nullptr ? raster->GetResolution() : ctx.settings.Dpi));
}
