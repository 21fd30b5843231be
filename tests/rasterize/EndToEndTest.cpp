// One job from input to result file: an HPGL plot, a DXF drawing and a Calcomp plot of the
// same 200 x 100 mm frame with a line across its middle become TIFF G4, CALS and PNG files
// whose size follows scale and resolution, whose pixels show the frame, and which
// ImageMagick and libtiff's tools read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "RasterizeTestSupport.h"
#include "engine/Raster.h"
#include "engine/Rasterize.h"

using namespace rasterize_test;

namespace {

constexpr const char* kIdentify = "/usr/bin/identify";
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kTiffinfo = "/usr/bin/tiffinfo";

// The frame in each input language (HPGL: 40 units a millimetre; Calcomp: a step a unit).
const std::string kHpgl =
    "IN;SP1;PU0,0;PD8000,0,8000,4000,0,4000,0,0;PU0,2000;PD8000,2000;PU;SP0;\n";

std::string CalcompFrame() {
    // Moves of 200 (3 x 64 + 8) and 100 (64 + 36) steps along one axis, and 50 (0 + 50) up.
    return CalcompPlot{}
        .Values({2, 34, 3, 8,  32, 1,  36, 33, 3, 8, 35, 1, 36,  // the frame
                 3, 32, 0, 50, 2,  34, 3,  8})                   // the middle line
        .Build();
}

const char* kDxfScript =
    "import ezdxf, sys\n"
    "doc = ezdxf.new('R2000')\n"
    "msp = doc.modelspace()\n"
    "msp.add_lwpolyline([(0, 0), (200, 0), (200, 100), (0, 100)], close=True)\n"
    "msp.add_line((0, 50), (200, 50))\n"
    "doc.saveas(sys.argv[1])\n";

struct Input {
    const char* name;
    int type;
};

class EndToEndTest : public ::testing::TestWithParam<Input> {
protected:
    void SetUp() override {
        IMGLOW_reset();
        const Input in = GetParam();
        input = dir / in.name;
        if (in.type == kVectorHpgl) {
            WriteFile(input, kHpgl);
        } else if (in.type == kVectorCalcomp) {
            WriteFile(input, CalcompFrame());
        } else {
            WriteFile(dir / "make.py", kDxfScript);
            const std::string cmd =
                "/usr/bin/python3 '" + (dir / "make.py") + "' '" + input + "' 2>/dev/null";
            if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(input)) {
                GTEST_SKIP() << "python3-ezdxf is needed to write the DXF drawing";
            }
        }
        WriteFile(dir / "pens.pen", "35\n");
    }

    // Runs the job's steps as the server does; the result file's name.
    std::string Convert(int format, int dpi, double scale1, double scale2, const char* ext) {
        const std::string out = dir / (std::string("result.") + ext);
        Render(format, dpi, scale1, scale2, out);
        EXPECT_EQ(dir.TempFiles(), 0) << "the job's temporary files are gone with the job";
        return out;
    }
    void Render(int format, int dpi, double scale1, double scale2, const std::string& out) {
        CRasterize job;
        job.SetInputFile(input);
        job.SetPenFile(dir / "pens.pen");
        job.Dpi = dpi;
        job.Scale1 = scale1;
        job.Scale2 = scale2;
        job.Format = format;
        // The half-percent margin keeps lines on the drawing's edge inside the result.
        job.DwgEnlarge = 1;
        EXPECT_TRUE(job.LoadPenFile());
        EXPECT_EQ(job.LoadVectorFile(GetParam().type, ""), 1);
        std::filesystem::remove(out);
        job.SetOutputFile(out);
        EXPECT_EQ(job.Rasterize(), 0);
    }

    ReportRecorder sink;
    ScratchDir dir{"e2e"};
    std::string input;
};

TEST_P(EndToEndTest, ResultFilesShowTheFrame) {
    struct Case {
        int format;
        const char* ext;
        int dpi;
        double scale1, scale2;
        int w, h;    // trunc(mm x 1.01 x dpi x scale / 25.4), the margin included
        int cw, ch;  // the Calcomp drawing, measured without a margin
    } cases[] = {
        {IMGTYPE_TIF_G4, "tif", 100, 1, 1, 795, 397, 787, 393},
        {IMGTYPE_CAL, "cal", 150, 1, 2, 596, 298, 590, 295},
        {IMGTYPE_PNG, "png", 60, 2, 1, 954, 477, 944, 472},
    };
    // The Calcomp drawing is taken at its recorded extents, without the margin: its frame
    // lies on the result's first and last rows and columns.
    const bool margin = GetParam().type != kVectorCalcomp;
    for (auto c : cases) {
        SCOPED_TRACE(c.ext);
        if (!margin) {
            c.w = c.cw;
            c.h = c.ch;
        }
        const std::string out = Convert(c.format, c.dpi, c.scale1, c.scale2, c.ext);
        const Pixels p = Decode(out);
        ASSERT_EQ(p.width, c.w);
        ASSERT_EQ(p.height, c.h);
        EXPECT_EQ(p.dpi, c.dpi);

        // Lines of one or two pixels: the frame and the middle line, nothing else.
        const long long lines = 3LL * c.w + 2LL * c.h;
        EXPECT_GT(p.Count(), lines * 8 / 10);
        EXPECT_LT(p.Count(), lines * 3);
        // The middle line: across the whole width, around the middle row.
        const int mid = c.h / 2;
        EXPECT_GT(p.CountIn(0, mid - 3, c.w, mid + 4), c.w * 9 / 10);
        // The four sides of the frame.
        EXPECT_GT(p.CountIn(0, 0, 8, c.h), c.h * 9 / 10);
        EXPECT_GT(p.CountIn(0, 0, c.w, 6), c.w * 9 / 10);
        EXPECT_GT(p.CountIn(c.w - 8, 0, c.w, c.h), c.h * 9 / 10);
        EXPECT_GT(p.CountIn(0, c.h - 6, c.w, c.h), c.w * 9 / 10);
        if (!margin) {
            // Without a margin the frame's lines are the outermost pixels.
            EXPECT_GT(p.CountIn(0, 0, 1, c.h), c.h * 9 / 10);
            EXPECT_GT(p.CountIn(c.w - 1, 0, c.w, c.h), c.h * 9 / 10);
            EXPECT_GT(p.CountIn(0, 0, c.w, 1), c.w * 9 / 10);
            EXPECT_GT(p.CountIn(0, c.h - 1, c.w, c.h), c.w * 9 / 10);
        } else {
            // The margin itself is empty.
            EXPECT_EQ(p.CountIn(0, 0, 1, c.h), 0);
            EXPECT_EQ(p.CountIn(c.w - 1, 0, c.w, c.h), 0);
        }
        // The two halves inside the frame are empty.
        EXPECT_EQ(p.CountIn(10, 10, c.w - 10, mid - 5), 0);
        EXPECT_EQ(p.CountIn(10, mid + 6, c.w - 10, c.h - 10), 0);

        // Read back by ImageMagick: the same size, and the same share of black pixels.
        if (HaveTool(kIdentify) && c.format != IMGTYPE_CAL) {
            std::istringstream size(
                RunTool(std::string(kIdentify) + " -format '%w %h' '" + out + "'"));
            int w = 0, h = 0;
            size >> w >> h;
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
            const std::string mean =
                RunTool(std::string(kConvert) + " '" + out + "' -format '%[fx:mean]' info:");
            ASSERT_FALSE(mean.empty());
            const double black = 1.0 - std::atof(mean.c_str());
            EXPECT_NEAR(black, static_cast<double>(p.Count()) / (double(c.w) * c.h), 1e-4);
        }
        if (c.format == IMGTYPE_TIF_G4 && HaveTool(kTiffinfo)) {
            const std::string info = RunTool(std::string(kTiffinfo) + " '" + out + "'");
            EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
            EXPECT_NE(info.find("Image Width: " + std::to_string(c.w)), std::string::npos);
        }
        if (c.format == IMGTYPE_CAL) {
            // A CALS file: its header records, then the Group 4 image.
            const std::string head = RunTool("/usr/bin/head -c 128 '" + out + "'");
            EXPECT_EQ(head.rfind("srcdocid:", 0), 0u) << head;
            if (HaveTool(kIdentify)) {
                std::istringstream size(
                    RunTool(std::string(kIdentify) + " -format '%w %h' 'CALS:" + out + "'"));
                int w = 0, h = 0;
                size >> w >> h;
                EXPECT_EQ(w, c.w);
                EXPECT_EQ(h, c.h);
            }
        }
    }
}

TEST_P(EndToEndTest, TurnedResult) {
    CRasterize job;
    job.SetInputFile(input);
    job.Dpi = 100;
    job.Format = IMGTYPE_TIF_G4;
    job.Rotate = 90;
    ASSERT_EQ(job.LoadVectorFile(GetParam().type, ""), 1);
    job.SetOutputFile(dir / "turned.tif");
    ASSERT_EQ(job.Rasterize(), 0);
    const Pixels p = Decode(dir / "turned.tif");
    EXPECT_EQ(p.width, 393);
    EXPECT_EQ(p.height, 787);
    // The middle line now runs down the middle column.
    EXPECT_GT(p.CountIn(393 / 2 - 3, 0, 393 / 2 + 4, 787), 787 * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Inputs, EndToEndTest,
                         ::testing::Values(Input{"frame.plt", kVectorHpgl},
                                           Input{"frame.dxf", kVectorDwg},
                                           Input{"frame.cal", kVectorCalcomp}),
                         [](const ::testing::TestParamInfo<Input>& info) {
                             return std::string(info.param.type == kVectorHpgl  ? "Hpgl"
                                                : info.param.type == kVectorDwg ? "Dxf"
                                                                                : "Calcomp");
                         });

}  // namespace
