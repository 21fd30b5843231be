// Drawing a plot band by band: from one recorded regeneration held in memory, from one that
// went on in a temporary file, or by regenerating into every band, the result file is the
// same to the byte; and lines on the drawing's extents land on the result's first and last
// rows and columns.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RasterizeTestSupport.h"
#include "engine/Dwg.h"
#include "engine/Raster.h"
#include "engine/RasterRender.h"
#include "engine/Rasterize.h"

using namespace rasterize_test;

namespace {

std::string Pt(long x, long y) {
    return std::to_string(x) + "," + std::to_string(y);
}

// A 400 x 200 mm plot (40 units a millimetre) with its frame on the extents: wide
// horizontal lines around the rows where bands meet at 260 dpi, circles, polylines, filled
// polygons and labels in three pens.
std::string BusyPlot() {
    std::string s = "IN;SP1;PU0,0;PD16000,0,16000,8000,0,8000,0,0;PU;\n";
    uint32_t seed = 12345;
    auto next = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    // Bands of 977 rows meet 3820 and 7640 units below the top.
    for (int base : {4180, 360}) {
        for (int k = -12; k <= 12; ++k) {
            s += "SP" + std::to_string(1 + (k & 1) * 1) + ";PU" +
                 Pt(200 + 40 * (k + 12), base + 3 * k) + ";PD" + Pt(15000, base + 3 * k) + ";PU;\n";
        }
    }
    for (int i = 0; i < 150; ++i) {
        const int r = next(50, 1200);
        s += "SP" + std::to_string(next(1, 3)) + ";PU" + Pt(next(r, 16000 - r), next(r, 8000 - r)) +
             ";CI" + std::to_string(r) + ";PU;\n";
    }
    for (int i = 0; i < 80; ++i) {
        int x = next(0, 16000), y = next(0, 8000);
        s += "SP" + std::to_string(next(1, 3)) + ";PU" + Pt(x, y) + ";PD";
        for (int k = 0; k < 8; ++k) {
            x = std::clamp(x + next(-1500, 1500), 0, 16000);
            y = std::clamp(y + next(-1500, 1500), 0, 8000);
            s += (k ? "," : "") + Pt(x, y);
        }
        s += ";PU;\n";
    }
    for (int i = 0; i < 20; ++i) {
        const int cx = next(1000, 15000), cy = next(1000, 7000), h = next(200, 900);
        s += "SP" + std::to_string(next(1, 3)) + ";PU" + Pt(cx - h, cy - h) + ";PM0;PD" +
             Pt(cx + h, cy - h) + "," + Pt(cx, cy + h) + "," + Pt(cx - h, cy - h) +
             ";PM2;FP;EP;PU;\n";
    }
    for (int i = 0; i < 20; ++i) {
        s += "SP2;PU" + Pt(next(0, 12000), next(0, 7600)) + ";LBBAND SEAM 42\x03;\n";
    }
    return s + "PU;SP0;\n";
}

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BandRecordTest : public ::testing::Test {
protected:
    void SetUp() override { IMGLOW_reset(); }

    // Loads the plot as the job does.
    bool Load(CRasterize& job, const std::string& plot, const std::string& pens) {
        WriteFile(dir / "plot.plt", plot);
        WriteFile(dir / "pens.pen", pens);
        job.SetInputFile(dir / "plot.plt");
        job.SetPenFile(dir / "pens.pen");
        return job.LoadPenFile() && job.LoadVectorFile(kVectorHpgl, "") == 1;
    }

    // Renders the loaded plot as CRasterize::Rasterize does, the record kept as given, the
    // bands painted on the given number of threads (0: as many as the cores allow).
    int Render(CRasterize& job, const std::string& out, int type,
               const RecordLimits& limits = RecordLimits{}, int painters = 0) {
        RasterGeometry g;
        if (job.ComputeGeometry(g) != 0) {
            return -100;
        }
        CRaster raster;
        raster.Reset(job.Dpi, 0, g.width, g.height, 0, 0, 0);
        int pixels[kPenCount];
        for (int n = 0; n < kPenCount; ++n) {
            pixels[n] = PenWidthPixels(job.Dpi, job.PenTable[n]);
        }
        job.Drawing->PixelPenWidths = pixels;
        const auto [extW, extH] = job.Drawing->GetExtents();
        const int rc = RenderToFile(raster, *job.Drawing, extW, extH, out, type, g.source, 0,
                                    RenderTexts{"t", "t"}, limits, painters);
        job.Drawing->PixelPenWidths = nullptr;
        return rc;
    }

    ScratchDir dir{"bandrecord"};
    ReportRecorder sink;
};

TEST_F(BandRecordTest, EveryWayOfBandingGivesTheSameFile) {
    CRasterize job;
    job.Dpi = 260;
    // Pens of 5, 9 and 1 pixels.
    ASSERT_TRUE(Load(job, BusyPlot(), "45\n85\n10\n"));
    // The record of this plot takes some 130 KB; without a folder for the file, a record
    // larger than its memory is given up.
    struct Case {
        const char* name;
        RecordLimits limits;
    } cases[] = {
        {"one regeneration, in memory", RecordLimits{}},
        {"one regeneration, mostly in a file", RecordLimits{64 << 10, {}}},
        {"a regeneration into every band", RecordLimits{0, dir / "no-such-folder"}},
    };
    std::vector<char> first;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / (std::to_string(n++) + ".bmp");
        ASSERT_EQ(Render(job, out, IMGTYPE_BMP, c.limits), 0);
        const std::vector<char> bytes = ReadAll(out);
        ASSERT_GT(bytes.size(), 1000u);
        if (first.empty()) {
            first = bytes;
            const Pixels p = Decode(out);
            ASSERT_EQ(p.width, 4094);
            ASSERT_EQ(p.height, 2047);
            // A busy picture, not an empty one; the wide lines cross the seams of the
            // bands (rows 977 and 1954) unbroken.
            EXPECT_GT(p.Count(), 300000);
            for (int row : {975, 976, 977, 978, 1952, 1953, 1954, 1955}) {
                EXPECT_GT(p.CountIn(1000, row, 3000, row + 1), 1900) << row;
            }
        } else {
            EXPECT_TRUE(bytes == first);
        }
    }
}

// A 44 x 34 inch plot (E size) of every kind of element all over the sheet.
std::string SheetPlot() {
    std::string s = "IN;SP1;PU0,0;PD44704,0,44704,34544,0,34544,0,0;PU;\n";
    uint32_t seed = 2026;
    auto next = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int i = 0; i < 300; ++i) {
        const std::string pen = "SP" + std::to_string(next(1, 3)) + ";";
        const int x = next(2000, 42000), y = next(2000, 32000), r = next(100, 2000);
        switch (i % 5) {
            case 0:
                s += pen + "PU" + Pt(x, y) + ";PD" +
                     Pt(x + next(-2000, 2000), y + next(-2000, 2000)) + "," +
                     Pt(x + next(-2000, 2000), y + next(-2000, 2000)) + ";PU;\n";
                break;
            case 1:
                s += pen + "PU" + Pt(x, y) + ";CI" + std::to_string(r) + ";PU;\n";
                break;
            case 2:
                s += pen + "PU" + Pt(x + r, y) + ";PD;AA" + Pt(x, y) + "," +
                     std::to_string(next(10, 300)) + ";PU;\n";
                break;
            case 3:
                s += pen + "PU" + Pt(x - r, y - r) + ";PM0;PD" + Pt(x + r, y - r) + "," +
                     Pt(x, y + r) + "," + Pt(x - r, y - r) + ";PM2;FP;EP;PU;\n";
                break;
            default:
                s += pen + "PU" + Pt(x, y) + ";LBSHEET " + std::to_string(i) + "\x03;\n";
                break;
        }
    }
    return s + "PU;SP0;\n";
}

TEST_F(BandRecordTest, AnESizeSheetIsTheSameWithOneAndWithSeveralPainterThreads) {
    CRasterize job;
    job.Dpi = 100;
    // Pens of 2, 4 and 1 pixels.
    ASSERT_TRUE(Load(job, SheetPlot(), "50\n100\n10\n"));
    ASSERT_EQ(Render(job, dir / "one.bmp", IMGTYPE_BMP, RecordLimits{}, 1), 0);
    ASSERT_EQ(Render(job, dir / "four.bmp", IMGTYPE_BMP, RecordLimits{}, 4), 0);
    const Pixels p = Decode(dir / "one.bmp");
    EXPECT_NEAR(p.width, 4400, 2);
    EXPECT_NEAR(p.height, 3400, 2);
    EXPECT_GT(p.Count(), 200000);
    EXPECT_TRUE(ReadAll(dir / "one.bmp") == ReadAll(dir / "four.bmp"));
}

TEST_F(BandRecordTest, AWriteThatFailsStopsThePaintingAndLeavesNoFile) {
    CRasterize job;
    job.Dpi = 260;
    ASSERT_TRUE(Load(job, BusyPlot(), "45\n85\n10\n"));
    // A type the library does not write, straight and through the turn; and a folder
    // that does not exist.
    struct Case {
        int type;
        int rotation;
        std::string out;
    } cases[] = {
        {IMGTYPE_COUNT + 5, 0, dir / "bad.img"},
        {IMGTYPE_COUNT + 5, 90, dir / "bad-turned.img"},
        {IMGTYPE_TIF_G4, 0, dir / "no/such/folder/x.tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        RasterGeometry g;
        ASSERT_EQ(job.ComputeGeometry(g), 0);
        CRaster raster;
        raster.Reset(job.Dpi, 0, g.width, g.height, 0, 0, 0);
        const auto [extW, extH] = job.Drawing->GetExtents();
        EXPECT_EQ(RenderToFile(raster, *job.Drawing, extW, extH, c.out, c.type, g.source,
                               c.rotation, RenderTexts{"t", "t"}),
                  -2);
        EXPECT_FALSE(std::filesystem::exists(c.out));
    }
    // The drawing renders again afterwards.
    EXPECT_EQ(Render(job, dir / "after.tif", IMGTYPE_TIF_G4), 0);
    EXPECT_GT(Decode(dir / "after.tif").Count(), 300000);
}

TEST_F(BandRecordTest, LinesOnTheExtentsLandOnTheEdgePixels) {
    struct Case {
        int dpi;
        int width, height;  // 100 x 75 mm
    } cases[] = {
        {100, 393, 295}, {254, 1000, 750},   {300, 1181, 885},
        {72, 283, 212},  {1300, 5118, 3838},  // several bands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        CRasterize job;
        job.Dpi = c.dpi;
        ASSERT_TRUE(Load(job, "IN;SP1;PU0,0;PD4000,0,4000,3000,0,3000,0,0;PU;SP0;\n", "0\n"));
        const std::string out = dir / "frame.tif";
        ASSERT_EQ(Render(job, out, IMGTYPE_TIF_G4), 0);
        const Pixels p = Decode(out);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        // One-pixel lines on the first and last rows and columns, nothing beside them.
        EXPECT_EQ(p.CountIn(0, 0, c.width, 1), c.width);
        EXPECT_EQ(p.CountIn(0, c.height - 1, c.width, c.height), c.width);
        EXPECT_EQ(p.CountIn(0, 0, 1, c.height), c.height);
        EXPECT_EQ(p.CountIn(c.width - 1, 0, c.width, c.height), c.height);
        EXPECT_EQ(p.Count(), 2LL * c.width + 2LL * c.height - 4);
    }
}

}  // namespace
