// The engine's job behind the server's narrow face: the server writes the engine's own
// parameter record and reads back what a step leaves there, the drawing's size and variables.
#include <gtest/gtest.h>

#include "RasterizeTestSupport.h"
#include "engine/Raster.h"
#include "server/RasterizeAdapter.h"

using namespace rasterize_test;

namespace {

TEST(RasterizeAdapter, RunsAVectorJobThroughTheJobFace) {
    ReportRecorder sink;
    ScratchDir dir("adapter");
    IMGLOW_reset();
    // A 200 x 100 step Calcomp frame.
    WriteFile(dir / "in.cal",
              CalcompPlot{}.Values({2, 34, 3, 8, 32, 1, 36, 33, 3, 8, 35, 1, 36}).Build());
    WriteFile(dir / "pens.pen", "50\n");

    std::unique_ptr<IRasterJob> job = MakeRasterizeJob();
    RasterizeParams& p = job->Params();
    p.Dpi = 100;
    p.Scale1 = 1;
    p.Scale2 = 2;
    p.Format = IMGTYPE_TIF_G4;
    job->SetInputFile(dir / "in.cal");
    job->SetPenFile(dir / "pens.pen");
    EXPECT_TRUE(job->LoadPenFile());
    ASSERT_EQ(job->LoadVectorFile(kVectorCalcomp, ""), 1);
    double w = 0, h = 0;
    ASSERT_TRUE(job->GetDrawingSize(w, h));
    EXPECT_NEAR(w, 200, 1e-6);
    EXPECT_NEAR(h, 100, 1e-6);
    EXPECT_EQ(job->GetUserIntVar(0), 0);

    job->SetOutputFile(dir / "out.tif");
    EXPECT_EQ(job->GetOutputFile(), dir / "out.tif");
    ASSERT_EQ(job->Rasterize(), 0);
    ASSERT_NE(job->GetRaster(), nullptr);
    // 200 x 100 mm at 1:2 and 100 dpi.
    EXPECT_EQ(job->GetRaster()->GetSize(), (std::pair<int, int>{393, 196}));
    EXPECT_NEAR(p.Width, 200, 1e-6);

    // A limit the job sets after loading counts at the next step.
    p.MaxWidth = 392;
    EXPECT_EQ(job->Rasterize(), -1);
    EXPECT_FALSE(job->GetDrawingSize(w, h));

    // Raster inputs through the same face.
    std::unique_ptr<IRasterJob> raster = MakeRasterizeJob();
    raster->Params().Format = IMGTYPE_PNG;
    raster->Params().Rotate = 180;
    raster->SetInputFile(dir / "out.tif");
    ASSERT_EQ(raster->LoadRasterFile(), 0);
    raster->SetOutputFile(dir / "out.png");
    EXPECT_EQ(raster->SaveRasterResult(), 0);
    EXPECT_EQ(Decode(dir / "out.png").width, 393);
}

}  // namespace
