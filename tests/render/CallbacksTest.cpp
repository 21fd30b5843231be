// Render callbacks: font and reference files, MTEXT rewriting, embedded image rows, and the
// primitives drawn with coordinates beyond 16 bits; the pen colour table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/DwgRenderCallbacks.h"
#include "engine/DwgRenderHelpers.h"
#include "engine/DwgRenderState.h"
#include "engine/FileHelpers.h"
#include "engine/PenColorTable.h"
#include "platform/TempFile.h"

using namespace render_test;

namespace {

void Touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
}

TEST(FontFiles, FoundWhereTheyAreElseTheFallbackByCodePage) {
    ScratchDir dir("fonts");
    Touch(dir / "shx/romans.shx");
    Touch(dir / "own/txt.shx");
    const std::string shx = dir / "shx/";
    // A name that exists is taken as it is (either separator).
    EXPECT_EQ(ResolveFontFile(dir / "own/txt.shx", shx, 12), dir / "own/txt.shx");
    std::string backslashed = dir / "own/txt.shx";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_EQ(ResolveFontFile(backslashed, shx, 12), dir / "own/txt.shx");
    // A folder that does not exist: the file name in the SHX folder.
    EXPECT_EQ(ResolveFontFile("fonts/romans.shx", shx, 12), dir / "shx/romans.shx");
    EXPECT_EQ(ResolveFontFile("fonts\\romans.shx", shx, 12), dir / "shx/romans.shx");
    // Nowhere: the installed fonts by code page.
    struct Case {
        int codePage;
        const char* font;
    } cases[] = {
        {0, "DWG_OEM.SHX"}, {12, "DWG_OEM.SHX"}, {1, "DWG_ANSI.SHX"}, {30, "DWG_ANSI.SHX"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveFontFile("missing.shx", shx, c.codePage), GetProgramFilePath(c.font));
        EXPECT_EQ(ResolveFontFile("missing.shx", "", c.codePage), GetProgramFilePath(c.font));
    }
}

TEST(XrefFiles, LookupOrder) {
    ScratchDir dir("xref");
    Touch(dir / "job/parts/a.dxf");
    Touch(dir / "job/b.dxf");
    Touch(dir / "elsewhere.dxf");
    const std::string drawing = dir / "job/main.dwg";
    EXPECT_EQ(ResolveXrefFile(dir / "elsewhere.dxf", drawing), dir / "elsewhere.dxf");
    EXPECT_EQ(ResolveXrefFile("parts/a.dxf", drawing), dir / "job/parts/a.dxf");
    EXPECT_EQ(ResolveXrefFile("parts\\a.dxf", drawing), dir / "job/parts/a.dxf");
    EXPECT_EQ(ResolveXrefFile("C:\\old\\place\\b.dxf", drawing), dir / "job/b.dxf");
    EXPECT_EQ(ResolveXrefFile("none.dxf", drawing), "");
    // The callback leaves the toolkit's own path when nothing is found.
    ResetRenderState();
    RenderState().drawingPath = drawing;
    std::string name = "none.dxf", result = "kept";
    dwgrender::XrefFileCallback(name, result);
    EXPECT_EQ(result, "kept");
    name = "parts/a.dxf";
    dwgrender::XrefFileCallback(name, result);
    EXPECT_EQ(result, dir / "job/parts/a.dxf");
    ResetRenderState();
}

TEST(MText, Rewriting) {
    struct Case {
        const char* in;
        bool changed;
        bool removedBreak;
        const char* out;
    } cases[] = {
        {"A\\PB", false, true, "A\\PB"},                // no height change or stack: unchanged
        {"plain", false, false, "plain"},               //
        {"1\\S1^ 2;", true, false, "1  \\S1^2;"},       // caret and one blank
        {"1\\S1^  2;", true, false, "1  \\S1^2;"},      // caret and two blanks
        {"x{\\H2;y}", true, false, "x  {\\H2;y}"},      // height change
        {"a\\Pb{\\H2;c}", true, true, "ab  {\\H2;c}"},  // first break goes
        {"\\S1#2;", true, false, "  \\S1#2;"},          // a stack without caret
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        bool removed = false;
        EXPECT_EQ(RewriteMText(text, removed), c.changed) << c.in;
        EXPECT_EQ(removed, c.removedBreak) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(EntityCallback, WidthsAndUpwardMText) {
    ResetRenderState();
    RenderState().ignoreConstantWidth = 1;
    DwgKitEntity lw;
    lw.type = dwgkit::kEntLwPolyline;
    dwgkit::LwPolylineGeom g;
    g.constantWidth = 3;
    lw.set(g);
    dwgrender::EntityCallback(dwgkit::kEntLwPolyline, &lw);
    EXPECT_EQ(lw.as<dwgkit::LwPolylineGeom>().constantWidth, 0);

    DwgKitEntity pl;
    pl.type = dwgkit::kEntPolyline;
    dwgkit::PolylineGeom pg;
    pg.startWidth = 2;
    pg.endWidth = 5;
    pl.set(pg);
    dwgrender::EntityCallback(dwgkit::kEntPolyline, &pl);
    EXPECT_EQ(pl.as<dwgkit::PolylineGeom>().startWidth, 0);
    EXPECT_EQ(pl.as<dwgkit::PolylineGeom>().endWidth, 0);

    RenderState().ignoreConstantWidth = 0;
    pg.startWidth = 2;
    pl.set(pg);
    dwgrender::EntityCallback(dwgkit::kEntPolyline, &pl);
    EXPECT_EQ(pl.as<dwgkit::PolylineGeom>().startWidth, 2);

    DwgKitEntity mt;
    mt.type = dwgkit::kEntMText;
    dwgkit::MTextGeom m;
    m.text = "up\\Pwards";
    m.xdir = {0, 1.0, 0};
    m.insert = {10, 0, 0};
    m.height = 2.5;
    mt.set(m);
    dwgrender::EntityCallback(dwgkit::kEntMText, &mt);
    EXPECT_DOUBLE_EQ(mt.as<dwgkit::MTextGeom>().insert.x, 7.5);
    EXPECT_EQ(mt.as<dwgkit::MTextGeom>().text, "up\\Pwards");
    ResetRenderState();
}

// Image records as the toolkit hands them over.
void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) {
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
}
void PutDouble(std::vector<uint8_t>& v, double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof d);
    for (int i = 0; i < 8; ++i) {
        v.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}
// A 1-bit image: one row start per row (y up), then its bytes.
std::vector<uint8_t> OneBitImage(const std::vector<std::vector<uint8_t>>& rows, int width,
                                 double scale, double x0, double yTop) {
    std::vector<uint8_t> v;
    PutLe32(v, ImageRowDecoder::kTagHeader);
    PutLe32(v, static_cast<uint32_t>(width));
    PutLe32(v, static_cast<uint32_t>(rows.size()));
    PutLe32(v, 2);
    for (size_t r = 0; r < rows.size(); ++r) {
        const double y = yTop - static_cast<double>(r) * scale;
        PutLe32(v, ImageRowDecoder::kTagRow);
        const double a[6] = {x0, y, 0, 0, 1.0, 0};
        const double b[6] = {x0 + width * scale, y, 0, 0, 0, 0};
        for (double d : a) {
            PutDouble(v, d);
        }
        for (double d : b) {
            PutDouble(v, d);
        }
        PutLe32(v, static_cast<uint32_t>(width));
        PutDouble(v, scale);
        PutDouble(v, 0);
        v.insert(v.end(), rows[r].begin(), rows[r].end());
    }
    return v;
}

TEST(ImageRows, OneToOneMagnifiedAndWhite) {
    ResetRenderState();
    platform::gdi::Bitmap band(200, 100);
    platform::gdi::DeviceContext dc(&band);
    auto& s = RenderState();
    s.window[0] = 0, s.window[1] = 0, s.window[2] = 200, s.window[3] = 100;
    s.flipBase = 100;

    // Without a device context nothing happens.
    const auto white = OneBitImage({{0xFF}, {0xFF}}, 8, 1.0, 10, 90);
    dwgrender::ImageRowCallback(white.data(), static_cast<int>(white.size()));
    s.dc = &dc;
    dwgrender::ImageRowCallback(white.data(), static_cast<int>(white.size()));
    EXPECT_EQ(band.CountBlack(), 0u);

    // 1:1: pixel 0 and 7 of the first row black, fed a few bytes at a time.
    s.image.Reset();
    const auto oneToOne = OneBitImage({{0x7E}}, 8, 1.0, 10, 90);
    for (size_t i = 0; i < oneToOne.size(); i += 7) {
        dwgrender::ImageRowCallback(oneToOne.data() + i,
                                    static_cast<int>(std::min<size_t>(7, oneToOne.size() - i)));
    }
    EXPECT_EQ(band.CountBlack(), 2u);
    EXPECT_EQ(band.Pixel(10, 10), platform::gdi::Color::Black);
    EXPECT_EQ(band.Pixel(17, 10), platform::gdi::Color::Black);

    // Magnified 4 times: a 7 x 7 square per black pixel.
    band.Fill(platform::gdi::Color::White);
    s.image.Reset();
    const auto big = OneBitImage({{0x7F}}, 8, 4.0, 50, 50);
    dwgrender::ImageRowCallback(big.data(), static_cast<int>(big.size()));
    EXPECT_EQ(band.CountBlack(), 49u);
    EXPECT_EQ(band.Pixel(50, 50), platform::gdi::Color::Black);
    EXPECT_EQ(band.Pixel(56, 56), platform::gdi::Color::Black);

    // A row wholly beyond the window is skipped.
    band.Fill(platform::gdi::Color::White);
    s.image.Reset();
    const auto outside = OneBitImage({{0x00}}, 8, 1.0, 300, 50);
    dwgrender::ImageRowCallback(outside.data(), static_cast<int>(outside.size()));
    EXPECT_EQ(band.CountBlack(), 0u);
    ResetRenderState();
}

TEST(ImageFiles, ReadAsBitmapIntoAChainFromTheDrawingsFolderToo) {
    IMGLOW_reset();
    ScratchDir dir("images");
    std::filesystem::create_directories(dir.path() / "job");
    // A 24 x 8 image saved as TIFF beside the drawing.
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = 24;
    h.biHeight = 8;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biSizeImage = 4 * 8;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 200;
    h.palette[1] = {255, 255, 255, 0};
    const int image = IMG_create_bitmap(&h, 0xFF);
    ASSERT_GE(image, 0);
    ASSERT_EQ(IMG_save_bitmap(image, (dir / "job/logo.tif").c_str(), IMGTYPE_TIF_G4), 0);
    IMG_delete_bitmap(image);
    ResetRenderState();
    RenderState().drawingPath = dir / "job/plan.dxf";
    // Temporary files of this test go to a folder of its own.
    std::filesystem::create_directories(dir.path() / "tmp");
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    ASSERT_EQ(platform::TempFolder(), dir.path() / "tmp");
    auto tempCount = [] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(platform::WorkFolder())) {
            n += e.path().filename().string().rfind("EMB", 0) == 0 ? 1 : 0;
        }
        return n;
    };
    const int before = tempCount();
    DwgKitBlockChain chain;
    // Named with a folder of another machine: found by its name in the drawing's folder.
    dwgrender::ImageFileCallback("C:\\scans\\logo.tif", &chain);
    ASSERT_TRUE(chain);
    ASSERT_GT(chain->size(), 54u);
    EXPECT_EQ(chain->bytes()[0], 'B');
    EXPECT_EQ(chain->bytes()[1], 'M');
    EXPECT_EQ(tempCount(), before);  // the temporary bitmap is gone
    DwgKitBlockChain none;
    dwgrender::ImageFileCallback("missing.tif", &none);
    EXPECT_FALSE(none);
    EXPECT_EQ(tempCount(), 0);
    if (oldTmp) {
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ResetRenderState();
}

TEST(Primitives, CoordinatesBeyondSixteenBitsAreClippedNotWrapped) {
    ResetRenderState();
    platform::gdi::Bitmap band(100, 100);
    platform::gdi::DeviceContext dc(&band);
    auto& s = RenderState();
    s.dc = &dc;
    s.flipBase = 100;
    // A line to x = 65,586 would wrap to x = 50 in 16 bits; it must run off the band.
    dwgrender::MoveToCallback(10, 50);
    dwgrender::LineToCallback(65586, 50);
    EXPECT_EQ(band.Pixel(99, 50), platform::gdi::Color::Black);
    EXPECT_EQ(band.Pixel(50, 49), platform::gdi::Color::White);
    band.Fill(platform::gdi::Color::White);
    // A polygon with a corner far off: filled up to the band's edge.
    const int pts[] = {10, 10, 70000, 10, 70000, 40, 10, 40};
    DwgKitPolygonRange range{0, 3};
    s.fillMode = 0;
    dwgrender::PolygonCallback(&range, pts);
    EXPECT_EQ(band.Pixel(99, 90), platform::gdi::Color::Black);  // outline at y 10 -> row 90
    ResetRenderState();
}

TEST(PenColors, AciTable) {
    const auto& t = PenColorTable();
    struct Case {
        int index;
        PenColor color;
    } cases[] = {
        {0, {0, 0, 0}},       {1, {255, 0, 0}},       {2, {255, 255, 0}}, {3, {0, 255, 0}},
        {4, {0, 255, 255}},   {5, {0, 0, 255}},       {6, {255, 0, 255}}, {7, {255, 255, 255}},
        {8, {152, 152, 152}}, {9, {192, 192, 192}},   {10, {255, 0, 0}},  {11, {255, 128, 128}},
        {12, {166, 0, 0}},    {13, {166, 83, 83}},    {18, {38, 0, 0}},   {30, {255, 127, 0}},
        {90, {0, 255, 0}},    {130, {0, 255, 255}},   {170, {0, 0, 255}}, {210, {255, 0, 255}},
        {250, {84, 84, 84}},  {255, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t[static_cast<size_t>(c.index)], c.color) << c.index;
    }
}

}  // namespace
