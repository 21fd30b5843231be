#include "server/RasterizeAdapter.h"

#include <string>

#include "engine/DrawingOpenReport.h"
#include "engine/Dwg.h"
#include "engine/Rasterize.h"
#include "platform/Paths.h"

namespace {

class CRasterizeJob final : public IRasterJob {
public:
    void SetInputFile(const std::string& path) override { m_job.SetInputFile(path); }
    void SetOutputFile(const std::string& path) override { m_job.SetOutputFile(path); }
    std::string GetOutputFile() const override { return m_job.GetOutputFile(); }
    void SetPenFile(const std::string& path) override { m_job.SetPenFile(path); }

    bool LoadPenFile() override { return m_job.LoadPenFile(); }
    int LoadVectorFile(int type, const std::string& shxDir) override {
        Put();
        int r = m_job.LoadVectorFile(type, shxDir);
        m_failure.clear();
        if (type == kRasterizeDwg) {
            const std::string input = platform::NormalizeSeparators(m_job.InFile);
            DrawingOpenReport report = LastDrawingOpenReport(input);
            if (r > 0 && report.damaged) {
                // A drawing read only in part is not converted: its result would silently
                // lack what the file was cut off before.
                m_job.Drawing.reset();
                r = -2;
                if (report.message.empty()) {
                    report.message = "The drawing file " + input + " is damaged or incomplete";
                }
            }
            if (r < 0) {
                m_failure = std::move(report.message);
            }
        }
        Take();
        return r;
    }
    std::string LoadFailureText() const override { return m_failure; }
    int Rasterize() override {
        Put();
        const int r = m_job.Rasterize();
        Take();
        return r;
    }
    int LoadRasterFile() override {
        Put();
        return m_job.LoadRasterFile();
    }
    int SaveRasterResult() override {
        Put();
        return m_job.SaveRasterResult();
    }
    CRaster* GetRaster() override { return m_job.GetRaster(); }

    int GetUserIntVar(int n) const override {
        return m_job.Drawing ? m_job.Drawing->GetUserIntVar(n) : 0;
    }
    double GetUserRealVar(int n) const override {
        return m_job.Drawing ? m_job.Drawing->GetUserRealVar(n) : 0.0;
    }
    double GetLtScale() const override { return m_job.Drawing ? m_job.Drawing->GetLtScale() : 0.0; }
    bool GetDrawingSize(double& width, double& height) const override {
        const CDwg* d = m_job.Drawing.get();
        if (!d || !d->Handle || !(d->Scale > 0)) {
            return false;
        }
        const auto [w, h] = d->GetExtents();
        width = w / d->Scale;
        height = h / d->Scale;
        return true;
    }

private:
    // The jobs' parameters into the engine's job before a step.
    void Put() {
        const RasterJobParams& p = Params;
        m_job.DwgEnlarge = p.DwgEnlarge;
        m_job.DWGView = p.DWGView;
        m_job.WindowRelative = p.WindowRelative;
        m_job.IgnoreConstantWidth = p.IgnoreConstantWidth;
        m_job.NoAttr = p.NoAttr;
        m_job.Width = p.Width;
        m_job.Height = p.Height;
        m_job.FixedSize = p.FixedSize;
        m_job.Dpi = p.Dpi;
        m_job.Scale1 = p.Scale1;
        m_job.Scale2 = p.Scale2;
        m_job.Format = p.Format;
        m_job.MaxHeight = p.MaxHeight;
        m_job.MaxWidth = p.MaxWidth;
        m_job.X1 = p.X1;
        m_job.Y1 = p.Y1;
        m_job.X2 = p.X2;
        m_job.Y2 = p.Y2;
        m_job.UseUserI1 = p.UseUserI1;
        m_job.LayerList = p.LayerList;
        m_job.Rotate = p.Rotate;
    }
    // What a step changes: the drawing's size (Width, Height) and the paper window.
    void Take() {
        Params.Width = m_job.Width;
        Params.Height = m_job.Height;
        Params.X1 = m_job.X1;
        Params.Y1 = m_job.Y1;
        Params.X2 = m_job.X2;
        Params.Y2 = m_job.Y2;
    }

    CRasterize m_job;
    std::string m_failure;
};

}  // namespace

std::unique_ptr<IRasterJob> MakeRasterizeJob() {
    return std::make_unique<CRasterizeJob>();
}
