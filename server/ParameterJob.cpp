// Parameter-file jobs: one or several inputs described by a parameter file, joined into one
// result when there are several.
#include <system_error>

#include "engine/FileHelpers.h"
#include "engine/Raster.h"
#include "imaging/imgkit.h"
#include "platform/Paths.h"
#include "resources/StringTable.h"
#include "server/ForwardJob.h"
#include "server/HeaderTexts.h"
#include "server/JobSteps.h"
#include "server/MainDlg.h"
#include "server/PdfWriter.h"
#include "server/ScaleRules.h"
#include "server/SplitParts.h"

namespace fs = std::filesystem;

namespace {

bool EndsWithSeparator(const std::string& s) {
    return !s.empty() && platform::IsSeparator(s.back());
}

// The job's result for one input: the output field, or, when the field names a folder, a
// name made of that folder, the parameter file's stem and the job's extension.
std::string SingleResult(const CJobSettings& job, const std::string& parName) {
    const std::string field = platform::NormalizeSeparators(job.OutDir);
    if (field.empty() || EndsWithSeparator(field)) {
        return field + FileStem(parName) + "." + job.Ext;
    }
    return field;
}

// A new page file name (the file itself is removed so the page is written fresh).
std::string NewPageFile() {
    const std::string page = MakeTempFileName();
    if (!page.empty()) {
        std::error_code ec;
        fs::remove(page, ec);
    }
    return page;
}

}  // namespace

void CMainDlg::JoinFailed(std::vector<std::string>& pages) {
    for (const std::string& page : pages) {
        std::error_code ec;
        fs::remove(page, ec);
    }
    pages.clear();
}

int CMainDlg::ProcessParameterFile(const std::string& dir, const std::string& name) {
    m_busy = 1;
    m_report.SetProgress(0);
    const std::string parPath = dir + name;
    m_report.SetStatus(FormatResString(106, parPath));
    CJobSettings job;
    job.Copy(m_defaults);
    job.ReadParameterFile(platform::NormalizeSeparators(parPath));
    if (job.RasterInput != 0) {
        return ProcessRasterParameterFile(job, dir, name);
    }
    std::vector<std::string> pages;
    std::vector<std::uint32_t> sizes;
    const auto fail = [&]() {
        JoinFailed(pages);
        return FailJob(dir, name);
    };
    const bool several = job.InFiles.size() > 1;
    if (RefusedJoin(job)) {
        return fail();
    }
    std::unique_ptr<IRasterJob> engine = NewJob();
    RasterizeParams& p = engine->Params();
    p.Format = CollectionMode() ? IMGTYPE_TIF_PACKBITS : job.Format;
    std::string result;
    for (const std::string& inFile : job.InFiles) {
        const std::string input = platform::NormalizeSeparators(inFile);
        std::error_code ec;
        if (!fs::exists(input, ec)) {
            Log(FormatResString(124, input));
            return fail();
        }
        AnnounceInput(input);
        SetDrawingParams(*engine, job, input);
        if (several) {
            result = NewPageFile();
            if (result.empty()) {
                Log(FormatResString(137, "temporary page file"));
                return fail();
            }
            pages.push_back(result);
        } else {
            result = platform::NormalizeSeparators(job.OutDir);
        }
        engine->SetOutputFile(result);
        p.LayerList = &job.LayerList;
        p.UseUserI1 = job.UseUserI1;
        p.X1 = job.X1;
        p.Y1 = job.Y1;
        p.X2 = job.X2;
        p.Y2 = job.Y2;
        p.WindowRelative = 0;
        if (job.Width > 0 && job.Height > 0) {
            p.FixedSize = 1;
            p.Width = job.Width;
            p.Height = job.Height;
        }

        Step(112);
        const int loaded =
            engine->LoadVectorFile(job.IsHPGL != 0 ? kVectorHpgl : kVectorDwg, job.ShxDir);
        m_report.SetProgress(0);
        if (loaded == -1 || loaded == -2) {
            LogLoadFailure(loaded, input, *engine);
            return fail();
        }
        Step(111);
        std::string pen = job.PenFile;
        if (job.IsHPGL == 0 && job.DwgPen != 0) {
            pen = PenFileFromDwgRules(*engine, job);
            if (pen.empty()) {
                pen = job.PenFile;
            }
            Log(FormatResString(132, pen));
        }
        engine->SetPenFile(pen);
        if (!engine->LoadPenFile()) {
            Log(FormatResString(107, pen));
            return fail();
        }
        if (!several && loaded == 1) {
            if (result.empty() || EndsWithSeparator(result)) {
                engine->SetOutputFile(SingleResult(job, name));
            }
        }
        result = engine->GetOutputFile();
        Log(FormatResString(110, result));
        // Page files are the job's own; the overwrite setting is about the result.
        if (ResultIsInput(result, input) || ResultIsInput(result, parPath) ||
            (!several && OverwriteRefused(result, job.OverWrite))) {
            return fail();
        }
        Step(113);
        if (job.IsHPGL == 0 && job.DwgScale != 0) {
            double s = ScaleFromDwgRules(*engine, job);
            if (!IsUsableScale(s)) {
                s = job.Scale2 / job.Scale1;
            }
            if (!IsUsableScale(s)) {
                s = 1.0;
            }
            p.Scale1 = 1.0;
            p.Scale2 = s;
            Log(FormatResString(131, FormatScale(s)));
        } else {
            p.Scale1 = job.Scale1;
            p.Scale2 = job.Scale2;
        }
        if (!RenderResult(*engine, result)) {
            return fail();
        }
        AddPageSize(*engine, job.Dpi, sizes);
    }
    return FinishParameterJob(job, *engine, dir, name, several, result, pages, sizes, false);
}

int CMainDlg::FinishParameterJob(CJobSettings& job, IRasterJob& engine, const std::string& dir,
                                 const std::string& name, bool several, std::string result,
                                 std::vector<std::string>& pages, std::vector<std::uint32_t>& sizes,
                                 bool rasterOrder) {
    const std::string parPath = dir + name;
    m_report.SetProgress(0);
    if (several) {
        const std::string output = platform::NormalizeSeparators(job.OutDir);
        const std::string text = FormatResString(130, output);
        Log(text);
        m_report.SetStatus(text);
        std::error_code ec;
        if (fs::exists(output, ec)) {
            Log("Deleting file: " + output);
            fs::remove(output, ec);
        }
        if (job.Format == IMGTYPE_PDF && !CollectionMode()) {
            std::vector<fs::path> pagePaths(pages.begin(), pages.end());
            std::unique_ptr<CPdfWriter> writer = NewPdfWriter(job.SleepPDF);
            writer->WritePdf(pagePaths, sizes, output, job.JoinPDF);
            JoinFailed(pages);
        } else {
            const int type = CollectionMode() ? IMGTYPE_TIF_PACKBITS : job.Format;
            for (std::size_t i = 0; i < pages.size(); ++i) {
                CRaster page(pages[i], 0, 0, 0, 0);
                const int saved = page.Image >= 0 ? page.Save(output, type) : -3;
                if (saved < 0) {
                    Log(FormatResString(137, std::to_string(saved)));
                    JoinFailed(pages);
                    return FailJob(dir, name);
                }
                m_report.SetProgress(static_cast<int>(100 * (i + 1) / pages.size()));
            }
            JoinFailed(pages);
            m_report.SetProgress(0);
        }
        result = output;
    } else if (job.Format == IMGTYPE_PDF && !CollectionMode() && !result.empty()) {
        ConvertToPdf(engine, result, job.SleepPDF);
    }
    if (job.Format == IMGTYPE_PDF && !CollectionMode() && !job.AppendFile.empty() &&
        !result.empty()) {
        const std::string append = platform::NormalizeSeparators(job.AppendFile);
        const std::string text = FormatResString(323, result, append);
        Log(text);
        m_report.SetStatus(text);
        std::unique_ptr<CPdfWriter> writer = NewPdfWriter(job.SleepPDF);
        if (writer->AppendPdf(append, result)) {
            std::error_code ec;
            Log("Deleting file: " + result);
            fs::remove(result, ec);
        }
    }
    const auto eraseFile = [&]() {
        if (job.EraseFile.empty()) {
            return;
        }
        const fs::path erase = platform::PathFromSetting(job.EraseFile);
        std::error_code ec;
        if (fs::is_regular_file(erase, ec)) {
            fs::permissions(erase, fs::perms::owner_write, fs::perm_options::add, ec);
            if (fs::remove(erase, ec)) {
                Log("Deleted file: " + erase.string());
            }
        }
    };
    if (rasterOrder) {
        eraseFile();
    }
    ForwardPrinterSection(platform::NormalizeSeparators(parPath));
    {
        const fs::path par = platform::PathFromSetting(parPath);
        std::error_code ec;
        fs::permissions(par, fs::perms::owner_write, fs::perm_options::add, ec);
        if (!fs::remove(par, ec) && fs::exists(par, ec)) {
            Log("* * * ERROR * * * - The parameter file " + par.string() +
                " could not be deleted; it is left in place and not converted again");
            m_leftAlone.insert(par);
        }
    }
    const int type = engine.Params().Format;
    if (!result.empty()) {
        if (type == IMGTYPE_CAL) {
            WriteCalsHeaderTexts(result, job);
        }
        if (IsTiffFormat(type)) {
            WriteTiffDescription(result, job);
        }
    }
    if (!rasterOrder) {
        eraseFile();
    }
    m_report.SetStatusWaiting();
    LogStamped(LoadResString(116));
    m_busy = 0;
    return 1;
}

int CMainDlg::ProcessRasterParameterFile(CJobSettings& job, const std::string& dir,
                                         const std::string& name) {
    std::vector<std::string> pages;
    std::vector<std::uint32_t> sizes;
    const auto fail = [&]() {
        JoinFailed(pages);
        return FailJob(dir, name);
    };
    const std::string parPath = dir + name;
    const bool several = job.InFiles.size() > 1;
    if (RefusedJoin(job)) {
        return fail();
    }
    std::unique_ptr<IRasterJob> engine = NewJob();
    RasterizeParams& p = engine->Params();
    p.Format = CollectionMode() ? IMGTYPE_TIF_PACKBITS : job.Format;
    std::string result;
    for (const std::string& inFile : job.InFiles) {
        const std::string input = platform::NormalizeSeparators(inFile);
        std::error_code ec;
        if (!fs::exists(input, ec)) {
            Log(FormatResString(124, input));
            return fail();
        }
        AnnounceInput(input);
        SetImageParams(*engine, job, input);
        m_report.SetStatus(LoadResString(136));
        const int loaded = engine->LoadRasterFile();
        if (loaded != 0) {
            Log(FormatResString(135, std::to_string(loaded)));
            return fail();
        }
        if (!several) {
            // One input: split or saved whole onto the output field.
            const std::string field = platform::NormalizeSeparators(job.OutDir);
            const bool split = job.SplitActive != 0;
            if (split) {
                const std::string folder = EndsWithSeparator(field) || field.empty()
                                               ? OutFolder(field)
                                               : std::string(platform::FolderPart(field));
                std::string last;
                if (SplitAndSave(*engine, dir, name, false, name, folder, job.Ext, true,
                                 job.SplitLongFilenames, job.SplitWidth, job.SplitHeight,
                                 job.SplitOverlap, job.OverWrite, false, last,
                                 SingleResult(job, name)) == 0) {
                    return fail();
                }
                result = last;
            } else {
                result = SingleResult(job, name);
                engine->SetOutputFile(result);
                p.WindowRelative = 0;
                Log(FormatResString(110, result));
                if (ResultIsInput(result, input) || OverwriteRefused(result, job.OverWrite)) {
                    return fail();
                }
                if (!SaveImageResult(*engine)) {
                    return fail();
                }
            }
        } else {
            result = NewPageFile();
            if (result.empty()) {
                Log(FormatResString(137, "temporary page file"));
                return fail();
            }
            pages.push_back(result);
            engine->SetOutputFile(result);
            p.WindowRelative = 0;
            Log(FormatResString(110, result));
            if (!SaveImageResult(*engine)) {
                return fail();
            }
        }
        AddPageSize(*engine, job.Dpi, sizes);
        m_report.SetProgress(0);
    }
    return FinishParameterJob(job, *engine, dir, name, several, result, pages, sizes, true);
}
