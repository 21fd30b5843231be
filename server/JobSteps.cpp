// The steps every conversion job shares: step texts, log lines, the start and the two ends
// of a job, the parameters set from the job settings, rendering and the checks of a result.
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "engine/Raster.h"
#include "imaging/imgkit.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "resources/StringTable.h"
#include "server/HeaderTexts.h"
#include "server/JobSteps.h"
#include "server/MainDlg.h"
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

void CMainDlg::Step(unsigned id) {
    m_report.SetStatus(LoadResString(id));
    m_report.Repaint();
    if (StepPauseMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(StepPauseMs));
    }
}

void CMainDlg::LogStamped(const std::string& text) {
    m_report.WriteLog(platform::TimeStamp() + " - " + text);
}

void CMainDlg::Log(const std::string& text) {
    m_report.WriteLog(text);
}

bool CMainDlg::CollectionMode() const {
    return SubDirMode != 0 && ProcessDir != 0 && ProcessDirCreateMultiPage != 0;
}

int CMainDlg::FailJob(const std::string& dir, const std::string& name) {
    m_busy = 0;
    RenameProblemFile(dir, name);
    m_report.SetStatusWaiting();
    return 0;
}

void CMainDlg::DeleteInput(const std::string& input) {
    const fs::path path = platform::PathFromSetting(input);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return;
    }
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    if (!fs::remove(path, ec) || ec) {
        Log("* * * ERROR * * * - The converted file " + input + " could not be deleted (" +
            ec.message() + "); it is left in place and not converted again");
        m_leftAlone.insert(path);
    }
}

bool CMainDlg::ResultIsInput(const std::string& result, const std::string& input) {
    std::error_code ec1;
    std::error_code ec2;
    const fs::path a = fs::weakly_canonical(platform::PathFromSetting(result), ec1);
    const fs::path b = fs::weakly_canonical(platform::PathFromSetting(input), ec2);
    if (ec1 || ec2 || a != b) {
        return false;
    }
    Log("* * * ERROR * * * - The result file would replace its own input: " + result);
    return true;
}

bool CMainDlg::OverwriteRefused(const std::string& result, int overWrite) {
    std::error_code ec;
    if (overWrite == 0 && fs::exists(platform::PathFromSetting(result), ec)) {
        Log(LoadResString(115));
        return true;
    }
    return false;
}

void CMainDlg::LogLoadFailure(int loaded, const std::string& input, const IRasterJob& job) {
    Log(loaded == -1 ? FormatResString(108, input) : LoadResString(109));
    const std::string why = job.LoadFailureText();
    if (!why.empty()) {
        Log("* * * ERROR * * * - " + why);
    }
}

void CMainDlg::ConvertToPdf(IRasterJob& job, const std::string& result, int sleepPdf) {
    std::unique_ptr<CPdfWriter> writer = NewPdfWriter(sleepPdf);
    const fs::path file = platform::PathFromSetting(result);
    CRaster* raster = job.GetRaster();
    if (raster != nullptr && job.Params().WindowRelative == 0 && raster->Image >= 0) {
        const auto [w, h] = raster->GetSize();
        writer->ConvertFileToPdf(file, w, h, raster->GetResolution(), file);
    } else {
        writer->ConvertFileToPdf(file, file);
    }
}

void CMainDlg::AnnounceInput(const std::string& input) {
    const std::string text = FormatResString(106, input);
    m_report.SetStatus(text);
    LogStamped(text);
}

std::string CMainDlg::BeginJob(const std::string& input) {
    m_busy = 1;
    m_report.SetProgress(0);
    AnnounceInput(input);
    return input;
}

bool CMainDlg::SaveImageResult(IRasterJob& job) {
    Step(138);
    const int saved = job.SaveRasterResult();
    if (saved < 0) {
        Log(FormatResString(137, std::to_string(saved)));
        return false;
    }
    return true;
}

int CMainDlg::CompleteJob(std::unique_ptr<IRasterJob>& job, const std::string& input,
                          const std::string& lastResult, int format, int sleepPdf) {
    if (format == IMGTYPE_PDF && !CollectionMode()) {
        ConvertToPdf(*job, lastResult, sleepPdf);
    }
    job.reset();
    DeleteInput(input);
    m_report.SetStatusWaiting();
    LogStamped(LoadResString(116));
    m_busy = 0;
    return 1;
}

void CMainDlg::SetImageParams(IRasterJob& job, const CJobSettings& s, const std::string& input) {
    RasterizeParams& p = job.Params();
    p.Dpi = s.Dpi;
    p.Format = CollectionMode() ? IMGTYPE_TIF_PACKBITS : s.Format;
    p.Rotate = s.Rotate;
    job.SetInputFile(input);
    p.MaxWidth = s.MaxWidth;
    p.MaxHeight = s.MaxHeight;
    p.DwgEnlarge = s.DwgEnlarge;
}

void CMainDlg::SetDrawingParams(IRasterJob& job, const CJobSettings& s, const std::string& input) {
    SetImageParams(job, s, input);
    RasterizeParams& p = job.Params();
    p.IgnoreConstantWidth = s.IgnoreConstantWidth;
    p.NoAttr = s.NoAttr;
    p.DWGView = s.DWGView;
}

bool CMainDlg::RenderResult(IRasterJob& job, const std::string& result) {
    const int rendered = job.Rasterize();
    if (rendered == -1 || rendered == -2) {
        Log(rendered == -1 ? LoadResString(123) : FormatResString(137, result));
        m_report.SetProgress(0);
        return false;
    }
    return true;
}

bool CMainDlg::RefusedJoin(const CJobSettings& job) {
    if (job.InFiles.size() < 2 || IsMultiPageFormat(job.Format) || CollectionMode()) {
        return false;
    }
    Log("* * * ERROR * * * - " + std::to_string(job.InFiles.size()) +
        " input files can not be joined into one file of output type " +
        std::to_string(job.Format) + ", which holds a single page");
    return true;
}

void CMainDlg::AddPageSize(IRasterJob& job, int dpi, std::vector<std::uint32_t>& sizes) {
    CRaster* raster = job.GetRaster();
    const auto size = raster != nullptr ? raster->GetSize() : std::pair<int, int>{0, 0};
    sizes.push_back(static_cast<std::uint32_t>(size.first));
    sizes.push_back(static_cast<std::uint32_t>(size.second));
    sizes.push_back(static_cast<std::uint32_t>(raster != nullptr ? raster->GetResolution() : dpi));
}
