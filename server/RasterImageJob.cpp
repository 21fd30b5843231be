// The conversion of raster inputs through CRaster, and the vector steps of a build that has
// no vector engine yet.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine/Raster.h"
#include "platform/ReportSink.h"
#include "server/RasterJob.h"

bool ReadPenFile(const std::string& path, int (&pens)[255]) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    int count = 0;
    std::string line;
    while (count < 255 && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        pens[count++] = std::atoi(line.c_str());
    }
    const int last = count > 0 ? pens[count - 1] : 0;
    for (int i = count; i < 255; ++i) {
        pens[i] = last;
    }
    return true;
}

namespace {

class CRasterImageJob final : public IRasterJob {
public:
    void SetInputFile(const std::string& path) override { m_in = path; }
    void SetOutputFile(const std::string& path) override { m_out = path; }
    std::string GetOutputFile() const override { return m_out; }
    void SetPenFile(const std::string& path) override { m_pen = path; }

    bool LoadPenFile() override { return ReadPenFile(m_pen, m_pens); }

    int LoadVectorFile(int, const std::string&) override {
        platform::ReportSink().WriteLog(
            "* * * ERROR * * * - The vector engine is not available in this build; "
            "can not convert " +
            m_in);
        return -2;
    }
    int Rasterize() override { return -2; }

    int LoadRasterFile() override {
        m_raster = std::make_unique<CRaster>(m_in, 0, 0, 0, 0);
        m_rotated = false;
        if (m_raster->Image >= 0) {
            return 0;
        }
        return m_raster->Image < 0 ? -m_raster->Image : 1;
    }

    int SaveRasterResult() override {
        if (!m_raster || m_raster->Image < 0) {
            return -13;
        }
        // The image is turned once; further parts are cut from the turned image.
        if (Params.Rotate != 0 && !m_rotated) {
            m_raster->Rotate(Params.Rotate);
            m_rotated = true;
        }
        const int type = Params.Format == 59 ? 16 : Params.Format;
        if (Params.WindowRelative != 0) {
            return m_raster->SaveCropped(m_out, type, Params.X1, Params.Y1, Params.X2, Params.Y2);
        }
        return m_raster->Save(m_out, type);
    }
    CRaster* GetRaster() override { return m_raster.get(); }

    int GetUserIntVar(int) const override { return 0; }
    double GetUserRealVar(int) const override { return 0.0; }
    double GetLtScale() const override { return 0.0; }
    bool GetDrawingSize(double&, double&) const override { return false; }

private:
    std::string m_in;
    std::string m_out;
    std::string m_pen;
    int m_pens[255] = {};
    std::unique_ptr<CRaster> m_raster;
    bool m_rotated = false;
};

}  // namespace

std::unique_ptr<IRasterJob> MakeDefaultRasterJob() {
    return std::make_unique<CRasterImageJob>();
}
