// The conversion jobs of the polling loop: HPGL, Calcomp, DWG/DXF and raster inputs.
#include <system_error>

#include "engine/Raster.h"
#include "platform/Paths.h"
#include "resources/StringTable.h"
#include "server/JobSteps.h"
#include "server/MainDlg.h"
#include "server/ScaleRules.h"
#include "server/SplitParts.h"

namespace fs = std::filesystem;

int CMainDlg::RunVectorJob(const std::string& dir, const std::string& name, int type, bool special,
                           const std::string& specialPen, double specialScale1,
                           double specialScale2, bool existenceTest) {
    const CJobSettings& s = m_defaults;
    const std::string input = BeginJob(dir + name);
    std::error_code ec;
    if (existenceTest && !fs::exists(platform::PathFromSetting(input), ec)) {
        Log(FormatResString(124, input));
        return FailJob(dir, name);
    }
    std::unique_ptr<IRasterJob> job = NewJob();
    RasterizeParams& p = job->Params();
    SetDrawingParams(*job, s, input);
    const std::string pen = special ? specialPen : s.PenFile;
    job->SetPenFile(pen);
    p.Scale1 = special ? specialScale1 : s.Scale1;
    p.Scale2 = special ? specialScale2 : s.Scale2;

    Step(111);
    if (!job->LoadPenFile()) {
        Log(FormatResString(107, pen));
        return FailJob(dir, name);
    }
    Step(112);
    const int loaded = job->LoadVectorFile(type, s.ShxDir);
    if (loaded == -1 || loaded == -2) {
        LogLoadFailure(loaded, input, *job);
        return FailJob(dir, name);
    }
    if (loaded == 1) {
        job->SetOutputFile(OutFolder(s.OutDir) + FileStem(name) + "." + s.Ext);
    }
    const std::string result = job->GetOutputFile();
    Log(FormatResString(110, result));
    if (ResultIsInput(result, input) || OverwriteRefused(result, s.OverWrite)) {
        return FailJob(dir, name);
    }
    Step(113);
    if (!RenderResult(*job, result)) {
        return FailJob(dir, name);
    }
    m_report.SetProgress(0);
    return CompleteJob(job, input, result, s.Format, s.SleepPDF);
}

int CMainDlg::ProcessHPGL(const std::string& dir, const std::string& name) {
    const CJobSettings& s = m_defaults;
    return RunVectorJob(dir, name, kVectorHpgl, s.HpglSpecial != 0, s.HpglPenFile, s.HpglScale1,
                        s.HpglScale2, true);
}

int CMainDlg::ProcessCalcomp(const std::string& dir, const std::string& name) {
    const CJobSettings& s = m_defaults;
    return RunVectorJob(dir, name, kVectorCalcomp, s.CalcompSpecial != 0, s.CalcompPenFile,
                        s.CalcompScale1, s.CalcompScale2, true);
}

// Renders (drawing) or saves (image) every part of the split grid; 1 when all succeeded.
// Failures are logged; the caller ends the job.
int CMainDlg::SplitAndSave(IRasterJob& job, const std::string& dir, const std::string& name,
                           bool drawing, const std::string& stemName, const std::string& outDir,
                           const std::string& ext, bool splitActive, int splitLong, int splitWidth,
                           int splitHeight, int splitOverlap, int overWrite, bool deleteExisting,
                           std::string& lastResult, const std::string& singleResult) {
    const std::string input = dir + name;
    RasterizeParams& p = job.Params();
    int W = 0;
    int H = 0;
    int TW = splitWidth;
    int TH = splitHeight;
    int O = splitOverlap;
    if (splitActive) {
        if (drawing) {
            double dw = 0.0;
            double dh = 0.0;
            if (job.GetDrawingSize(dw, dh)) {
                W = static_cast<int>(dw * p.Scale1 / p.Scale2 + 0.5);
                H = static_cast<int>(dh * p.Scale1 / p.Scale2 + 0.5);
            }
        } else if (CRaster* raster = job.GetRaster()) {
            const auto size = raster->GetSize();
            W = size.first;
            H = size.second;
            // Parts are cut from the image as it is saved, turned by Rotate.
            const int quarter = ((p.Rotate % 360) + 360) % 360;
            if (quarter == 90 || quarter == 270) {
                std::swap(W, H);
            }
            const int dpi = raster->GetResolution();
            TW = SplitMmToPixels(splitWidth, dpi);
            TH = SplitMmToPixels(splitHeight, dpi);
            O = SplitMmToPixels(splitOverlap, dpi);
        }
    }
    int columns = 1;
    int rows = 1;
    std::string error;
    if (!ComputeSplitGrid(splitActive, W, H, TW, TH, O, columns, rows, error)) {
        Log(error);
        return 0;
    }
    std::vector<SplitPart> parts;
    const bool several = columns * rows > 1;
    if (several) {
        parts = SplitGridParts(columns, rows, W, H, TW, TH, O);
    } else {
        parts.push_back(SplitPart{});
    }
    const int total = static_cast<int>(parts.size());
    for (const SplitPart& part : parts) {
        std::string result;
        if (several) {
            Log(FormatResString(141, std::to_string(part.number), std::to_string(total)));
            result = SplitPartName(outDir, stemName, part.number, splitLong != 0, ext);
            p.WindowRelative = 1;
            p.X1 = part.xa;
            p.X2 = part.xb;
            if (drawing) {
                p.Y1 = part.yb;
                p.Y2 = part.ya;
            } else {
                p.Y1 = part.ya;
                p.Y2 = part.yb;
            }
        } else {
            result = singleResult.empty() ? outDir + FileStem(stemName) + "." + ext : singleResult;
            p.WindowRelative = 0;
        }
        job.SetOutputFile(result);
        lastResult = result;
        Log(FormatResString(110, result));
        if (ResultIsInput(result, input)) {
            return 0;
        }
        std::error_code ec;
        if (deleteExisting && overWrite != 0) {
            fs::remove(platform::PathFromSetting(result), ec);
        }
        if (OverwriteRefused(result, overWrite)) {
            return 0;
        }
        if (drawing) {
            Step(113);
            if (!RenderResult(job, result)) {
                return 0;
            }
        } else {
            if (!SaveImageResult(job)) {
                return 0;
            }
        }
        m_report.SetProgress(0);
    }
    return 1;
}

int CMainDlg::ProcessDWG(const std::string& dir, const std::string& name) {
    const CJobSettings& s = m_defaults;
    // The input is made writable before the job is announced.
    std::error_code ec;
    const fs::path inPath = platform::PathFromSetting(dir + name);
    if (fs::exists(inPath, ec)) {
        fs::permissions(inPath, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    const std::string input = BeginJob(dir + name);
    std::unique_ptr<IRasterJob> job = NewJob();
    RasterizeParams& p = job->Params();
    SetDrawingParams(*job, s, input);
    p.UseUserI1 = s.UseUserI1;

    Step(112);
    const int loaded = job->LoadVectorFile(kVectorDwg, s.ShxDir);
    if (loaded == -1 || loaded == -2) {
        LogLoadFailure(loaded, input, *job);
        return FailJob(dir, name);
    }
    Step(111);
    std::string pen;
    if (s.DwgPen != 0) {
        pen = PenFileFromDwgRules(*job, s);
        if (pen.empty()) {
            pen = s.PenFile;
        } else {
            Log(FormatResString(132, pen));
        }
    } else {
        pen = s.DwgSpecial != 0 ? s.DwgPenFile : s.PenFile;
    }
    job->SetPenFile(pen);
    if (!job->LoadPenFile()) {
        Log(FormatResString(107, pen));
        return FailJob(dir, name);
    }
    if (s.DwgSpecial != 0) {
        p.Scale1 = s.DwgScale1;
        p.Scale2 = s.DwgScale2;
    } else if (s.DwgScale == 0) {
        p.Scale1 = s.Scale1;
        p.Scale2 = s.Scale2;
    } else {
        const double scale = ScaleFromDwgRules(*job, s);
        if (IsUsableScale(scale)) {
            p.Scale1 = 1.0;
            p.Scale2 = scale;
            Log(FormatResString(131, FormatScale(scale)));
        } else {
            p.Scale1 = s.Scale1;
            p.Scale2 = s.Scale2;
        }
    }
    std::string last;
    if (SplitAndSave(*job, dir, name, true, name, OutFolder(s.OutDir), s.Ext, s.SplitActive != 0,
                     s.SplitLongFilenames, s.SplitWidth, s.SplitHeight, s.SplitOverlap, s.OverWrite,
                     false, last) == 0) {
        return FailJob(dir, name);
    }
    return CompleteJob(job, input, last, s.Format, s.SleepPDF);
}

int CMainDlg::ProcessRaster(const std::string& dir, const std::string& name) {
    const CJobSettings& s = m_defaults;
    const std::string input = BeginJob(dir + name);
    std::unique_ptr<IRasterJob> job = NewJob();
    SetImageParams(*job, s, input);

    m_report.SetStatus(LoadResString(136));
    const int loaded = job->LoadRasterFile();
    if (loaded != 0) {
        Log(FormatResString(135, std::to_string(loaded)));
        return FailJob(dir, name);
    }
    std::string last;
    if (SplitAndSave(*job, dir, name, false, name, OutFolder(s.OutDir), s.Ext, s.SplitActive != 0,
                     s.SplitLongFilenames, s.SplitWidth, s.SplitHeight, s.SplitOverlap, s.OverWrite,
                     true, last) == 0) {
        return FailJob(dir, name);
    }
    return CompleteJob(job, input, last, s.Format, s.SleepPDF);
}
